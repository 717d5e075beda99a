'use strict';
// Edits: replace() describes a node's replacement, commitEdits() applies
// edits to a node's own text. Offsets are UTF-16 code units of the document.
const test = require('node:test');
const assert = require('node:assert');
const { parse, ZoNode } = require('../..');

const js = (src) => parse('JavaScript', src).root();
const at = (node, ...path) => path.reduce((n, i) => n.child(i), node);
const UNWRAP = 'Failed to unwrap exclusive reference of `ZoNode` type from napi value';

test('replace gives the node span in document offsets', () => {
  const id = at(js('let abcde = 1'), 0, 1, 0);
  assert.strictEqual(id.text(), 'abcde');
  const edit = id.replace('z');
  assert.deepStrictEqual(edit, { startPos: 4, endPos: 9, insertedText: 'z' });
  assert.deepStrictEqual(Object.keys(edit), ['startPos', 'endPos', 'insertedText']);
  // A zero-width node (the missing ")" the parser inserts).
  const missing = at(js('if (a { b }'), 0, 1, 2);
  assert.deepStrictEqual(missing.replace(')'), { startPos: 5, endPos: 5, insertedText: ')' });
  // Each character above U+FFFF before the node moves both offsets by 2.
  assert.deepStrictEqual(at(js('"\u{1F600}\u{1F600}"; abcde'), 1, 0).replace(''), { startPos: 8, endPos: 13, insertedText: '' });
  // Read as UTF-8 text like every string argument: a lone surrogate is lost.
  assert.strictEqual(id.replace('a\uD800').insertedText, 'a\uFFFD');
  assert.throws(() => id.replace(1), { code: 'StringExpected' });
  assert.throws(() => id.replace(), { code: 'StringExpected' });
});

test('commitEdits applies edits to the node text', () => {
  const root = js('a + b');
  const [a, , b] = at(root, 0, 0).children();
  const cases = [
    ['no edits', root, [], 'a + b'],
    ['in order', root, [a.replace('x'), b.replace('y')], 'x + y'],
    ['in either order', root, [b.replace('y'), a.replace('x')], 'x + y'],
    ['a child edit on the child', a, [a.replace('long')], 'long'],
    ['insertions at one offset, in array order', root,
      [{ startPos: 1, endPos: 1, insertedText: '1' }, { startPos: 1, endPos: 1, insertedText: '2' }], 'a12 + b'],
    ['insertion right after a replaced span', root,
      [a.replace('x'), { startPos: 1, endPos: 1, insertedText: '!' }], 'x! + b'],
    ['an edit inside an applied one is skipped', root,
      [{ startPos: 0, endPos: 5, insertedText: 'all' }, b.replace('y')], 'all'],
    ['same start: the second is skipped', root,
      [{ startPos: 0, endPos: 3, insertedText: 'z' }, { startPos: 0, endPos: 1, insertedText: 'q' }], 'z b'],
    ['end before start copies again', root, [{ startPos: 4, endPos: 2, insertedText: '|' }], 'a + |+ b'],
    ['fractions cut off, extra keys ignored', root,
      [{ startPos: 0.9, endPos: 1.5, insertedText: 'x', note: 'ignored' }], 'x + b'],
  ];
  for (const [name, node, edits, want] of cases) {
    assert.strictEqual(node.commitEdits(edits), want, name);
  }
});

test('committing changes nothing and repeats', () => {
  const root = js('a + b');
  const a = at(root, 0, 0, 0);
  const edits = [a.replace('x')];
  assert.strictEqual(root.commitEdits(edits), 'x + b');
  assert.strictEqual(root.commitEdits(edits), 'x + b');
  assert.strictEqual(root.text(), 'a + b');
  assert.strictEqual(a.text(), 'a');
  assert.deepStrictEqual(edits, [{ startPos: 0, endPos: 1, insertedText: 'x' }]);
});

test('non-BMP characters count twice and boundaries inside them are repaired', () => {
  const root = js('"\u{1F600}"; a + b');
  const b = at(root, 1, 0, 2);
  assert.strictEqual(root.commitEdits([b.replace('\u{1F680}')]), '"\u{1F600}"; a + \u{1F680}');
  const str = at(root, 0, 0);
  assert.strictEqual(root.commitEdits([str.replace("''")]), "''; a + b");
  // Inserting between the two halves of U+1F600 leaves two unpaired ones.
  assert.strictEqual(str.commitEdits([{ startPos: 2, endPos: 2, insertedText: 'x' }]), '"\uFFFDx\uFFFD"');
  // A lone surrogate in the inserted text does not pair with the text.
  assert.strictEqual(str.commitEdits([{ startPos: 1, endPos: 2, insertedText: '\uD83D' }]), '"\uFFFD\uFFFD"');
});

