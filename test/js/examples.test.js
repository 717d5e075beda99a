'use strict';
// The examples that the README shows run as shown, requiring the package by
// its name.
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const repo = path.join(__dirname, '..', '..');
const readme = fs.readFileSync(path.join(repo, 'README.md'), 'utf8');

function example(name) {
  const file = path.join(repo, 'examples', name);
  // The README quotes the file from its first statement on.
  const code = fs.readFileSync(file, 'utf8').replace(/^(\/\/.*\n)+/, '');
  assert.ok(readme.includes(code), `README.md shows examples/${name} as it is`);
  return file;
}

function tree(t, files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brindle-examples-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  for (const [rel, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
    fs.writeFileSync(path.join(dir, rel), text);
  }
  return dir;
}

const run = (file, args) => execFileSync(process.execPath, [file, ...args], { encoding: 'utf8' });

test('list-calls prints every call of the function with file and line', (t) => {
  const dir = tree(t, {
    'a.js': 'fetch(url);\nconst r = await fetch(a, { b });\napi.fetch(no);\n',
    'lib/b.js': '\n\nother(fetch(x));\nfetcher(y);\n',
    'c.css': 'fetch(z) {}\n',
  });
  const lines = run(example('list-calls.js'), [dir, 'fetch']).trim().split('\n').sort();
  assert.deepStrictEqual(lines, [
    `${path.join(dir, 'a.js')}:1: fetch(url)`,
    `${path.join(dir, 'a.js')}:2: fetch(a, { b })`,
    `${path.join(dir, 'lib', 'b.js')}:3: fetch(x)`,
  ]);
});

test('codemod rewrites the calls in place and leaves other files alone', (t) => {
  const dir = tree(t, {
    'a.js': 'console.log(a,  b);\nif (x) console.log("\u00e9\ud83d\ude00" + 1)\nconsole.log()\nconsole.info(c)\n',
    'b.js': 'log(1);\n',
  });
  run(example('codemod.js'), [path.join(dir, 'a.js'), path.join(dir, 'b.js')]);
  assert.strictEqual(fs.readFileSync(path.join(dir, 'a.js'), 'utf8'),
    'logger.debug(a,  b);\nif (x) logger.debug("\u00e9\ud83d\ude00" + 1)\nlogger.debug()\nconsole.info(c)\n');
  assert.strictEqual(fs.readFileSync(path.join(dir, 'b.js'), 'utf8'), 'log(1);\n');
});
