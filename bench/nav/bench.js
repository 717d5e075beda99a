'use strict';
// Navigation throughput through the binding: a pre-order walk of a large real
// file with children() and kind(), against the same walk through the
// tree-sitter package's own binding in the same process (rounds interleaved;
// support/tree_sitter_binding.js says how that binding is obtained), and the
// sibling and ancestor lists, whose cost must grow with the length of the
// list they return, not with its square.
// Usage: node --expose-gc bench/nav/bench.js [file] [rounds]
const fs = require('fs');
const path = require('path');
const root = path.resolve(__dirname, '../..');
const brindle = require(root);
const { loadTreeSitter } = require('./support/tree_sitter_binding');

const file = process.argv[2] || path.join(root, 'node_modules', 'typescript', 'lib', 'typescript.js');
const rounds = Number(process.argv[3] || 5);

function best(fn) {
  fn(); // warm-up
  let min = Infinity;
  let out;
  for (let i = 0; i < 3; i++) {
    global.gc?.();
    const t = process.hrtime.bigint();
    out = fn();
    min = Math.min(min, Number(process.hrtime.bigint() - t) / 1e9);
  }
  return [min, out];
}

function timed(fn) {
  const t = process.hrtime.bigint();
  const out = fn();
  return [Number(process.hrtime.bigint() - t) / 1e9, out];
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

// Node objects are finalized on the event loop: each walk starts after a
// collection and a turn of it, so walks do not pile up each other's dead
// objects.
async function settle() {
  for (let i = 0; i < 2; i++) {
    global.gc?.();
    await new Promise((resolve) => setImmediate(resolve));
  }
}

// Whole tree with an explicit stack; every node object is made by children()
// and every node is asked its kind.
function walk(rootNode) {
  let count = 0;
  const stack = [rootNode];
  while (stack.length) {
    const node = stack.pop();
    node.kind();
    ++count;
    const kids = node.children();
    for (let i = kids.length - 1; i >= 0; --i) stack.push(kids[i]);
  }
  return count;
}

// The same walk through the tree-sitter binding's `children` and `type`.
function walkPeer(rootNode) {
  let count = 0;
  const stack = [rootNode];
  while (stack.length) {
    const node = stack.pop();
    void node.type;
    ++count;
    const kids = node.children;
    for (let i = kids.length - 1; i >= 0; --i) stack.push(kids[i]);
  }
  return count;
}

async function fullWalks() {
  const src = fs.readFileSync(file, 'utf8');
  const doc = brindle.parse('js', src);
  console.log(`file: ${path.relative(root, file)} (${(Buffer.byteLength(src) / 1e6).toFixed(2)} MB), ${rounds} rounds`);
  let peer = null;
  try {
    const { Parser, JavaScript, where } = loadTreeSitter();
    const parser = new Parser();
    parser.setLanguage(JavaScript);
    // The binding reads long strings through a callback.
    peer = { tree: parser.parse((i) => src.slice(i, i + 65536)), where };
  } catch (e) {
    console.log(`tree-sitter binding unavailable, Brindle walks alone: ${e.message.split('\n')[0]}`);
  }

  const sides = [{ name: 'brindle', run: () => walk(doc.root()), times: [] }];
  if (peer) sides.push({ name: 'peer', run: () => walkPeer(peer.tree.rootNode), times: [] });
  let nodes = 0;
  for (let i = -1; i < rounds; i++) { // round -1 warms both up
    for (const side of i % 2 ? sides : [...sides].reverse()) {
      await settle();
      const [t, n] = timed(side.run);
      if (nodes !== 0 && n !== nodes) throw new Error(`node counts differ: ${n} and ${nodes}`);
      nodes = n;
      if (i >= 0) side.times.push(t);
    }
  }
  const ns = (t) => (t / nodes * 1e9).toFixed(0);
  const [ours, theirs] = sides.map((s) => s.times);
  console.log(`children()/kind() walk: ${nodes} nodes, median ${ns(median(ours))} ns per node (best ${ns(Math.min(...ours))})`);
  if (peer) {
    console.log(`tree-sitter binding (${peer.where}) children/type walk: median ${ns(median(theirs))} ns per node (best ${ns(Math.min(...theirs))})`);
    console.log(`ratio Brindle / tree-sitter binding: ${(median(ours) / median(theirs)).toFixed(2)} (target: at most 0.50)`);
  }
}

function lists() {
  // The middle element of an array literal of n numbers: nextAll() and
  // prevAll() return about n siblings each; next(), prev() and parent() return
  // one, and must cost about the same wherever the node sits.
  console.log('list length n: nextAll+prevAll ns per returned node | next()+prev()+parent() us per call');
  for (const n of [1e3, 1e4, 1e5]) {
    const list = brindle.parse('js', `[${Array.from({ length: n }, (_, i) => i).join(',')}]`).root().child(0).child(0);
    const middle = list.child(n); // children alternate element and comma
    const [tLists, returned] = best(() => middle.nextAll().length + middle.prevAll().length);
    const calls = 1000;
    const [tSteps] = best(() => {
      for (let i = 0; i < calls; ++i) { middle.next(); middle.prev(); middle.parent(); }
    });
    console.log(`  ${String(n).padStart(6)}: ${(tLists / returned * 1e9).toFixed(0).padStart(5)} ns | ${(tSteps / (3 * calls) * 1e6).toFixed(2)} us`);
  }

  // The middle child of a wide error node: its hidden recovery wrappers each
  // end with an invisible token, where tree-sitter's jump to a byte gives up.
  // The steps must cost about what a walk over the node's stored children
  // costs (error nodes keep those in one flat array), not a walk per child.
  console.log('error node width n: next()+prev()+parent() us per call');
  for (const n of [1e3, 4e3]) {
    const top = brindle.parse('css', 'c(1px '.repeat(n)).root();
    const middle = top.child(n);
    const calls = 200;
    const [tSteps] = best(() => {
      for (let i = 0; i < calls; ++i) { middle.next(); middle.prev(); middle.parent(); }
    });
    console.log(`  ${String(n).padStart(6)}: ${(tSteps / (3 * calls) * 1e6).toFixed(2)} us`);
  }

  // ancestors() of the innermost element of n nested arrays.
  for (const depth of [1e3, 1e4]) {
    let node = brindle.parse('js', `${'['.repeat(depth)}0${']'.repeat(depth)}`).root();
    while (node.kind() !== 'number') node = node.child(node.kind() === 'array' ? 1 : 0);
    const [t, count] = best(() => node.ancestors().length);
    console.log(`ancestors() at depth ${depth}: ${count} nodes, ${(t / count * 1e9).toFixed(0)} ns per node`);
  }
}

fullWalks()
  .then(settle)
  .then(lists)
  .catch((e) => {
    console.error(e);
    process.exitCode = 1;
  });
