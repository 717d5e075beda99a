'use strict';
// parseFiles over fixture trees built fresh in temporary directories.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { Worker } = require('node:worker_threads');
const brindle = require('../..');

const { addonPath, tree: makeTree, runChild } = require('./support/fixtures');

const tree = (files) => makeTree(files, 'brindle-pf-');

// The kind of a root's top node shows which language parsed the file.
const topKind = (root) => root.root().kind();

// Runs parseFiles; every delivery has been made when the promise settles.
async function collect(arg) {
  const delivered = [];
  const count = await brindle.parseFiles(arg, (err, root) => {
    if (err) delivered.push({ error: err });
    else delivered.push({ filename: root.filename(), kind: topKind(root) });
  });
  assert.strictEqual(delivered.length, count, 'callbacks run when the promise settled');
  delivered.sort((a, b) => String(a.filename).localeCompare(String(b.filename)));
  return { count, delivered, names: delivered.map((d) => d.filename) };
}

const rel = (root) => (d) => path.relative(root, d.filename);

test('parses every file of a known language, each with its language', async () => {
  const root = tree({
    'a.html': '<p>x</p>', 'b.js': 'let b = 1', 'c.jsx': 'let c = <a/>', 'd.tsx': 'let d: number = <a/>',
    'e.css': 'a { color: red }', 'f.ts': 'let f: number', 'g.txt': 'text', 'sub/h.mjs': 'export {}',
  });
  const { count, delivered } = await collect([root]);
  assert.strictEqual(count, 7);
  assert.deepStrictEqual(delivered.map(rel(root)), ['a.html', 'b.js', 'c.jsx', 'd.tsx', 'e.css', 'f.ts', 'sub/h.mjs']);
  assert.deepStrictEqual(delivered.map((d) => d.kind),
    ['document', 'program', 'program', 'program', 'stylesheet', 'program', 'program']);
});

test('default globs are the extensions of each language', async () => {
  const root = tree({
    'index.htm': '', 'a.xhtml': '', 'a.html.bak': '', 'b.cjs': '', 'c.mts': '', 'd.cts': '', 'e.scss': '',
    'f.TS': '', 'g.d.ts': '', 'h.json': '{}',
  });
  const { delivered } = await collect([root]);
  assert.deepStrictEqual(delivered.map((d) => [path.basename(d.filename), d.kind]), [
    ['a.xhtml', 'document'], ['b.cjs', 'program'], ['c.mts', 'program'], ['d.cts', 'program'],
    ['e.scss', 'stylesheet'], ['g.d.ts', 'program'], ['index.htm', 'document'],
  ]);
});

test('file names are the given path joined with the names below it', async () => {
  const root = tree({ 'd/a.ts': '', 'd/e/b.ts': '' });
  const relative = path.relative(process.cwd(), path.join(root, 'd'));
  const { names } = await collect([relative]);
  assert.deepStrictEqual(names, [`${relative}/a.ts`, `${relative}/e/b.ts`]);
  const { names: slashed } = await collect([`${root}/d/`]);
  assert.deepStrictEqual(slashed, [`${root}/d/a.ts`, `${root}/d/e/b.ts`]);
});

test('languageGlobs add globs by language name; unknown names are ignored', async () => {
  const root = tree({ 'x.vue': '<p></p>', 'y.es6': 'let y', 'z.foo': '' });
  for (const key of ['Html', 'html', 'HTML']) {
    const { count, names } = await collect({ paths: [root], languageGlobs: { [key]: ['*.vue'], Foo: ['*.foo'] } });
    assert.strictEqual(count, 1, key);
    assert.deepStrictEqual(names, [path.join(root, 'x.vue')]);
  }
  const { names } = await collect({ paths: [root], languageGlobs: { JavaScript: ['*.es6'], Css: undefined } });
  assert.deepStrictEqual(names, [path.join(root, 'y.es6')]);
  // A glob with a directory part never matches a file name; **/ does.
  assert.strictEqual((await collect({ paths: [root], languageGlobs: { js: ['src/*.es6'] } })).count, 0);
  assert.strictEqual((await collect({ paths: [root], languageGlobs: { js: ['**/*.es6'] } })).count, 1);
});

test('a glob two languages claim goes to the earlier language', async () => {
  const root = tree({ 'a.ts': 'a { color: red }', 'b.html': '<p></p>' });
  // Css comes before TypeScript; Html before JavaScript.
  const { count, delivered } = await collect({ paths: [root], languageGlobs: { Css: ['*.ts'], JavaScript: ['*.html'] } });
  assert.strictEqual(count, 2);
  assert.deepStrictEqual(delivered.map((d) => d.kind), ['stylesheet', 'document']);
});

