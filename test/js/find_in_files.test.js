'use strict';
// findInFiles over fixture trees built fresh in temporary directories.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const brindle = require('../..');

const { addonPath, tree: makeTree, runChild } = require('./support/fixtures');
const tree = (files) => makeTree(files, 'brindle-fif-');

// Runs a search; every delivery has been made when the promise settles.
// Each delivery is summarized by `view`; the deliveries are sorted by file
// name.
async function collect(run, view = (nodes) => nodes.map((n) => n.text())) {
  const delivered = [];
  const count = await run((err, nodes) => {
    if (err) delivered.push({ error: err });
    else delivered.push({ file: nodes[0].getRoot().filename(), nodes: view(nodes) });
  });
  assert.strictEqual(delivered.length, count, 'callbacks run when the promise settled');
  delivered.sort((a, b) => String(a.file).localeCompare(String(b.file)));
  return { count, delivered };
}

const search = (lang, config, view) => collect((cb) => brindle.findInFiles(lang, config, cb), view);

test('a file with several matches arrives once, in pre-order, sharing one root', async () => {
  const root = tree({ 'a.js': 'f(g(x));\nh(1);\n' });
  let roots = null;
  const { count, delivered } = await search('js', { paths: [root], matcher: { rule: { pattern: '$F($A)' } } },
    (nodes) => {
      roots = nodes.map((n) => n.getRoot());
      return nodes.map((n) => `${n.text()} A=${n.getMatch('A').text()}`);
    });
  assert.strictEqual(count, 1);
  assert.deepStrictEqual(delivered, [{ file: path.join(root, 'a.js'), nodes: ['f(g(x)) A=g(x)', 'g(x) A=x', 'h(1) A=1'] }]);
  assert.strictEqual(roots.length, 3);
  assert.ok(roots.every((r) => r === roots[0]));
});

test('counts only the files with a match', async () => {
  const files = {};
  for (let i = 0; i < 10; i++) files[`f${i}.ts`] = i % 3 === 0 ? `console.log(${i});` : `let v${i} = ${i};`;
  const root = tree(files);
  const { count, delivered } = await search('TypeScript',
    { paths: [root], matcher: { rule: { pattern: 'console.log($$$)' } } });
  assert.strictEqual(count, 4);
  assert.deepStrictEqual(delivered.map((d) => path.basename(d.file)), ['f0.ts', 'f3.ts', 'f6.ts', 'f9.ts']);
});

test('delivered nodes carry constraints, util bindings and transformed texts', async () => {
  const root = tree({ 'a.ts': 'const userName = 1;\nconst other = "s";\n' });
  const matcher = {
    rule: { matches: 'decl' },
    utils: { decl: { pattern: 'const $NAME = $V' } },
    constraints: { V: { kind: 'number' } },
    transform: { SNAKE: 'convert($NAME, toCase=snakeCase)' },
  };
  const { delivered } = await search('ts', { paths: [root], matcher },
    (nodes) => nodes.map((n) => [n.getMatch('NAME').text(), n.getTransformed('SNAKE')]));
  assert.deepStrictEqual(delivered.map((d) => d.nodes), [[['userName', 'user_name']]]);
});

test('the search language parses every visited file; globs only choose which', async () => {
  const root = tree({ 'a.ts': 'x', 'b.js': 'x', 'c.es6': 'x', 'notes.txt': 'x' });
  const matcher = { rule: { kind: 'identifier' } };
  const files = async (config, lang = 'js') => (await search(lang, { matcher, ...config })).delivered
    .map((d) => path.relative(root, d.file));
  assert.deepStrictEqual(await files({ paths: [root] }), ['b.js']);
  assert.deepStrictEqual(await files({ paths: [root], languageGlobs: ['*.es6'] }), ['b.js', 'c.es6']);
  // A glob with a directory part matches no file name.
  assert.deepStrictEqual(await files({ paths: [root], languageGlobs: ['sub/*.es6'] }), ['b.js']);
  // A file given as a path is parsed with the search language whatever its name.
  assert.deepStrictEqual(await files({ paths: [path.join(root, 'notes.txt')] }, 'TypeScript'), ['notes.txt']);
  assert.deepStrictEqual(await files({ paths: [root] }, 'tsx'), []);
});

