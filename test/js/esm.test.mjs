// The package imported as an ES module: the default export and the named
// exports are those of the object that require() gives.
import test from 'node:test';
import assert from 'node:assert';
import { createRequire } from 'node:module';
import brindle, * as named from '../../index.mjs';
import { parse, findInFiles, js } from '../../index.mjs';

const required = createRequire(import.meta.url)('../../index.js');

test('the default export is the object require() gives, its keys unchanged', () => {
  assert.strictEqual(brindle, required);
  assert.deepStrictEqual(Object.keys(brindle), [
    'parse', 'parseAsync', 'kind', 'pattern', 'findInFiles', 'registerDynamicLanguage', 'parseFiles', 'Lang',
    'html', 'jsx', 'ts', 'css', 'js', 'tsx', 'ZoRoot', 'ZoNode',
  ]);
});

test('every export is also a named export with the same value', () => {
  assert.deepStrictEqual(Object.keys(named).filter((k) => k !== 'default').sort(), Object.keys(required).sort());
  for (const key of Object.keys(required)) assert.strictEqual(named[key], required[key], key);
  assert.strictEqual(parse, required.parse);
  assert.strictEqual(js, required.js);
  assert.strictEqual(findInFiles, required.findInFiles);
  assert.strictEqual(parse('js', 'a(1)').root().find('a($X)').getMatch('X').text(), '1');
});