test('an applied edit outside the node span fails with InvalidArg', () => {
  const root = js('let abcde = 1;');
  const id = at(root, 0, 1, 0); // abcde at 4 to 9
  const num = at(root, 0, 1, 2); // 1 at 12 to 13
  const span = "the node's span from 4 to 9";
  const cases = [
    ['an edit of the root on a child', [root.replace('x')], `Edit from 0 to 14 lies outside ${span}`],
    ['an edit of a sibling', [num.replace('2')], `Edit from 12 to 13 lies outside ${span}`],
    ['starts before the node', [{ startPos: 3, endPos: 5, insertedText: '' }], `Edit from 3 to 5 lies outside ${span}`],
    ['ends after the node', [{ startPos: 5, endPos: 10, insertedText: '' }], `Edit from 5 to 10 lies outside ${span}`],
    ['a negative start wraps around', [{ startPos: -1, endPos: 5, insertedText: '' }],
      `Edit from 4294967295 to 5 lies outside ${span}`],
    ['after an applied edit', [id.replace('x'), { startPos: 9, endPos: 99, insertedText: '' }],
      `Edit from 9 to 99 lies outside ${span}`],
  ];
  for (const [name, edits, message] of cases) {
    assert.throws(() => id.commitEdits(edits), (e) => e instanceof Error && e.code === 'InvalidArg' && e.message === message, name);
  }
  // The other way round works: a child's edit on the root.
  assert.strictEqual(root.commitEdits([id.replace('x')]), 'let x = 1;');
  // An edit skipped as overlapping is never checked.
  assert.strictEqual(id.commitEdits([id.replace('x'), { startPos: 5, endPos: 99, insertedText: '' }]), 'x');
});

test('argument errors', () => {
  const root = js('a + b');
  const ok = { startPos: 0, endPos: 1, insertedText: 'x' };
  const cases = [
    ['not an array', 'x', 'InvalidArg', 'Given napi value is not an array'],
    ['undefined', undefined, 'InvalidArg', 'Given napi value is not an array'],
    ['array-like', { length: 1, 0: ok }, 'InvalidArg', 'Given napi value is not an array'],
    ['null element', [ok, null], 'ObjectExpected', 'Failed to get property with field `startPos` on Edit.startPos'],
    ['undefined element', [undefined], 'ObjectExpected', 'Failed to get property with field `startPos` on Edit.startPos'],
    ['a hole', new Array(3), 'ObjectExpected', 'Failed to get property with field `startPos` on Edit.startPos'],
    ['number element', [5], 'InvalidArg', 'Missing field `startPos`'],
    ['string element', ['edit'], 'InvalidArg', 'Missing field `startPos`'],
    ['no startPos', [{ endPos: 1, insertedText: '' }], 'InvalidArg', 'Missing field `startPos`'],
    ['startPos undefined', [{ startPos: undefined, endPos: 1, insertedText: '' }], 'InvalidArg', 'Missing field `startPos`'],
    ['no endPos nor insertedText', [{ startPos: 0 }], 'InvalidArg', 'Missing field `endPos`'],
    ['no insertedText', [{ startPos: 0, endPos: 1 }], 'InvalidArg', 'Missing field `insertedText`'],
    ['startPos a string', [{ startPos: '0', endPos: 1, insertedText: '' }], 'NumberExpected',
      'Expected a number, found string on Edit.startPos'],
    ['startPos null', [{ startPos: null, endPos: 1, insertedText: '' }], 'NumberExpected',
      'Expected a number, found null on Edit.startPos'],
    ['endPos a boolean', [{ startPos: 0, endPos: true, insertedText: '' }], 'NumberExpected',
      'Expected a number, found boolean on Edit.endPos'],
    ['insertedText a number', [{ startPos: 0, endPos: 1, insertedText: 1 }], 'StringExpected',
      'Expected a string, found number on Edit.insertedText'],
    // Every element is read before any is applied.
    ['a bad element after a good one', [ok, { startPos: 9 }], 'InvalidArg', 'Missing field `endPos`'],
  ];
  for (const [name, arg, code, message] of cases) {
    assert.throws(() => root.commitEdits(arg), (e) => e instanceof Error && e.code === code && e.message === message, name);
  }
});

test('an exception thrown by a getter wins', () => {
  const root = js('a');
  const boom = new Error('boom');
  const edit = { get startPos() { throw boom; }, endPos: 0, insertedText: '' };
  assert.throws(() => root.commitEdits([edit]), (e) => e === boom);
  const array = [];
  Object.defineProperty(array, 0, { get() { throw boom; } });
  assert.throws(() => root.commitEdits(array), (e) => e === boom);
  // Keys are read in order; later getters are not called after a failure.
  let readInsertedText = false;
  const partial = { startPos: 0, get insertedText() { readInsertedText = true; return ''; } };
  assert.throws(() => root.commitEdits([partial]), { message: 'Missing field `endPos`' });
  assert.strictEqual(readInsertedText, false);
});

test('a wrong `this` throws the unwrap error', () => {
  const parsed = parse('JavaScript', 'a');
  for (const receiver of [parsed, {}, null, 'a']) {
    assert.throws(() => ZoNode.prototype.replace.call(receiver, 'x'), { code: 'InvalidArg', message: UNWRAP });
    assert.throws(() => ZoNode.prototype.commitEdits.call(receiver, []), { code: 'InvalidArg', message: UNWRAP });
  }
});
