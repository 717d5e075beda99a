'use strict';
// Memory of scripts that parse file after file in one synchronous loop,
// never yielding to the event loop (the README's codemod shape):
//   - lodash.js parsed 240 times, its root's children read each time: peak
//     RSS against one parse (target: at most 3x), with the same loop through
//     the tree-sitter package's own binding beside it (bench/nav/support
//     says how that binding is obtained);
//   - every JavaScript file of one copy of node_modules, then of six
//     hard-linked copies, parsed with one findAll each: peak RSS must stay
//     flat as the copies grow (target: six copies at most 1.2x one copy).
// Every trial runs in a node process of its own; peak memory is that
// process's maximum resident set.
// Usage: node bench/memory/bench.js [parses] [copies]
//   BRINDLE_BENCH_MODULE names another build of the module to measure.
const { spawnSync, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const root = path.resolve(__dirname, '../..');
const moduleRoot = path.resolve(process.env.BRINDLE_BENCH_MODULE || root);
const parses = Number(process.argv[2] || 240);
const copies = Number(process.argv[3] || 6);
const lodash = path.join(root, 'node_modules', 'lodash', 'lodash.js');
const tree = fs.realpathSync(path.join(root, 'node_modules'));

function trial(source, args = []) {
  const r = spawnSync(process.execPath, ['-e', source, ...args], {
    encoding: 'utf8', maxBuffer: 1 << 26,
    env: { ...process.env, BRINDLE_BENCH_ROOT: moduleRoot, BRINDLE_BENCH_PEER: path.join(__dirname, '..', 'nav', 'support', 'tree_sitter_binding.js') },
  });
  if (r.status !== 0) throw new Error(r.stderr);
  return JSON.parse(r.stdout.trim().split('\n').pop());
}

const peak = 'process.resourceUsage().maxRSS / 1024';
// `count` parses of one file, each reading its root's children.
const brindleLoop = `
  const src = require('fs').readFileSync(process.argv[1], 'utf8');
  const brindle = require(process.env.BRINDLE_BENCH_ROOT);
  const base = ${peak};
  let kids = 0;
  const t = process.hrtime.bigint();
  for (let i = 0; i < Number(process.argv[2]); i++) kids += brindle.parse('js', src).root().children().length;
  const ms = Number(process.hrtime.bigint() - t) / 1e6;
  console.log(JSON.stringify({ base, kids, ms, rssMb: ${peak} }));`;
const peerLoop = `
  const src = require('fs').readFileSync(process.argv[1], 'utf8');
  const { Parser, JavaScript } = require(process.env.BRINDLE_BENCH_PEER).loadTreeSitter();
  const parser = new Parser();
  parser.setLanguage(JavaScript);
  const base = ${peak};
  let kids = 0;
  const t = process.hrtime.bigint();
  for (let i = 0; i < Number(process.argv[2]); i++) kids += parser.parse(src).rootNode.children.length;
  const ms = Number(process.hrtime.bigint() - t) / 1e6;
  console.log(JSON.stringify({ base, kids, ms, rssMb: ${peak} }));`;
// Every .js file under the given folders, in a fixed order.
const treeLoop = `
  const fs = require('fs');
  const path = require('path');
  const brindle = require(process.env.BRINDLE_BENCH_ROOT);
  const files = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.isFile() && e.name.endsWith('.js')) files.push(p);
    }
  };
  walk(process.argv[1]);
  let found = 0;
  const t = process.hrtime.bigint();
  for (const f of files) found += brindle.parse('js', fs.readFileSync(f, 'utf8')).root().findAll('$A.forEach($$$B)').length;
  const ms = Number(process.hrtime.bigint() - t) / 1e6;
  console.log(JSON.stringify({ files: files.length, found, ms, rssMb: ${peak} }));`;

const mb = (x) => `${x.toFixed(0)} MB`;
console.log(`module: ${moduleRoot}, node ${process.version}`);

const one = trial(brindleLoop, [lodash, '1']);
const loop = trial(brindleLoop, [lodash, String(parses)]);
console.log(`lodash.js (${(fs.statSync(lodash).size / 1e6).toFixed(2)} MB) in one synchronous loop, root children read each time`);
console.log(`  base ${mb(one.base)}; one parse: peak ${mb(one.rssMb)}`);
console.log(`  brindle, ${parses} parses: peak ${mb(loop.rssMb)} = ${(loop.rssMb / one.rssMb).toFixed(2)}x one parse`
  + ` (target: at most 3x), ${loop.ms.toFixed(0)} ms`);
try {
  const peerOne = trial(peerLoop, [lodash, '1']);
  const peer = trial(peerLoop, [lodash, String(parses)]);
  console.log(`  tree-sitter binding, one parse: peak ${mb(peerOne.rssMb)}; ${parses} parses: peak ${mb(peer.rssMb)}`
    + ` = ${(peer.rssMb / peerOne.rssMb).toFixed(2)}x, ${peer.ms.toFixed(0)} ms`);
  console.log(`  brindle / tree-sitter binding peak: ${(loop.rssMb / peer.rssMb).toFixed(2)}`);
} catch (e) {
  console.log(`  tree-sitter binding unavailable: ${String(e.message).split('\n')[0]}`);
}

// Hard-linked copies of the tree (a plain copy when links cannot be made).
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'brindle-memory-bench-'));
function copyTree(dest) {
  fs.mkdirSync(path.dirname(dest), { recursive: true });
  if (spawnSync('cp', ['-al', tree, dest]).status !== 0) execFileSync('cp', ['-a', tree, dest]);
}
try {
  copyTree(path.join(work, 'one', 'c1'));
  for (let i = 1; i <= copies; i++) copyTree(path.join(work, 'many', `c${i}`));
  const a = trial(treeLoop, [path.join(work, 'one')]);
  const b = trial(treeLoop, [path.join(work, 'many')]);
  console.log(`every .js file of node_modules parsed with one findAll, in one synchronous loop`);
  console.log(`  one copy: ${a.files} files, peak ${mb(a.rssMb)}, ${a.ms.toFixed(0)} ms`);
  console.log(`  ${copies} copies: ${b.files} files, peak ${mb(b.rssMb)}, ${b.ms.toFixed(0)} ms`);
  console.log(`  ${copies} copies / one: ${(b.rssMb / a.rssMb).toFixed(2)}x (target: at most 1.2x)`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