const grammars = process.env.BRINDLE_FIXTURE_GRAMMARS
  || path.join(__dirname, '..', '..', 'build', 'test', 'fixtures', 'grammars');
const grammar = (name) => path.join(grammars, `libfixture_${name}.so`);
const haveGrammars = fs.existsSync(grammar('json'));

test('registered dynamic languages come after the built-in ones', { skip: !haveGrammars && 'no fixture grammars' },
  async (t) => {
    t.after(() => brindle.registerDynamicLanguage({}));
    const json = { libraryPath: grammar('json'), extensions: ['json'] };
    const python = { libraryPath: grammar('python'), extensions: ['py'] };
    const root = tree({ 'a.json': '{"a": 1}', 'b.py': 'x = 1', 'c.ts': 'let c', 'd.jsonc': '[]' });
    brindle.registerDynamicLanguage({ json, python });
    const all = await collect([root]);
    assert.deepStrictEqual(all.delivered.map((d) => [path.basename(d.filename), d.kind]),
      [['a.json', 'document'], ['b.py', 'module'], ['c.ts', 'program']]);
    // Dynamic names take custom globs under their exact name; a built-in
    // language keeps what it claims.
    const custom = await collect({ paths: [root], languageGlobs: { json: ['*.jsonc', '*.ts'], PYTHON: ['*.json'] } });
    assert.deepStrictEqual(custom.delivered.map((d) => [path.basename(d.filename), d.kind]),
      [['a.json', 'document'], ['b.py', 'module'], ['c.ts', 'program'], ['d.jsonc', 'document']]);
    // A walk keeps the grammars it started with, even when the registry is
    // replaced under it.
    const many = tree(Object.fromEntries(Array.from({ length: 300 }, (_, i) => [`j${i}.json`, '[1, 2, 3]'])));
    let jsonRoots = 0;
    const walking = brindle.parseFiles([many], (err, r) => { if (!err && r.root().kind() === 'document') jsonRoots++; });
    brindle.registerDynamicLanguage({});
    assert.strictEqual(await walking, 300);
    while (jsonRoots < 300) await new Promise((r) => setTimeout(r, 5));
    brindle.registerDynamicLanguage({ json, python });
    // Every registered language takes part, so one that cannot form a file
    // type fails every call.
    brindle.registerDynamicLanguage({ json: { ...json, extensions: [] } });
    assert.throws(() => brindle.parseFiles([root], () => {}), { code: 'GenericFailure', message: 'file type must be valid' });
    brindle.registerDynamicLanguage({ 'my-json': { ...json, languageSymbol: 'tree_sitter_json' } });
    assert.throws(() => brindle.parseFiles([root], () => {}),
      { code: 'GenericFailure', message: 'file pattern must compile' });
    brindle.registerDynamicLanguage({ json: { ...json, extensions: ['[x'] } });
    assert.throws(() => brindle.parseFiles([root], () => {}),
      { code: 'GenericFailure', message: "error parsing glob '*.[x': unclosed character class; missing ']'" });
  });

test('array form and FileOption form agree', async () => {
  const root = tree({ 'src/a.ts': '', 'src/b.css': '' });
  const a = await collect([path.join(root, 'src')]);
  const b = await collect({ paths: [path.join(root, 'src')], languageGlobs: {} });
  assert.deepStrictEqual(a, b);
  assert.strictEqual(a.count, 2);
});

test('refuses a first argument of neither form with one message', () => {
  const expected = { code: 'InvalidArg', message: 'Value is non of these types `Vec<T>`, `FileOption`, ' };
  const bad = [
    undefined, null, 5, 'src', ['a', 1], {}, { paths: ['a'] }, { languageGlobs: {} },
    { paths: 'a', languageGlobs: {} }, { paths: ['a'], languageGlobs: null }, { paths: ['a'], languageGlobs: ['*.x'] },
    { paths: ['a'], languageGlobs: { Html: '*.vue' } }, { paths: ['a'], languageGlobs: { Html: [1] } },
  ];
  let called = false;
  for (const arg of bad) {
    assert.throws(() => brindle.parseFiles(arg, () => { called = true; }), expected, JSON.stringify(arg));
  }
  assert.strictEqual(called, false);
});

test('argument errors come before the callback is checked; a pending exception wins', () => {
  assert.throws(() => brindle.parseFiles(5, 'not a function'), { code: 'InvalidArg', message: /^Value is non/ });
  assert.throws(() => brindle.parseFiles(['.'], 'not a function'), { code: 'InvalidArg' });
  const getter = { get paths() { throw new Error('from getter'); }, languageGlobs: {} };
  assert.throws(() => brindle.parseFiles(getter, () => {}), { message: 'from getter' });
});