test('namespace form takes its own language', async () => {
  const root = tree({ 'a.tsx': 'let a = <div/>;', 'b.css': 'a { color: red }' });
  const tsx = await collect((cb) => brindle.tsx.findInFiles({ paths: [root], matcher: { rule: { kind: 'jsx_self_closing_element' } } }, cb));
  assert.deepStrictEqual(tsx.delivered.map((d) => d.nodes), [['<div/>']]);
  const css = await collect((cb) => brindle.css.findInFiles({ paths: [root], matcher: brindle.css.pattern('color: $V') }, cb));
  assert.strictEqual(css.count, 0);
  const decl = await collect((cb) => brindle.css.findInFiles({ paths: [root], matcher: { rule: { kind: 'declaration' } } }, cb));
  assert.deepStrictEqual(decl.delivered.map((d) => d.nodes), [['color: red']]);
});

test('per-file failures are dropped and not counted', async () => {
  const root = tree({ 'bad.js': Buffer.from([0x78, 0x20, 0xff, 0xfe]), 'good.js': 'x' });
  const { count, delivered } = await search('js',
    { paths: [root, path.join(root, 'missing'), '-'], matcher: { rule: { kind: 'identifier' } } });
  assert.strictEqual(count, 1);
  assert.deepStrictEqual(delivered.map((d) => path.basename(d.file)), ['good.js']);
});

const grammars = process.env.BRINDLE_FIXTURE_GRAMMARS
  || path.join(__dirname, '..', '..', 'build', 'test', 'fixtures', 'grammars');
const jsonGrammar = path.join(grammars, 'libfixture_json.so');

test('a registered dynamic language searches its own extensions', { skip: !fs.existsSync(jsonGrammar) && 'no fixture grammars' },
  async (t) => {
    t.after(() => brindle.registerDynamicLanguage({}));
    const root = tree({ 'a.json': '{"a": [1, 2]}', 'b.js': '3' });
    const json = { libraryPath: jsonGrammar, extensions: ['json'] };
    brindle.registerDynamicLanguage({ json });
    const matcher = { rule: { kind: 'number' } };
    const { count, delivered } = await search('json', { paths: [root], matcher });
    assert.strictEqual(count, 1);
    assert.deepStrictEqual(delivered, [{ file: path.join(root, 'a.json'), nodes: ['1', '2'] }]);
    // A language that cannot form a file type fails the call.
    brindle.registerDynamicLanguage({ json: { ...json, extensions: [] } });
    assert.throws(() => brindle.findInFiles('json', { paths: [root], matcher }, () => {}),
      { code: 'GenericFailure', message: 'file type must be valid' });
    brindle.registerDynamicLanguage({ 'my-json': { ...json, languageSymbol: 'tree_sitter_json' } });
    assert.throws(() => brindle.findInFiles('my-json', { paths: [root], matcher }, () => {}),
      { code: 'GenericFailure', message: 'file pattern must compile' });
  });

test('FindConfig errors carry their key', () => {
  const matcher = { rule: { pattern: 'x' } };
  const cases = [
    [{ matcher }, 'InvalidArg', 'Missing field `paths`'],
    [{ paths: undefined, matcher }, 'InvalidArg', 'Missing field `paths`'],
    [{ paths: ['.'] }, 'InvalidArg', 'Missing field `matcher`'],
    [{ paths: 'src', matcher }, 'ArrayExpected', 'Expected an array on FindConfig.paths'],
    [{ paths: ['.', 1], matcher }, 'StringExpected', 'Expected a string, found number on FindConfig.paths'],
    [{ paths: ['.'], matcher: {} }, 'InvalidArg', 'Missing field `rule` on FindConfig.matcher'],
    [{ paths: ['.'], matcher: 'x' }, 'ObjectExpected', 'Expected an object, found string on FindConfig.matcher'],
    [{ paths: ['.'], matcher: { rule: { pattern: 'x' }, language: 1 } }, 'StringExpected',
      'Expected a string, found number on NapiConfig.language on FindConfig.matcher'],
    [{ paths: ['.'], matcher: { rule: { any: [undefined] } } }, 'InvalidArg',
      'undefined cannot be read as a JSON value on NapiConfig.rule on FindConfig.matcher'],
    [{ paths: ['.'], matcher, languageGlobs: null }, 'ArrayExpected', 'Expected an array on FindConfig.languageGlobs'],
    [{ paths: ['.'], matcher, languageGlobs: [3] }, 'StringExpected',
      'Expected a string, found number on FindConfig.languageGlobs'],
  ];
  for (const [config, code, message] of cases) {
    assert.throws(() => brindle.findInFiles('js', config, () => {}), { code, message }, JSON.stringify(config));
    assert.throws(() => brindle.js.findInFiles(config, () => {}), { code, message });
  }
  assert.throws(() => brindle.findInFiles('js', 5, () => {}), { code: 'ObjectExpected' });
  assert.throws(() => brindle.findInFiles(5, { paths: ['.'], matcher }, () => {}), { code: 'StringExpected' });
});

