'use strict';
// Builds the benchmarks and runs every script of bench/<name>/ (bench.js
// first, then the others by name) in its own node process. Extra arguments
// are passed to each benchmark.
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '..');
execFileSync(process.execPath, [path.join(root, 'scripts', 'build.js'), '--bench'], { stdio: 'inherit' });
const only = process.env.BRINDLE_BENCH;
for (const name of fs.readdirSync(__dirname).sort()) {
  const dir = path.join(__dirname, name);
  if (!fs.statSync(dir).isDirectory() || (only && only !== name)) continue;
  const scripts = fs.readdirSync(dir).filter((f) => f.endsWith('.js')).sort((a, b) =>
    a === 'bench.js' ? -1 : b === 'bench.js' ? 1 : a < b ? -1 : 1);
  for (const file of scripts) {
    console.log(`\n== bench/${name}/${file}`);
    execFileSync(process.execPath, ['--expose-gc', path.join(dir, file), ...process.argv.slice(2)], { stdio: 'inherit', cwd: root });
  }
}
