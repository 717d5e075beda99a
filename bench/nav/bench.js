'use strict';
// Navigation throughput through the binding: a pre-order walk of a large real
// file with children(), and the sibling and ancestor lists, whose cost must
// grow with the length of the list they return, not with its square.
// Usage: node bench/nav/bench.js [file] [iterations]
const fs = require('fs');
const path = require('path');
const root = path.resolve(__dirname, '../..');
const brindle = require(root);

const file = process.argv[2] || path.join(root, 'node_modules', 'typescript', 'lib', 'typescript.js');
const iterations = Number(process.argv[3] || 3);

function best(fn) {
  fn(); // warm-up
  let min = Infinity;
  let out;
  for (let i = 0; i < iterations; i++) {
    global.gc?.();
    const t = process.hrtime.bigint();
    out = fn();
    min = Math.min(min, Number(process.hrtime.bigint() - t) / 1e9);
  }
  return [min, out];
}

// Whole tree with an explicit stack; every node object is made by children().
function walk(rootNode) {
  let count = 0;
  const stack = [rootNode];
  while (stack.length) {
    const node = stack.pop();
    ++count;
    const kids = node.children();
    for (let i = kids.length - 1; i >= 0; --i) stack.push(kids[i]);
  }
  return count;
}

const src = fs.readFileSync(file, 'utf8');
const doc = brindle.parse('js', src);
const [tWalk, nodes] = best(() => walk(doc.root()));
console.log(`file: ${path.relative(root, file)} (${(Buffer.byteLength(src) / 1e6).toFixed(2)} MB), best of ${iterations}`);
console.log(`children() walk: ${nodes} nodes in ${(tWalk * 1000).toFixed(0)} ms, ${(nodes / tWalk / 1e6).toFixed(2)} M nodes/s`);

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
