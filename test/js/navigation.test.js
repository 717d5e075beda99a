'use strict';
// ZoNode inspection and navigation: kinds, texts, ranges, parents, children,
// fields, siblings and ancestors.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { parse, ZoNode } = require('../..');

const js = (src) => parse('JavaScript', src).root();
// Follows child indexes down from a node.
const at = (node, ...path) => path.reduce((n, i) => n.child(i), node);
const texts = (nodes) => nodes.map((n) => n.text());
const sameNode = (a, b) => a.id() === b.id() && a.kind() === b.kind() && a.text() === b.text();

// f(a, b): program > expression_statement > call_expression > arguments
const callArgs = () => at(js('f(a, b)'), 0, 0, 1);
const UNWRAP = 'Failed to unwrap exclusive reference of `ZoNode` type from napi value';

test('child counts named and anonymous children, with the host uint32 conversion', () => {
  const args = callArgs();
  assert.strictEqual(args.kind(), 'arguments');
  const cases = [
    [0, '('], [1, 'a'], [2, ','], [3, 'b'], [4, ')'], [5, null],
    [-1, null],        // wraps to 4294967295
    [1.9, 'a'],        // fraction cut off
    [NaN, '('],        // NaN reads as 0
    [2 ** 32 + 3, 'b'], // modulo 2^32
  ];
  for (const [index, want] of cases) {
    const got = args.child(index);
    assert.strictEqual(got === null ? null : got.text(), want, `child(${index})`);
  }
  assert.deepStrictEqual(texts(args.children()), ['(', 'a', ',', 'b', ')']);
  assert.deepStrictEqual(at(args, 1).children(), []);
});

test('argument type errors carry the host status', () => {
  const args = callArgs();
  const cases = [
    [() => args.child('1'), 'NumberExpected'],
    [() => args.child(), 'NumberExpected'],
    [() => args.child({}), 'NumberExpected'],
    [() => args.is(1), 'StringExpected'],
    [() => args.is(), 'StringExpected'],
    [() => args.field(null), 'StringExpected'],
    [() => args.fieldChildren(Symbol('x')), 'StringExpected'],
  ];
  for (const [call, code] of cases) {
    assert.throws(call, (e) => e instanceof Error && e.code === code, call.toString());
  }
});

test('leaf and named flags', () => {
  const args = callArgs();
  const cases = [
    // node, isLeaf, isNamed, isNamedLeaf
    [args, false, true, false],
    [at(args, 1), true, true, true],     // identifier a
    [at(args, 2), true, false, true],    // ","
    // Empty arguments: anonymous children only.
    [at(js('f()'), 0, 0, 1), false, true, true],
  ];
  for (const [node, leaf, named, namedLeaf] of cases) {
    const what = `${node.kind()} ${JSON.stringify(node.text())}`;
    assert.strictEqual(node.isLeaf(), leaf, `isLeaf ${what}`);
    assert.strictEqual(node.isNamed(), named, `isNamed ${what}`);
    assert.strictEqual(node.isNamedLeaf(), namedLeaf, `isNamedLeaf ${what}`);
  }
});

test('kind, kindToRefine and is', () => {
  const cases = [
    // source, path, kind
    ['f(a, b)', [0, 0, 1, 1], 'identifier'],
    ['f(a, b)', [0, 0, 1, 2], ','],
    ['x.y', [0, 0, 2], 'property_identifier'], // an alias of identifier
    ['f(a, b', [0], 'ERROR'],
    ['f(a, b)', [], 'program'],
  ];
  for (const [src, path, kind] of cases) {
    const node = at(js(src), ...path);
    assert.strictEqual(node.kind(), kind, src);
    assert.strictEqual(node.kindToRefine, kind, src);
    assert.strictEqual(node.is(kind), true, src);
    const otherCase = kind === kind.toUpperCase() ? kind.toLowerCase() : kind.toUpperCase();
    if (otherCase !== kind) assert.strictEqual(node.is(otherCase), false, src);
  }
  assert.strictEqual(at(js('x.y'), 0, 0, 2).isNamed(), true);
});

