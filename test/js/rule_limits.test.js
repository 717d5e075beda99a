'use strict';
// Limits on rules that are deep or costly to evaluate: the combinators of a
// kind selector, nested evaluations (chains of utils), the steps of one
// evaluation and the nesting of patterns. Each is an Error past the limit, on the main thread and in
// workers, whose stacks are smaller. Sanitizer builds have several times
// larger frames: there the stack may run short before the count does.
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

const TOO_DEEP = { code: 'GenericFailure', message: 'rule evaluation nested deeper than 12288 levels' };
const NO_STACK = { code: 'GenericFailure', message: "rule evaluation nested deeper than the thread's stack allows" };
const sanitized = process.env.BRINDLE_SANITIZED === '1';

// `terms` identifiers joined by +: a left-nested chain of binary
// expressions, `terms - 1` deep.
const sum = (terms) => Array(terms).fill('a').join(' + ');
// Descends the chain one field per tree level, four nested evaluations each.
const SUM = {
  utils: {
    sum: { any: [{ kind: 'identifier' }, { kind: 'binary_expression', has: { field: 'left', matches: 'sum' } }] },
  },
  rule: { kind: 'binary_expression', matches: 'sum' },
};
// The most terms whose chain fits 12288 nested evaluations. Searches use
// find: the first binary expression in pre-order is the outermost.
const SUM_MOST = 3071;

// The result of f, or the code and message of what it threw.
function attempt(f) {
  try {
    return f();
  } catch (e) {
    return `${e.code}: ${e.message}`;
  }
}
const said = (e) => `${e.code}: ${e.message}`;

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

test('chains of utils nest at most 12288 evaluations', () => {
  // The rule, 12286 utils and the regex leaf: 12288 nested evaluations.
  const root = js.parse('x; y').root();
  const leaf = { regex: '^x$' };
  const atLimit = attempt(() => root.findAll(utilChain(12286, 1, leaf)).map((n) => n.text()));
  const past = attempt(() => root.findAll(utilChain(12287, 1, leaf)));
  if (sanitized && atLimit === said(NO_STACK)) {
    assert.strictEqual(past, said(NO_STACK));
  } else {
    assert.deepStrictEqual(atLimit, ['x']);
    assert.strictEqual(past, said(TOO_DEEP));
  }
  for (const call of [(c) => root.find(c), (c) => root.child(0).matches(c), (c) => root.has(c), (c) => root.findAll(c)]) {
    assert.match(attempt(() => call(utilChain(20000, 1, leaf))), /^GenericFailure: rule evaluation nested deeper than /);
  }
});

test('a recursive util descends thousands of tree levels on the main thread', () => {
  // 260 terms were once too deep for a count of 1024.
  for (const terms of [260, sanitized ? 1000 : SUM_MOST]) {
    const found = js.parse(sum(terms)).root().find(SUM);
    assert.strictEqual(found.text().length, 4 * terms - 3, `${terms} terms`);
  }
  const past = attempt(() => js.parse(sum(SUM_MOST + 1)).root().find(SUM));
  assert.ok(past === said(TOO_DEEP) || (sanitized && past === said(NO_STACK)), past);
  // Far past every limit: refused, never a crash.
  assert.match(attempt(() => js.parse(sum(100000)).root().find(SUM)), /^GenericFailure: rule evaluation nested/);
});

// Runs `code` in a worker with `options`; its posted message.
function inWorker(code, options = {}) {
  const prelude = `
    const { parentPort } = require('node:worker_threads');
    const { js } = require(${JSON.stringify(require.resolve('../..'))});
    ${joined.toString()}
    ${utilChain.toString()}
    ${attempt.toString()}
    const sum = ${sum.toString()};
    const SUM = ${JSON.stringify(SUM)};
  `;
  return new Promise((resolve, reject) => {
    const worker = new Worker(prelude + code, { eval: true, ...options });
    worker.once('message', resolve);
    worker.once('error', reject);
  });
}

