#!/usr/bin/env node
// Builds the libFuzzer targets (clang, in build-fuzz/) and runs every one of
// them, then the JavaScript argument fuzzer, each for a given time; any
// crash, sanitizer report, timeout, leak or memory blow-up fails the run.
//
//   node fuzz/run.js [seconds] [--ci] [--jobs N] [--only name,...] [--no-build]
//
// The time per target is the first argument, else FUZZ_SECONDS, else 60;
// --ci runs each target for 30 s. At most --jobs (default 4) fuzzers run at
// once. Seed corpora (fuzz/corpus/<target>) are read, never written: new
// inputs go to build-fuzz/corpus/<target>, and the input of a finding to
// build-fuzz/findings/.
'use strict';
const { execFileSync, spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { cmakeDefines } = require('../scripts/dependencies');

const root = path.resolve(__dirname, '..');
const buildDir = path.join(root, 'build-fuzz');
const targets = ['pattern_match', 'rule_object', 'rule_config', 'transform_string', 'selector', 'glob_ignore',
  'template_expand', 'navigation', 'parse'];

const argv = process.argv.slice(2);
const opts = { ci: false, jobs: 4, only: null, build: true, seconds: Number(process.env.FUZZ_SECONDS) || 60 };
for (let i = 0; i < argv.length; ++i) {
  const a = argv[i];
  if (a === '--ci') opts.ci = true;
  else if (a === '--jobs') opts.jobs = Number(argv[++i]);
  else if (a === '--only') opts.only = argv[++i].split(',');
  else if (a === '--no-build') opts.build = false;
  else if (/^\d+$/.test(a)) opts.seconds = Number(a);
  else throw new Error(`unknown argument ${a}`);
}
if (opts.ci) opts.seconds = 30;
const wanted = (name) => !opts.only || opts.only.includes(name);

function run(cmd, args, env) {
  execFileSync(cmd, args, { stdio: 'inherit', cwd: root, env: { ...process.env, ...env } });
}

function build() {
  const cxxTargets = targets.filter(wanted);
  if (cxxTargets.length) {
    if (!fs.existsSync(path.join(buildDir, 'CMakeCache.txt'))) {
      run('cmake', ['-S', root, '-B', buildDir, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release', '-DBRINDLE_BUILD_FUZZ=ON',
        ...cmakeDefines(root)],
        { CC: 'clang', CXX: 'clang++' });
    }
    run('cmake', ['--build', buildDir, '--target', 'brindle_fuzzers', '--parallel', String(Math.max(2, os.cpus().length))]);
  }
  if (wanted('args')) {
    // The argument fuzzer loads the module (see argsFuzzer) and registers
    // the test fixture grammars (the only libraries it may load).
    run(process.execPath, [path.join(root, 'scripts', 'build.js'), '--tests']);
  }
}

// Resolves to null, or to a finding's text.
function fuzzTarget(name) {
  const corpus = path.join(buildDir, 'corpus', name);
  const findings = path.join(buildDir, 'findings');
  fs.mkdirSync(corpus, { recursive: true });
  fs.mkdirSync(findings, { recursive: true });
  const args = [
    `-max_total_time=${opts.seconds}`,
    '-timeout=20',          // seconds per input; every seed runs in well under 1 s
    '-rss_limit_mb=1536',
    '-malloc_limit_mb=1024', // one allocation
    '-max_len=4096',
    '-print_final_stats=1',
    `-artifact_prefix=${findings}/${name}-`,
    corpus,
    path.join(__dirname, 'corpus', name),
  ];
  return new Promise((resolve) => {
    const p = spawn(path.join(buildDir, 'fuzz', `fuzz_${name}`), args, {
      cwd: root,
      stdio: ['ignore', 'ignore', 'pipe'],
      env: {
        ...process.env,
        UBSAN_OPTIONS: 'print_stacktrace=1:halt_on_error=1',
        // A smaller quarantine keeps four fuzzers within a few GB.
        ASAN_OPTIONS: 'quarantine_size_mb=64',
      },
    });
    let log = '';
    p.stderr.on('data', (d) => {
      log += d;
      if (log.length > 200000) log = log.slice(-100000);
    });
    p.on('exit', (code, signal) => {
      const runs = /stat::number_of_executed_units:\s*(\d+)/.exec(log);
      const summary = `${name}: ${runs ? runs[1] : '?'} runs in ${opts.seconds} s`;
      if (code === 0) {
        console.log(`${summary}, clean`);
        resolve(null);
      } else {
        resolve(`${summary}: FINDING (${signal ? `signal ${signal}` : `exit code ${code}`})\n${log.slice(-6000)}`);
      }
    });
  });
}

// The argument fuzzer runs on the sanitizer build of the module when there
// is one (npm run test:asan made it), else on the release build.
function argsFuzzer() {
  return new Promise((resolve) => {
    const env = {
      ...process.env,
      BRINDLE_FIXTURE_GRAMMARS: path.join(root, 'build', 'test', 'fixtures', 'grammars'),
    };
    delete env.BRINDLE_ADDON;
    const extra = [];
    const asanModule = path.join(root, 'build-asan', 'Release', 'brindle.node');
    if (fs.existsSync(asanModule)) {
      env.BRINDLE_ADDON = asanModule;
      env.LD_PRELOAD = execFileSync('g++', ['-print-file-name=libasan.so']).toString().trim();
      env.ASAN_OPTIONS = 'detect_leaks=0';
      env.UBSAN_OPTIONS = 'print_stacktrace=1:halt_on_error=1';
      extra.push('--rss-mb', '3072', '--timeout-ms', '240000');
      console.log('args: on the sanitizer build');
    }
    const p = spawn(process.execPath, [path.join(__dirname, 'js', 'args.js'), '--seconds', String(opts.seconds),
      '--jobs', '1', ...extra], { cwd: root, stdio: ['ignore', 'pipe', 'inherit'], env });
    let out = '';
    p.stdout.on('data', (d) => { out += d; });
    p.on('exit', (code) => {
      process.stdout.write(out.split('\n').filter((l) => l.startsWith('args: ') && !l.includes('FINDING')).map((l) => `${l}\n`).join(''));
      resolve(code === 0 ? null : out);
    });
  });
}

async function main() {
  if (opts.build) build();
  const queue = [...targets.filter(wanted).map((t) => () => fuzzTarget(t)), ...(wanted('args') ? [argsFuzzer] : [])];
  const found = [];
  async function lane() {
    while (queue.length) {
      const f = await queue.shift()();
      if (f) found.push(f);
    }
  }
  await Promise.all(Array.from({ length: Math.max(1, opts.jobs) }, lane));
  for (const f of found) console.log(`\n${f}`);
  console.log(found.length ? `fuzz: ${found.length} target(s) with findings` : 'fuzz: no findings');
  process.exit(found.length ? 1 : 0);
}

main();
