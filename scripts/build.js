#!/usr/bin/env node
// Configures and builds the add-on with CMake (offline: the Node-API headers
// come from npm packages). Usage: node scripts/build.js [--tests] [--asan] [--debug]
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { cmakeDefines } = require('./dependencies');

const root = path.resolve(__dirname, '..');
const args = new Set(process.argv.slice(2));
const asan = args.has('--asan');
const tests = args.has('--tests') || asan;
const bench = args.has('--bench');
const buildDir = process.env.BRINDLE_BUILD_DIR
  ? path.resolve(process.env.BRINDLE_BUILD_DIR)
  : path.join(root, asan ? 'build-asan' : 'build');

// What a Debian machine installs for the build (ninja-build is optional).
const DEBIAN_PACKAGES = 'cmake g++ pkg-config libre2-dev libicu-dev libyaml-dev';
const NEEDS = 'the build needs cmake, a C and C++20 compiler, pkg-config and the RE2, ICU and libyaml ' +
  `development files; on Debian: apt-get install ${DEBIAN_PACKAGES} (ninja-build is optional)`;

function fail(message) {
  console.error(`brindle: ${message}`);
  process.exit(1);
}

// npm installs a git dependency by cloning it, running `npm install` in the
// clone (which runs this script there), packing the clone and installing the
// packed result, which runs this script again. The packed package holds no
// build output, so the build in the clone would be thrown away: skip it. pacote
// marks that nested install with _PACOTE_NO_PREPARE_, and the clone is then
// the project npm was started in.
// Whether npm was started in this package's folder (INIT_CWD).
function startedHere() {
  try {
    return fs.realpathSync(process.env.INIT_CWD || '') === fs.realpathSync(root);
  } catch {
    return false;
  }
}

if (process.env._PACOTE_NO_PREPARE_ && process.env.npm_lifecycle_event === 'install' && startedHere()) {
  console.log('brindle: not building in the clone npm prepares a git dependency in; ' +
    'the package builds when npm installs it');
  process.exit(0);
}

// Where the packages whose sources the build compiles are
// (scripts/dependencies.js finds them and checks their versions).
let defines;
try {
  defines = cmakeDefines(root, { tests });
} catch (e) {
  // `npm install <folder>` links the folder without installing its
  // dependencies, then runs this script there.
  const linked = e.code === 'BRINDLE_DEPENDENCY_MISSING' && process.env.npm_lifecycle_event === 'install' &&
    Boolean(process.env.INIT_CWD) && !startedHere();
  fail(e.message + (linked
    ? `\n(npm installs a folder as a link to it and leaves its dependencies out: either run npm install in ${root} ` +
      'first, or install the folder as a package with `npm install --install-links <folder>`)'
    : ''));
}

// The file that `cmd` names on PATH, or null.
function onPath(cmd) {
  if (cmd.includes('/')) return isExecutable(cmd) ? cmd : null;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(dir || '.', cmd);
    if (isExecutable(file)) return file;
  }
  return null;
}

function isExecutable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

// CMake's own failures for a missing tool name no package to install: check
// the tools first and name them all at once. The libraries are checked by
// CMakeLists.txt, which names their packages.
const compiler = (env, names) => (process.env[env] ? [process.env[env].trim().split(/\s+/)[0]] : names);
const tools = [
  { what: 'cmake', names: ['cmake'], debian: 'cmake' },
  { what: 'pkg-config', names: [process.env.PKG_CONFIG || 'pkg-config'], debian: 'pkg-config' },
  { what: 'C compiler', names: compiler('CC', ['cc', 'gcc', 'clang']), debian: 'gcc' },
  { what: 'C++ compiler', names: compiler('CXX', ['c++', 'g++', 'clang++']), debian: 'g++' },
];
const missing = tools.filter((tool) => !tool.names.some(onPath));
if (missing.length > 0) {
  fail(missing.map((tool) => (tool.what === tool.names[0]
    ? `${tool.what} is not on PATH (on Debian: apt-get install ${tool.debian})`
    : `no ${tool.what} on PATH (looked for ${tool.names.join(', ')}; on Debian: apt-get install ${tool.debian})`))
    .join('\nbrindle: ') + `\nbrindle: ${NEEDS}`);
}

// `hint` follows the failure of the command.
function run(cmd, argv, hint = '') {
  try {
    execFileSync(cmd, argv, { stdio: 'inherit', cwd: root });
  } catch (e) {
    if (e.code === 'ENOENT') fail(`${cmd} is not installed; ${NEEDS}`);
    fail(`${cmd} failed (exit status ${e.status}), see its messages above${hint}`);
  }
}

function have(cmd) {
  try {
    execFileSync(cmd, ['--version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

const configure = [
  '-S', root, '-B', buildDir,
  `-DCMAKE_BUILD_TYPE=${args.has('--debug') ? 'Debug' : 'Release'}`,
  `-DBRINDLE_BUILD_TESTS=${tests ? 'ON' : 'OFF'}`,
  `-DBRINDLE_BUILD_BENCH=${bench ? 'ON' : 'OFF'}`,
  `-DBRINDLE_SANITIZE=${asan ? 'ON' : 'OFF'}`,
  ...defines,
];
if (!fs.existsSync(path.join(buildDir, 'CMakeCache.txt')) && have('ninja')) {
  configure.push('-G', 'Ninja');
}
run('cmake', configure, `; ${NEEDS}`);
// CMAKE_BUILD_PARALLEL_LEVEL (cmake's own setting) or `npm install
// --brindle-jobs=N` hold the build to fewer compilers; otherwise one per core
// this process may use (a container or taskset may allow fewer than exist).
const build = ['--build', buildDir];
if (!process.env.CMAKE_BUILD_PARALLEL_LEVEL) {
  const jobs = Number.parseInt(process.env.npm_config_brindle_jobs ?? '', 10);
  build.push('--parallel', String(jobs > 0 ? jobs : Math.max(2, os.availableParallelism())));
}
run('cmake', build);