test('siblings: next, prev, nextAll and prevAll, nearest first', () => {
  const args = callArgs();
  const cases = [
    // child index, next, prev, nextAll, prevAll
    [0, 'a', null, ['a', ',', 'b', ')'], []],
    [1, ',', '(', [',', 'b', ')'], ['(']],
    [3, ')', ',', [')'], [',', 'a', '(']],
    [4, null, 'b', [], ['b', ',', 'a', '(']],
  ];
  for (const [i, next, prev, nextAll, prevAll] of cases) {
    const node = args.child(i);
    assert.strictEqual(node.next() && node.next().text(), next, `next of ${i}`);
    assert.strictEqual(node.prev() && node.prev().text(), prev, `prev of ${i}`);
    assert.deepStrictEqual(texts(node.nextAll()), nextAll, `nextAll of ${i}`);
    assert.deepStrictEqual(texts(node.prevAll()), prevAll, `prevAll of ${i}`);
  }
});

test('the root has no parent, siblings or ancestors', () => {
  const root = js('a; b;');
  assert.strictEqual(root.parent(), null);
  assert.strictEqual(root.next(), null);
  assert.strictEqual(root.prev(), null);
  assert.deepStrictEqual(root.ancestors(), []);
  assert.deepStrictEqual(root.nextAll(), []);
  assert.deepStrictEqual(root.prevAll(), []);
});

test('a zero-width node has its siblings and is not among them', () => {
  // The parser inserts a missing ")" of zero width after a.
  const paren = at(js('if (a { b }'), 0, 1);
  assert.strictEqual(paren.kind(), 'parenthesized_expression');
  const missing = paren.child(2);
  assert.strictEqual(missing.kind(), ')');
  assert.deepStrictEqual(missing.range().start, missing.range().end);
  assert.deepStrictEqual(texts(missing.prevAll()), ['a', '(']);
  assert.deepStrictEqual(missing.nextAll(), []);
  assert.deepStrictEqual(texts(paren.child(1).nextAll()), ['']);
  assert.ok(sameNode(paren.child(1).next(), missing));
  assert.strictEqual(missing.prev().text(), 'a');
  assert.strictEqual(missing.next(), null);
  assert.deepStrictEqual(missing.ancestors().map((n) => n.kind()), ['parenthesized_expression', 'if_statement', 'program']);
  assert.ok(sameNode(missing.parent(), paren));
  // A missing identifier with a sibling after it.
  const switchCase = at(js('switch (x) { case: }'), 0, 2, 1);
  const colon = switchCase.child(2);
  assert.deepStrictEqual(texts(colon.prevAll()), ['', 'case']);
  assert.ok(sameNode(colon.prev(), switchCase.child(1)));
  assert.deepStrictEqual(texts(switchCase.child(1).nextAll()), [':']);
  assert.deepStrictEqual(texts(switchCase.child(0).nextAll()), ['', ':']);
});

test('nodes under nested error nodes have their relatives', () => {
  // stylesheet > ERROR "c(1px" > identifier c, "(", ERROR "px": the inner
  // error sits behind hidden wrappers of the parser's recovery.
  const top = parse('css', 'c(1px').root();
  const px = top.child(0).child(2);
  assert.strictEqual(px.kind(), 'ERROR');
  assert.strictEqual(px.text(), 'px');
  assert.ok(sameNode(px.parent(), top.child(0)));
  assert.deepStrictEqual(px.ancestors().map((n) => n.kind()), ['ERROR', 'stylesheet']);
  assert.deepStrictEqual(texts(px.prevAll()), ['(', 'c']);
  assert.strictEqual(px.prev().text(), '(');
  assert.strictEqual(px.next(), null);
  assert.deepStrictEqual(px.nextAll(), []);
  assert.strictEqual(top.child(0).child(1).next().text(), 'px');
  // The same with siblings after it: ERROR "c(1px) d" > c, "(", ERROR "px",
  // ")", ERROR "d".
  const middle = parse('css', 'c(1px) d').root().child(0).child(2);
  assert.strictEqual(middle.text(), 'px');
  assert.strictEqual(middle.next().text(), ')');
  assert.deepStrictEqual(texts(middle.nextAll()), [')', 'd']);
  assert.deepStrictEqual(texts(middle.prevAll()), ['(', 'c']);
  assert.strictEqual(middle.ancestors().length, 2);
});