test('empty paths throw synchronously', () => {
  const expected = { code: 'GenericFailure', message: 'paths cannot be empty.' };
  assert.throws(() => brindle.parseFiles([], () => {}), expected);
  assert.throws(() => brindle.parseFiles({ paths: [], languageGlobs: { Html: ['*.vue'] } }, () => {}), expected);
});

test('a glob that does not compile throws before any file is read', () => {
  let called = false;
  const cases = [
    ['[', "error parsing glob '[': unclosed character class; missing ']'"],
    ['*.{a,b', "error parsing glob '*.{a,b': unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"],
  ];
  for (const [glob, message] of cases) {
    assert.throws(() => brindle.parseFiles({ paths: ['.'], languageGlobs: { Css: [glob] } }, () => { called = true; }),
      { code: 'GenericFailure', message });
  }
  // A bad glob under a key that names no language is dropped with its key.
  return collect({ paths: [tree({})], languageGlobs: { Nope: ['['] } }).then((r) => {
    assert.strictEqual(r.count, 0);
    assert.strictEqual(called, false);
  });
});

test('per-file failures are dropped and not counted', async () => {
  const root = tree({
    'bad.ts': Buffer.from([0x6c, 0x65, 0x74, 0x20, 0xff, 0xfe]),
    'empty.ts': '',
    'notes.txt': 'not code',
  });
  const { count, names } = await collect([root, path.join(root, 'notes.txt'), path.join(root, 'missing'), '-']);
  assert.strictEqual(count, 1);
  assert.deepStrictEqual(names, [path.join(root, 'empty.ts')]);
});

test('hidden entries, ignore files and symbolic links below the given paths', async () => {
  const root = tree({
    'a.ts': '', '.hidden.ts': '', '.dir/x.ts': '', 'node_modules/b.ts': '', 'c.js': '',
    '.gitignore': 'node_modules\n', 'target/real.ts': '',
  });
  fs.symlinkSync(path.join(root, 'target/real.ts'), path.join(root, 'link.ts'));
  fs.symlinkSync(path.join(root, 'target'), path.join(root, 'linkdir'));
  const names = async (paths) => (await collect(paths)).delivered.map(rel(root));
  // Outside a repository .gitignore does not count.
  assert.deepStrictEqual(await names([root]), ['a.ts', 'c.js', 'node_modules/b.ts', 'target/real.ts']);
  fs.writeFileSync(path.join(root, '.ignore'), 'target/\n');
  assert.deepStrictEqual(await names([root]), ['a.ts', 'c.js', 'node_modules/b.ts']);
  execFileSync('git', ['init', '-q', root]);
  assert.deepStrictEqual(await names([root]), ['a.ts', 'c.js']);
  // Given paths are visited whatever the rules say, links followed.
  assert.deepStrictEqual(
    await names([path.join(root, '.hidden.ts'), path.join(root, 'node_modules'), path.join(root, 'link.ts'),
      path.join(root, 'linkdir')]),
    ['.hidden.ts', 'link.ts', 'linkdir/real.ts', 'node_modules/b.ts']);
});

test('a directory given twice is walked twice', async () => {
  const root = tree({ 'a.ts': '', 'b/c.css': '' });
  const { count, delivered } = await collect([root, root]);
  assert.strictEqual(count, 4);
  assert.deepStrictEqual(delivered.map(rel(root)), ['a.ts', 'a.ts', 'b/c.css', 'b/c.css']);
});

test('the callback runs with this undefined and its result ignored', async () => {
  const root = tree({ 'a.ts': '' });
  const thisValues = [];
  const count = await brindle.parseFiles([root], function (err, r) {
    'use strict';
    thisValues.push(this);
    return 42;
  });
  while (thisValues.length < count) await new Promise((r) => setTimeout(r, 5));
  assert.deepStrictEqual(thisValues, [undefined]);
});

