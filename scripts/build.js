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

function fail(message) {
  console.error(`brindle: ${message}`);
  process.exit(1);
}

// Where the packages whose sources the build compiles are
// (scripts/dependencies.js finds them and checks their versions).
let defines;
try {
  defines = cmakeDefines(root, { tests });
} catch (e) {
  fail(e.message);
}

function run(cmd, argv) {
  try {
    execFileSync(cmd, argv, { stdio: 'inherit', cwd: root });
  } catch (e) {
    if (e.code === 'ENOENT') {
      fail(`${cmd} is not installed; the build needs cmake, a C++20 compiler, pkg-config and the ` +
        'RE2, ICU and libyaml development files (on Debian: scripts/setup-debian.sh)');
    }
    fail(`${cmd} failed (exit status ${e.status})`);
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
run('cmake', configure);
// CMAKE_BUILD_PARALLEL_LEVEL (cmake's own setting) or `npm install
// --brindle-jobs=N` hold the build to fewer compilers; otherwise one per core
// this process may use (a container or taskset may allow fewer than exist).
const build = ['--build', buildDir];
if (!process.env.CMAKE_BUILD_PARALLEL_LEVEL) {
  const jobs = Number.parseInt(process.env.npm_config_brindle_jobs ?? '', 10);
  build.push('--parallel', String(jobs > 0 ? jobs : Math.max(2, os.availableParallelism())));
}
run('cmake', build);