test('missing tokens at one offset are each the sibling of their own block', () => {
  // Each of the blocks opened by "{{{{{" gets a missing "}" at offset 15;
  // the outer block's is its child 2, after the inner block.
  const outer = at(js('try{{{{{}}});{}'), 0, 1);
  assert.strictEqual(outer.kind(), 'statement_block');
  const missing = outer.child(2);
  const innerBlock = outer.child(1);
  assert.strictEqual(missing.kind(), '}');
  assert.strictEqual(missing.text(), '');
  assert.ok(sameNode(missing.prev(), innerBlock));
  assert.ok(sameNode(missing.prev().parent(), outer));
  assert.deepStrictEqual(missing.prevAll().map((n) => n.kind()), ['statement_block', '{']);
  assert.ok(sameNode(innerBlock.next(), missing));
  // The inner block's own missing "}" is its last child, with nothing after it.
  const innerMissing = innerBlock.child(innerBlock.children().length - 1);
  assert.strictEqual(innerMissing.text(), '');
  assert.notStrictEqual(innerMissing.id(), missing.id());
  assert.strictEqual(innerMissing.next(), null);
  assert.ok(sameNode(innerMissing.parent(), innerBlock));
  assert.strictEqual(innerMissing.prev().kind(), 'statement_block');
  assert.deepStrictEqual(innerMissing.ancestors().map((n) => n.id()).slice(0, 2), [innerBlock.id(), outer.id()]);
});

test('long sibling lists keep their order', () => {
  const items = Array.from({ length: 300 }, (_, i) => String(i));
  const array = at(js(`[${items.join(',')}]`), 0, 0);
  const children = array.children();
  assert.strictEqual(children.length, 2 * items.length + 1);
  // The element "280" sits at child index 561, past 256 and 512.
  const node = children[561];
  assert.strictEqual(node.text(), '280');
  const before = node.prevAll();
  assert.strictEqual(before.length, 561);
  assert.deepStrictEqual(texts(before.slice(0, 3)), [',', '279', ',']);
  assert.strictEqual(before[before.length - 1].text(), '[');
  assert.deepStrictEqual(texts(node.nextAll()).filter((t) => t !== ','), [...items.slice(281), ']']);
});

// Every node of the tree with its parent and siblings as children() lists
// them, from the top down.
function relatives(root) {
  const out = [];
  const visit = (node, parent) => {
    const kids = node.children();
    kids.forEach((k, i) => {
      out.push({ node: k, parent: node, prev: kids[i - 1] || null, next: kids[i + 1] || null });
      visit(k, node);
    });
  };
  visit(root, null);
  return out;
}
const same = (a, b) => (a === null || b === null ? a === b : a.id() === b.id() && a.text() === b.text() &&
  a.range().start.index === b.range().start.index);

