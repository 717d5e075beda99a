'use strict';
// Object lifetime: node objects keep their root alive, memory held for a root
// does not grow with the node objects made from it, and the module works in
// worker threads.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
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

const gcSkip = !global.gc && 'needs --expose-gc';

// The root object is held for its nodes through one reference, strong only
// while some node of it is alive: it must stay while any node does, go once
// the last one is gone, and come back to being held when nodes are made again.
test('a root is held exactly while nodes of it are alive', { skip: gcSkip }, async () => {
  let root = brindle.parse('js', 'let a = [1, 2];');
  const rootRef = new WeakRef(root);
  let kept = root.root().child(0).children()[1];
  let others = [root.root(), ...root.root().children()];
  root = null;
  others = null;
  await collect();
  assert.ok(rootRef.deref() instanceof brindle.ZoRoot);
  assert.strictEqual(kept.getRoot(), rootRef.deref());
  assert.strictEqual(kept.text(), 'a = [1, 2]');

  // Every node gone while the root is referenced, then nodes again.
  root = rootRef.deref();
  kept = null;
  await collect();
  kept = root.root().find('2');
  root = null;
  await collect();
  assert.strictEqual(kept.getRoot(), rootRef.deref());
  assert.strictEqual(kept.ancestors().pop().kind(), 'program');

  kept = null;
  await collect();
  assert.strictEqual(rootRef.deref(), undefined, 'the root outlived all its nodes');
});

// Made in a function of its own, so that no variable of the test itself
// still refers to the last root.
function searchedRoots(count) {
  const refs = [];
  const nodes = [];
  for (let i = 0; i < count; i++) {
    const root = brindle.parse('js', `f(${i}); g(${i});`);
    refs.push(new WeakRef(root));
    nodes.push(...root.root().findAll('$F($A)'));
  }
  return { refs, nodes };
}

test('roots of finished searches go with their nodes', { skip: gcSkip }, async () => {
  let { refs, nodes } = searchedRoots(20);
  await collect();
  assert.ok(refs.every((r) => r.deref() !== undefined));
  assert.deepStrictEqual(nodes.slice(0, 2).map((n) => n.getMatch('A').text()), ['0', '0']);
  nodes = null;
  await collect();
  assert.deepStrictEqual(refs.filter((r) => r.deref() !== undefined).length, 0);
});

test('workers that exit with nodes, captures and kind names alive leave the main thread working', async () => {
  await Promise.all([0, 1].map(() => runWorker(`
    const { workerData } = require('node:worker_threads');
    const b = require(workerData.dir);
    const keep = [];
    for (let i = 0; i < 50; i++) {
      const root = b.parse(i % 2 ? 'ts' : 'js', 'function f(a) { return g(a, ' + i + '); }');
      const stack = [root.root()];
      while (stack.length) {
        const n = stack.pop();
        n.kind();
        stack.push(...n.children());
        if (i % 10 === 0) keep.push(n);
      }
      keep.push(...root.root().findAll('g($A, $B)'));
      globalThis.gc?.();
    }
    if (keep.at(-1).getMatch('A').text() !== 'a') throw new Error('captures lost');
    process.exit(0);
  `)));
  const node = brindle.parse('js', 'g(a, 1)').root().find('g($A, $B)');
  assert.strictEqual(node.getMatch('B').text(), '1');
  assert.strictEqual(node.kind(), 'call_expression');
});

// Roots that their own nodes keep reachable, and nothing else: the collector
// must see the cycle through the nodes' hold on their root.
function cyclicRoots() {
  const refs = [];
  const own = brindle.parse('js', 'let a = 1;');
  own.first = own.root();
  own.calls = own.root().findAll('$A');
  refs.push(new WeakRef(own));
  const byRoot = new Map();
  for (let i = 0; i < 3; i++) {
    const root = brindle.parse('ts', `f(${i});`);
    byRoot.set(root, root.root().children());
    refs.push(new WeakRef(root));
  }
  return { refs, byRoot, own };
}

test('a root held only through its own nodes is collected', { skip: gcSkip }, async () => {
  let { refs, byRoot, own } = cyclicRoots();
  await collect();
  assert.strictEqual(refs.filter((r) => r.deref() !== undefined).length, refs.length);
  assert.strictEqual(own.first.getRoot(), own);
  assert.strictEqual([...byRoot.values()][2][0].text(), 'f(2);');
  byRoot = own = null;
  await collect();
  assert.deepStrictEqual(refs.map((r) => r.deref() === undefined), refs.map(() => true));
});

// The documents of dead roots are freed soon after the collection that
// finds them, without the turn of the event loop that finalizers wait for
// and that a synchronous loop never gives.
test('parsing file after file without yielding keeps memory flat', { skip: memorySkip }, () => {
  const src = 'let a = [1, 2];\n'.repeat(10000);
  brindle.parse('js', src).root().children();
  const before = process.memoryUsage().rss;
  for (let i = 0; i < 40; i++) brindle.parse('js', src).root().children();
  const grown = process.memoryUsage().rss - before;
  // Every document kept until the loop ends holds over 600 MB.
  assert.ok(grown < 300 * 1024 * 1024, `rss grew by ${(grown / 1048576).toFixed(1)} MB`);
});

test('nodes hold their root where no property of theirs shows it', () => {
  const root = brindle.parse('js', 'f(a, b)');
  for (const node of [root.root(), ...root.root().children(), root.root().find('f($$$A)')]) {
    assert.deepStrictEqual(Reflect.ownKeys(node), []);
    assert.strictEqual(node.getRoot(), root);
  }
});

// A finalizer that runs in a collection started while a thrown error is on
// its way to JavaScript must not be taken for a failure of its own (Node 20
// aborts the process there). Dead documents wait for every collection; the
// throws come from the module's own errors, a throwing getter it reads and
// a rule it refuses. A fresh process: the test runner's own heap hides it.
test('throwing while dead documents are collected does not end the process', () => {
  const script = `
    const brindle = require(${JSON.stringify(path.join(__dirname, '..', '..'))});
    const getter = { get rule() { throw new Error('from a getter'); } };
    const root = brindle.parse('js', 'f(a)').root();
    const throwers = [
      () => brindle.parse('nope', 'x'),
      () => root.find(getter),
      () => root.find({ rule: { kind: 'identifier', stopBy: 1 } }),
    ];
    let thrown = 0;
    for (let i = 0; i < 30000; i++) {
      brindle.parse('js', 'let x = ' + i + ';').root().children();
      try { throwers[i % throwers.length](); } catch { thrown++; }
    }
    console.log(thrown);`;
  const r = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', timeout: 120000 });
  assert.strictEqual(r.status, 0, r.stderr.slice(0, 400));
  assert.strictEqual(r.stdout.trim(), '30000');
});