test('the limits hold in a worker thread', async () => {
  const result = await inWorker(`
    const root = js.parse('${'['.repeat(257)}${']'.repeat(257)}; x').root();
    let not255 = { regex: '^x$' };
    for (let i = 0; i < 254; ++i) not255 = { not: not255 };
    parentPort.postMessage([
      attempt(() => root.findAll({ rule: { kind: joined('array', ' > ', 257) } }).length),
      attempt(() => root.findAll({ rule: { kind: joined('array', ' > ', 258) } }).length),
      attempt(() => root.findAll(utilChain(1000, 1, { regex: '^x$' })).length),
      attempt(() => root.findAll(utilChain(12287, 1, { regex: '^x$' })).length),
      attempt(() => root.findAll({ rule: not255 }).length),
      attempt(() => root.find('['.repeat(200000) + ']'.repeat(200000))),
    ]);
  `);
  assert.deepStrictEqual(result, [
    1,
    'InvalidArg: `rule` is not configured correctly.\n |->Rule contains invalid kind matcher.\n' +
      ' |->Selector has more than 256 combinators',
    2,
    // A worker's 4 MiB stack runs short before the count (a thread may get
    // a larger stack that another thread left: then the count stops it).
    result[3] === said(TOO_DEEP) ? said(TOO_DEEP) : said(NO_STACK),
    2,
    'InvalidArg: Fails to parse the pattern query: `pattern nests deeper than 256 levels`',
  ]);
});

test('a recursive util in a worker goes as deep as its stack allows', async () => {
  // At least 4 MiB by default (the C library may hand a thread a larger
  // stack that an ended thread left): about 1,800 tree levels of this util
  // in an optimised build, 800 with the sanitizers. Past what the stack
  // holds the search is refused, on a stack of 1 MiB too.
  const deep = sanitized ? 400 : 1000;
  const code = (terms) => `
    const terms = ${JSON.stringify(terms)};
    parentPort.postMessage(terms.map((n) => attempt(() => js.parse(sum(n)).root().find(SUM).text().length)));`;
  const refused = /^GenericFailure: rule evaluation nested deeper than (12288 levels|the thread's stack allows)$/;
  for (const [terms, options] of [[[260, deep, 100000], {}], [[60, 100000], { resourceLimits: { stackSizeMb: 1 } }]]) {
    const result = await inWorker(code(terms), options);
    assert.deepStrictEqual(result.slice(0, -1), terms.slice(0, -1).map((n) => 4 * n - 3));
    assert.match(result.at(-1), refused);
  }
});

test('findInFiles reports a file whose evaluation is refused as an error, keeps the others', async () => {
  const { tree, waitUntil } = require('./support/fixtures');
  const brindle = require('../..');
  // The chain is refused at deep.js's x, so its y is not delivered either:
  // the file arrives as an error, uncounted; fine.js never enters the chain.
  const root = tree({ 'deep.js': 'y; x', 'fine.js': 'y' });
  const chain = utilChain(12287, 1, { regex: '^x$' });
  const config = { utils: chain.utils, rule: { any: [{ regex: '^y$' }, { all: [{ regex: '^x$' }, chain.rule] }] } };
  const files = [];
  const count = await brindle.js.findInFiles({ paths: [root], matcher: config }, (err, nodes) => {
    files.push(err ? `error: ${err.message}` : nodes[0].getRoot().filename().slice(root.length + 1));
  });
  assert.strictEqual(count, 1);
  await waitUntil(() => files.length >= 2);
  files.sort();
  // Sanitizer builds reach the stack's bound before the count.
  assert.strictEqual(files[0].replace(/the thread's stack allows$/, '12288 levels'),
    `error: ${root}/deep.js: rule evaluation nested deeper than 12288 levels`);
  assert.strictEqual(files[1], 'fine.js');
});

test('a recursive util descends thousands of tree levels on a findInFiles walker', async () => {
  const { tree, waitUntil } = require('./support/fixtures');
  const brindle = require('../..');
  // The walkers' 8 MiB hold the whole count in an optimised build; the
  // files past it are dropped.
  const most = sanitized ? 1000 : SUM_MOST;
  const root = tree({ 'most.js': sum(most), 'past.js': sum(SUM_MOST + 1), 'far.js': sum(100000) });
  const files = [];
  const count = await brindle.js.findInFiles({ paths: [root], matcher: SUM }, (err, nodes) => {
    files.push(err ? `error: ${err.message}` : `${nodes[0].getRoot().filename().slice(root.length + 1)} ${nodes.length}`);
  });
  assert.strictEqual(count, 1);
  await waitUntil(() => files.length >= 3);
  // Every binary expression of the chain matches; the deeper files arrive
  // as refusals.
  files.sort();
  assert.match(files[0], /^error: .*\/far\.js: rule evaluation nested deeper than (12288 levels|the thread's stack allows)$/);
  assert.match(files[1], /^error: .*\/past\.js: rule evaluation nested deeper than (12288 levels|the thread's stack allows)$/);
  assert.strictEqual(files[2], `most.js ${most - 1}`);
});
