'use strict';
// Runs the native search benchmark (engine only, against a bare walk and a
// tree-sitter query), then the same searches through the binding, where
// every match also becomes a ZoNode object.
// Usage: node bench/search/bench.js [file] [iterations]
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '../..');
const buildDir = process.env.BRINDLE_BUILD_DIR ? path.resolve(process.env.BRINDLE_BUILD_DIR) : path.join(root, 'build');
execFileSync(path.join(buildDir, 'bench', 'bench_search'), process.argv.slice(2), { stdio: 'inherit' });

const brindle = require(root);
const file = process.argv[2] || path.join(root, 'node_modules', 'typescript', 'lib', 'typescript.js');
const iterations = Number(process.argv[3] || 5);
const src = fs.readFileSync(file, 'utf8');
const mb = Buffer.byteLength(src) / 1e6;
const top = brindle.js.parse(src).root();

function best(fn) {
  let count = fn();
  let min = Infinity;
  for (let i = 0; i < iterations; i++) {
    global.gc?.();
    const t0 = process.hrtime.bigint();
    count = fn();
    min = Math.min(min, Number(process.hrtime.bigint() - t0) / 1e9);
  }
  return { seconds: min, count };
}

const callKind = brindle.kind('js', 'call_expression');
const rows = [
  ["findAll('$A.forEach($$$B)')", () => top.findAll('$A.forEach($$$B)').length],
  ['findAll(kind call_expression)', () => top.findAll(callKind).length],
];
console.log('through the binding (matches become ZoNode objects):');
for (const [name, fn] of rows) {
  const r = best(fn);
  console.log(`  ${name.padEnd(34)} ${(mb / r.seconds).toFixed(1).padStart(8)} MB/s  ${String(r.count).padStart(7)} matches  ${(r.seconds * 1e3).toFixed(2).padStart(8)} ms`);
}