test('single steps agree with children() in flat error nodes and under error recovery, in any order', () => {
  const css = (src) => parse('css', src).root();
  const sources = [
    // One stray character: every token of the rest under one error node,
    // past the child indexes 256, 512 and 1024, on one line and on many.
    css(`/${':root{--a:8px;--b:1rem}'.repeat(80)}`),
    css(`/${':root{--a:8px;\n--b:1rem}\n'.repeat(80)}`),
    js('if (a { b } switch (x) { case: } f(a b); try{{{{{}}});{}'),
    js(`x = [${Array.from({ length: 600 }, (_, i) => i).join(',')}];`),
  ];
  for (const root of sources) {
    const all = relatives(root);
    const label = root.text().slice(0, 30);
    assert.ok(all.length > 20, label);
    // Each node on its own, in document order and backwards.
    for (const order of [all, [...all].reverse()]) {
      for (const { node, parent, prev, next } of order) {
        assert.ok(same(node.parent(), parent), `${label}: parent of ${node.text()}`);
        assert.ok(same(node.next(), next), `${label}: next of ${node.text()}`);
        assert.ok(same(node.prev(), prev), `${label}: prev of ${node.text()}`);
      }
    }
    // Walks of steps, each going on from the node the last one reached.
    const widest = all.reduce((a, b) => (b.parent.children().length > a.parent.children().length ? b : a)).parent;
    const kids = widest.children();
    let n = kids[0];
    for (let i = 1; i < kids.length; i++) {
      n = n.next();
      assert.ok(same(n, kids[i]) && same(n.parent(), widest), `${label}: next walk at ${i}`);
    }
    assert.strictEqual(n.next(), null);
    for (let i = kids.length - 2; i >= 0; i--) {
      n = n.prev();
      assert.ok(same(n, kids[i]) && same(n.parent(), widest), `${label}: prev walk at ${i}`);
    }
    assert.strictEqual(n.prev(), null);
  }
  // Steps in one document, then in another after the first is gone.
  let first = css(`/${':root{--a:8px}'.repeat(200)}`).children();
  assert.ok(same(first.at(-1).prev().prev(), first.at(-3)));
  first = null;
  global.gc?.();
  const other = css(`/${':root{--b:9px}'.repeat(200)}`).children();
  assert.ok(same(other.at(-1).prev().prev(), other.at(-3)));
});

test('follows and precedes with stopBy end agree in a flat error node', () => {
  const root = parse('css', `/${':root{--a:8px;--b:1rem}'.repeat(120)}`).root();
  const kids = root.children();
  // Each brace and the nearest partner the relation finds among its siblings.
  const partner = (from, step, want) => {
    for (let n = from[step](); n; n = n[step]()) if (n.text() === want) return n;
    return null;
  };
  const cases = [
    [{ regex: '^[}]$', follows: { regex: '^[{]$', stopBy: 'end' } }, '}', 'prev', '{'],
    [{ regex: '^[{]$', precedes: { regex: '^[}]$', stopBy: 'end' } }, '{', 'next', '}'],
  ];
  for (const [rule, text, step, want] of cases) {
    const found = root.findAll({ rule });
    const expected = kids.filter((k) => k.text() === text);
    assert.strictEqual(found.length, expected.length);
    found.forEach((m, i) => {
      assert.ok(same(m, expected[i]));
      assert.ok(same(m.getMultipleMatches('secondary')[0], partner(expected[i], step, want)), `${text} ${i}`);
    });
  }
});

test('ancestors run from the parent up to the program', () => {
  const id = at(js('x = f(a + b);'), 0, 0, 2, 1, 1, 0); // identifier a
  assert.strictEqual(id.text(), 'a');
  const chain = id.ancestors();
  assert.deepStrictEqual(chain.map((n) => n.kind()), [
    'binary_expression', 'arguments', 'call_expression', 'assignment_expression', 'expression_statement', 'program',
  ]);
  assert.ok(sameNode(chain[0], id.parent()));
});

test('deep nesting does not grow the native stack', () => {
  const depth = 5000;
  let node = js(`${'['.repeat(depth)}x${']'.repeat(depth)}`);
  while (node.kind() !== 'identifier') node = node.child(node.kind() === 'array' ? 1 : 0);
  const chain = node.ancestors();
  assert.strictEqual(chain.length, depth + 2); // the arrays, the statement, the program
  assert.ok(sameNode(chain[0], node.parent()));
  assert.strictEqual(node.next().text(), ']');
  assert.strictEqual(chain[chain.length - 1].kind(), 'program');
});

