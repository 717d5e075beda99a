'use strict';
// Object lifetime: node objects keep their root alive, memory held for a root
// does not grow with the node objects made from it, and the module works in
// worker threads.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const brindle = require('../..');

const tick = () => new Promise((resolve) => setImmediate(resolve));

async function collect() {
  for (let i = 0; i < 4; i++) {
    global.gc();
    await tick();
  }
}

// The sanitizer build keeps freed memory in quarantine, so RSS says nothing there.
const memorySkip = (!global.gc && 'needs --expose-gc') ||
  (process.env.BRINDLE_SANITIZED && 'freed memory stays in the sanitizer quarantine');

test('a million node objects from one root keep memory flat', { skip: memorySkip }, async () => {
  const root = brindle.parse('js', 'const a = 1;');
  const round = async () => {
    for (let i = 0; i < 200000; i++) root.root();
    await collect();
  };
  await round();
  const before = process.memoryUsage().rss;
  for (let r = 0; r < 5; r++) await round();
  const grown = process.memoryUsage().rss - before;
  // Keeping every node record until the root dies would hold well over 100 MB.
  assert.ok(grown < 48 * 1024 * 1024, `rss grew by ${(grown / 1048576).toFixed(1)} MB`);
});

test('a node outlives every other reference to its root', { skip: !global.gc && 'needs --expose-gc' }, async () => {
  let node = brindle.parse('js', 'let x = 1;').root();
  await collect();
  const again = Object.getPrototypeOf(node).constructor === brindle.ZoNode;
  assert.ok(again);
  node = null;
  await collect();
});

function runWorker(code) {
  return new Promise((resolve, reject) => {
    const w = new Worker(code, { eval: true, workerData: { dir: path.resolve(__dirname, '../..') } });
    let message;
    w.on('message', (m) => { message = m; });
    w.on('error', reject);
    w.on('exit', (codeOut) => (codeOut === 0 ? resolve(message) : reject(new Error(`worker exit ${codeOut}`))));
  });
}

test('the module loads in worker threads with its own classes', async () => {
  const results = await Promise.all([0, 1, 2].map(() => runWorker(`
    const { parentPort, workerData } = require('node:worker_threads');
    const b = require(workerData.dir);
    const root = b.parse('ts', 'let x: number = 1');
    const node = root.root();
    b.parseAsync('js', 'f()').then((r) => {
      parentPort.postMessage({
        root: root instanceof b.ZoRoot, node: node instanceof b.ZoNode, asyncRoot: r instanceof b.ZoRoot,
        keys: Object.keys(b).length,
      });
    });
  `)));
  for (const r of results) assert.deepStrictEqual(r, { root: true, node: true, asyncRoot: true, keys: 16 });
  // The main thread's module is untouched by the workers' exits.
  assert.ok(brindle.parse('js', 'x').root() instanceof brindle.ZoNode);
});

test('a worker that exits with objects and pending parses alive does not take the process down', async () => {
  await runWorker(`
    const { workerData } = require('node:worker_threads');
    const b = require(workerData.dir);
    const keep = [];
    for (let i = 0; i < 1000; i++) keep.push(b.parse('js', 'let a' + i + ' = ' + i).root());
    for (let i = 0; i < 20; i++) b.parseAsync('js', 'x'.repeat(100000));
    process.exit(0);
  `);
  assert.ok(brindle.parse('js', 'x') instanceof brindle.ZoRoot);
});
