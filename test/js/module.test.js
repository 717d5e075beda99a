'use strict';
const test = require('node:test');
const assert = require('node:assert');
const brindle = require('../..');

test('exports the module functions, namespaces and classes', () => {
  for (const name of ['parse', 'parseAsync', 'kind', 'pattern', 'findInFiles', 'registerDynamicLanguage', 'parseFiles']) {
    assert.strictEqual(typeof brindle[name], 'function', name);
    assert.strictEqual(brindle[name].name, name);
  }
  const keys = Object.keys(brindle);
  assert.deepStrictEqual(keys.slice(-2), ['ZoRoot', 'ZoNode']);
});
