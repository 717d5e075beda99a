'use strict';
// What a hostile caller can hand the module: arrays claiming huge lengths,
// paths with NUL bytes, transformations that grow without end, and C++
// exceptions at the entry points. Each costs an Error or a dropped result,
// never the process.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const brindle = require('../..');

const { tree: makeTree, waitUntil } = require('./support/fixtures');

const tree = (files) => makeTree(files, 'brindle-limits-');

const fixtures = process.env.BRINDLE_FIXTURE_GRAMMARS
  ? path.join(process.env.BRINDLE_FIXTURE_GRAMMARS, '..')
  : path.join(__dirname, '..', '..', 'build', 'test', 'fixtures');
const probePath = path.join(fixtures, 'napi_config_probe', 'napi_config_probe.node');
const probe = fs.existsSync(probePath) ? require(probePath) : null;

// An array of `length` whose only elements are `head`.
function sparse(length, head = []) {
  const a = [...head];
  a.length = length;
  return a;
}

// Waits for every delivery of a file search; the promise may settle first.
async function settle(run) {
  const delivered = [];
  const count = await run((err, value) => delivered.push(err ? `error ${err.message}` : value));
  await waitUntil(() => delivered.length >= count);
  await new Promise((r) => setImmediate(r));
  return { count, delivered };
}

test('arrays claiming a huge length are read element by element', () => {
  const NONE = 'Value is non of these types `Vec<T>`, `FileOption`, ';
  const HOLE = 'Expected a string, found undefined';
  const matcher = { rule: { pattern: 'x' } };
  const root = brindle.parse('js', 'a').root();
  let called = false;
  const cb = () => { called = true; };
  for (const length of [2 ** 31, 2 ** 32 - 1]) {
    for (const s of [sparse(length), sparse(length, ['.'])]) {
      const cases = [
        [() => brindle.parseFiles(s, cb), 'InvalidArg', NONE],
        [() => brindle.parseFiles({ paths: s, languageGlobs: {} }, cb), 'InvalidArg', NONE],
        [() => brindle.parseFiles({ paths: ['.'], languageGlobs: { html: s } }, cb), 'InvalidArg', NONE],
        [() => brindle.findInFiles('js', { paths: s, matcher }, cb), 'StringExpected', `${HOLE} on FindConfig.paths`],
        [() => brindle.ts.findInFiles({ paths: s, matcher }, cb), 'StringExpected', `${HOLE} on FindConfig.paths`],
        [() => brindle.findInFiles('js', { paths: ['.'], matcher, languageGlobs: s }, cb), 'StringExpected',
          `${HOLE} on FindConfig.languageGlobs`],
        [() => root.findAll({ rule: { any: s } }), 'InvalidArg',
          'Value is non of these types `String`, `u16`, `NapiConfig`, '],
      ];
      if (s[0] === undefined) {
        cases.push([() => root.commitEdits(s), 'ObjectExpected',
          'Failed to get property with field `startPos` on Edit.startPos']);
      }
      for (const [call, code, message] of cases) {
        assert.throws(call, { code, message }, `${call} with length ${length}, ${s[0] ?? 'hole'} first`);
      }
    }
  }
  assert.strictEqual(called, false);
});

test('a given path with a NUL byte names no file: its result is dropped', { timeout: 30000 }, async () => {
  const dir = tree({ 'b.ts': 'let b = 1;', 'sub/c.ts': 'let c = 2;', 'sub/deeper/d.ts': 'let d = 3;' });
  const cases = [
    // Cut at the NUL, the directory would be read again for every entry
    // below it, without end.
    [[`${dir}\u0000`], []],
    [[`${dir}/b.ts\u0000junk`], []],
    [[`${dir}/sub\u0000`, `${dir}/sub`], ['sub/c.ts', 'sub/deeper/d.ts']],
    [['-\u0000'], []],
  ];
  const rel = (file) => path.relative(dir, file);
  for (const [paths, expected] of cases) {
    const label = JSON.stringify(paths.map((p) => p.replace(dir, '<dir>')));
    const found = await settle((cb) => brindle.findInFiles('ts', { paths, matcher: { rule: { kind: 'number' } } },
      (err, nodes) => cb(err, nodes && rel(nodes[0].getRoot().filename()))));
    assert.strictEqual(found.count, expected.length, label);
    assert.deepStrictEqual(found.delivered.sort(), expected, label);
    const parsed = await settle((cb) => brindle.parseFiles(paths, (err, r) => cb(err, r && rel(r.filename()))));
    assert.strictEqual(parsed.count, expected.length, label);
    assert.deepStrictEqual(parsed.delivered.sort(), expected, label);
  }
});

