'use strict';
// ZoNode search and test methods with pattern and kind matchers, and the
// capture readers.
const test = require('node:test');
const assert = require('node:assert');
const { js, css, html, ts, tsx, kind, parse } = require('../..');

const typesError = { code: 'InvalidArg', message: 'Value is non of these types `String`, `u16`, `NapiConfig`, ' };
const texts = (nodes) => nodes.map((n) => n.text());

test('findAll reports nested matches outer first with their own captures', () => {
  const root = js.parse('f(g(x));').root();
  const found = root.findAll('$F($A)');
  assert.deepStrictEqual(texts(found), ['f(g(x))', 'g(x)']);
  assert.deepStrictEqual(found.map((n) => n.getMatch('A').text()), ['g(x)', 'x']);
  assert.deepStrictEqual(found.map((n) => n.getMatch('F').text()), ['f', 'g']);
  assert.strictEqual(root.find('$F($A)').id(), found[0].id());
});

test('find returns the node itself when it matches, has does not count it', () => {
  const call = js.parse('f(1)').root().find('f($A)');
  const again = call.find('f($A)');
  assert.notStrictEqual(again, call);
  assert.strictEqual(again.id(), call.id());
  assert.strictEqual(call.has('f($A)'), false);
  assert.strictEqual(call.has('1'), true);
  assert.strictEqual(call.matches('f($A)'), true);
  assert.strictEqual(call.matches('g($A)'), false);
});

test('kind numbers', () => {
  const root = js.parse('let a = b + c; d;').root();
  const ident = kind('js', 'identifier');
  assert.deepStrictEqual(texts(root.findAll(ident)), ['a', 'b', 'c', 'd']);
  assert.strictEqual(root.findAll(ident)[0].getMatch('A'), null);
  assert.strictEqual(root.find(ident).text(), 'a');
  // Read as unsigned 32-bit: fraction dropped, modulo 2^32, NaN as 0.
  assert.strictEqual(root.find(ident + 0.7).text(), 'a');
  assert.strictEqual(root.find(ident + 4294967296).text(), 'a');
  assert.strictEqual(root.find(NaN), null);
  assert.deepStrictEqual(root.findAll(65535), []);
  assert.strictEqual(root.matches(kind('js', 'program')), true);
});

test('matcher arguments that are none of the forms', () => {
  const root = js.parse('x').root();
  // Objects that do not read as a NapiConfig (no `rule`, an unconvertible
  // `rule`, a `language` that is not a string) are none of the forms either.
  const unreadable = [{}, [], { rule: { any: [undefined] } }, { rule: { pattern: 'x' }, language: 1 }];
  for (const bad of [65536, -1, 70000, null, undefined, true, () => 1, ...unreadable]) {
    for (const method of ['find', 'findAll', 'matches', 'inside', 'has', 'precedes', 'follows']) {
      assert.throws(() => root[method](bad), typesError, `${method}(${String(bad)})`);
    }
  }
  assert.throws(() => root.find(), typesError);
});

test('pattern compile errors', () => {
  const root = js.parse('x').root();
  assert.throws(() => root.find(''), {
    code: 'InvalidArg',
    message: 'No AST root is detected. Please check the pattern source ``.',
  });
  assert.throws(() => root.findAll('a; b'), {
    code: 'InvalidArg',
    message: 'Multiple AST nodes are detected. Please check the pattern source `a; b`.',
  });
  // Css patterns are reported as compiled, with '_' for the meta character.
  assert.throws(() => css.parse('a {}').root().find('$A {} $B {}'), {
    code: 'InvalidArg',
    message: 'Multiple AST nodes are detected. Please check the pattern source `_A {} _B {}`.',
  });
});

test('css meta-variables', () => {
  const root = css.parse('a { color: red; } b { margin: 0; }').root();
  const found = root.findAll('$S { $P: $V; }');
  assert.deepStrictEqual(found.map((n) => `${n.getMatch('S').text()}.${n.getMatch('P').text()}=${n.getMatch('V').text()}`), [
    'a.color=red',
    'b.margin=0',
  ]);
});

test('html, typescript and tsx patterns', () => {
  const page = html.parse('<div><p>x</p><p>y</p></div>').root();
  assert.deepStrictEqual(page.findAll('<p>$A</p>').map((n) => n.getMatch('A').text()), ['x', 'y']);
  // Html parses patterns with 'z' for the meta character, and says so.
  assert.throws(() => page.find('<p>$A</p><p>$B</p>'), {
    code: 'InvalidArg',
    message: 'Multiple AST nodes are detected. Please check the pattern source `<p>zA</p><p>zB</p>`.',
  });
  const fn = ts.parse('function f(a: number): string { return a; }').root();
  const decl = fn.find('function $F($$$P): $R { $$$BODY }');
  assert.strictEqual(decl.getMatch('F').text(), 'f');
  assert.strictEqual(decl.getMatch('R').text(), 'string');
  assert.deepStrictEqual(texts(decl.getMultipleMatches('P')), ['a: number']);
  const el = tsx.parse('const a = <div id="x">hi</div>;').root();
  assert.deepStrictEqual(texts(el.find('<div $$$ATTRS>$$$C</div>').getMultipleMatches('C')), ['hi']);
});

