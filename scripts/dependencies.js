'use strict';
// Finds the packages whose sources or headers the build compiles. Each is
// found the way Node finds it from the package's folder, so hoisted, nested
// and deduplicated node_modules layouts all build; the version found must be
// the one pinned in package.json, since another grammar or runtime version
// would build a different module.
const fs = require('fs');
const path = require('path');

// "1.2.3" or an alias "npm:name@1.2.3": the package name and exact version wanted.
function pinned(name, spec) {
  const m = /^(?:npm:((?:@[^/@]+\/)?[^@]+)@)?(\d+\.\d+\.\d+)$/.exec(spec || '');
  if (!m) throw new Error(`package.json must pin ${name} to an exact version, found "${spec}"`);
  return { name: m[1] || name, version: m[2] };
}

// The folder of dependency `name` of the package in `root`.
function locateDependency(root, name) {
  const manifest = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  const spec = (manifest.dependencies || {})[name] || (manifest.devDependencies || {})[name];
  const want = pinned(name, spec);
  let file;
  try {
    file = require.resolve(`${name}/package.json`, { paths: [root] });
  } catch (e) {
    const err = new Error(`cannot find the package ${name} from ${root} (${e.code || e.message}): ` +
      `run npm install in ${root} first`);
    err.code = 'BRINDLE_DEPENDENCY_MISSING';
    throw err;
  }
  const got = JSON.parse(fs.readFileSync(file, 'utf8'));
  if (got.name !== want.name || got.version !== want.version) {
    throw new Error(`${name} resolved from ${root} is ${got.name}@${got.version} (${path.dirname(file)}), ` +
      `but the build needs ${want.name}@${want.version}: an override or resolution in the ` +
      'application may have replaced it');
  }
  return path.dirname(file);
}

// The packages whose sources the build compiles.
const grammarDeps = ['tree-sitter-runtime', 'tree-sitter-javascript', 'tree-sitter-css', 'tree-sitter-html',
  'tree-sitter-typescript'];
// Grammars only the C++ tests load.
const testDeps = ['tree-sitter-json', 'tree-sitter-python'];

// CMake cache names: BRINDLE_DIR_ followed by the package name in upper case.
const cacheName = (name) => `BRINDLE_DIR_${name.toUpperCase().replace(/[^A-Z0-9]/g, '_')}`;

// The -D definitions that tell CMake where every package folder is; throws
// what locateDependency throws.
function cmakeDefines(root, { tests = false } = {}) {
  const defines = [];
  for (const name of [...grammarDeps, ...(tests ? testDeps : [])]) {
    defines.push(`-D${cacheName(name)}=${locateDependency(root, name)}`);
  }
  const apiHeaders = require(locateDependency(root, 'node-api-headers'));
  defines.push(`-DNODE_API_INCLUDE=${apiHeaders.include_dir}`);
  defines.push(`-DNODE_ADDON_API_INCLUDE=${locateDependency(root, 'node-addon-api')}`);
  return defines;
}

module.exports = { locateDependency, cmakeDefines };
