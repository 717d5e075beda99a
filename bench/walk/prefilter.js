'use strict';
// findInFiles over a large real tree (the JavaScript files of node_modules)
// with the file condition on and off (BRINDLE_NO_PREFILTER=1), in the same
// run, for a common and a rare literal. Prints the times, the files and
// bytes parsed and skipped, the bound the time with the condition should
// stay under (1.2 x bytes parsed / bytes read x the time without, plus the
// byte scan) and whether both searches delivered the same nodes.
// Each trial runs in its own node process; the best of N runs counts.
// Usage: node bench/walk/prefilter.js [tree] [runs]
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '../..');
const tree = fs.realpathSync(process.argv[2] || path.join(root, 'node_modules'));
const runs = Number(process.argv[3] || 2);
const EXT = new Set(['.js', '.mjs', '.cjs', '.jsx']);

const CASES = [
  { name: 'common', literal: 'forEach', matcher: { rule: { pattern: '$A.forEach($$$B)' } } },
  { name: 'rare', literal: 'innerHTML', matcher: { rule: { pattern: '$A.innerHTML = $B' } } },
];

// The walker's view of the tree, near enough: hidden names are skipped.
function listFiles(dir, out = []) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    if (e.name.startsWith('.')) continue;
    const p = path.join(dir, e.name);
    if (e.isDirectory()) listFiles(p, out);
    else if (e.isFile() && EXT.has(path.extname(e.name))) out.push(p);
  }
  return out;
}

// One search in a fresh process: time, file count and a digest of the nodes.
const TRIAL = `
  const b = require(process.env.BRINDLE_BENCH_ROOT);
  const crypto = require('crypto');
  const matcher = JSON.parse(process.argv[1]);
  const hash = crypto.createHash('sha256');
  const seen = [];
  let nodes = 0;
  const t0 = process.hrtime.bigint();
  b.findInFiles('js', { paths: [process.argv[2]], matcher }, (err, found) => {
    if (err) return;
    nodes += found.length;
    seen.push(found[0].getRoot().filename() + ':' + found.map((n) => n.range().start.index).join(','));
  }).then(async (count) => {
    while (seen.length < count) await new Promise((r) => setImmediate(r));
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    seen.sort();
    for (const s of seen) hash.update(s + '\\n');
    console.log(JSON.stringify({ ms, count, nodes, digest: hash.digest('hex') }));
  });`;

function trial(matcher, off) {
  const env = { ...process.env, BRINDLE_BENCH_ROOT: root };
  delete env.BRINDLE_NO_PREFILTER;
  if (off) env.BRINDLE_NO_PREFILTER = '1';
  const r = spawnSync(process.execPath, ['-e', TRIAL, JSON.stringify(matcher), tree], { encoding: 'utf8', env });
  if (r.status !== 0) throw new Error(r.stderr);
  return JSON.parse(r.stdout.trim().split('\n').pop());
}

function best(n, fn) {
  let out = null;
  for (let i = 0; i < n; i++) {
    const r = fn();
    if (out === null || r.ms < out.ms) out = r;
  }
  return out;
}

const files = listFiles(tree);
const totalBytes = files.reduce((s, f) => s + fs.statSync(f).size, 0);
const mb = (n) => (n / 1e6).toFixed(1);
console.log(`tree ${tree}: ${files.length} files, ${mb(totalBytes)} MB; best of ${runs}`);

for (const c of CASES) {
  // The condition of these rules is their one literal. The scan reads
  // every file and searches it, as the walker threads do before parsing.
  const t0 = process.hrtime.bigint();
  let parsedFiles = 0;
  let parsedBytes = 0;
  const needle = Buffer.from(c.literal);
  for (const f of files) {
    const buf = fs.readFileSync(f);
    if (buf.includes(needle)) {
      parsedFiles++;
      parsedBytes += buf.length;
    }
  }
  const scanMs = Number(process.hrtime.bigint() - t0) / 1e6;
  const off = best(runs, () => trial(c.matcher, true));
  const on = best(runs, () => trial(c.matcher, false));
  const bound = 1.2 * (parsedBytes / totalBytes) * off.ms + scanMs;
  const same = on.digest === off.digest && on.count === off.count && on.nodes === off.nodes;
  console.log(`${c.name} ${JSON.stringify(c.matcher.rule.pattern)} (literal ${c.literal})`);
  console.log(`  parsed ${parsedFiles} files ${mb(parsedBytes)} MB, skipped ${files.length - parsedFiles} files ` +
    `${mb(totalBytes - parsedBytes)} MB`);
  console.log(`  without condition ${off.ms.toFixed(0)} ms, with ${on.ms.toFixed(0)} ms ` +
    `(${(off.ms / on.ms).toFixed(2)}x); bound ${bound.toFixed(0)} ms (read and scan ${scanMs.toFixed(0)} ms, one thread) ` +
    `${on.ms <= bound ? 'met' : 'MISSED'}`);
  console.log(`  ${on.count} files, ${on.nodes} nodes; results ${same ? 'equal' : 'DIFFER'}`);
}
