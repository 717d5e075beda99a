'use strict';
// Runs the native rule-evaluation benchmark.
// Usage: node bench/rule/bench.js [file] [iterations]
const { execFileSync } = require('child_process');
const path = require('path');

const root = path.resolve(__dirname, '../..');
const buildDir = process.env.BRINDLE_BUILD_DIR ? path.resolve(process.env.BRINDLE_BUILD_DIR) : path.join(root, 'build');
execFileSync(path.join(buildDir, 'bench', 'bench_rule'), process.argv.slice(2), { stdio: 'inherit' });
