'use strict';
// What scripts/build.js hands to cmake and what it says when the machine or
// the install lacks something. A fake cmake records its arguments, so nothing
// is compiled; only the library check runs the real cmake's configuration.
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const repo = path.join(__dirname, '..', '..');
const NEEDS = 'brindle: the build needs cmake, a C and C++20 compiler, pkg-config and the RE2, ICU and libyaml ' +
  'development files; on Debian: apt-get install cmake g++ pkg-config libre2-dev libicu-dev libyaml-dev ' +
  '(ninja-build is optional)';

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brindle-build-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// A PATH folder holding node and the given programs (name -> script text).
function fakeBin(dir, programs) {
  const bin = path.join(dir, 'bin');
  fs.mkdirSync(bin);
  fs.symlinkSync(process.execPath, path.join(bin, 'node'));
  for (const [name, text] of Object.entries(programs)) {
    fs.writeFileSync(path.join(bin, name), text, { mode: 0o755 });
  }
  return bin;
}

// Tools that succeed, and a cmake that appends its arguments and the
// parallelism it was given to `log`, one JSON line per call.
function fakeTools(dir, log) {
  const ok = '#!/bin/sh\nexit 0\n';
  return fakeBin(dir, {
    'pkg-config': ok,
    cc: ok,
    'c++': ok,
    cmake: `#!${process.execPath}\nrequire('fs').appendFileSync(${JSON.stringify(log)}, JSON.stringify(` +
      '{ argv: process.argv.slice(2), level: process.env.CMAKE_BUILD_PARALLEL_LEVEL ?? null }) + "\\n");\n',
  });
}

