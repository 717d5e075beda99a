'use strict';
// Builds the benchmarks and runs every bench/<name>/bench.js in its own node
// process. Extra arguments are passed to each benchmark.
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '..');
execFileSync(process.execPath, [path.join(root, 'scripts', 'build.js'), '--bench'], { stdio: 'inherit' });
const only = process.env.BRINDLE_BENCH;
for (const name of fs.readdirSync(__dirname).sort()) {
  const script = path.join(__dirname, name, 'bench.js');
  if (!fs.existsSync(script) || (only && only !== name)) continue;
  console.log(`\n== bench/${name}`);
  execFileSync(process.execPath, ['--expose-gc', script, ...process.argv.slice(2)], { stdio: 'inherit', cwd: root });
}