// A transformation and the ones its text comes from may make 16 times the
// document's length in UTF-16 code units together, and at least 64 Ki.
test('a chain of doubling transformations stops at the budget of each match', async () => {
  const transform = {};
  for (let i = 1, prev = 'A'; i <= 40; prev = `T${i}`, i++) {
    transform[`T${i}`] = `replace($${prev}, replace='(.*)', by='$1$1')`;
  }
  const config = { rule: { kind: 'identifier', pattern: '$A' }, transform };
  // T1 to T11 make 20, 40, ... 20480 units (40940 in all); T12 would pass
  // 65536, and from there on every one has the empty text to double.
  const expected = (text) => Array.from({ length: 40 }, (_, i) => (i < 11 ? text.repeat(2 ** (i + 1)) : ''));
  const lengths = (node) => Array.from({ length: 40 }, (_, i) => node.getTransformed(`T${i + 1}`));
  const matches = brindle.parse('js', 'aaaaaaaaaa; bbbbbbbbbb;').root().findAll(config);
  assert.strictEqual(matches.length, 2);
  // Each match has a budget of its own.
  assert.deepStrictEqual(lengths(matches[0]), expected('aaaaaaaaaa'));
  assert.deepStrictEqual(lengths(matches[1]), expected('bbbbbbbbbb'));

  const dir = tree({ 'a.ts': 'aaaaaaaaaa;' });
  const found = await settle((cb) => brindle.findInFiles('ts', { paths: [dir], matcher: config },
    (err, nodes) => cb(err, nodes && lengths(nodes[0]))));
  assert.deepStrictEqual(found.delivered, [expected('aaaaaaaaaa')]);
});

test('the budget holds exactly its size: 64 Ki code units, or 16 times a longer document', () => {
  const name = 'abcdefghijklmnop';  // 16 code units
  // `repeats` copies of the capture fill a budget of 16 * repeats.
  // The length of the result, which is empty past the budget.
  const run = (source, by) => brindle.parse('js', source).root()
    .find({ rule: { kind: 'identifier', regex: `^${name}$`, pattern: '$A' },
      transform: { T: { replace: { source: '$A', replace: '(.*)', by } } } })
    .getTransformed('T').length;
  const small = `${name};`;
  assert.strictEqual(run(small, '$1'.repeat(4096)), 65536);
  assert.strictEqual(run(small, `${'$1'.repeat(4096)}-`), 0);
  // A document of 5000 code units allows 80000.
  const large = `${name};\n//${'c'.repeat(5000 - name.length - 4)}`;
  assert.strictEqual(large.length, 5000);
  assert.strictEqual(run(large, '$1'.repeat(5000)), 80000);
  assert.strictEqual(run(large, `${'$1'.repeat(5000)}-`), 0);
  // Code units, not bytes: 'ñ' is one unit and two UTF-8 bytes.
  assert.strictEqual(run(small, `${'$1'.repeat(4095)}${'ñ'.repeat(16)}`), 65536);
  assert.strictEqual(run(small, `${'$1'.repeat(4095)}${'ñ'.repeat(17)}`), 0);
});