// Runs build.js of the package in `root` with only the given environment
// (none of the test runner's own npm settings leak in).
function build(root, env) {
  const r = spawnSync(process.execPath, [path.join(root, 'scripts', 'build.js')],
    { env: { HOME: os.homedir(), ...env }, encoding: 'utf8' });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

const calls = (log) => (fs.existsSync(log)
  ? fs.readFileSync(log, 'utf8').trim().split('\n').map((line) => JSON.parse(line)) : []);

test('the build parallelism comes from CMAKE_BUILD_PARALLEL_LEVEL, then brindle-jobs, then the usable cores', (t) => {
  const cores = String(Math.max(2, os.availableParallelism()));
  const cases = [
    { name: 'npm install --brindle-jobs=2', env: { npm_config_brindle_jobs: '2' }, parallel: '2', level: null },
    { name: 'both: cmake\'s own setting wins', env: { npm_config_brindle_jobs: '2', CMAKE_BUILD_PARALLEL_LEVEL: '3' },
      parallel: null, level: '3' },
    { name: 'CMAKE_BUILD_PARALLEL_LEVEL', env: { CMAKE_BUILD_PARALLEL_LEVEL: '1' }, parallel: null, level: '1' },
    { name: 'neither', env: {}, parallel: cores, level: null },
    { name: 'brindle-jobs that is no count', env: { npm_config_brindle_jobs: 'many' }, parallel: cores, level: null },
  ];
  for (const c of cases) {
    const dir = tempDir(t);
    const log = path.join(dir, 'cmake.log');
    const out = path.join(dir, 'out');
    const r = build(repo, { PATH: fakeTools(dir, log), BRINDLE_BUILD_DIR: out, ...c.env });
    assert.strictEqual(r.status, 0, `${c.name}: ${r.stderr}`);
    const [configure, compile, ...rest] = calls(log);
    assert.deepStrictEqual(rest, [], c.name);
    assert.deepStrictEqual(configure.argv.slice(0, 4), ['-S', repo, '-B', out], c.name);
    assert.deepStrictEqual(compile, {
      argv: ['--build', out, ...(c.parallel ? ['--parallel', c.parallel] : [])],
      level: c.level,
    }, c.name);
  }
});

test('missing tools are named with the Debian package that brings each, before cmake runs', (t) => {
  const cases = [
    { name: 'nothing but node', programs: {}, env: {}, lines: [
      'brindle: cmake is not on PATH (on Debian: apt-get install cmake)',
      'brindle: pkg-config is not on PATH (on Debian: apt-get install pkg-config)',
      'brindle: no C compiler on PATH (looked for cc, gcc, clang; on Debian: apt-get install gcc)',
      'brindle: no C++ compiler on PATH (looked for c++, g++, clang++; on Debian: apt-get install g++)',
    ] },
    { name: 'no cmake, CXX names a missing compiler', programs: { 'pkg-config': '', gcc: '', 'clang++': '' },
      env: { CXX: 'g++-99 -fno-rtti' }, lines: [
        'brindle: cmake is not on PATH (on Debian: apt-get install cmake)',
        'brindle: no C++ compiler on PATH (looked for g++-99; on Debian: apt-get install g++)',
      ] },
  ];
  for (const c of cases) {
    const dir = tempDir(t);
    const bin = fakeBin(dir, Object.fromEntries(Object.keys(c.programs).map((p) => [p, '#!/bin/sh\nexit 0\n'])));
    const r = build(repo, { PATH: bin, BRINDLE_BUILD_DIR: path.join(dir, 'out'), ...c.env });
    assert.strictEqual(r.status, 1, c.name);
    assert.strictEqual(r.stderr, [...c.lines, NEEDS, ''].join('\n'), c.name);
  }
});

test('a missing library stops the configuration with the Debian package that brings it', (t) => {
  const cmake = spawnSync('cmake', ['--version']);
  if (cmake.error) {
    t.skip('cmake is not installed');
    return;
  }
  // pkg-config as installed, except that it knows no RE2.
  const dir = tempDir(t);
  const bin = fakeBin(dir, {
    'pkg-config': '#!/bin/sh\nfor a in "$@"; do case "$a" in re2*) exit 1;; esac; done\n' +
      `PATH=${JSON.stringify(process.env.PATH)} exec pkg-config "$@"\n`,
  });
  const r = build(repo, { PATH: `${bin}${path.delimiter}${process.env.PATH}`, BRINDLE_BUILD_DIR: path.join(dir, 'out') });
  assert.strictEqual(r.status, 1);
  // cmake wraps its messages: compare with the blanks folded.
  const text = (r.stdout + r.stderr).replace(/\s+/g, ' ');
  assert.ok(text.includes('brindle: RE2 (pkg-config module re2) not found; install its development files ' +
    '(on Debian: apt-get install libre2-dev)'), text);
  assert.ok(text.includes(`brindle: cmake failed (exit status 1), see its messages above; ${NEEDS.slice(9)}`), text);
});

// A copy of the build scripts alone, as `npm install <folder>` leaves a fresh
// clone: no node_modules.
function bareClone(t) {
  const dir = tempDir(t);
  const root = path.join(dir, 'brindle');
  fs.mkdirSync(path.join(root, 'scripts'), { recursive: true });
  for (const file of ['package.json', 'scripts/build.js', 'scripts/dependencies.js']) {
    fs.copyFileSync(path.join(repo, file), path.join(root, file));
  }
  return { dir, root };
}

test('dependencies missing from a linked folder: the folder to run npm install in, or --install-links', (t) => {
  const { dir, root } = bareClone(t);
  const log = path.join(dir, 'cmake.log');
  const PATH = fakeTools(dir, log);
  const missing = `brindle: cannot find the package tree-sitter-runtime from ${root} (MODULE_NOT_FOUND): ` +
    `run npm install in ${root} first`;
  const cases = [
    { name: 'npm run build in the folder', env: { npm_lifecycle_event: 'build', INIT_CWD: root }, stderr: missing },
    { name: 'installed from another project', env: { npm_lifecycle_event: 'install', INIT_CWD: dir },
      stderr: `${missing}\n(npm installs a folder as a link to it and leaves its dependencies out: either run ` +
        `npm install in ${root} first, or install the folder as a package with \`npm install --install-links ` +
        '<folder>`)' },
  ];
  for (const c of cases) {
    const r = build(root, { PATH, ...c.env });
    assert.deepStrictEqual([r.status, r.stderr], [1, `${c.stderr}\n`], c.name);
  }
  assert.deepStrictEqual(calls(log), []);
});

test("npm's preparation of a git dependency does not build; the packed package's install does", (t) => {
  const { dir, root } = bareClone(t);
  const log = path.join(dir, 'cmake.log');
  const PATH = fakeTools(dir, log);
  const prepare = { _PACOTE_NO_PREPARE_: 'git+file:///src/brindle#0123abc', npm_lifecycle_event: 'install' };
  const r = build(root, { PATH, ...prepare, INIT_CWD: root });
  assert.deepStrictEqual([r.status, r.stdout, r.stderr], [0, 'brindle: not building in the clone npm prepares a ' +
    'git dependency in; the package builds when npm installs it\n', '']);
  assert.deepStrictEqual(calls(log), []);

  // Brindle as a dependency of another git dependency being prepared builds.
  const out = path.join(dir, 'out');
  const nested = build(repo, { PATH, ...prepare, INIT_CWD: dir, BRINDLE_BUILD_DIR: out });
  assert.strictEqual(nested.status, 0, nested.stderr);
  assert.deepStrictEqual(calls(log).map((call) => call.argv[0]), ['-S', '--build']);
});
