'use strict';
// The file searches over a real tree: memory and speed.
//   - peak RSS of findInFiles and parseFiles over one copy of the tree and
//     over N hard-linked copies, against the peak of parsing the tree's
//     largest file alone (targets: at most 3x that peak, and N copies within
//     15 % of one copy);
//   - parseFiles on its 2 walker threads against the raw tree-sitter C parse
//     of the same files on 2 threads (build/bench/bench_walk --raw-parse),
//     the two interleaved in the same run (target: at most 1.15x);
//   - the walk alone in C++ and `rg --files`, the walking floor.
// Every trial runs in a node process of its own, and peak memory is that
// process's maximum resident set. Each search trial also checks that every
// callback had run when its promise settled.
// Usage: node bench/walk/bench.js [tree] [copies] [runs]
//   tree defaults to the repository's node_modules, copies to 6, runs to 2;
//   BRINDLE_BENCH_MODULE names another build of the module to measure (a
//   checkout of an earlier version, say), the raw side staying this one's.
const { spawnSync, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const root = path.resolve(__dirname, '../..');
const tree = fs.realpathSync(process.argv[2] || path.join(root, 'node_modules'));
const copies = Number(process.argv[3] || 6);
const runs = Number(process.argv[4] || 2);
const walkBin = path.join(root, 'build', 'bench', 'bench_walk');
const moduleRoot = path.resolve(process.env.BRINDLE_BENCH_MODULE || root);
const LANG = { html: 'html', htm: 'html', xhtml: 'html', cjs: 'js', js: 'js', mjs: 'js', jsx: 'js',
  tsx: 'tsx', css: 'css', scss: 'css', ts: 'ts', cts: 'ts', mts: 'ts' };

// Runs `source` in a fresh node process; it prints one JSON line.
function trial(source, args) {
  const r = spawnSync(process.execPath, ['-e', source, ...args], {
    encoding: 'utf8', maxBuffer: 1 << 28, env: { ...process.env, BRINDLE_BENCH_ROOT: moduleRoot },
  });
  if (r.status !== 0) throw new Error(r.stderr);
  return JSON.parse(r.stdout.trim().split('\n').pop());
}

// The search trials: time from the call to the settled promise, with the
// number of callbacks that had run by then.
const searchSource = (call) => `
  const brindle = require(process.env.BRINDLE_BENCH_ROOT);
  const t = process.hrtime.bigint();
  let calls = 0;
  ${call}.then((n) => {
    const ms = Number(process.hrtime.bigint() - t) / 1e6;
    console.log(JSON.stringify({ files: n, calls, ms, rssMb: process.resourceUsage().maxRSS / 1024 }));
  });`;
const findSource = searchSource(`brindle.findInFiles('js',
  { paths: [process.argv[1]], matcher: { rule: { pattern: '$A.forEach($$$B)' } } }, (e) => { if (!e) calls++; })`);
const parseSource = searchSource('brindle.parseFiles([process.argv[1]], (e) => { if (!e) calls++; })');
const listSource = `
  const names = [];
  require(process.env.BRINDLE_BENCH_ROOT).parseFiles([process.argv[1]], (e, r) => { if (!e) names.push(r.filename()); })
    .then(() => console.log(JSON.stringify(names)));`;
const aloneSource = `
  const src = require('fs').readFileSync(process.argv[1], 'utf8');
  const t = process.hrtime.bigint();
  require(process.env.BRINDLE_BENCH_ROOT).parse(process.argv[2], src);
  const ms = Number(process.hrtime.bigint() - t) / 1e6;
  console.log(JSON.stringify({ ms, rssMb: process.resourceUsage().maxRSS / 1024 }));`;

function rawParse(listFile) {
  return JSON.parse(execFileSync(walkBin, ['--raw-parse', listFile, '2'], { encoding: 'utf8' }).trim());
}

// Hard-linked copies of the tree (a plain copy when links cannot be made).
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'brindle-walk-bench-'));
function copyTree(dest) {
  fs.mkdirSync(path.dirname(dest), { recursive: true });
  if (spawnSync('cp', ['-al', tree, dest]).status !== 0) execFileSync('cp', ['-a', tree, dest]);
}
const one = path.join(work, 'one');
const many = path.join(work, 'many');
copyTree(path.join(one, 'c1'));
for (let i = 1; i <= copies; i++) copyTree(path.join(many, `c${i}`));