test('field and fieldChildren', () => {
  const call = at(js('f(a, b)'), 0, 0);
  const binary = at(js('a + b'), 0, 0);
  assert.strictEqual(call.field('function').text(), 'f');
  assert.strictEqual(call.field('arguments').kind(), 'arguments');
  assert.strictEqual(call.field('no_such_field'), null);
  assert.strictEqual(call.field('left'), null); // a known field with no child here
  assert.deepStrictEqual(texts(call.fieldChildren('arguments')), ['(a, b)']);
  assert.deepStrictEqual(texts(binary.fieldChildren('operator')), ['+']); // anonymous too
  assert.deepStrictEqual(call.fieldChildren('no_such_field'), []);
  assert.deepStrictEqual(call.field('function').fieldChildren('function'), []); // a leaf
  const body = at(js('class A { x = 1; y() {} }'), 0).field('body');
  assert.deepStrictEqual(texts(body.fieldChildren('member')), ['x = 1', 'y() {}']);
  assert.deepStrictEqual(texts(at(js('let a;'), 0).fieldChildren('kind')), ['let']);
});

test('range and text count UTF-16 code units', () => {
  const cases = [
    // source, path to b, start, end
    ['a\n  b', [1, 0], { line: 1, column: 2, index: 4 }, { line: 1, column: 3, index: 5 }],
    ['a\n/**/b', [2, 0], { line: 1, column: 4, index: 6 }, { line: 1, column: 5, index: 7 }],
    // U+1F600 counts twice: column and index move by 2 more than for nothing.
    ['a\n/*\u{1F600}*/b', [2, 0], { line: 1, column: 6, index: 8 }, { line: 1, column: 7, index: 9 }],
  ];
  for (const [src, path, start, end] of cases) {
    const b = at(js(src), ...path);
    assert.strictEqual(b.text(), 'b', src);
    const range = b.range();
    assert.deepStrictEqual(range, { start, end }, JSON.stringify(src));
    assert.deepStrictEqual(Object.keys(range), ['start', 'end']);
    assert.deepStrictEqual(Object.keys(range.start), ['line', 'column', 'index']);
  }
  const str = at(js('"\u{1F600}x"'), 0, 0);
  assert.strictEqual(str.text(), '"\u{1F600}x"');
  assert.strictEqual(str.range().end.index, 5);
  assert.notStrictEqual(str.range(), str.range());
});

test('every call makes fresh objects; id and getRoot tell what they stand for', () => {
  const parsed = parse('JavaScript', 'f(a, b)');
  const root = parsed.root();
  const args = at(root, 0, 0, 1);
  assert.notStrictEqual(args.parent(), args.parent());
  assert.strictEqual(args.parent().id(), args.parent().id());
  assert.strictEqual(args.child(0).parent().id(), args.id());
  assert.notStrictEqual(args.child(1).id(), args.child(3).id());
  assert.ok(Number.isInteger(args.id()) && args.id() >= 0 && args.id() < 2 ** 32);
  for (const node of [root, args, ...args.children(), ...args.child(1).ancestors(), ...args.child(1).nextAll()]) {
    assert.strictEqual(node.getRoot(), parsed);
  }
  assert.ok(args.child(0) instanceof ZoNode);
});

test('nodes keep their document alive after the root object is dropped', async () => {
  let node = (() => at(parse('JavaScript', 'let x = [1, 2];').root(), 0, 1, 2))();
  for (let i = 0; i < 3; ++i) {
    globalThis.gc?.();
    await new Promise((resolve) => setImmediate(resolve));
  }
  assert.strictEqual(node.text(), '[1, 2]');
  assert.deepStrictEqual(texts(node.children()), ['[', '1', ',', '2', ']']);
  assert.strictEqual(node.getRoot().filename(), 'anonymous');
  // Nodes from lists hold the root on their own.
  const [kid] = node.children().slice(1, 2);
  node = null;
  for (let i = 0; i < 3; ++i) {
    globalThis.gc?.();
    await new Promise((resolve) => setImmediate(resolve));
  }
  assert.strictEqual(kid.text(), '1');
  assert.strictEqual(kid.ancestors().pop().kind(), 'program');
  assert.strictEqual(kid.getRoot().filename(), 'anonymous');
});

