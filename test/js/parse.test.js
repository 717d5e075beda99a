'use strict';
// parse, parseAsync, kind and pattern at module level and in the namespaces.
const test = require('node:test');
const assert = require('node:assert');
const brindle = require('../..');

const unsupported = (name) => ({ message: `${name} is not supported in napi`, code: 'GenericFailure' });

test('parse resolves language names and aliases', () => {
  for (const lang of ['JavaScript', 'js', 'jsx', 'JSX', 'Js', 'ts', 'TypeScript', 'tsx', 'html', 'HTML', 'css', 'Css']) {
    const root = brindle.parse(lang, '');
    assert.strictEqual(root.filename(), 'anonymous', lang);
  }
  for (const lang of ['go', 'kt', 'Go', '', 'java script', 'yml']) {
    assert.throws(() => brindle.parse(lang, 'x'), unsupported(lang));
    assert.throws(() => brindle.kind(lang, 'x'), unsupported(lang));
    assert.throws(() => brindle.parseAsync(lang, 'x'), unsupported(lang));
  }
});

test('arguments are read left to right before the language is resolved', () => {
  const cases = [
    [() => brindle.parse(1, 'x'), 'StringExpected'],
    [() => brindle.parse('no-such-language', 1), 'StringExpected'],
    [() => brindle.parse('js'), 'StringExpected'],
    [() => brindle.parse(), 'StringExpected'],
    [() => brindle.parseAsync('no-such-language', {}), 'StringExpected'],
    [() => brindle.kind('js', null), 'StringExpected'],
    [() => brindle.pattern(1, 'x'), 'StringExpected'],
    [() => brindle.pattern('js', 1), 'StringExpected'],
    [() => brindle.js.parse(1), 'StringExpected'],
    [() => brindle.html.kind(), 'StringExpected'],
  ];
  for (const [call, code] of cases) {
    assert.throws(call, (e) => e instanceof Error && e.code === code, call.toString());
  }
});

test('parseAsync resolves to a root and parses in the background', async () => {
  const roots = await Promise.all(['js', 'ts', 'tsx', 'css', 'html'].map((l) => brindle.parseAsync(l, 'a')));
  for (const root of roots) {
    assert.ok(root instanceof brindle.ZoRoot);
    assert.strictEqual(root.filename(), 'anonymous');
  }
  const ns = await brindle.ts.parseAsync('let x: number = 1');
  assert.ok(ns instanceof brindle.ZoRoot);
});

test('kind maps named kinds to ids, 0 for unknown names', () => {
  const id = brindle.kind('js', 'identifier');
  assert.ok(id > 0);
  assert.strictEqual(brindle.js.kind('identifier'), id);
  assert.strictEqual(brindle.kind('JavaScript', 'no_such_kind'), 0);
  assert.strictEqual(brindle.kind('js', 'ERROR'), 65535);
  for (const name of ['', 'ERRO', 'E', 'expression', '(', '{']) assert.strictEqual(brindle.kind('js', name), 0, name);
  for (const name of ['identifier', 'call_expression', 'jsx_element', 'nope']) {
    assert.strictEqual(brindle.jsx.kind(name), brindle.js.kind(name), name);
  }
  assert.ok(brindle.tsx.kind('jsx_element') > 0);
  assert.strictEqual(brindle.ts.kind('jsx_element'), 0);
  assert.strictEqual(brindle.css.kind('{'), 0);
});

test('namespace functions ignore further arguments', () => {
  const root = brindle.html.parse('<p>hi</p>', 'css');
  assert.ok(root instanceof brindle.ZoRoot);
  assert.strictEqual(brindle.css.kind('rule_set', 'js'), brindle.kind('css', 'rule_set'));
});

test('pattern writes a configuration object without validating it', () => {
  const cases = [
    [brindle.pattern('js', '$A'), 'js', '$A'],
    [brindle.pattern('no-such-language', 'f('), 'no-such-language', 'f('],
    [brindle.jsx.pattern('x'), 'JavaScript', 'x'],
    [brindle.js.pattern('x'), 'JavaScript', 'x'],
    [brindle.ts.pattern('x'), 'TypeScript', 'x'],
    [brindle.tsx.pattern('x'), 'Tsx', 'x'],
    [brindle.css.pattern('x'), 'Css', 'x'],
    [brindle.html.pattern('x'), 'Html', 'x'],
  ];
  for (const [config, language, src] of cases) {
    assert.deepStrictEqual(Object.keys(config), ['rule', 'language']);
    assert.deepStrictEqual(config, { rule: { pattern: src }, language });
  }
});

test('large and non-BMP sources parse', () => {
  const src = 'let s = "\u{1F600}";\n'.repeat(20000);
  const root = brindle.parse('js', src);
  assert.ok(root instanceof brindle.ZoRoot);
});
