#!/usr/bin/env node
// Configures and builds the add-on with CMake (offline: the Node-API headers
// come from npm packages). Usage: node scripts/build.js [--tests] [--asan] [--debug]
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { locateDependency } = require('./dependencies');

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

// The packages whose sources the build compiles (scripts/dependencies.js
// finds them and checks their versions).
const grammarDeps = ['tree-sitter-runtime', 'tree-sitter-javascript', 'tree-sitter-css', 'tree-sitter-html',
  'tree-sitter-typescript'];
// Grammars only the C++ tests load.
const testDeps = ['tree-sitter-json', 'tree-sitter-python'];

function locate(name) {
  try {
    return locateDependency(root, name);
  } catch (e) {
    return fail(e.message);
  }
}

// CMake cache names: BRINDLE_DIR_ followed by the package name in upper case.
const cacheName = (name) => `BRINDLE_DIR_${name.toUpperCase().replace(/[^A-Z0-9]/g, '_')}`;
const defines = [];
for (const name of [...grammarDeps, ...(tests ? testDeps : [])]) {
  defines.push(`-D${cacheName(name)}=${locate(name)}`);
}
const apiHeaders = require(locate('node-api-headers'));
defines.push(`-DNODE_API_INCLUDE=${apiHeaders.include_dir}`);
defines.push(`-DNODE_ADDON_API_INCLUDE=${locate('node-addon-api')}`);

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
run('cmake', ['--build', buildDir, '--parallel', String(Math.max(2, os.cpus().length))]);