// Runs once the search methods exist.
const searchBuilt = (() => {
  try {
    js('a').find('a');
    return true;
  } catch (e) {
    return !/not available yet/.test(e.message);
  }
})();

test('nodes reached by navigation carry no captures', { skip: !searchBuilt && 'search not built' }, () => {
  const match = js('f(a, b)').find('f($A, $B)');
  assert.strictEqual(match.getMatch('A').text(), 'a');
  for (const node of [match.child(1).child(1), match.field('arguments').parent(), ...match.children(),
    match.parent(), ...match.field('arguments').child(1).nextAll(), ...match.child(1).child(1).ancestors()]) {
    assert.strictEqual(node.getMatch('A'), null);
    assert.strictEqual(node.getMatch('B'), null);
  }
});

test('a wrong `this` throws the unwrap error', () => {
  const root = parse('JavaScript', 'a');
  const methods = [
    'range', 'kind', 'is', 'isLeaf', 'isNamed', 'isNamedLeaf', 'text', 'id', 'getRoot', 'parent', 'child',
    'children', 'field', 'fieldChildren', 'next', 'prev', 'nextAll', 'prevAll', 'ancestors',
  ];
  const getter = Object.getOwnPropertyDescriptor(ZoNode.prototype, 'kindToRefine').get;
  for (const receiver of [root, {}, undefined, 1, Object.create(ZoNode.prototype)]) {
    for (const name of methods) {
      assert.throws(() => ZoNode.prototype[name].call(receiver, 0), { code: 'InvalidArg', message: UNWRAP }, name);
    }
    assert.throws(() => getter.call(receiver), { code: 'InvalidArg', message: UNWRAP }, 'kindToRefine');
  }
  // The receiver is checked before the argument.
  assert.throws(() => ZoNode.prototype.child.call({}, 'x'), { code: 'InvalidArg', message: UNWRAP });
});

// Objects that another add-on wrapped carry a native pointer of that
// add-on's: it must be refused, never read as a node. The test probe add-on
// (built with the tests) wraps one; the tree-sitter binding adds its parser
// and tree where it loads.
const probe = (() => {
  const fixtures = process.env.BRINDLE_FIXTURE_GRAMMARS
    ? path.join(process.env.BRINDLE_FIXTURE_GRAMMARS, '..')
    : path.join(__dirname, '..', '..', 'build', 'test', 'fixtures');
  const file = path.join(fixtures, 'napi_config_probe', 'napi_config_probe.node');
  return fs.existsSync(file) ? require(file) : null;
})();
const peer = (() => {
  try {
    const Parser = require('tree-sitter');
    const parser = new Parser();
    parser.setLanguage(require('tree-sitter-javascript'));
    return { parser, tree: parser.parse('a') };
  } catch {
    return null;
  }
})();

test('objects wrapped by another add-on are refused', { skip: !probe && !peer && 'no other add-on is built' }, () => {
  const rootMessage = 'Failed to unwrap exclusive reference of `ZoRoot` type from napi value';
  const receivers = [...(probe ? [probe.wrapForeign()] : []), ...(peer ? [peer.parser, peer.tree] : [])];
  for (const receiver of receivers) {
    for (const name of ['kind', 'children', 'text', 'getRoot', 'parent', 'findAll']) {
      assert.throws(() => ZoNode.prototype[name].call(receiver, 'a'), { code: 'InvalidArg', message: UNWRAP }, name);
    }
    assert.throws(() => parse('JavaScript', 'a').constructor.prototype.root.call(receiver),
      { code: 'InvalidArg', message: rootMessage });
  }
  // Given the node prototype, they are still not nodes.
  const disguised = Object.setPrototypeOf(probe ? probe.wrapForeign() : new (peer.parser.constructor)(), ZoNode.prototype);
  assert.throws(() => disguised.kind(), { code: 'InvalidArg', message: UNWRAP });
});
