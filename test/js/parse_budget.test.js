'use strict';
// Inputs on which tree-sitter's error recovery never ends: every entry point
// refuses them as a failed parse, within its bound on the parser's work.
// Each test has a generous timeout: a parse that loops would hang it.
const test = require('node:test');
const assert = require('node:assert');
const brindle = require('../..');
const { tree } = require('./support/fixtures');

const LOOPING = ['[a=[u=[a u])', '<a {{b:>c:d(e f)'];
const PARSE_FAILED = 'general error when tree-sitter fails to parse.';
const PATTERN_FAILED = `Fails to parse the pattern query: \`${PARSE_FAILED}\``;
const RULE_FAILED = `\`rule\` is not configured correctly.\n |->Rule contains invalid pattern matcher.\n |->${PATTERN_FAILED}`;
const timeout = 60000;

test('parse and parseAsync refuse a looping input as a failed parse', { timeout }, async () => {
  for (const src of LOOPING) {
    for (const parse of [(s) => brindle.parse('tsx', s), (s) => brindle.tsx.parse(s)]) {
      assert.throws(() => parse(src), { code: 'GenericFailure', message: PARSE_FAILED }, src);
    }
    await assert.rejects(brindle.parseAsync('tsx', src), { code: 'GenericFailure', message: PARSE_FAILED }, src);
    await assert.rejects(brindle.tsx.parseAsync(src), { code: 'GenericFailure', message: PARSE_FAILED }, src);
  }
  // The parser is fine afterwards, and so is the same text in a language
  // whose grammar does not loop on it.
  assert.strictEqual(brindle.parse('tsx', 'let a = [1];').root().find('[1]').text(), '[1]');
  assert.strictEqual(brindle.parse('js', LOOPING[0]).root().kind(), 'program');
});

test('a looping pattern fails to compile wherever a pattern is compiled', { timeout }, () => {
  const root = brindle.parse('tsx', 'let x = [a];').root();
  for (const src of LOOPING) {
    const cases = [
      ['find', () => root.find(src), 'InvalidArg', PATTERN_FAILED],
      ['findAll', () => root.findAll(src), 'InvalidArg', PATTERN_FAILED],
      ['rule', () => root.findAll({ rule: { pattern: src } }), 'InvalidArg', RULE_FAILED],
      ['relation', () => root.find({ rule: { kind: 'program', has: { pattern: src } } }), 'InvalidArg', RULE_FAILED],
      ['findInFiles', () => brindle.findInFiles('tsx', { paths: ['.'], matcher: { rule: { pattern: src } } }, () => {}),
        'InvalidArg', RULE_FAILED],
    ];
    for (const [name, run, code, message] of cases) {
      assert.throws(run, (e) => {
        assert.strictEqual(e.code, code, `${name} ${src}`);
        assert.strictEqual(e.message, message, `${name} ${src}`);
        return true;
      });
    }
  }
});

test('file searches drop a looping file and deliver every other one', { timeout }, async () => {
  const files = {};
  for (let i = 0; i < 6; i++) files[`ok${i}.tsx`] = `const v${i} = <div>{${i}}</div>;\n`;
  files['loop.tsx'] = LOOPING[0];
  files['sub/loop2.tsx'] = LOOPING[1];
  const dir = tree(files);
  const want = Array.from({ length: 6 }, (_, i) => `${dir}/ok${i}.tsx`);

  const found = [];
  const matched = await brindle.findInFiles('tsx', { paths: [dir], matcher: { rule: { kind: 'identifier' } } },
    (err, nodes) => found.push(err ? `error: ${err.message}` : nodes[0].getRoot().filename()));
  assert.strictEqual(matched, 6);
  assert.deepStrictEqual(found.sort(), want);

  const parsed = [];
  const count = await brindle.parseFiles([dir], (err, root) => parsed.push(err ? `error: ${err.message}` : root.filename()));
  assert.strictEqual(count, 6);
  assert.deepStrictEqual(parsed.sort(), want);

  // A looping file given as a path on its own: nothing, and the promise settles.
  assert.strictEqual(await brindle.tsx.findInFiles({ paths: [`${dir}/loop.tsx`], matcher: { rule: { kind: 'identifier' } } },
    () => assert.fail('no delivery')), 0);
});