test('the order of the checks', () => {
  let called = false;
  const cb = () => { called = true; };
  // The configuration is read before the language is resolved.
  assert.throws(() => brindle.findInFiles('Cobol', { paths: ['.'] }, cb),
    { code: 'InvalidArg', message: 'Missing field `matcher`' });
  assert.throws(() => brindle.findInFiles('Cobol', { paths: ['.'], matcher: { rule: { pattern: 'x' } } }, cb),
    { code: 'GenericFailure', message: 'Cobol is not supported in napi' });
  // The callback is checked before the matcher is compiled.
  for (const notFunction of ['not a function', undefined]) {
    assert.throws(() => brindle.findInFiles('js', { paths: [], matcher: { rule: {} } }, notFunction),
      { code: 'InvalidArg', message: 'Failed to create threadsafe function' });
  }
  // The matcher is compiled before the paths are checked.
  assert.throws(() => brindle.findInFiles('js', { paths: [], matcher: { rule: {} } }, cb), {
    code: 'InvalidArg', message: '`rule` is not configured correctly.\n |->Rule must have one positive matcher.',
  });
  assert.throws(() => brindle.findInFiles('js', { paths: [], matcher: { rule: { kind: 1 } } }, cb),
    { code: 'InvalidArg', message: 'invalid type: integer `1`, expected a string' });
  assert.throws(() => brindle.findInFiles('js', { paths: [], matcher: { rule: { pattern: 'x' } } }, cb),
    { code: 'GenericFailure', message: 'paths cannot be empty.' });
  assert.throws(() => brindle.findInFiles('js', { paths: ['.'], matcher: { rule: { pattern: 'x' } }, languageGlobs: ['['] }, cb),
    { code: 'GenericFailure', message: "error parsing glob '[': unclosed character class; missing ']'" });
  assert.strictEqual(called, false);
});

test('an exception thrown by a getter wins over the module\'s error', () => {
  const boom = new Error('from getter');
  const cases = [
    { get paths() { throw boom; }, matcher: {} },
    { paths: ['.'], get matcher() { throw boom; } },
    { paths: ['.'], matcher: { get rule() { throw boom; } } },
    { paths: ['.'], matcher: { rule: { get pattern() { throw boom; } } } },
    { paths: ['.'], matcher: { rule: { pattern: 'x' } }, get languageGlobs() { throw boom; } },
  ];
  for (const config of cases) {
    assert.throws(() => brindle.findInFiles('js', config, () => {}), (e) => e === boom);
  }
});

test('the callback runs with this undefined', async () => {
  const root = tree({ 'a.js': 'x' });
  const thisValues = [];
  const count = await brindle.findInFiles('js', { paths: [root], matcher: { rule: { kind: 'identifier' } } },
    function (err, nodes) {
      'use strict';
      thisValues.push([this, err, nodes.length]);
    });
  while (thisValues.length < count) await new Promise((r) => setTimeout(r, 5));
  assert.deepStrictEqual(thisValues, [[undefined, null, 1]]);
});

test('a throwing callback does not stop the other deliveries', () => {
  const root = tree({ 'a.js': 'x', 'b.js': 'y', 'c.js': 'z' });
  const handled = runChild(`
    const b = require(process.env.BRINDLE_TEST_MODULE);
    let caught = 0, calls = 0;
    process.on('uncaughtException', (e) => { if (e.message === 'boom') caught++; });
    const config = { paths: [${JSON.stringify(root)}], matcher: { rule: { kind: 'identifier' } } };
    b.findInFiles('js', config, () => { calls++; throw new Error('boom'); }).then((n) => {
      const done = () => (calls < n ? setTimeout(done, 5) : console.log(JSON.stringify({ n, calls, caught })));
      done();
    });`);
  assert.strictEqual(handled.status, 0, handled.stderr);
  assert.deepStrictEqual(JSON.parse(handled.stdout), { n: 3, calls: 3, caught: 3 });
});

