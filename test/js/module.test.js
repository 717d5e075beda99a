'use strict';
// The exports object, the namespaces, the classes and their prototypes.
const test = require('node:test');
const assert = require('node:assert');
const brindle = require('../..');

const TOP_LEVEL = ['parse', 'parseAsync', 'kind', 'pattern', 'findInFiles', 'registerDynamicLanguage', 'parseFiles'];
const NAMESPACES = ['html', 'jsx', 'css', 'ts', 'tsx', 'js'];
const NODE_PROPERTIES = [
  'follows', 'getMatch', 'getMultipleMatches', 'getTransformed', 'has', 'inside', 'matches', 'precedes',
  'ancestors', 'child', 'children', 'field', 'fieldChildren', 'find', 'findAll', 'getRoot', 'id', 'next',
  'nextAll', 'parent', 'prev', 'prevAll',
  'is', 'isLeaf', 'isNamed', 'isNamedLeaf', 'kind', 'kindToRefine', 'range', 'text',
  'commitEdits', 'replace',
];
const NO_CONSTRUCTOR = 'Class contains no `constructor`, can not new it!';

test('exports: functions, Lang, namespaces, then the classes', () => {
  for (const name of TOP_LEVEL) {
    assert.strictEqual(typeof brindle[name], 'function', name);
    assert.strictEqual(brindle[name].name, name);
  }
  const keys = Object.keys(brindle);
  assert.strictEqual(keys.length, TOP_LEVEL.length + 1 + NAMESPACES.length + 2);
  assert.deepStrictEqual(keys.slice(-2), ['ZoRoot', 'ZoNode']);
  assert.deepStrictEqual(Object.keys(brindle.Lang), ['Html', 'JavaScript', 'Tsx', 'Css', 'TypeScript']);
  for (const [k, v] of Object.entries(brindle.Lang)) assert.strictEqual(v, k);
});

test('every namespace has the five functions in order', () => {
  for (const ns of NAMESPACES) {
    assert.deepStrictEqual(Object.keys(brindle[ns]), ['parse', 'parseAsync', 'kind', 'pattern', 'findInFiles'], ns);
    for (const fn of Object.values(brindle[ns])) assert.strictEqual(typeof fn, 'function');
  }
  assert.notStrictEqual(brindle.js, brindle.jsx);
  assert.notStrictEqual(brindle.js.parse, brindle.jsx.parse);
});

test('prototypes hold the properties in block order', () => {
  assert.deepStrictEqual(Object.getOwnPropertyNames(brindle.ZoNode.prototype), ['constructor', ...NODE_PROPERTIES]);
  assert.deepStrictEqual(Object.getOwnPropertyNames(brindle.ZoRoot.prototype), ['constructor', 'filename', 'root']);
  for (const name of NODE_PROPERTIES) {
    const d = Object.getOwnPropertyDescriptor(brindle.ZoNode.prototype, name);
    assert.strictEqual(d.enumerable, true, name);
    assert.strictEqual(d.configurable, true, name);
    if (name === 'kindToRefine') {
      assert.strictEqual(typeof d.get, 'function');
      assert.strictEqual(d.set, undefined);
    } else {
      assert.strictEqual(typeof d.value, 'function', name);
      assert.strictEqual(d.writable, true, name);
    }
  }
});

test('the classes cannot be constructed from JavaScript', () => {
  for (const cls of [brindle.ZoRoot, brindle.ZoNode]) {
    for (const make of [() => new cls(), () => cls()]) {
      assert.throws(make, (e) => {
        assert.ok(e instanceof Error);
        assert.strictEqual(e.message, NO_CONSTRUCTOR);
        assert.strictEqual(e.code, undefined);
        return true;
      });
    }
  }
  const root = brindle.parse('js', 'x');
  assert.ok(root instanceof brindle.ZoRoot);
  assert.ok(root.root() instanceof brindle.ZoNode);
});

test('root methods refuse a wrong receiver', () => {
  const root = brindle.parse('js', 'x');
  const node = root.root();
  const message = 'Failed to unwrap exclusive reference of `ZoRoot` type from napi value';
  for (const receiver of [node, {}, undefined, null, 42, 'str', Object.create(brindle.ZoRoot.prototype)]) {
    for (const method of ['filename', 'root']) {
      assert.throws(() => brindle.ZoRoot.prototype[method].call(receiver), { message, code: 'InvalidArg' });
    }
  }
});

test('root() makes a new node object each time', () => {
  const root = brindle.parse('ts', 'let a = 1');
  const a = root.root();
  const b = root.root();
  assert.notStrictEqual(a, b);
  assert.strictEqual(root.filename(), 'anonymous');
});
