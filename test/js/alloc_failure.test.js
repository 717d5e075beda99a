'use strict';
// Running out of memory inside a call: every allocation the module makes
// during the call is made to fail in turn (a preloaded operator new, see
// test/fixtures/alloc_fault), and each time the call must throw the
// documented Error and leave the process and the module working. A handle
// scope left open by the exception's unwinding would make Node abort.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { addonPath } = require('./support/fixtures');

const fixtures = process.env.BRINDLE_FIXTURE_GRAMMARS
  ? path.join(process.env.BRINDLE_FIXTURE_GRAMMARS, '..')
  : path.join(__dirname, '..', '..', 'build', 'test', 'fixtures');
// The file the module loads, as index.js names it.
const addonFile = process.env.BRINDLE_ADDON
  ? path.resolve(process.env.BRINDLE_ADDON)
  : path.join(__dirname, '..', '..', 'build', 'Release', 'brindle.node');
const shim = path.join(fixtures, 'alloc_fault', 'alloc_fault.node');
const skip = (process.env.BRINDLE_SANITIZED && 'the sanitizers own operator new') ||
  (!fs.existsSync(shim) && 'the allocation-failure shim is not built (npm test builds it)');

// Runs every case in one child; prints, per case, how many allocations were
// failed and the distinct outcomes.
const child = `
  const fault = require(process.env.SHIM);
  const b = require(process.env.BRINDLE_TEST_MODULE);
  const file = process.env.ADDON_FILE;
  const calls = 'f(1); f(2, 3); g(4);'.repeat(200);
  const root = b.parse('js', calls);
  const broken = b.parse('js', 'f(1 +; f(;'.repeat(100) + ' class {');
  const cases = {
    findAll: () => root.root().findAll('f($A)').length,
    findAllMulti: () => root.root().findAll({ rule: { pattern: 'f($$$A)' } }).length,
    children: () => root.root().children().length,
    ancestors: () => root.root().find('4').ancestors().length,
    brokenSearch: () => broken.root().findAll('f($A)').length,
    parse: () => b.parse('ts', calls).root().children().length,
    edit: () => root.root().commitEdits(root.root().findAll('g($A)').map((n) => n.replace('h()'))).length,
  };
  const report = {};
  for (const name of process.argv.slice(1)) {
    const fn = cases[name];
    const expected = fn();
    const outcomes = new Set();
    let failed = 0;
    for (let n = 0; n < 20000; n++) {
      fault.arm(file, n);
      let outcome;
      try {
        outcome = fn() === expected ? 'ok' : 'wrong result';
      } catch (e) {
        outcome = (e instanceof Error ? 'Error ' : 'non-Error ') + e.code + ': ' + e.message;
      }
      if (!fault.disarm()) break;
      failed++;
      outcomes.add(outcome);
      try {
        if (fn() !== expected) outcomes.add('wrong result afterwards');
      } catch (e) {
        outcomes.add('broken afterwards: ' + e.message);
      }
    }
    report[name] = { failed, outcomes: [...outcomes].sort() };
  }
  console.log(JSON.stringify(report));
`;

function sweep(...names) {
  const r = spawnSync(process.execPath, ['-e', child, ...names], {
    encoding: 'utf8',
    timeout: 120000,
    env: { ...process.env, LD_PRELOAD: shim, SHIM: shim, BRINDLE_TEST_MODULE: addonPath, ADDON_FILE: addonFile },
  });
  assert.strictEqual(r.signal, null, r.stderr);
  assert.strictEqual(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

function check(report) {
  for (const [name, { failed, outcomes }] of Object.entries(report)) {
    // Each call allocates: the sweep must have failed some allocation.
    assert.ok(failed > 0, `${name}: no allocation was failed`);
    for (const o of outcomes) {
      assert.ok(o === 'ok' || o === 'Error GenericFailure: Out of memory', `${name}: ${o}`);
    }
    assert.ok(outcomes.includes('Error GenericFailure: Out of memory'), `${name}: ${outcomes}`);
  }
}

test('an allocation failure anywhere in a call becomes an Error', { skip }, () => {
  check(sweep('findAll', 'children', 'ancestors', 'brokenSearch', 'parse', 'edit'));
});

// A failure inside a rule's evaluation must leave the thread's nesting count
// and budget as they were: thousands of them in a row, then searches that
// still find everything.
test('rule searches keep working after allocation failures inside them', { skip }, () => {
  check(sweep('findAllMulti'));
});
