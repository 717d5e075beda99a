'use strict';
// NapiConfig read from JavaScript and JavaScript values turned into
// JsonValue, driven through the test-only probe add-on (the module itself
// reaches them only through rule configurations).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');

const fixtures = process.env.BRINDLE_FIXTURE_GRAMMARS
  ? path.join(process.env.BRINDLE_FIXTURE_GRAMMARS, '..')
  : path.join(__dirname, '..', '..', 'build', 'test', 'fixtures');
const probePath = path.join(fixtures, 'napi_config_probe', 'napi_config_probe.node');
const haveProbe = fs.existsSync(probePath);
const probe = haveProbe ? require(probePath) : null;
const skip = !haveProbe && `no probe add-on at ${probePath}`;

const TOO_DEEP = 'rule object nested too deeply';

function nestedArrays(levels) {
  let v = [];
  for (let i = 1; i < levels; ++i) v = [v];
  return v;
}

function throwsWith(fn, code, message) {
  assert.throws(fn, (e) => {
    assert.strictEqual(e.code, code);
    if (message instanceof RegExp) assert.match(e.message, message);
    else assert.strictEqual(e.message, message);
    return true;
  });
}

test('JavaScript values into JsonValue', { skip }, () => {
  const proto = { inherited: 1 };
  const withProto = Object.create(proto);
  withProto.own = 2;
  Object.defineProperty(withProto, 'hidden', { value: 3, enumerable: false });
  withProto[Symbol('s')] = 4;
  const cases = [
    [null, 'null'],
    [true, 'true'],
    [0, 'u0'],
    [-0, 'u0'],
    [5, 'u5'],
    [4294967295, 'u4294967295'],
    [4294967296, 'f4294967296.0'],
    [-1, 'i-1'],
    [-2147483648, 'i-2147483648'],
    [-2147483649, 'f-2147483649.0'],
    [2.5, 'f2.5'],
    [5e9, 'f5000000000.0'],
    [1e21, 'f1e21'],
    ['caf\u00e9 \ud83d\ude00', '"caf\u00e9 \ud83d\ude00"'],
    ['lone \ud800', '"lone \ufffd"'],
    [[1, 'a', null, [true]], '[u1,"a",null,[true]]'],
    [{ b: 1, a: 2, B: 3, _: 4 }, '{B:u3,_:u4,a:u2,b:u1}'],
    [{ a: undefined, b: null }, '{b:null}'],
    [{ 2: 'x', 10: 'y' }, '{10:"y",2:"x"}'],
    [withProto, '{inherited:u1,own:u2}'],
    [nestedArrays(256), '['.repeat(256) + ']'.repeat(256)],
  ];
  for (const [value, expected] of cases) {
    assert.strictEqual(probe.toJson(value), expected, String(expected));
  }
});

test('values without a JSON-like form', { skip }, () => {
  const cyclic = { a: 1 };
  cyclic.self = cyclic;
  const cyclicArray = [];
  cyclicArray.push(cyclicArray);
  const cases = [
    [undefined, 'undefined cannot be read as a JSON value'],
    [Symbol('x'), 'A symbol cannot be read as a JSON value'],
    [() => 1, 'A function cannot be read as a JSON value'],
    [10n, 'A bigint cannot be read as a JSON value'],
    [NaN, 'NaN cannot be read as a JSON value'],
    [Infinity, 'An infinite number cannot be read as a JSON value'],
    [-Infinity, 'An infinite number cannot be read as a JSON value'],
    [[1, undefined], 'undefined cannot be read as a JSON value'],
    // eslint-disable-next-line no-sparse-arrays
    [[1, , 2], 'undefined cannot be read as a JSON value'],
    [{ a: { b: [NaN] } }, 'NaN cannot be read as a JSON value'],
    [nestedArrays(257), TOO_DEEP],
    [cyclic, TOO_DEEP],
    [cyclicArray, TOO_DEEP],
  ];
  for (const [value, message] of cases) throwsWith(() => probe.toJson(value), 'InvalidArg', message);
});