const mb = (x) => `${x.toFixed(0)} MB`;
const check = (r, what) => {
  if (r.calls !== r.files) console.log(`  !! ${what}: ${r.calls} of ${r.files} callbacks had run at settling`);
};
try {
  const list = trial(listSource, [one]);
  const listFile = path.join(work, 'files.txt');
  fs.writeFileSync(listFile, list.join('\n') + '\n');
  let largest = list[0];
  for (const f of list) if (fs.statSync(f).size > fs.statSync(largest).size) largest = f;
  const ext = largest.slice(largest.lastIndexOf('.') + 1);
  const alone = trial(aloneSource, [largest, LANG[ext]]);

  // Speed: parseFiles and the raw parse alternate; best of `runs` each.
  let raw = null;
  let pf = null;
  for (let i = 0; i < runs; i++) {
    const r = rawParse(listFile);
    if (raw === null || r.ms < raw.ms) raw = r;
    const p = trial(parseSource, [one]);
    check(p, 'parseFiles');
    if (pf === null || p.ms < pf.ms) pf = p;
  }
  // Memory over one copy and over `copies` copies.
  const ff1 = trial(findSource, [one]);
  const ffN = trial(findSource, [many]);
  const pfN = trial(parseSource, [many]);
  for (const [r, what] of [[ff1, 'findInFiles'], [ffN, 'findInFiles'], [pfN, 'parseFiles']]) check(r, what);

  const size = fs.statSync(largest).size / 1e6;
  console.log(`module: ${moduleRoot}`);
  console.log(`tree: ${tree} (${list.length} files of the five languages), copies: ${copies}, nproc ${os.cpus().length}`);
  console.log(`largest file: ${path.relative(path.join(one, 'c1'), largest)}, ${size.toFixed(1)} MB:`
    + ` parse alone ${alone.ms.toFixed(0)} ms, peak RSS ${mb(alone.rssMb)}`);
  console.log('peak RSS                     one copy    ' + `${copies} copies   ${copies}/one   one/alone  ${copies}/alone`);
  const row = (name, a, b) => console.log(`  ${name.padEnd(26)} ${mb(a.rssMb).padStart(8)}  ${mb(b.rssMb).padStart(9)}`
    + `   ${(b.rssMb / a.rssMb).toFixed(2).padStart(5)}x   ${(a.rssMb / alone.rssMb).toFixed(2).padStart(6)}x`
    + `   ${(b.rssMb / alone.rssMb).toFixed(2).padStart(6)}x`);
  row('findInFiles $A.forEach', ff1, ffN);
  row('parseFiles', pf, pfN);
  console.log('  targets: copies/one at most 1.15x; each at most 3x the largest file alone');
  console.log(`time over one copy, best of ${runs}, interleaved:`);
  console.log(`  parseFiles, 2 walker threads:   ${pf.files} files, ${pf.ms.toFixed(0)} ms`);
  console.log(`  raw tree-sitter, 2 threads:     ${raw.files} files, ${raw.ms.toFixed(0)} ms, peak RSS ${mb(raw.rssMb)}`);
  console.log(`  ratio parseFiles/raw: ${(pf.ms / raw.ms).toFixed(2)}x (target at most 1.15x)`);
  console.log(`  findInFiles over ${copies} copies: ${ffN.files} files, ${ffN.ms.toFixed(0)} ms;`
    + ` parseFiles: ${pfN.files} files, ${pfN.ms.toFixed(0)} ms`);
  if (fs.existsSync(walkBin)) {
    const out = execFileSync(walkBin, [one, '3'], { encoding: 'utf8' });
    for (const line of out.split('\n').filter((l) => l.startsWith('walk only'))) console.log(`  ${line}`);
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