// Thousands of small files: a walk that is still running when it is cut off.
const bigTree = path.join(__dirname, '..', '..', 'node_modules', 'date-fns');

test('findInFiles inside a worker thread, also cut off in the middle', async () => {
  const root = tree({ 'a.js': 'f(1)', 'b.js': 'g(2)' });
  const worker = new Worker(`
    const { parentPort, workerData } = require('node:worker_threads');
    const b = require(workerData.addon);
    const found = [];
    const config = { paths: [workerData.root], matcher: { rule: { pattern: '$F($A)' } } };
    b.findInFiles('js', config, (e, nodes) => found.push(nodes[0].getMatch('F').text())).then((n) => {
      const done = () => (found.length < n ? setTimeout(done, 5) : parentPort.postMessage({ n, found: found.sort() }));
      done();
    });`, { eval: true, workerData: { addon: addonPath, root } });
  const msg = await new Promise((resolve, reject) => { worker.once('message', resolve); worker.once('error', reject); });
  assert.deepStrictEqual(msg, { n: 2, found: ['f', 'g'] });
  await worker.terminate();

  const busy = new Worker(`
    const { parentPort, workerData } = require('node:worker_threads');
    const b = require(workerData.addon);
    let n = 0;
    const config = { paths: [workerData.root], matcher: { rule: { kind: 'identifier' } } };
    b.findInFiles('js', config, () => { if (++n === 5) parentPort.postMessage('started'); });`,
  { eval: true, workerData: { addon: addonPath, root: bigTree } });
  await new Promise((resolve, reject) => { busy.once('message', resolve); busy.once('error', reject); });
  await busy.terminate();
  // The main thread still searches.
  assert.strictEqual((await search('js', { paths: [root], matcher: { rule: { kind: 'number' } } })).count, 2);
});

test('both file searches settle only after their last callback has run', async () => {
  // Many small files and a callback that stalls the first delivery: the
  // walk ends long before the callbacks do.
  const files = Object.fromEntries(Array.from({ length: 300 }, (_, i) => [`d${i % 7}/f${i}.js`, `g(${i});`]));
  const root = tree(files);
  const matcher = { rule: { pattern: 'g($A)' } };
  const searches = [
    ['findInFiles', (cb) => brindle.findInFiles('js', { paths: [root], matcher }, cb)],
    ['parseFiles', (cb) => brindle.parseFiles([root], cb)],
  ];
  for (const [name, run] of searches) {
    for (let round = 0; round < 3; round++) {
      let calls = 0;
      const count = await run((err) => {
        assert.ifError(err);
        if (calls++ === 0) {
          const until = Date.now() + 50;
          while (Date.now() < until);
        }
      });
      assert.deepStrictEqual({ name, count, calls }, { name, count: 300, calls: 300 });
    }
  }
});

test('a file whose rule evaluation is refused reaches the callback as an error, uncounted', async () => {
  // The rule walks every following sibling of every number: past the
  // evaluation budget on the long array, well within it on the short one.
  const numbers = Array.from({ length: 20000 }, (_, i) => i % 7).concat([-1, 5]);
  const long = `const x = [${numbers.join(', ')}];\n`;
  const root = tree({ 'long.js': long, 'short.js': 'const y = [-1, 5];\n' });
  const matcher = { rule: { kind: 'array', has: { kind: 'number', follows: { pattern: '-1', stopBy: 'end' } } } };
  const refused = (() => {
    try {
      brindle.parse('js', long).root().findAll(matcher);
    } catch (e) {
      return e;
    }
    return assert.fail('findAll should refuse the long array');
  })();
  assert.match(refused.message, /^rule evaluation exceeded its budget of \d+ steps$/);

  const errors = [];
  const files = [];
  const count = await brindle.findInFiles('js', { paths: [root], matcher }, (err, nodes) => {
    if (err) errors.push(err);
    else files.push(nodes[0].getRoot().filename());
  });
  assert.strictEqual(count, 1);
  assert.deepStrictEqual(files, [path.join(root, 'short.js')]);
  assert.strictEqual(errors.length, 1);
  assert.strictEqual(errors[0].message, `${path.join(root, 'long.js')}: ${refused.message}`);
  assert.strictEqual(errors[0].code, 'GenericFailure');
});
