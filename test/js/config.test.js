'use strict';
// Rule configurations (NapiConfig objects) as matchers of the ZoNode search
// and test methods: constraints, utils, transformations, and the errors of
// configurations that cannot be read or do not compile.
const test = require('node:test');
const assert = require('node:assert');
const { js, ts, css, pattern } = require('../..');

const texts = (nodes) => nodes.map((n) => n.text());
const typesError = { code: 'InvalidArg', message: 'Value is non of these types `String`, `u16`, `NapiConfig`, ' };

// Asserts the class, code and exact message of what `fn` throws.
function throwsExactly(fn, code, message) {
  assert.throws(fn, (e) => {
    assert.ok(e instanceof Error);
    assert.strictEqual(e.code, code);
    assert.strictEqual(e.message, message);
    return true;
  });
}

test('findAll with constraints keeps only matches whose captures satisfy them', () => {
  const root = js.parse('let a = 1; let b = foo; let c = bar;').root();
  const config = { rule: { pattern: 'let $A = $B' }, constraints: { B: { kind: 'identifier' } } };
  const found = root.findAll(config);
  assert.deepStrictEqual(texts(found), ['let b = foo;', 'let c = bar;']);
  assert.deepStrictEqual(found.map((n) => n.getMatch('A').text()), ['b', 'c']);
  assert.strictEqual(root.find(config).id(), found[0].id());
});

test('getTransformed reads the texts of the configuration\'s transform entries', () => {
  const root = js.parse('const userName = getUserName(first_arg);').root();
  const found = root.find({
    rule: { pattern: 'const $NAME = $F($ARG)' },
    transform: {
      SNAKE: { convert: { source: '$NAME', toCase: 'snakeCase' } },
      UPPER: 'convert($SNAKE, toCase=upperCase)',
      TAIL: { substring: { source: '$F', startChar: 3 } },
      DOTS: { replace: { source: '$ARG', replace: '_', by: '.' } },
    },
  });
  assert.strictEqual(found.getTransformed('SNAKE'), 'user_name');
  assert.strictEqual(found.getTransformed('UPPER'), 'USER_NAME');
  assert.strictEqual(found.getTransformed('TAIL'), 'UserName');
  assert.strictEqual(found.getTransformed('DOTS'), 'first.arg');
  assert.strictEqual(found.getTransformed('NAME'), null);
  // Captures are still there; nodes reached from them carry nothing.
  assert.strictEqual(found.getMatch('NAME').text(), 'userName');
  assert.strictEqual(found.getMatch('NAME').getTransformed('SNAKE'), null);
});

test('a constraint that binds a new meta-variable leaves it in the match', () => {
  const root = js.parse('let a = x + 1; let b = 2;').root();
  const found = root.findAll({
    rule: { pattern: 'let $A = $B' },
    constraints: { B: { pattern: '$C + 1' } },
    transform: { T: 'substring($C, startChar=0)' },
  });
  assert.deepStrictEqual(texts(found), ['let a = x + 1;']);
  assert.strictEqual(found[0].getMatch('C').text(), 'x');
  assert.strictEqual(found[0].getTransformed('T'), 'x');
});

test('utils are referred to by matches and are private to their configuration', () => {
  const root = js.parse('foo(1); bar(x); foo(y);').root();
  const config = {
    rule: { all: [{ matches: 'call' }, { has: { matches: 'ident', stopBy: 'end' } }] },
    utils: { call: { pattern: 'foo($$$)' }, ident: { kind: 'identifier', regex: '^[xy]$' } },
  };
  assert.deepStrictEqual(texts(root.findAll(config)), ['foo(y)']);
  // Another configuration does not see those utils.
  throwsExactly(() => root.find({ rule: { matches: 'call' } }), 'InvalidArg',
    '`rule` is not configured correctly.\n |->Rule contains invalid matches reference.\n |->Rule `call` is not defined.');
});

test('every search and test method takes a configuration', () => {
  const root = js.parse('a; f(1, b); c;').root();
  const call = root.find({ rule: { kind: 'call_expression' } });
  assert.strictEqual(call.text(), 'f(1, b)');
  const statement = call.parent();
  const number = { rule: { kind: 'number' } };
  const program = { rule: { kind: 'program' } };
  const ident = (name) => ({ kind: 'identifier', regex: `^${name}$` });
  assert.strictEqual(call.matches({ rule: { pattern: 'f($$$)' } }), true);
  assert.strictEqual(call.matches(number), false);
  assert.strictEqual(call.has(number), true);
  assert.strictEqual(call.has({ rule: { kind: 'call_expression' } }), false);
  assert.strictEqual(call.inside(program), true);
  assert.strictEqual(root.inside(program), false);
  assert.strictEqual(statement.precedes({ rule: { has: ident('c') } }), true);
  assert.strictEqual(statement.follows({ rule: { has: ident('a') } }), true);
  assert.strictEqual(statement.follows({ rule: { has: ident('c') } }), false);
});

