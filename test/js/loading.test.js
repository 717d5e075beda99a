'use strict';
// What require('brindle') throws when the native module is missing or broken.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');

const entry = require.resolve('../../index.js');

// Requires the entry afresh with BRINDLE_ADDON pointing at `file`.
function loadWith(file) {
  const saved = process.env.BRINDLE_ADDON;
  process.env.BRINDLE_ADDON = file;
  delete require.cache[entry];
  try {
    return require(entry);
  } finally {
    if (saved === undefined) delete process.env.BRINDLE_ADDON; else process.env.BRINDLE_ADDON = saved;
    delete require.cache[entry];
  }
}

test('a missing or unloadable native module gives an error that says how to build it', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brindle-load-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const broken = path.join(dir, 'broken.node');
  fs.writeFileSync(broken, 'not a shared library');
  const cases = [
    { file: path.join(dir, 'absent.node'), state: 'is missing', causeCode: 'MODULE_NOT_FOUND' },
    { file: broken, state: 'failed to load', causeCode: 'ERR_DLOPEN_FAILED' },
  ];
  for (const c of cases) {
    assert.throws(() => loadWith(c.file), (e) => {
      assert.ok(e instanceof Error);
      assert.strictEqual(e.code, 'BRINDLE_ADDON_NOT_LOADED');
      assert.strictEqual(e.cause.code, c.causeCode);
      const [first, origin, how] = e.message.split('\n');
      assert.strictEqual(first, `brindle: the native module ${c.file} ${c.state}: ${e.cause.message.split('\n')[0]}`);
      assert.strictEqual(origin, '(the path comes from BRINDLE_ADDON)');
      assert.match(how, /^Build it with `npm run build` in /);
      return true;
    }, c.file);
  }
});

test('the entry gives the native module itself', () => {
  const addon = require(process.env.BRINDLE_ADDON
    ? path.resolve(process.env.BRINDLE_ADDON)
    : path.join(__dirname, '..', '..', 'build', 'Release', 'brindle.node'));
  assert.strictEqual(require('../..'), addon);
});
