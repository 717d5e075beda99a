'use strict';
// Fixture trees in temporary directories and child Node processes for the
// file-search suites.
const test = require('node:test');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const addonPath = require.resolve('../../..');

// Only this run's trees are removed: another run may use the same prefix.
const made = [];
test.after(() => {
  for (const d of made) fs.rmSync(d, { recursive: true, force: true });
});

// Builds a tree: keys are relative paths, values file contents (a Buffer for
// raw bytes); returns the root directory.
function tree(files, prefix = 'brindle-fixture-') {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  made.push(root);
  for (const [rel, content] of Object.entries(files)) {
    const p = path.join(root, rel);
    fs.mkdirSync(path.dirname(p), { recursive: true });
    fs.writeFileSync(p, content);
  }
  return root;
}

// Runs `source` in a fresh node process that finds the module under test in
// BRINDLE_TEST_MODULE.
function runChild(source) {
  return spawnSync(process.execPath, ['-e', source], {
    encoding: 'utf8', timeout: 60000, env: { ...process.env, BRINDLE_TEST_MODULE: addonPath },
  });
}

// Waits until `done()` holds, for the deliveries of a file search that may
// still be queued when its promise settles. The bound only keeps a broken
// search from hanging the suite: it is far above any machine's delivery time.
async function waitUntil(done, ms = 60000) {
  const until = Date.now() + ms;
  while (!done() && Date.now() < until) await new Promise((r) => setTimeout(r, 5));
}

module.exports = { addonPath, tree, runChild, waitUntil };