test('has counts descendants only, even for a rule whose match is another node', () => {
  // `{has: ...}` alone matches at the call and yields the number below it;
  // the call itself must still not count for has().
  const call = js.parse('f(1)').root().find('f(1)');
  const rule = { rule: { has: { kind: 'number', stopBy: 'end' } } };
  assert.strictEqual(call.matches(rule), true);
  assert.strictEqual(call.has(rule), true);  // the arguments node has the number
  const leafParent = js.parse('g(2)').root().find({ rule: { kind: 'arguments' } });
  assert.strictEqual(leafParent.has(rule), false);
});

test('a rule made of one relation reports the related node', () => {
  const root = js.parse('f(1)').root();
  const found = root.findAll({ rule: { has: { kind: 'number', stopBy: 'end' } } });
  // program, statement, call and arguments each find the same number.
  assert.deepStrictEqual(texts(found), ['1', '1', '1', '1']);
  assert.deepStrictEqual(texts(root.findAll({ rule: { kind: 'call_expression', has: { kind: 'number', stopBy: 'end' } } })),
    ['f(1)']);
});

test('relational rules and nthChild see nodes under nested error nodes', () => {
  // stylesheet > ERROR "c(1px" > identifier c, "(", ERROR "px".
  const top = css.parse('c(1px').root();
  const cases = [
    [{ regex: '^px$', inside: { kind: 'stylesheet', stopBy: 'end' } }, ['px']],
    [{ regex: '^px$', inside: { kind: 'ERROR' } }, ['px']],
    [{ regex: '^px$', nthChild: 2 }, ['px']],
    [{ regex: '^px$', nthChild: { position: 1, reverse: true } }, ['px']],
    [{ regex: '^px$', follows: { regex: '^\\($' } }, ['px']],
    [{ regex: '^px$', follows: { kind: 'identifier', stopBy: 'end' } }, ['px']],
    [{ regex: '^\\($', precedes: { regex: '^px$' } }, ['(']],
    [{ kind: 'ERROR', has: { regex: '^px$' } }, ['c(1px']],
  ];
  for (const [rule, want] of cases) {
    assert.deepStrictEqual(texts(top.findAll({ rule })), want, JSON.stringify(rule));
  }
});

test('follows among missing tokens at one offset takes only the node\'s own siblings', () => {
  // The outer block's missing "}" follows the inner block "{{{{}}});{}",
  // not the inner block's own missing "}" at the same offset; that one
  // follows the block "{}".
  const root = js.parse('try{{{{{}}});{}').root();
  const rule = { regex: '^$', follows: { kind: 'statement_block', regex: '^\\{\\{' } };
  const found = root.findAll({ rule });
  assert.strictEqual(found.length, 1);
  assert.strictEqual(found[0].parent().parent().kind(), 'try_statement');
  assert.deepStrictEqual(found[0].prevAll().map((n) => n.kind()), ['statement_block', '{']);
});

test('the language key is never read; the document decides', () => {
  const root = ts.parse('let x: number = 1').root();
  assert.strictEqual(root.find({ rule: { kind: 'type_annotation' }, language: 'Css' }).text(), ': number');
  assert.strictEqual(root.find({ rule: { kind: 'type_annotation' }, language: 'NoSuchLanguage' }).text(), ': number');
  // pattern() output is a configuration and works as one.
  assert.strictEqual(root.find(pattern('css', 'let $X: $T = 1')).getMatch('T').text(), 'number');
  assert.strictEqual(css.parse('a { color: red }').root().find(css.pattern('a { color: $V }')).getMatch('V').text(), 'red');
});

test('inherited keys count; undefined keys are absent, null keys present', () => {
  const root = js.parse('x').root();
  const withProto = Object.create({ rule: { kind: 'identifier' } });
  assert.strictEqual(root.find(withProto).text(), 'x');
  assert.strictEqual(root.find({ rule: { kind: 'identifier' }, constraints: undefined, utils: undefined }).text(), 'x');
  assert.strictEqual(root.find({ rule: { kind: 'identifier', regex: undefined } }).text(), 'x');
  throwsExactly(() => root.find({ rule: { kind: 'identifier' }, constraints: null }), 'InvalidArg',
    'invalid type: null, expected a map');
});