test('multi captures and their readers', () => {
  const call = js.parse('console.log(a, b, c)').root().find('console.log($$$ARGS)');
  assert.deepStrictEqual(texts(call.getMultipleMatches('ARGS')), ['a', ',', 'b', ',', 'c']);
  assert.deepStrictEqual(call.getMultipleMatches('NONE'), []);
  assert.strictEqual(call.getMatch('ARGS'), null);
  const single = js.parse('f(1)').root().find('f($A)');
  assert.deepStrictEqual(single.getMultipleMatches('A'), []);
  assert.strictEqual(single.getTransformed('A'), null);
  // Names are exact and without sigils.
  assert.strictEqual(single.getMatch('$A'), null);
  assert.strictEqual(single.getMatch('a'), null);
  // Nodes from the readers carry no captures of their own.
  assert.strictEqual(single.getMatch('A').getMatch('A'), null);
  for (const method of ['getMatch', 'getMultipleMatches', 'getTransformed']) {
    assert.throws(() => single[method](1), { code: 'StringExpected' });
  }
});

test('earlier captures do not constrain a new search', () => {
  const outer = js.parse('f(x, x); g(y, z);').root();
  const pair = outer.find('f($A, $A)');
  assert.strictEqual(pair.getMatch('A').text(), 'x');
  const other = outer.find('g($B, $C)');
  assert.strictEqual(other.matches('g($A, $B)'), true);
  assert.strictEqual(other.matches('g($A, $A)'), false);
  assert.strictEqual(pair.matches('f($A, $A)'), true);
});

test('relational tests', () => {
  const root = js.parse('function f() { if (a) { g(1); } h(2); }').root();
  const g = root.find('g(1)');
  const h = root.find('h(2)');
  assert.strictEqual(g.inside('function f() { $$$ }'), true);
  assert.strictEqual(g.inside('g(1)'), false); // the node itself is not an ancestor
  assert.strictEqual(g.find('1').inside('g($A)'), true);
  const ifStatement = root.find(kind('js', 'if_statement'));
  assert.strictEqual(ifStatement.precedes('h(2);'), true);
  assert.strictEqual(h.parent().follows(kind('js', 'if_statement')), true);
  assert.strictEqual(h.parent().precedes(kind('js', 'if_statement')), false);
  assert.strictEqual(root.has('h($X)'), true);

  // Nothing to test: false for every matcher.
  for (const m of ['$A', '$$A', '$$$A', kind('js', 'program')]) {
    assert.strictEqual(root.inside(m), false);
    assert.strictEqual(root.precedes(m), false);
    assert.strictEqual(root.follows(m), false);
    assert.strictEqual(root.find('a').has(m), false);
  }
  const args = root.find('g($A)').field('arguments').children();
  assert.strictEqual(args[0].follows('$$A'), false);
  assert.strictEqual(args[args.length - 1].precedes('$$A'), false);
});

test('a meta-variable pattern tests every node of the subtree', () => {
  const root = js.parse('a + b').root();
  assert.deepStrictEqual(texts(root.findAll('$$A')), ['a + b', 'a + b', 'a + b', 'a', '+', 'b']);
  assert.deepStrictEqual(texts(root.findAll('$A')), ['a + b', 'a + b', 'a + b', 'a', 'b']);
});

test('results keep the document alive', () => {
  let found = js.parse('f(1); f(2);').root().findAll('f($A)');
  global.gc?.();
  assert.deepStrictEqual(found.map((n) => n.getMatch('A').text()), ['1', '2']);
  assert.strictEqual(found[0].getRoot().root().text(), 'f(1); f(2);');
  found = null;
});

test('deep input does not crash', () => {
  const deep = `x = ${'['.repeat(5000)}${']'.repeat(5000)};`;
  const root = parse('js', deep).root();
  assert.strictEqual(root.findAll('[$A]').length, 4999);
  assert.throws(() => root.find(`${'['.repeat(3000)}${']'.repeat(3000)}`), {
    code: 'InvalidArg',
    message: 'Fails to parse the pattern query: `pattern nests deeper than 256 levels`',
  });
});

test('wrong receiver', () => {
  const root = js.parse('x').root();
  assert.throws(() => root.find.call({}, 'x'), { code: 'InvalidArg' });
  assert.throws(() => root.getMatch.call(js.parse('x'), 'A'), { code: 'InvalidArg' });
});

test('searches run inside a worker thread, deep patterns included', async () => {
  const { Worker } = require('node:worker_threads');
  const code = `
    const { parentPort } = require('node:worker_threads');
    const { js } = require(${JSON.stringify(require.resolve('../..'))});
    const open = '['.repeat(255), close = ']'.repeat(255);
    const root = js.parse(open + '7' + close).root();
    const found = root.find(open + '$A' + close);
    parentPort.postMessage([found.getMatch('A').text(), root.findAll('[$A]').length]);
  `;
  const result = await new Promise((resolve, reject) => {
    const worker = new Worker(code, { eval: true });
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  assert.deepStrictEqual(result, ['7', 255]);
});

test('a pattern that parses to an error leaf is found wherever its text is a node', () => {
  // The control character is an error in code but a string fragment inside
  // quotes: findAll must see the fragment that matches() accepts.
  const root = parse('JavaScript', "x = '\u0001'").root();
  const found = root.findAll('\u0001');
  assert.deepStrictEqual(found.map((n) => n.kind()), ['string_fragment']);
  assert.ok(found[0].matches('\u0001'));
});
