'use strict';
// A file search never holds up the end of its process or worker: the walk
// and its parses stop when the environment goes away, however the
// process's 'exit' listeners are arranged. Each case runs in a child
// process with a bound far above the time it takes (well under a second
// after the exit); a search that held the exit would run into the bound.
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const { addonPath, tree } = require('./support/fixtures');

const LOOPING = '[a=[u=[a u])';
const BOUND_MS = 20000;

// Files whose results fill the search's budget of bytes in flight while the
// first callback blocks, so that the walkers wait for room.
function bigMatchTree() {
  let body = '';
  for (let i = 0; i < 8000; i++) body += `let a${i} = ${i};\n`;
  return tree(Object.fromEntries(Array.from({ length: 40 }, (_, i) => [`f${i}.ts`, body])));
}

// Files that take a parse each but hold no match, with looping ones among
// them: a walk that is not stopped takes far longer than the bound.
function quietTree() {
  const files = {};
  for (let i = 0; i < 60; i++) files[`q${i}.tsx`] = `const q${i} = [${i}];\n`.repeat(200);
  for (let i = 0; i < 40; i++) files[`loop${i}.tsx`] = LOOPING;
  return tree(files);
}

// Runs `source` in a child; returns its status, output and the time from
// the child's "exiting" mark to its end.
function runTimed(source, env = {}) {
  const started = Date.now();
  const r = spawnSync(process.execPath, ['-e', source], {
    encoding: 'utf8', timeout: BOUND_MS * 2, env: { ...process.env, BRINDLE_TEST_MODULE: addonPath, ...env },
  });
  const mark = /exiting at (\d+)/.exec(r.stdout || '');
  return { status: r.status, signal: r.signal, stdout: r.stdout, stderr: r.stderr,
    afterExit: mark ? Date.now() - Number(mark[1]) : null, total: Date.now() - started };
}

test('process.exit() ends a search whose walkers wait for a slow consumer, without Brindle\'s exit listener',
  { timeout: 120000 }, () => {
    const dir = bigMatchTree();
    const shapes = [
      ['listeners removed', "process.removeAllListeners('exit');", ''],
      ['an earlier listener throws', '', "process.on('exit', () => { throw new Error('listener fails'); });"],
    ];
    for (const [name, atExit, before] of shapes) {
      const r = runTimed(`
        const b = require(process.env.BRINDLE_TEST_MODULE);
        ${before}
        let calls = 0;
        b.findInFiles('ts', { paths: [${JSON.stringify(dir)}], matcher: { rule: { kind: 'number' } } }, () => {
          if (calls++ > 0) return;
          const until = Date.now() + 2000;
          while (Date.now() < until);
          ${atExit}
          console.log('exiting at ' + Date.now());
          process.exit(0);
        });`);
      assert.strictEqual(r.signal, null, `${name}: killed at the bound\n${r.stderr}`);
      assert.ok(r.afterExit !== null && r.afterExit < BOUND_MS, `${name}: ${JSON.stringify(r)}`);
    }
  });

test('a worker searching with nothing to deliver ends at once on terminate() and on the process\'s exit',
  { timeout: 120000 }, () => {
    const dir = quietTree();
    for (const [name, end] of [
      ['terminate', "await w.terminate(); console.log('terminated at ' + Date.now());"],
      ['process.exit', 'process.exit(0);'],
    ]) {
      const r = runTimed(`
        const { Worker } = require('node:worker_threads');
        const w = new Worker(\`
          const { parentPort, workerData } = require('node:worker_threads');
          const b = require(workerData.addon);
          b.tsx.findInFiles({ paths: [workerData.dir], matcher: { rule: { pattern: 'zzzNoSuchName' } } }, () => {});
          parentPort.postMessage('started');\`,
          { eval: true, workerData: { addon: process.env.BRINDLE_TEST_MODULE, dir: ${JSON.stringify(dir)} } });
        w.once('message', () => setTimeout(async () => {
          console.log('exiting at ' + Date.now());
          ${end}
        }, 300));`, { BRINDLE_NO_PREFILTER: '1' });
      assert.strictEqual(r.signal, null, `${name}: killed at the bound\n${r.stderr}`);
      assert.strictEqual(r.status, 0, `${name}: ${r.stderr}`);
      assert.ok(r.afterExit !== null && r.afterExit < BOUND_MS, `${name}: ${JSON.stringify(r)}`);
      if (name === 'terminate') assert.match(r.stdout, /terminated at \d+/);
    }
  });

test('a search on the main thread stops its looping parse when the process exits', { timeout: 120000 }, () => {
  const dir = quietTree();
  for (const search of [
    `b.tsx.findInFiles({ paths: [dir], matcher: { rule: { kind: 'number' } } }, () => {})`,
    'b.parseFiles([dir], () => {})',
  ]) {
    const r = runTimed(`
      const b = require(process.env.BRINDLE_TEST_MODULE);
      const dir = ${JSON.stringify(dir)};
      ${search};
      process.removeAllListeners('exit');
      setTimeout(() => { console.log('exiting at ' + Date.now()); process.exit(0); }, 300);`);
    assert.strictEqual(r.signal, null, `${search}: killed at the bound\n${r.stderr}`);
    assert.strictEqual(r.status, 0, r.stderr);
    assert.ok(r.afterExit !== null && r.afterExit < BOUND_MS, `${search}: ${JSON.stringify(r)}`);
  }
});