test('values that do not read as rule objects or transformations: the reader\'s message alone', () => {
  const root = js.parse('x').root();
  const notTransformation = 'data did not match any variant of untagged enum Transformation';
  const cases = [
    [{ rule: { pattern: 'x' }, utils: ['x'] }, 'invalid type: sequence, expected a map'],
    [{ rule: { pattern: 'x' }, transform: 'x' }, 'invalid type: string "x", expected a map'],
    [{ rule: { kind: 1 } }, 'invalid type: integer `1`, expected a string'],
    [{ rule: { kind: null } }, 'Maybe field cannot be null.'],
    [{ rule: { patern: 'x' } }, 'unknown field `patern`, expected one of `pattern`, `kind`, `regex`, `nthChild`, '
      + '`range`, `inside`, `has`, `precedes`, `follows`, `all`, `any`, `not`, `matches`'],
    // Of two bad constraints, the one under the smaller key.
    [{ rule: { pattern: 'x' }, constraints: { B: { kind: 1 }, A: { regex: true } } },
      'invalid type: boolean `true`, expected a string'],
    [{ rule: { pattern: 'x' }, transform: { T: 5 } }, notTransformation],
    [{ rule: { pattern: 'x' }, transform: { T: [] } }, notTransformation],
    [{ rule: { pattern: 'x' }, transform: { T: {} } }, notTransformation],
    [{ rule: { pattern: 'x' }, transform: { T: { substring: { source: '$A' }, replace: { source: '$A' } } } },
      notTransformation],
    [{ rule: { pattern: 'x' }, transform: { T: { convert: { source: '$A', toCase: 'shouting' } } } }, notTransformation],
  ];
  for (const [config, message] of cases) throwsExactly(() => root.find(config), 'InvalidArg', message);
});

test('configurations that do not compile: the message chain joined by "\\n |->"', () => {
  const root = js.parse('x').root();
  const chain = (...links) => links.join('\n |->');
  const cases = [
    [{ rule: {} }, chain('`rule` is not configured correctly.', 'Rule must have one positive matcher.')],
    [{ rule: { pattern: '$A' }, utils: { a: { matches: 'a' } } },
      chain('`utils` is not configured correctly.', 'Rule contains invalid matches reference.',
        'Rule `a` has a cyclic dependency in its `matches` sub-rule.')],
    [{ rule: { pattern: '$A' }, constraints: { A: { matches: 'nope' } } },
      chain('`rule` is not configured correctly.', 'Rule contains invalid matches reference.',
        'Rule `nope` is not defined.')],
    [{ rule: { pattern: '$A' }, constraints: { A: {} } },
      chain('`constraints` is not configured correctly.', 'Rule must have one positive matcher.')],
    [{ rule: { pattern: '$A' }, constraints: { B: { kind: 'identifier' } } },
      'Undefined meta var `B` used in `constraints`.'],
    [{ rule: { pattern: '$A + $B' }, transform: { A: 'substring($B,)' } },
      chain('`transform` is not configured correctly.', 'Transform var `A` has already defined.')],
    [{ rule: { pattern: '$A' }, transform: { T: 'substring($Z,)' } }, 'Undefined meta var `Z` used in `transform`.'],
    // Any string is read; it is parsed only when the configuration is built.
    [{ rule: { pattern: '$A' }, transform: { T: 'substring $A' } },
      chain('`transform` is not configured correctly.', 'Cannot parse transform string.',
        '`substring $A` has syntax error.')],
    [{ rule: { pattern: '$A' }, transform: { T: 'upper($A, x=1)' } },
      chain('`transform` is not configured correctly.', 'Cannot parse transform string.',
        '`upper` is not a valid transformation.')],
  ];
  for (const [config, message] of cases) {
    for (const method of ['find', 'findAll', 'matches', 'has', 'inside', 'precedes', 'follows']) {
      throwsExactly(() => root[method](config), 'InvalidArg', message);
    }
  }
});

test('objects that are no NapiConfig give the summary error', () => {
  const root = js.parse('x').root();
  for (const bad of [{}, [], { rule: undefined }, { rule: { any: [undefined] } }, { rule: { pattern: 'x' }, language: 5 },
    { rule: () => 1 }, { rule: { pattern: 'x' }, utils: { u: NaN } }]) {
    throwsExactly(() => root.find(bad), typesError.code, typesError.message);
  }
});

test('an exception thrown by a getter of the configuration wins', () => {
  const root = js.parse('x').root();
  const boom = new TypeError('getter failed');
  const throwing = (key) => Object.defineProperty({ rule: { pattern: 'x' } }, key, {
    enumerable: true, get() { throw boom; },
  });
  for (const key of ['rule', 'constraints', 'language', 'transform', 'utils']) {
    assert.throws(() => root.find(throwing(key)), (e) => e === boom, key);
  }
  // Also deep inside a rule object.
  const deep = { rule: { all: [{ get kind() { throw boom; } }] } };
  assert.throws(() => root.findAll(deep), (e) => e === boom);
});

test('compiling and matching leave the configuration object unchanged', () => {
  const root = js.parse('f(a); f(b)').root();
  const config = { rule: { pattern: 'f($A)' }, transform: { U: 'convert($A, toCase=upperCase)' } };
  const copy = structuredClone(config);
  assert.deepStrictEqual(root.findAll(config).map((n) => n.getTransformed('U')), ['A', 'B']);
  assert.deepStrictEqual(root.findAll(config).map((n) => n.getTransformed('U')), ['A', 'B']);
  assert.deepStrictEqual(config, copy);
});