test('values of more than 2^20 parts', { skip }, () => {
  const TOO_LARGE = 'A value of more than 1048576 parts cannot be read as a JSON value';
  const sparse = [];
  sparse.length = 4e9;
  throwsWith(() => probe.toJson(sparse), 'InvalidArg', TOO_LARGE);
  // 1 + 1024 + 1024 * 1024 parts.
  const rows = Array.from({ length: 1024 }, () => new Array(1024).fill(0));
  throwsWith(() => probe.toJson(rows), 'InvalidArg', TOO_LARGE);
  rows.length = 1000;
  assert.strictEqual(probe.toJson(rows).length, 1 + 1000 * (2 + 1024 * 3 - 1) + 999 + 1);
});

test('a throwing getter wins over the conversion error', { skip }, () => {
  const value = { get a() { throw new Error('boom'); } };
  assert.throws(() => probe.toJson(value), { message: 'boom' });
  assert.throws(() => probe.readConfig({ get rule() { throw new TypeError('no rule'); } }), TypeError);
});

test('reading a NapiConfig', { skip }, () => {
  const full = { utils: { u: { kind: 'k' } }, transform: { T: 'x' }, language: 'js', constraints: { A: {} }, rule: { pattern: 'p' } };
  const back = probe.readConfig(full);
  assert.deepStrictEqual(Object.keys(back), ['rule', 'constraints', 'language', 'transform', 'utils']);
  assert.deepStrictEqual(back, { rule: { pattern: 'p' }, constraints: { A: {} }, language: 'js', transform: { T: 'x' }, utils: { u: { kind: 'k' } } });

  const onlyRule = probe.readConfig({ rule: { kind: 'a' }, constraints: undefined, extra: 1 });
  assert.deepStrictEqual(Object.keys(onlyRule), ['rule']);
  assert.deepStrictEqual(probe.readConfig({ rule: null, utils: null }), { rule: null, utils: null });
  assert.deepStrictEqual(probe.readConfig(Object.create({ rule: { kind: 'inherited' } })), { rule: { kind: 'inherited' } });
});

test('NapiConfig failures and their statuses', { skip }, () => {
  const cases = [
    [{}, 'InvalidArg', 'Missing field `rule`'],
    [{ rule: undefined }, 'InvalidArg', 'Missing field `rule`'],
    [{ constraints: NaN }, 'InvalidArg', 'Missing field `rule`'],
    [{ rule: { any: [undefined] } }, 'InvalidArg', 'undefined cannot be read as a JSON value on NapiConfig.rule'],
    [{ rule: Symbol('r'), language: 5 }, 'InvalidArg', 'A symbol cannot be read as a JSON value on NapiConfig.rule'],
    [{ rule: {}, constraints: NaN }, 'InvalidArg', 'NaN cannot be read as a JSON value on NapiConfig.constraints'],
    [{ rule: {}, language: 5 }, 'StringExpected', /^.+ on NapiConfig\.language$/],
    [{ rule: {}, language: null }, 'StringExpected', /^.+ on NapiConfig\.language$/],
    [{ rule: {}, language: 5, transform: NaN }, 'StringExpected', /^.+ on NapiConfig\.language$/],
    [{ rule: {}, transform: () => 1 }, 'InvalidArg', 'A function cannot be read as a JSON value on NapiConfig.transform'],
    [{ rule: {}, utils: 1n }, 'InvalidArg', 'A bigint cannot be read as a JSON value on NapiConfig.utils'],
    [{ rule: nestedArrays(257) }, 'InvalidArg', TOO_DEEP + ' on NapiConfig.rule'],
    [null, 'ObjectExpected', 'Expected an object, found null'],
    [undefined, 'ObjectExpected', 'Expected an object, found undefined'],
    [5, 'ObjectExpected', 'Expected an object, found number'],
  ];
  for (const [value, code, message] of cases) throwsWith(() => probe.readConfig(value), code, message);
  const cyclic = {};
  cyclic.rule = cyclic;
  throwsWith(() => probe.readConfig(cyclic), 'InvalidArg', TOO_DEEP + ' on NapiConfig.rule');
});
