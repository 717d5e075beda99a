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

// A replace transformation's expression is compiled once per configuration,
// so applying it at every match costs about what the same expression costs
// as a regex rule; compiled per match, a large counted repetition made this
// 30 times slower.
const ids = brindle.js.parse(Array.from({ length: 40 }, (_, i) => `a${i};`).join('\n')).root();
const heavy = '(\\pN){1000}';
const perMatch = [
  ['regex rule (\\pN){1000}', () => ids.findAll({ rule: { kind: 'identifier', regex: heavy } }).length],
  ['replace transformation (\\pN){1000}', () => ids.findAll({
    rule: { kind: 'identifier', pattern: '$A' }, transform: { T: `replace($A, replace='${heavy}', by=x)` },
  }).length],
];
console.log('over 40 identifiers (configuration compiled at every call):');
for (const [name, fn] of perMatch) {
  const r = best(fn);
  console.log(`  ${name.padEnd(34)} ${String(r.count).padStart(7)} matches  ${(r.seconds * 1e3).toFixed(2).padStart(8)} ms`);
}
