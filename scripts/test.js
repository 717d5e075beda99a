#!/usr/bin/env node
// Builds the module with its C++ tests, runs the GoogleTest suite, then the
// JavaScript suite with node's test runner (whose summary closes the run).
// Usage: node scripts/test.js [--asan]   (ASan + UBSan build in build-asan/)
'use strict';
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '..');
const asan = process.argv.includes('--asan');
const buildDir = path.join(root, asan ? 'build-asan' : 'build');

execFileSync(process.execPath, [path.join(__dirname, 'build.js'), '--tests', ...(asan ? ['--asan'] : [])], {
  stdio: 'inherit',
  cwd: root,
});

const env = { ...process.env };
// Grammar libraries built for the dynamic-language tests.
env.BRINDLE_FIXTURE_GRAMMARS = path.join(buildDir, 'test', 'fixtures', 'grammars');
if (asan) {
  env.BRINDLE_ADDON = path.join(buildDir, 'Release', 'brindle.node');
  env.BRINDLE_SANITIZED = '1';
  env.UBSAN_OPTIONS = 'print_stacktrace=1:halt_on_error=1';
}

function run(cmd, argv, extraEnv) {
  const r = spawnSync(cmd, argv, { stdio: 'inherit', cwd: root, env: { ...env, ...extraEnv } });
  if (r.error) throw r.error;
  return r.status === null ? 1 : r.status;
}

let failed = 0;
const gtest = path.join(buildDir, 'test', 'brindle_tests');
failed |= run(gtest, ['--gtest_brief=1'], asan ? { ASAN_OPTIONS: 'detect_leaks=1' } : {});

const jsTests = fs.readdirSync(path.join(root, 'test', 'js'))
  .filter((f) => /\.test\.m?js$/.test(f))
  .map((f) => path.join('test', 'js', f));
const jsEnv = {};
if (asan) {
  // The ASan runtime must come first in a process that was not built with it;
  // Node itself is not leak-clean, so leak checking stays with the C++ suite.
  const libasan = execFileSync('g++', ['-print-file-name=libasan.so']).toString().trim();
  jsEnv.LD_PRELOAD = libasan;
  jsEnv.ASAN_OPTIONS = 'detect_leaks=0';
}
failed |= run(process.execPath, ['--expose-gc', '--test', ...jsTests], jsEnv);
process.exit(failed ? 1 : 0);
