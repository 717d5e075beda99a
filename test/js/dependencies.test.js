'use strict';
// How the build finds its pinned dependencies in the layouts npm makes.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { locateDependency } = require('../../scripts/dependencies');

const PINS = { 'tree-sitter-html': '0.23.2', 'tree-sitter-runtime': 'npm:tree-sitter@0.25.1', loose: '^1.0.0' };

// An application folder holding node_modules/brindle and the given packages
// (path below the application -> [name, version]).
function layout(t, packages) {
  const app = fs.mkdtempSync(path.join(os.tmpdir(), 'brindle-deps-'));
  t.after(() => fs.rmSync(app, { recursive: true, force: true }));
  const write = (dir, json) => {
    fs.mkdirSync(path.join(app, dir), { recursive: true });
    fs.writeFileSync(path.join(app, dir, 'package.json'), JSON.stringify(json));
  };
  write('node_modules/brindle', { name: 'brindle', version: '0.1.0', dependencies: PINS });
  for (const [dir, [name, version]] of Object.entries(packages)) write(dir, { name, version });
  return { app, pkg: path.join(app, 'node_modules', 'brindle') };
}

test('the pinned package is found hoisted, nested, or under its alias', (t) => {
  const cases = [
    { packages: { 'node_modules/tree-sitter-html': ['tree-sitter-html', '0.23.2'] },
      name: 'tree-sitter-html', found: 'node_modules/tree-sitter-html' },
    { packages: { 'node_modules/tree-sitter-html': ['tree-sitter-html', '0.21.0'],
      'node_modules/brindle/node_modules/tree-sitter-html': ['tree-sitter-html', '0.23.2'] },
    name: 'tree-sitter-html', found: 'node_modules/brindle/node_modules/tree-sitter-html' },
    { packages: { 'node_modules/tree-sitter': ['tree-sitter', '0.21.1'],
      'node_modules/tree-sitter-runtime': ['tree-sitter', '0.25.1'] },
    name: 'tree-sitter-runtime', found: 'node_modules/tree-sitter-runtime' },
  ];
  for (const c of cases) {
    const { app, pkg } = layout(t, c.packages);
    assert.strictEqual(locateDependency(pkg, c.name), path.join(app, c.found), c.found);
  }
});

test('a missing, replaced or loosely pinned package stops the build with the reason', (t) => {
  const cases = [
    { packages: {}, name: 'tree-sitter-html',
      error: (app) => `cannot find the package tree-sitter-html from ${app}/node_modules/brindle ` +
        `(MODULE_NOT_FOUND): run npm install in ${app}/node_modules/brindle first` },
    { packages: { 'node_modules/tree-sitter-html': ['tree-sitter-html', '0.21.0'] }, name: 'tree-sitter-html',
      error: (app) => `tree-sitter-html resolved from ${app}/node_modules/brindle is tree-sitter-html@0.21.0 ` +
        `(${app}/node_modules/tree-sitter-html), but the build needs tree-sitter-html@0.23.2: an override or ` +
        'resolution in the application may have replaced it' },
    { packages: { 'node_modules/tree-sitter-runtime': ['tree-sitter-runtime', '0.25.1'] },
      name: 'tree-sitter-runtime',
      error: (app) => `tree-sitter-runtime resolved from ${app}/node_modules/brindle is ` +
        `tree-sitter-runtime@0.25.1 (${app}/node_modules/tree-sitter-runtime), but the build needs ` +
        'tree-sitter@0.25.1: an override or resolution in the application may have replaced it' },
    { packages: { 'node_modules/loose': ['loose', '1.0.0'] }, name: 'loose',
      error: () => 'package.json must pin loose to an exact version, found "^1.0.0"' },
  ];
  for (const c of cases) {
    const { app, pkg } = layout(t, c.packages);
    assert.throws(() => locateDependency(pkg, c.name), { message: c.error(app) }, c.name);
  }
});

test("the repository's own pins are exact and resolve", () => {
  const root = path.join(__dirname, '..', '..');
  const manifest = require('../../package.json');
  for (const name of Object.keys(manifest.dependencies)) {
    assert.ok(fs.existsSync(path.join(locateDependency(root, name), 'package.json')), name);
  }
});
