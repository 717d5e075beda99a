'use strict';
// The `tree-sitter` package's JavaScript binding, the peer this benchmark
// measures against. Its prebuilt binary needs a newer libstdc++ than some
// machines have, and the project may install the package without running
// its build, so when `require('tree-sitter')` cannot load a working binary
// the package is copied under build/bench-tree-sitter/ and built there with
// node-gyp, offline, against the running node's own headers
// (<prefix>/include/node, e.g. Debian's /usr/include/node from the nodejs
// package). node-gyp comes with npm. The copy is reused by later runs.
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '../../..');
const cacheDir = path.join(root, 'build', 'bench-tree-sitter');
const copyDir = path.join(cacheDir, 'tree-sitter');

function works(Parser, JavaScript) {
  const parser = new Parser();
  parser.setLanguage(JavaScript);
  return parser.parse('a + b').rootNode.type === 'program';
}

function tryLoad(id) {
  try {
    const Parser = require(id);
    const JavaScript = require('tree-sitter-javascript');
    if (works(Parser, JavaScript)) return { Parser, JavaScript };
  } catch (e) {
    return { error: e };
  }
  return { error: new Error(`${id} loads but does not parse`) };
}

function findNodeGyp() {
  const candidates = [
    path.join(path.dirname(process.execPath), '..', 'lib', 'node_modules', 'npm', 'node_modules', 'node-gyp', 'bin', 'node-gyp.js'),
    '/usr/lib/node_modules/npm/node_modules/node-gyp/bin/node-gyp.js',
    '/usr/share/nodejs/node-gyp/bin/node-gyp.js',
  ];
  try {
    candidates.unshift(require.resolve('node-gyp/bin/node-gyp.js'));
  } catch {}
  return candidates.find((p) => fs.existsSync(p));
}

// The project installs the package under an alias (its C runtime is what
// the module builds against).
function packageDir() {
  for (const id of ['tree-sitter', 'tree-sitter-runtime']) {
    try {
      return path.dirname(require.resolve(`${id}/package.json`));
    } catch {}
  }
  throw new Error('the tree-sitter package is not installed');
}

function copyPackage() {
  const pkgDir = packageDir();
  fs.rmSync(copyDir, { recursive: true, force: true });
  fs.mkdirSync(copyDir, { recursive: true });
  // No prebuilds: node-gyp-build must find the binary built here.
  for (const entry of ['package.json', 'index.js', 'binding.gyp', 'src', path.join('vendor', 'tree-sitter', 'lib')]) {
    fs.cpSync(path.join(pkgDir, entry), path.join(copyDir, entry), { recursive: true });
  }
}

function build() {
  const nodeGyp = findNodeGyp();
  if (!nodeGyp) throw new Error('node-gyp not found (it comes with npm)');
  const nodedir = path.resolve(path.dirname(process.execPath), '..');
  if (!fs.existsSync(path.join(nodedir, 'include', 'node', 'node_api.h'))) {
    throw new Error(`no Node headers under ${nodedir}/include/node`);
  }
  copyPackage();
  console.log(`building the tree-sitter binding in ${path.relative(root, copyDir)} (once)`);
  try {
    execFileSync(process.execPath, [nodeGyp, 'rebuild', `--nodedir=${nodedir}`, '--jobs=max'], {
      cwd: copyDir,
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, npm_config_nodedir: nodedir },
    });
  } catch (e) {
    process.stderr.write(String(e.stdout || '') + String(e.stderr || ''));
    throw e;
  }
}

// { Parser, JavaScript, where } or throws.
function loadTreeSitter() {
  let got = tryLoad('tree-sitter');
  if (got.Parser) return { ...got, where: 'installed package' };
  got = tryLoad(copyDir);
  if (got.Parser) return { ...got, where: path.relative(root, copyDir) };
  build();
  got = tryLoad(copyDir);
  if (got.Parser) return { ...got, where: path.relative(root, copyDir) };
  throw got.error;
}

module.exports = { loadTreeSitter };
