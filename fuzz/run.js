#!/usr/bin/env node
// Builds the libFuzzer targets (every fuzz/*.cc that defines
// LLVMFuzzerTestOneInput, built with clang in build-fuzz/) and runs them,
// then the JavaScript argument fuzzer (fuzz/js/args.js).
//
//   node fuzz/run.js [seconds] [--jobs N] [--only name,...] [--no-build]
//   node fuzz/run.js --ci [--seed N] [--jobs N] [--only name,...] [--no-build]
//
// Exploring (the default) runs each target for a time (the first argument,
// else FUZZ_SECONDS, else 60) from a random seed. New inputs go to
// build-fuzz/corpus/<target>, the input of a finding to build-fuzz/findings/
// (in CI, to build-fuzz/ci/<target>/).
//
// --ci gives the same verdict on every run of a commit. Every seed input
// (fuzz/corpus/<target>/) and regression input (fuzz/regressions/<target>/)
// is replayed and must pass; then each target runs a fixed number of inputs
// (ciRuns) from a fixed seed on an empty output corpus, with address
// randomisation off and a fixed environment, so that it explores the same
// inputs every time; the argument fuzzer runs a fixed number of children
// from the same seed. The lines under "fuzz: per target" are the same on
// every run of a commit; the seconds are printed apart.
//
// Both modes: a crash or sanitizer report is a finding at once. A timeout,
// slow unit or memory limit depends on the load of the machine, so it counts
// only if the input still exceeds the generous limits below when it is run
// again alone, after all fuzzers have stopped. Each finding is printed with
// a command that reproduces it. At most --jobs (default 4) fuzzers run at once.
'use strict';
const { execFileSync, spawn, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { cmakeDefines } = require('../scripts/dependencies');

const root = path.resolve(__dirname, '..');
// Paths handed to the fuzzers are relative to the root, so that every clone
// runs a target with the same arguments.
const rel = (p) => path.relative(root, p) || '.';
const buildDir = path.join(root, 'build-fuzz');
const binary = (name) => path.join(buildDir, 'fuzz', `fuzz_${name}`);
const corpusDir = (name) => path.join(__dirname, 'corpus', name);
const regressionDir = (name) => path.join(__dirname, 'regressions', name);

// Inputs per target in CI, chosen for 20-40 s each with four at a time on
// a shared machine (the rate falls as the inputs grow, so it is measured,
// not derived). A target not listed runs ciDefaultRuns.
const ciRuns = {
  glob_ignore: 40000,
  navigation: 60000,
  parse: 8000,
  pattern_match: 150000,
  rule_config: 700000,
  rule_object: 400000,
  selector: 175000,
  template_expand: 250000,
  transform_string: 300000,
};
const ciDefaultRuns = 50000;
const ciSeed = 1;
// The argument fuzzer in CI: this many children of 250 calls each.
const ciArgsChildren = 60;

// The limits an input must still exceed when run alone to count.
const recheckTimeout = 120;
const recheckRssMb = 8192;
// One allocation: its size does not depend on the machine, so the limit is
// the same everywhere.
const mallocLimitMb = 1024;

const argv = process.argv.slice(2);
const opts = { ci: false, jobs: 4, only: null, build: true, seed: ciSeed,
  seconds: Number(process.env.FUZZ_SECONDS) || 60 };
for (let i = 0; i < argv.length; ++i) {
  const a = argv[i];
  if (a === '--ci') opts.ci = true;
  else if (a === '--jobs') opts.jobs = Number(argv[++i]);
  else if (a === '--seed') opts.seed = Number(argv[++i]);
  else if (a === '--only') opts.only = argv[++i].split(',');
  else if (a === '--no-build') opts.build = false;
  else if (/^\d+$/.test(a)) opts.seconds = Number(a);
  else throw new Error(`unknown argument ${a}`);
}
const wanted = (name) => !opts.only || opts.only.includes(name);

// Every fuzz/*.cc with an entry point is a target (fuzz/CMakeLists.txt
// builds each as fuzz_<name>).
const targets = fs.readdirSync(__dirname)
  .filter((f) => f.endsWith('.cc') && fs.readFileSync(path.join(__dirname, f), 'utf8').includes('LLVMFuzzerTestOneInput'))
  .map((f) => f.slice(0, -3))
  .sort()
  .filter(wanted);

function run(cmd, args, env) {
  execFileSync(cmd, args, { stdio: 'inherit', cwd: root, env: { ...process.env, ...env } });
}

function build() {
  if (targets.length) {
    if (!fs.existsSync(path.join(buildDir, 'CMakeCache.txt'))) {
      run('cmake', ['-S', root, '-B', buildDir, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release', '-DBRINDLE_BUILD_FUZZ=ON',
        ...cmakeDefines(root)],
        { CC: 'clang', CXX: 'clang++' });
    }
    // As scripts/build.js: CMAKE_BUILD_PARALLEL_LEVEL bounds the compilers,
    // else one per core this process may use.
    const parallel = process.env.CMAKE_BUILD_PARALLEL_LEVEL ? [] : ['--parallel', String(Math.max(2, os.availableParallelism()))];
    run('cmake', ['--build', buildDir, '--target', 'brindle_fuzzers', ...parallel]);
  }
  if (wanted('args')) {
    // The argument fuzzer loads the module (see argsFuzzer) and registers
    // the test fixture grammars (the only libraries it may load).
    run(process.execPath, [path.join(root, 'scripts', 'build.js'), '--tests']);
  }
}

// With address randomisation on, two runs from one seed part ways within a
// few dozen inputs (addresses reach the coverage and the values libFuzzer
// records from comparisons), so in CI the fuzzers run with it turned off
// where the system allows it.
let noAslr = [];
if (opts.ci) {
  const probe = spawnSync('setarch', [os.machine(), '-R', 'true']);
  if (probe.status === 0) noAslr = ['setarch', os.machine(), '-R'];
  else console.log('fuzz: cannot turn address randomisation off (setarch -R); coverage counts may differ between runs');
}

const sanitizerEnv = {
  UBSAN_OPTIONS: 'print_stacktrace=1:halt_on_error=1',
  // A smaller quarantine keeps four fuzzers within a few GB.
  ASAN_OPTIONS: 'quarantine_size_mb=64',
};
// Even without randomisation, the stack starts lower the more environment
// and arguments a process gets, and a clone elsewhere (or npm, which adds
// the clone's node_modules/.bin to PATH) changes both: in CI a fuzzer gets
// a fixed environment and the same relative paths wherever the clone is.
const fuzzerEnv = opts.ci ? { PATH: '/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin', ...sanitizerEnv }
  : { ...process.env, ...sanitizerEnv };

// Runs a libFuzzer binary; resolves to { code, signal, log } (the log's tail).
function libFuzzer(name, args, { aslrOff = false } = {}) {
  const cmd = [...(aslrOff ? noAslr : []), `./${rel(binary(name))}`, ...args];
  return new Promise((resolve) => {
    const p = spawn(cmd[0], cmd.slice(1), { cwd: root, stdio: ['ignore', 'ignore', 'pipe'], env: fuzzerEnv });
    let log = '';
    p.stderr.on('data', (d) => {
      log += d;
      if (log.length > 400000) log = log.slice(-200000);
    });
    p.on('error', (e) => resolve({ code: null, signal: null, log: `${log}\ncannot run ${cmd[0]}: ${e.message}` }));
    p.on('exit', (code, signal) => resolve({ code, signal, log }));
  });
}

// What a libFuzzer run that did not end well found: { kind, what, input }.
// kind 'crash' counts at once; 'time' and 'memory' need a run alone.
function classify({ code, signal, log }) {
  const written = [...log.matchAll(/Test unit written to (\S+)/g)].map((m) => m[1]);
  const running = [...log.matchAll(/^Running: (\S+)/gm)].map((m) => m[1]);
  const input = written.length ? written[written.length - 1] : running.length ? running[running.length - 1] : null;
  let m;
  if (code === 0 && !signal) {
    if (written.some((w) => path.basename(w).includes('slow-unit-'))) {
      m = /Slowest unit: (\d+) s/.exec(log);
      return { kind: 'time', what: `slow unit (${m ? m[1] : '?'} s)`, input: written.find((w) => w.includes('slow-unit-')) };
    }
    return null;
  }
  if ((m = /ERROR: libFuzzer: timeout after (\d+) seconds/.exec(log))) {
    return { kind: 'time', what: `timeout (over ${m[1]} s)`, input };
  }
  if ((m = /ERROR: libFuzzer: out-of-memory \(used: (\d+)Mb; exceeds: (\d+)Mb\)/.exec(log))) {
    return { kind: 'memory', what: `out of memory (${m[1]} MB resident, limit ${m[2]} MB)`, input };
  }
  if ((m = /ERROR: libFuzzer: out-of-memory \(malloc\((\d+)\)\)/.exec(log))) {
    return { kind: 'memory', what: `out of memory (one allocation of ${m[1]} bytes)`, input };
  }
  m = /(ERROR: (?:AddressSanitizer|LeakSanitizer|libFuzzer): .*|runtime error: .*|invariant failed: .*)/.exec(log);
  const what = m ? m[1].trim() : signal ? `signal ${signal}` : `exit code ${code}`;
  return { kind: 'crash', what, input };
}

const reproduce = (name, input) =>
  `./${rel(binary(name))} -timeout=${recheckTimeout} -rss_limit_mb=${recheckRssMb} -malloc_limit_mb=${mallocLimitMb} ${input}`;

// A finding as printed at the end.
function describe(f) {
  const lines = [`${f.target}: ${f.what}`];
  if (f.input) {
    lines.push(`  input:     ${f.input}`);
    lines.push(`  reproduce: ${reproduce(f.target, f.input)}`);
    if (!f.input.startsWith(`${rel(__dirname)}/`)) {
      lines.push(`  once fixed, keep it as a regression input: mkdir -p ${rel(regressionDir(f.target))} && ` +
        `cp ${f.input} ${rel(regressionDir(f.target))}/`);
    }
  } else {
    lines.push('  (libFuzzer wrote no input; see its log below)');
  }
  lines.push(f.log.slice(-6000).trimEnd().split('\n').map((l) => `  | ${l}`).join('\n'));
  return lines.join('\n');
}

const inputFiles = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir).sort()
  .filter((f) => !f.startsWith('.') && !f.endsWith('.md') && fs.statSync(path.join(dir, f)).isFile())
  .map((f) => rel(path.join(dir, f))) : []);