test('replace results are unchanged with its expression compiled once', async () => {
  const source = Array.from({ length: 40 }, (_, i) => `a${i};`).join('\n');
  const cases = [
    ['replace($A, replace=\'(\\pN){1000}\', by=x)', (i) => `a${i}`],
    ['replace($A, replace=\'(\\d)\', by=\'<$1>\')', (i) => `a${String(i).replace(/(\d)/g, '<$1>')}`],
    // Expressions that do not compile yield the empty text at every match.
    ['replace($A, replace=\'(\', by=x)', () => ''],
    ['replace($A, replace=\'(\\pN){1001}\', by=x)', () => ''],
  ];
  const dir = tree({ 'a.ts': source, 'b.ts': source, 'c.ts': source, 'd.ts': source });
  for (const [T, expect] of cases) {
    const config = { rule: { kind: 'identifier', pattern: '$A' }, transform: { T } };
    const want = Array.from({ length: 40 }, (_, i) => expect(i));
    const got = brindle.parse('ts', source).root().findAll(config).map((n) => n.getTransformed('T'));
    assert.deepStrictEqual(got, want, T);
    // Walker threads share the compiled expression.
    const found = await settle((cb) => brindle.findInFiles('ts', { paths: [dir], matcher: config },
      (err, nodes) => cb(err, nodes && nodes.map((n) => n.getTransformed('T')))));
    assert.deepStrictEqual(found.delivered, [want, want, want, want], T);
  }
});

test('a C++ exception at an entry point becomes a GenericFailure Error', { skip: !probe && 'no probe add-on' },
  async () => {
    for (const [kind, message] of [['bad_alloc', 'Out of memory'], ['length_error', 'vector::reserve'],
      ['int', 'Unknown C++ exception']]) {
      assert.throws(() => probe.throwCpp(kind), { code: 'GenericFailure', message });
    }
    // From a thread-safe function's call it reaches the callback.
    const errors = await new Promise((resolve) => {
      const got = [];
      probe.deliverThrowing((...args) => {
        got.push(args);
        setImmediate(() => resolve(got));
      });
    });
    assert.strictEqual(errors.length, 1);
    assert.strictEqual(errors[0].length, 1);
    assert.strictEqual(errors[0][0].code, 'GenericFailure');
    assert.strictEqual(errors[0][0].message, 'Out of memory');
    // Off the JavaScript thread the message outlives its exception.
    for (const message of ['short', `a long message made at run time ${'x'.repeat(500)} end`]) {
      await assert.rejects(probe.rejectThrown(message), { code: 'GenericFailure', message });
    }
  });

// Accessors on the prototypes of arrays see nothing of the arrays the
// module hands out: their elements are the module's own from the start.
test('arrays of nodes are not fooled by accessors on Array.prototype or Object.prototype', () => {
  const root = brindle.parse('js', 'function f(a, b) { g(a); g(b); }\nf(1, 2);');
  const top = root.root();
  const call = top.find('g(b)');
  const builders = {
    children: () => top.children(),
    findAll: () => top.findAll('g($A)'),
    findAllRule: () => top.findAll({ rule: { kind: 'call_expression' } }),
    ancestors: () => call.ancestors(),
    nextAll: () => top.child(0).nextAll(),
    prevAll: () => top.child(1).prevAll(),
    fieldChildren: () => top.child(0).fieldChildren('parameters'),
    multipleMatches: () => top.find('f($$$A)').getMultipleMatches('A'),
  };
  const expected = Object.fromEntries(Object.entries(builders).map(([k, fn]) => {
    const out = fn();
    return [k, `${out.length}:${out.map((n) => `|${n.text()}`).join('')}`];
  }));
  for (const proto of [Array.prototype, Object.prototype]) {
    const seen = { gets: 0, sets: 0 };
    Object.defineProperty(proto, '0', {
      get() { seen.gets++; return 'polluted'; },
      set() { seen.sets++; },
      configurable: true,
    });
    const got = {};
    try {
      for (const k of Object.keys(builders)) {
        const out = builders[k]();
        // Joined into a string: the test's own arrays would meet the accessors.
        let texts = `${out.length}:`;
        for (let i = 0; i < out.length; i++) texts += `|${Object.getOwnPropertyDescriptor(out, i)?.value?.text()}`;
        got[k] = texts;
      }
    } finally {
      delete proto['0'];
    }
    assert.deepStrictEqual(got, expected);
    assert.deepStrictEqual(seen, { gets: 0, sets: 0 });
  }
});
