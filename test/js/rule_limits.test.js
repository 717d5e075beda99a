'use strict';
// Limits on rules that are deep or costly to evaluate: the combinators of a
// kind selector, nested evaluations (chains of utils), the steps of one
// evaluation and the nesting of patterns. Each is an Error past the limit, on the main thread and in
// workers, whose stacks are smaller.
const test = require('node:test');
const assert = require('node:assert');
const { Worker } = require('node:worker_threads');
const { js } = require('../..');

function joined(name, combinator, count) {
  return Array(count).fill(name).join(combinator);
}

// utils u0..u{n-1}, each naming the next `times` times inside an all, and
// u{n} = leaf.
function utilChain(n, times, leaf) {
  const utils = {};
  for (let i = 0; i < n; ++i) {
    const next = { matches: `u${i + 1}` };
    utils[`u${i}`] = times === 1 ? next : { all: Array(times).fill(next) };
  }
  utils[`u${n}`] = leaf;
  return { rule: { matches: 'u0' }, utils };
}

const TOO_DEEP = { code: 'GenericFailure', message: 'rule evaluation nested deeper than 1024 levels' };

test('a complex kind selector holds at most 256 combinators', () => {
  const root = js.parse('a; a; a;').root();
  for (const combinator of [' ', ' > ', ' + ', ' ~ ']) {
    assert.deepStrictEqual(root.findAll({ rule: { kind: joined('identifier', combinator, 257) } }), []);
    for (const count of [258, 30001]) {
      assert.throws(() => root.findAll({ rule: { kind: joined('identifier', combinator, count) } }), {
        code: 'InvalidArg',
        message:
          '`rule` is not configured correctly.\n |->Rule contains invalid kind matcher.\n' +
          ' |->Selector has more than 256 combinators',
      });
    }
  }
  assert.strictEqual(root.findAll({ rule: { kind: joined('identifier', ', ', 30001) } }).length, 3);
});

test('utils that try the same util twice per level run out of steps', () => {
  // One evaluation at an identifier takes about 6 * 2^levels steps; the
  // budget is 2^22 steps and 64 more per UTF-16 unit of the document.
  const source = 'a + b';
  const root = js.parse(source).root();
  const leaf = { kind: 'identifier' };
  assert.strictEqual(root.findAll(utilChain(12, 2, leaf)).length, 2);
  const budget = 2 ** 22 + 64 * source.length;
  // Each refusal spends the whole budget, about a second: one is enough.
  assert.throws(() => root.findAll(utilChain(24, 2, leaf)), {
    code: 'GenericFailure',
    message: `rule evaluation exceeded its budget of ${budget} steps`,
  });
});

test('chains of utils nest at most 1024 evaluations', () => {
  // The rule, 1022 utils and the regex leaf: 1024 nested evaluations.
  const root = js.parse('x; y').root();
  const leaf = { regex: '^x$' };
  assert.deepStrictEqual(root.findAll(utilChain(1022, 1, leaf)).map((n) => n.text()), ['x']);
  assert.throws(() => root.findAll(utilChain(1023, 1, leaf)), TOO_DEEP);
  assert.throws(() => root.findAll(utilChain(20000, 1, leaf)), TOO_DEEP);
  for (const call of [(c) => root.find(c), (c) => root.child(0).matches(c), (c) => root.has(c)]) {
    assert.throws(() => call(utilChain(1023, 1, leaf)), TOO_DEEP);
  }
});

test('the limits hold in a worker thread', async () => {
  const code = `
    const { parentPort } = require('node:worker_threads');
    const { js } = require(${JSON.stringify(require.resolve('../..'))});
    ${joined.toString()}
    ${utilChain.toString()}
    const attempt = (f) => { try { return f(); } catch (e) { return e.code + ': ' + e.message; } };
    const root = js.parse('${'['.repeat(257)}${']'.repeat(257)}; x').root();
    let not255 = { regex: '^x$' };
    for (let i = 0; i < 254; ++i) not255 = { not: not255 };
    parentPort.postMessage([
      attempt(() => root.findAll({ rule: { kind: joined('array', ' > ', 257) } }).length),
      attempt(() => root.findAll({ rule: { kind: joined('array', ' > ', 258) } }).length),
      attempt(() => root.findAll(utilChain(1022, 1, { regex: '^x$' })).length),
      attempt(() => root.findAll(utilChain(1023, 1, { regex: '^x$' })).length),
      attempt(() => root.findAll({ rule: not255 }).length),
      attempt(() => root.find('['.repeat(200000) + ']'.repeat(200000))),
    ]);
  `;
  const result = await new Promise((resolve, reject) => {
    const worker = new Worker(code, { eval: true });
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  assert.deepStrictEqual(result, [
    1,
    'InvalidArg: `rule` is not configured correctly.\n |->Rule contains invalid kind matcher.\n' +
      ' |->Selector has more than 256 combinators',
    2,
    `${TOO_DEEP.code}: ${TOO_DEEP.message}`,
    2,
    'InvalidArg: Fails to parse the pattern query: `pattern nests deeper than 256 levels`',
  ]);
});

test('findInFiles reports a file whose evaluation is refused as an error, keeps the others', async () => {
  const { tree, waitUntil } = require('./support/fixtures');
  const brindle = require('../..');
  // The chain is refused at deep.js's x, so its y is not delivered either:
  // the file arrives as an error, uncounted; fine.js never enters the chain.
  const root = tree({ 'deep.js': 'y; x', 'fine.js': 'y' });
  const chain = utilChain(1023, 1, { regex: '^x$' });
  const config = { utils: chain.utils, rule: { any: [{ regex: '^y$' }, { all: [{ regex: '^x$' }, chain.rule] }] } };
  const files = [];
  const count = await brindle.js.findInFiles({ paths: [root], matcher: config }, (err, nodes) => {
    files.push(err ? `error: ${err.message}` : nodes[0].getRoot().filename().slice(root.length + 1));
  });
  assert.strictEqual(count, 1);
  await waitUntil(() => files.length >= 2);
  assert.deepStrictEqual(files.sort(),
    [`error: ${root}/deep.js: rule evaluation nested deeper than 1024 levels`, 'fine.js']);
});