// Replays the seed and regression inputs of a target one by one; a failing
// input is a finding and the replay goes on after it.
async function replay(name, dir) {
  const files = [...inputFiles(corpusDir(name)), ...inputFiles(regressionDir(name))];
  const found = [];
  let rest = files;
  while (rest.length) {
    const r = await libFuzzer(name, [`-timeout=${recheckTimeout}`, '-rss_limit_mb=4096', `-malloc_limit_mb=${mallocLimitMb}`,
      `-artifact_prefix=${rel(path.join(dir, 'replay'))}/`, ...rest]);
    const f = classify(r);
    if (!f) break;
    // The input that failed is the last one started.
    const running = [...r.log.matchAll(/^Running: (\S+)/gm)].map((m) => m[1]);
    const at = running.length ? rest.indexOf(running[running.length - 1]) : -1;
    found.push({ ...f, target: name, input: at >= 0 ? rest[at] : f.input, log: r.log });
    if (at < 0) break;
    rest = rest.slice(at + 1);
  }
  return { files: files.length, found };
}

// Stats of a finished libFuzzer run.
function stats(log) {
  const runs = /stat::number_of_executed_units:\s*(\d+)/.exec(log);
  const done = [...log.matchAll(/^#\d+\s+\w+\s+cov: (\d+) ft: (\d+) corp: (\S+)/gm)].pop();
  return { runs: runs ? runs[1] : '?', cov: done ? done[1] : '?', ft: done ? done[2] : '?', corp: done ? done[3] : '?' };
}

// CI: replay, then a fixed number of inputs from the fixed seed.
async function ciTarget(name) {
  // A finding's input is written here, beside the corpus of this run.
  const dir = path.join(buildDir, 'ci', name);
  const out = path.join(dir, 'corpus');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(out, { recursive: true });
  fs.mkdirSync(path.join(dir, 'replay'), { recursive: true });
  const started = Date.now();
  const replayed = await replay(name, dir);
  const runs = ciRuns[name] || ciDefaultRuns;
  const replayText = `replayed ${replayed.files} input(s)${replayed.found.length ? ` (${replayed.found.length} failed)` : ''}`;
  if (replayed.found.some((f) => f.kind === 'crash')) {
    // The fuzzer would stop at the same input while reading its seeds.
    const summary = `${name}: ${replayText}; not fuzzed`;
    console.log(summary);
    return { name, summary, seconds: (Date.now() - started) / 1000, found: replayed.found };
  }
  const seeds = [corpusDir(name), regressionDir(name)].filter((d) => fs.existsSync(d)).map(rel);
  const r = await libFuzzer(name, [
    `-seed=${opts.seed}`,
    `-runs=${runs}`,
    '-reload=0',
    // Time limits far above any input, so that load makes no findings; any
    // that still come are checked again alone.
    `-timeout=${recheckTimeout}`,
    `-report_slow_units=${recheckTimeout}`,
    '-rss_limit_mb=4096',
    `-malloc_limit_mb=${mallocLimitMb}`,
    '-max_len=4096',
    '-print_final_stats=1',
    `-artifact_prefix=${rel(dir)}/`,
    rel(out),
    ...seeds,
  ], { aslrOff: true });
  const f = classify(r);
  const s = stats(r.log);
  const fuzzText = f ? `seed ${opts.seed}, ${runs} runs: stopped by a finding`
    : `seed ${opts.seed}, ${s.runs} runs: cov ${s.cov} ft ${s.ft} corpus ${s.corp}`;
  const summary = `${name}: ${replayText}; ${fuzzText}`;
  const seconds = (Date.now() - started) / 1000;
  console.log(`${summary} [${seconds.toFixed(1)} s]`);
  return { name, summary, seconds, found: [...replayed.found, ...(f ? [{ ...f, target: name, log: r.log }] : [])] };
}

// Exploring: a given time from a random seed, the corpus kept.
async function exploreTarget(name) {
  const corpus = path.join(buildDir, 'corpus', name);
  const findings = path.join(buildDir, 'findings');
  fs.mkdirSync(corpus, { recursive: true });
  fs.mkdirSync(findings, { recursive: true });
  const started = Date.now();
  const r = await libFuzzer(name, [
    `-max_total_time=${opts.seconds}`,
    '-timeout=20',          // seconds per input; every seed runs in well under 1 s
    '-rss_limit_mb=1536',
    `-malloc_limit_mb=${mallocLimitMb}`,
    '-max_len=4096',
    '-print_final_stats=1',
    `-artifact_prefix=${rel(findings)}/${name}-`,
    rel(corpus),
    ...[corpusDir(name), regressionDir(name)].filter((d) => fs.existsSync(d)).map(rel),
  ]);
  const f = classify(r);
  const summary = `${name}: ${stats(r.log).runs} runs in ${opts.seconds} s${f ? `: ${f.what}` : ', clean'}`;
  console.log(summary);
  return { name, summary, seconds: (Date.now() - started) / 1000, found: f ? [{ ...f, target: name, log: r.log }] : [] };
}

// A time or memory finding counts if the input, run alone with generous
// limits, still exceeds them (or fails otherwise).
async function recheck(f) {
  if (f.target === 'args') {
    const { code, out } = await argsJs(['--check', f.seed]);
    return code === 0 ? null : { kind: 'time', target: 'args', text: out };
  }
  const dir = opts.ci ? path.join(buildDir, 'ci', f.target, 'recheck') : path.join(buildDir, 'findings', 'recheck');
  fs.mkdirSync(dir, { recursive: true });
  const r = await libFuzzer(f.target, [`-timeout=${recheckTimeout}`, `-rss_limit_mb=${recheckRssMb}`,
    `-malloc_limit_mb=${mallocLimitMb}`, `-artifact_prefix=${rel(dir)}/${opts.ci ? '' : `${f.target}-`}`, f.input]);
  const again = classify(r);
  if (!again || (again.kind === 'time' && again.what.startsWith('slow unit'))) return null;
  return { ...again, target: f.target, input: f.input, what: `${again.what}, also when run alone`, log: r.log };
}

// The argument fuzzer runs on the sanitizer build of the module when there
// is one (npm run test:asan made it), else on the release build.
function argsSetup() {
  const env = {
    ...process.env,
    BRINDLE_FIXTURE_GRAMMARS: path.join(root, 'build', 'test', 'fixtures', 'grammars'),
  };
  delete env.BRINDLE_ADDON;
  const limits = [];
  const asanModule = path.join(root, 'build-asan', 'Release', 'brindle.node');
  if (fs.existsSync(asanModule)) {
    env.BRINDLE_ADDON = asanModule;
    env.LD_PRELOAD = execFileSync('g++', ['-print-file-name=libasan.so']).toString().trim();
    env.ASAN_OPTIONS = 'detect_leaks=0';
    env.UBSAN_OPTIONS = 'print_stacktrace=1:halt_on_error=1';
    limits.push('--rss-mb', '3072', '--timeout-ms', '240000');
  }
  return { env, limits, asan: fs.existsSync(asanModule) };
}

// Runs fuzz/js/args.js; resolves to { code, out }.
function argsJs(args) {
  const { env, limits } = argsSetup();
  return new Promise((resolve) => {
    const p = spawn(process.execPath, [path.join(__dirname, 'js', 'args.js'), ...args, ...limits],
      { cwd: root, stdio: ['ignore', 'pipe', 'inherit'], env });
    let out = '';
    p.stdout.on('data', (d) => { out += d; });
    p.on('exit', (code) => resolve({ code, out }));
  });
}

async function argsFuzzer() {
  if (argsSetup().asan) console.log('args: on the sanitizer build');
  const amount = opts.ci ? ['--seed', String(opts.seed), '--children', String(ciArgsChildren)]
    : ['--seconds', String(opts.seconds)];
  const started = Date.now();
  // Children over their time or memory limit are checked again at the end,
  // with the others (see recheck).
  const { code, out } = await argsJs([...amount, '--jobs', '1', '--recheck-later']);
  const lines = out.split('\n').filter((l) => l.startsWith('args: ') && !l.includes('FINDING') && !l.includes('RECHECK'));
  process.stdout.write(lines.map((l) => `${l}\n`).join(''));
  const summary = lines.length ? lines[lines.length - 1] : 'args: no summary';
  const found = [...out.matchAll(/^args: RECHECK (\d+) \((.*)\)$/gm)]
    .map((m) => ({ kind: 'time', target: 'args', seed: m[1], what: m[2] }));
  if (code !== 0) found.push({ kind: 'crash', target: 'args', text: out.split('\n').filter((l) => !l.includes('RECHECK')).join('\n') });
  // A child checked again is missing from the digest, and the summary says so.
  return { name: 'args', summary, seconds: (Date.now() - started) / 1000, found };
}

async function main() {
  if (opts.build) build();
  for (const name of targets) {
    if (!fs.existsSync(binary(name))) {
      console.error(`fuzz: ${rel(binary(name))} was not built: add ${name} to the target list in fuzz/CMakeLists.txt`);
      process.exit(1);
    }
  }
  const started = Date.now();
  const fuzzTarget = opts.ci ? ciTarget : exploreTarget;
  // The argument fuzzer is the longest job: it starts first.
  const queue = [...(wanted('args') ? [argsFuzzer] : []), ...targets.map((t) => () => fuzzTarget(t))];
  const results = [];
  async function lane() {
    while (queue.length) results.push(await queue.shift()());
  }
  await Promise.all(Array.from({ length: Math.max(1, opts.jobs) }, lane));

  // Time and memory findings again, one at a time, now that nothing else
  // runs. An input met twice (a regression input the fuzzer also started
  // from) is checked and reported once.
  const found = [];
  const seen = new Set();
  for (const r of results) {
    for (const f of r.found) {
      if (f.input && fs.existsSync(path.join(root, f.input))) {
        const key = `${f.target} ${require('crypto').createHash('sha1').update(fs.readFileSync(path.join(root, f.input))).digest('hex')}`;
        if (seen.has(key)) continue;
        seen.add(key);
      }
      if (f.kind === 'crash' || !(f.input || f.seed)) {
        found.push(f);
        continue;
      }
      const confirmed = await recheck(f);
      if (confirmed) found.push(confirmed);
      else {
        console.log(`${f.target}: ${f.what} in ${f.input || `child seed ${f.seed}`} did not recur when run alone: ` +
          'the machine was busy, not a finding');
      }
    }
  }

  const order = (r) => (r.name === 'args' ? '\uffff' : r.name);
  results.sort((a, b) => (order(a) < order(b) ? -1 : 1));
  if (opts.ci) {
    console.log(`\nfuzz: per target (the same on every run of a commit):`);
    for (const r of results) console.log(`  ${r.summary}`);
    console.log(`fuzz: seconds per target (these vary): ${results.map((r) => `${r.name} ${r.seconds.toFixed(1)}`).join(', ')}; ` +
      `${((Date.now() - started) / 1000).toFixed(1)} in all`);
  }
  for (const f of found) console.log(`\n${f.text || describe(f)}`);
  if (found.length) console.log('\nfuzz: run each reproduce command from the repository root');
  const failed = new Set(found.map((f) => f.target));
  console.log(failed.size ? `fuzz: ${failed.size} target(s) with findings: ${[...failed].join(', ')}` : 'fuzz: no findings');
  process.exit(failed.size ? 1 : 0);
}

main();
