'use strict';
// parse(lang, src) throughput on a large real file, against the raw
// tree-sitter parse of the same text in the same process (the limit).
// Usage: node bench/parse/bench.js [file] [iterations]
const fs = require('fs');
const path = require('path');
const root = path.resolve(__dirname, '../..');
const brindle = require(root);
const { rawParse, rawRelease } = require(path.join(root, 'build', 'bench', 'bench_raw_parse.node'));

const file = process.argv[2] || path.join(root, 'node_modules', 'typescript', 'lib', 'typescript.js');
const iterations = Number(process.argv[3] || 5);
const src = fs.readFileSync(file, 'utf8');
const mb = Buffer.byteLength(src) / 1e6;

// Best time of `iterations` runs; documents and trees are released between
// runs, outside the timed region, for both sides.
const tick = () => new Promise((resolve) => setImmediate(resolve));
async function release() {
  rawRelease();
  // Finalizers of collected roots run after the collection, on a later tick.
  for (let i = 0; i < 3 && global.gc; i++) {
    global.gc();
    await tick();
  }
}

// Best time of each side over `iterations` rounds; the two sides alternate
// within a round so that machine noise falls on both alike.
async function bestOfBoth(fns) {
  for (const fn of fns) fn();  // warm-up
  const min = fns.map(() => Infinity);
  for (let i = 0; i < iterations; i++) {
    for (let k = 0; k < fns.length; k++) {
      await release();
      const t = process.hrtime.bigint();
      fns[k]();
      min[k] = Math.min(min[k], Number(process.hrtime.bigint() - t) / 1e9);
    }
  }
  await release();
  return min;
}

(async () => {
  const [tRaw, tBrindle] = await bestOfBoth([() => rawParse(src), () => { brindle.parse('js', src); }]);
  console.log(`file: ${path.relative(root, file)} (${mb.toFixed(2)} MB), best of ${iterations}`);
  console.log(`brindle parse:    ${(mb / tBrindle).toFixed(2)} MB/s  (${(tBrindle * 1000).toFixed(1)} ms)`);
  console.log(`raw tree-sitter:  ${(mb / tRaw).toFixed(2)} MB/s  (${(tRaw * 1000).toFixed(1)} ms)`);
  console.log(`ratio brindle/raw: ${(tBrindle / tRaw).toFixed(3)}x`);
})();
