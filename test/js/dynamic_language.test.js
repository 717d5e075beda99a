'use strict';
// Grammars loaded from shared libraries: registration, its failures and the
// use of registered languages by name.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const brindle = require('../..');

const { registerDynamicLanguage, parse, parseAsync, kind, ZoRoot } = brindle;

const dir = process.env.BRINDLE_FIXTURE_GRAMMARS
  || path.join(__dirname, '..', '..', 'build', 'test', 'fixtures', 'grammars');
const lib = (name) => path.join(dir, `libfixture_${name}.so`);
const haveFixtures = fs.existsSync(lib('json'));
const TARGET = 'x86_64-unknown-linux-musl';

const json = { libraryPath: lib('json'), extensions: ['json'] };
const python = { libraryPath: lib('python'), extensions: ['py'] };
const stub = (abi) => ({ libraryPath: lib(`abi${abi}`), languageSymbol: 'tree_sitter_stub', extensions: [] });

function throwsWith(fn, code, message) {
  assert.throws(fn, (e) => {
    assert.strictEqual(e.code, code);
    if (message instanceof RegExp) assert.match(e.message, message);
    else assert.strictEqual(e.message, message);
    return true;
  });
}

test('dynamic languages', { skip: !haveFixtures && `no fixture grammars under ${dir}` }, async (t) => {
  t.afterEach(() => registerDynamicLanguage({}));

  await t.test('parses and looks up kinds with registered grammars', async () => {
    assert.strictEqual(registerDynamicLanguage({ json, python }), undefined);
    const root = parse('json', '{"a": [1, 2]}');
    assert.ok(root instanceof ZoRoot);
    assert.strictEqual(root.filename(), 'anonymous');
    const pair = kind('json', 'pair');
    assert.ok(pair > 0);
    assert.strictEqual(kind('json', 'no_such_kind'), 0);
    assert.notStrictEqual(kind('python', 'module'), 0);
    assert.strictEqual(kind('python', 'document'), 0);
    const later = await parseAsync('python', 'def f(x):\n    return x\n');
    assert.ok(later instanceof ZoRoot);
    assert.strictEqual(root.root().kind(), 'document');
    assert.strictEqual(root.root().child(0).child(1).text(), '"a": [1, 2]');
    assert.strictEqual(later.root().child(0).kind(), 'function_definition');
    assert.strictEqual(root.root().find(pair).text(), '"a": [1, 2]');
  });

  await t.test('names are exact and come after the built-in aliases', () => {
    registerDynamicLanguage({ json, JS: { ...json, languageSymbol: 'tree_sitter_json' } });
    throwsWith(() => parse('Json', '{}'), 'GenericFailure', 'Json is not supported in napi');
    throwsWith(() => kind('JSON', 'pair'), 'GenericFailure', 'JSON is not supported in napi');
    // "JS" is JavaScript's alias: the registered grammar is never reached.
    assert.strictEqual(kind('JS', 'document'), 0);
    assert.notStrictEqual(kind('json', 'document'), 0);
  });

  await t.test('finds patterns written with the language\'s own meta-variable character', () => {
    // '#' starts a comment in Python, so patterns are parsed with 'µ' instead.
    registerDynamicLanguage({ python: { ...python, metaVarChar: '#', expandoChar: 'µ' } });
    const root = parse('python', 'print(a + b)\nlen(x)\n');
    const call = root.root().find('print(#A + #B)');
    assert.ok(call, 'pattern matched');
    assert.strictEqual(call.getMatch('A').text(), 'a');
    assert.strictEqual(call.getMatch('B').text(), 'b');
    assert.strictEqual(root.root().findAll('#F(###ARGS)').length, 2);
    assert.strictEqual(root.root().find('len(#A, #B)'), null);
    const rule = { rule: { pattern: '#F(#X)', has: { kind: 'identifier', regex: '^x$', stopBy: 'end' } } };
    assert.strictEqual(root.root().find(rule).getMatch('F').text(), 'len');
  });

  await t.test('accepts the object, array and relative forms of a description', () => {
    const cwd = process.cwd();
    try {
      process.chdir(dir);
      registerDynamicLanguage({
        a: { libraryPath: { [TARGET]: lib('json'), other: 'ignored' }, languageSymbol: 'tree_sitter_json', extensions: [] },
        b: [lib('python'), 'tree_sitter_python', null, null, ['py']],
        json: { libraryPath: 'libfixture_json.so', extensions: ['json'], metaVarChar: null, languageSymbol: undefined },
      });
    } finally {
      process.chdir(cwd);
    }
    for (const [name, k] of [['a', 'document'], ['b', 'module'], ['json', 'document']]) {
      assert.notStrictEqual(kind(name, k), 0, name);
    }
  });

  await t.test('a later registration replaces the whole registry', () => {
    registerDynamicLanguage({ json });
    registerDynamicLanguage({ python });
    throwsWith(() => parse('json', '{}'), 'GenericFailure', 'json is not supported in napi');
    parse('python', 'x = 1');
    registerDynamicLanguage({});
    throwsWith(() => parse('python', 'x = 1'), 'GenericFailure', 'python is not supported in napi');
  });

  await t.test('reports descriptions it cannot read', () => {
    const cases = [
      ['not an object', 'json', 'invalid type: string "json", expected a map'],
      ['null', null, 'invalid type: null, expected a map'],
      ['an array', [json], 'invalid type: sequence, expected a map'],
      ['a number as description', { json: 5 }, 'invalid type: integer `5`, expected struct CustomLang'],
      ['no library path', { json: { extensions: [] } }, 'missing field `libraryPath`'],
      ['no extensions', { json: { libraryPath: lib('json') } }, 'missing field `extensions`'],
      ['library path missing before extensions', { json: {} }, 'missing field `libraryPath`'],
      ['a number as path', { json: { ...json, libraryPath: 1 } },
        'data did not match any variant of untagged enum LibraryPath'],
      ['null as path', { json: { ...json, libraryPath: null } },
        'data did not match any variant of untagged enum LibraryPath'],
      ['a non-string target path', { json: { ...json, libraryPath: { [TARGET]: lib('json'), x: 1 } } },
        'data did not match any variant of untagged enum LibraryPath'],
      ['two characters', { json: { ...json, metaVarChar: '##' } }, 'invalid value: string "##", expected a character'],
      ['no character', { json: { ...json, expandoChar: '' } }, 'invalid value: string "", expected a character'],
      ['a number as character', { json: { ...json, expandoChar: 2.5 } },
        'invalid type: floating point `2.5`, expected a character'],
      ['a number as symbol', { json: { ...json, languageSymbol: -1 } }, 'invalid type: integer `-1`, expected a string'],
      ['extensions not a list', { json: { ...json, extensions: 'json' } },
        'invalid type: string "json", expected a sequence'],
      ['null extensions', { json: { ...json, extensions: null } }, 'invalid type: null, expected a sequence'],
      ['a non-string extension', { json: { ...json, extensions: ['json', true] } },
        'invalid type: boolean `true`, expected a string'],
      // Keys are read in byte order: expandoChar before libraryPath.
      ['first key in byte order', { json: { libraryPath: 1, expandoChar: 1, extensions: [] } },
        'invalid type: integer `1`, expected a character'],
      ['short array', { json: [lib('json'), null] }, 'invalid length 2, expected struct CustomLang with 5 elements'],
      ['long array', { json: [lib('json'), null, null, null, [], 1] },
        'invalid length 6, expected fewer elements in array'],
    ];
    const cyclic = {};
    cyclic.self = cyclic;
    cases.push(['a cycle under an ignored key', { json: { ...json, note: cyclic } }, /nested too deeply/]);
    registerDynamicLanguage({ json });
    for (const [what, arg, message] of cases) {
      throwsWith(() => registerDynamicLanguage(arg), 'InvalidArg', message);
      assert.notStrictEqual(kind('json', 'pair'), 0, `${what}: previous registry kept`);
    }
  });

  await t.test('reports grammars it cannot load, keeping the previous registry', () => {
    const notLibrary = path.join(os.tmpdir(), `brindle-not-a-library-${process.pid}.so`);
    fs.writeFileSync(notLibrary, 'not a shared library');
    t.after(() => fs.rmSync(notLibrary, { force: true }));
    const cases = [
      ['no path for the target', { x: { libraryPath: { 'x86_64-unknown-linux-gnu': lib('json') }, extensions: [] } },
        `TODO: NotConfigured("${TARGET}")`],
      ['missing file', { x: { libraryPath: path.join(dir, 'missing.so'), extensions: [] } },
        'TODO: GetLibPath(Os { code: 2, kind: NotFound, message: "No such file or directory" })'],
      ['not a library', { x: { libraryPath: notLibrary, extensions: [] } },
        /^TODO: OpenLib\(DlOpen \{ desc: ".+" \}\)$/],
      ['no language function', { x: { libraryPath: lib('nosym'), extensions: [] } },
        `TODO: ReadSymbol(DlSym { desc: "${lib('nosym')}: undefined symbol: tree_sitter_x" })`],
      ['symbol named after the language as written', { Python: python },
        `TODO: ReadSymbol(DlSym { desc: "${lib('python')}: undefined symbol: tree_sitter_Python" })`],
      ['ABI 12', { x: stub(12) }, 'TODO: IncompatibleVersion(12)'],
      ['ABI 16', { x: stub(16) }, 'TODO: IncompatibleVersion(16)'],
      // Loaded in name order: "a" loads, then "b" fails and "a" is released.
      ['second library fails', { a: { ...python, languageSymbol: 'tree_sitter_python' }, b: stub(16) }, 'TODO: IncompatibleVersion(16)'],
    ];
    registerDynamicLanguage({ json });
    for (const [what, arg, message] of cases) {
      throwsWith(() => registerDynamicLanguage(arg), 'GenericFailure', message);
      assert.notStrictEqual(kind('json', 'pair'), 0, `${what}: previous registry kept`);
      throwsWith(() => kind('a', 'module'), 'GenericFailure', 'a is not supported in napi');
    }
    registerDynamicLanguage({ x: stub(13) });
  });

  await t.test('reports a current directory that is gone', () => {
    const cwd = process.cwd();
    const gone = fs.mkdtempSync(path.join(os.tmpdir(), 'brindle-cwd-'));
    registerDynamicLanguage({ json });
    try {
      process.chdir(gone);
      fs.rmdirSync(gone);
      // Checked even when there is nothing to load.
      throwsWith(() => registerDynamicLanguage({}), 'GenericFailure', 'No such file or directory (os error 2)');
    } finally {
      process.chdir(cwd);
    }
    assert.notStrictEqual(kind('json', 'pair'), 0);
  });

  await t.test('roots of a replaced language stay usable', async () => {
    registerDynamicLanguage({ python });
    const root = parse('python', 'def f(x):\n    return x\n');
    const pending = parseAsync('python', 'y = 2\n');
    // The same name now stands for another grammar.
    registerDynamicLanguage({ python: { ...json, languageSymbol: 'tree_sitter_json' } });
    global.gc?.();
    const later = await pending;
    assert.ok(root.root());
    assert.notStrictEqual(kind('python', 'document'), 0);
    const top = root.root();
    assert.strictEqual(top.kind(), 'module');
    assert.strictEqual(top.child(0).kind(), 'function_definition');
    assert.strictEqual(later.root().text(), 'y = 2\n');
    // Patterns for an old root are compiled with the old root's grammar.
    assert.strictEqual(top.find('return x').text(), 'return x');
    registerDynamicLanguage({});
    global.gc?.();
    assert.strictEqual(root.root().child(0).field('name').text(), 'f');
    assert.strictEqual(top.findAll('x').length, 2);
    assert.strictEqual(top.find({ rule: { kind: 'return_statement' } }).text(), 'return x');
  });
});