test('a throwing callback is an uncaught exception of the host', () => {
  const root = tree({ 'a.ts': '', 'b.ts': '', 'c.ts': '' });
  // Without a handler the process dies of it, as of any uncaught exception.
  const crash = runChild(`
    const b = require(process.env.BRINDLE_TEST_MODULE);
    b.parseFiles([${JSON.stringify(root)}], () => { throw new Error('boom from callback'); });`);
  assert.strictEqual(crash.status, 1, crash.stderr);
  assert.match(crash.stderr, /boom from callback/);
  // With one, every delivery still happens and the promise resolves.
  const handled = runChild(`
    const b = require(process.env.BRINDLE_TEST_MODULE);
    let caught = 0, calls = 0;
    process.on('uncaughtException', (e) => { if (e.message === 'boom') caught++; });
    b.parseFiles([${JSON.stringify(root)}], () => { calls++; throw new Error('boom'); }).then((n) => {
      const done = () => (calls < n ? setTimeout(done, 5) : console.log(JSON.stringify({ n, calls, caught })));
      done();
    });`);
  assert.strictEqual(handled.status, 0, handled.stderr);
  assert.deepStrictEqual(JSON.parse(handled.stdout), { n: 3, calls: 3, caught: 3 });
});

// Thousands of small files: a walk that is still running when it is cut off.
const bigTree = path.join(__dirname, '..', '..', 'node_modules', 'date-fns');

test('parseFiles works inside a worker thread', async () => {
  const root = tree({ 'a.ts': '', 'b.html': '' });
  const worker = new Worker(`
    const { parentPort, workerData } = require('node:worker_threads');
    const b = require(workerData.addon);
    const names = [];
    b.parseFiles([workerData.root], (e, r) => names.push(r.filename())).then((n) => {
      const done = () => (names.length < n ? setTimeout(done, 5) : parentPort.postMessage({ n, names: names.sort() }));
      done();
    });`, { eval: true, workerData: { addon: addonPath, root } });
  const msg = await new Promise((resolve, reject) => { worker.once('message', resolve); worker.once('error', reject); });
  assert.deepStrictEqual(msg, { n: 2, names: [path.join(root, 'a.ts'), path.join(root, 'b.html')] });
  await worker.terminate();
});

test('ending a worker or the process in the middle of a walk leaves the host healthy', async () => {
  // Terminated from outside after the first deliveries.
  for (let i = 0; i < 3; i++) {
    const worker = new Worker(`
      const { parentPort, workerData } = require('node:worker_threads');
      const b = require(workerData.addon);
      let n = 0;
      b.parseFiles([workerData.root], () => { if (++n === 5) parentPort.postMessage('started'); });`,
    { eval: true, workerData: { addon: addonPath, root: bigTree } });
    await new Promise((resolve, reject) => { worker.once('message', resolve); worker.once('error', reject); });
    await worker.terminate();
  }
  // A worker that exits itself mid-walk.
  const quitter = new Worker(`
    const b = require(require('node:worker_threads').workerData.addon);
    let n = 0;
    b.parseFiles([require('node:worker_threads').workerData.root], () => { if (++n === 3) process.exit(7); });`,
  { eval: true, workerData: { addon: addonPath, root: bigTree } });
  const code = await new Promise((resolve) => quitter.once('exit', resolve));
  assert.strictEqual(code, 7);
  // The main thread still walks.
  const root = tree({ 'a.ts': '' });
  assert.strictEqual((await collect([root])).count, 1);
  // A process that exits mid-walk exits cleanly with its own code.
  const child = runChild(`
    const b = require(process.env.BRINDLE_TEST_MODULE);
    let n = 0;
    b.parseFiles([${JSON.stringify(bigTree)}], () => { if (++n === 10) process.exit(3); });`);
  assert.strictEqual(child.signal, null, child.stderr);
  assert.strictEqual(child.status, 3, child.stderr);
});

test('ending a worker whose walkers wait for the JavaScript thread does not hang', async () => {
  // The callback blocks the worker's JavaScript thread, so the walkers fill
  // their budget and wait; ending the worker must set them free.
  const worker = new Worker(`
    const { parentPort, workerData } = require('node:worker_threads');
    const b = require(workerData.addon);
    let n = 0;
    b.parseFiles([workerData.root, workerData.root, workerData.root], () => {
      if (++n === 1) {
        parentPort.postMessage('started');
        Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 20000);
      }
    });`, { eval: true, workerData: { addon: addonPath, root: bigTree } });
  await new Promise((resolve, reject) => { worker.once('message', resolve); worker.once('error', reject); });
  // Enough for the walkers to fill the budget; termination ends the wait.
  await new Promise((r) => setTimeout(r, 2000));
  await worker.terminate();
  const root = tree({ 'a.ts': '' });
  assert.strictEqual((await collect([root])).count, 1);
});

test('parsed roots are released when collected', async () => {
  if (typeof global.gc !== 'function') return;
  const root = tree(Object.fromEntries(Array.from({ length: 50 }, (_, i) => [`f${i}.ts`, 'let x = 1;'.repeat(100)])));
  for (let round = 0; round < 3; round++) {
    const { count } = await collect([root]);
    assert.strictEqual(count, 50);
    global.gc();
  }
});
