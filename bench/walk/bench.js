'use strict';
// parseFiles over a large real tree (the node_modules of the dev
// dependencies: typescript, rxjs, date-fns, lodash, ...) against
//   - `rg --files` over the same tree and file types (the walking floor),
//   - the walk alone in C++ (build/bench/bench_walk),
//   - parsing the same files one after another in one thread.
// Each trial runs in its own node process; the best of N runs counts, and
// peak memory is the trial process's maximum resident set.
// Usage: node bench/walk/bench.js [tree] [runs]
const { spawnSync, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const root = path.resolve(__dirname, '../..');
const tree = fs.realpathSync(process.argv[2] || path.join(root, 'node_modules'));
const runs = Number(process.argv[3] || 3);
const EXT = ['html', 'htm', 'xhtml', 'cjs', 'js', 'mjs', 'jsx', 'tsx', 'css', 'scss', 'ts', 'cts', 'mts'];

function have(cmd) {
  return spawnSync(cmd, ['--version'], { stdio: 'ignore' }).status === 0;
}

// Runs `source` in a fresh node process; it prints one JSON line.
function trial(source, args) {
  const r = spawnSync(process.execPath, ['--expose-gc', '-e', source, ...args], {
    encoding: 'utf8', maxBuffer: 1 << 28, env: { ...process.env, BRINDLE_BENCH_ROOT: root },
  });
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

const parallelSource = `
  const brindle = require(process.env.BRINDLE_BENCH_ROOT);
  const t = process.hrtime.bigint();
  let delivered = 0;
  brindle.parseFiles([process.argv[1]], (err, r) => { if (!err) delivered++; }).then((n) => {
    const done = () => {
      if (delivered < n) return setImmediate(done);
      const ms = Number(process.hrtime.bigint() - t) / 1e6;
      console.log(JSON.stringify({ files: n, ms, rssMb: process.resourceUsage().maxRSS / 1024 }));
    };
    done();
  });`;

const serialSource = `
  const fs = require('fs');
  const brindle = require(process.env.BRINDLE_BENCH_ROOT);
  const files = JSON.parse(fs.readFileSync(process.argv[1], 'utf8'));
  const lang = { html: 'html', htm: 'html', xhtml: 'html', cjs: 'js', js: 'js', mjs: 'js', jsx: 'js',
    tsx: 'tsx', css: 'css', scss: 'css', ts: 'ts', cts: 'ts', mts: 'ts' };
  const t = process.hrtime.bigint();
  let n = 0;
  for (const f of files) {
    let src;
    try { src = fs.readFileSync(f, 'utf8'); } catch { continue; }
    brindle.parse(lang[f.slice(f.lastIndexOf('.') + 1)], src);
    n++;
  }
  const ms = Number(process.hrtime.bigint() - t) / 1e6;
  console.log(JSON.stringify({ files: n, ms, rssMb: process.resourceUsage().maxRSS / 1024 }));`;

const rgArgs = ['--files', '--type-add', `b:*.{${EXT.join(',')}}`, '-t', 'b', tree];
let list = null;
let rg = null;
if (have('rg')) {
  rg = best(5, () => {
    const t = process.hrtime.bigint();
    const out = execFileSync('rg', rgArgs, { encoding: 'utf8', maxBuffer: 1 << 28 });
    const ms = Number(process.hrtime.bigint() - t) / 1e6;
    list = out.split('\n').filter(Boolean);
    return { files: list.length, ms };
  });
} else {
  console.log('rg not installed: no walking floor (apt-get install ripgrep)');
}

const walkBin = path.join(root, 'build', 'bench', 'bench_walk');
const parallel = best(runs, () => trial(parallelSource, [tree]));
if (list === null) {
  // Without rg, the file list comes from a parseFiles walk.
  list = trial(`
    const names = [];
    require(process.env.BRINDLE_BENCH_ROOT).parseFiles([process.argv[1]], (e, r) => names.push(r.filename()))
      .then((n) => { const d = () => (names.length < n ? setImmediate(d) : console.log(JSON.stringify(names))); d(); });`,
  [tree]);
}
const listFile = path.join(os.tmpdir(), `brindle-walk-bench-${process.pid}.json`);
fs.writeFileSync(listFile, JSON.stringify(list));
const serial = best(runs, () => trial(serialSource, [listFile]));
fs.unlinkSync(listFile);

const rate = (r) => `${Math.round(r.files / (r.ms / 1000)).toLocaleString('en-US')} files/s`;
console.log(`tree: ${tree} (${list.length} files of the five languages), nproc ${os.cpus().length}, best of ${runs}`);
if (rg) console.log(`rg --files (walk floor):        ${rg.files} files, ${rg.ms.toFixed(1)} ms, ${rate(rg)}`);
if (fs.existsSync(walkBin)) {
  const out = execFileSync(walkBin, [tree, '5'], { encoding: 'utf8' });
  for (const line of out.split('\n').filter((l) => l.startsWith('walk only'))) console.log(line);
}
console.log(`parseFiles, 2 walker threads:    ${parallel.files} files, ${parallel.ms.toFixed(1)} ms, ${rate(parallel)}, peak RSS ${parallel.rssMb.toFixed(0)} MB`);
console.log(`serial read+parse, one thread:   ${serial.files} files, ${serial.ms.toFixed(1)} ms, ${rate(serial)}, peak RSS ${serial.rssMb.toFixed(0)} MB`);
console.log(`ratio serial/parseFiles: ${(serial.ms / parallel.ms).toFixed(2)}x faster in parallel`);
if (rg) console.log(`ratio parseFiles/rg: ${(parallel.ms / rg.ms).toFixed(1)}x the walking floor (parsing dominates)`);
