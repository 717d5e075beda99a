'use strict';
// Navigation and relational rules in a flat error node: a 5 MB minified CSS
// file with one stray "/" in front, whose recovery leaves every token of the
// file as a child of one error node, against the same file without the "/"
// (a valid file of the same size). Steps of a walk there must cost the same
// as in the valid file, not time in proportion to the node's place among
// millions of siblings.
// Usage: node --expose-gc bench/nav/flat_error.js [megabytes] [addon] [only cases matching]
const path = require('path');
const root = path.resolve(__dirname, '../..');
const brindle = require(process.argv[3] ? path.resolve(process.argv[3]) : root);

const megabytes = Number(process.argv[2] || 5);
const unit = ':root{--a:8px;--b:6.75rem}';
const body = unit.repeat(Math.floor((megabytes * 1e6) / unit.length));
const files = { broken: `/${body}`, valid: ` ${body}` };

function timed(fn) {
  global.gc?.();
  const t = process.hrtime.bigint();
  const out = fn();
  return [Number(process.hrtime.bigint() - t) / 1e6, out];
}

// Walks of single steps from the middle child; the first step, which
// finds the node from the root, is timed on its own.
const steps = 20000;
const walk = (first, step) => (r, mid) => {
  let n = first(mid);
  for (let i = 1; i < steps && n; i++) n = step(n);
  return steps - 1;
};
const cases = [
  ['nextAll() of the first child', (r) => r.child(0).nextAll().length],
  // Each brace finds its partner a few siblings away, in both files.
  ["precedes with stopBy 'end'", (r) => r.findAll({ rule: { regex: '^[{]$', precedes: { regex: '^[}]$', stopBy: 'end' } } }).length],
  ["follows with stopBy 'end'", (r) => r.findAll({ rule: { regex: '^[}]$', follows: { regex: '^[{]$', stopBy: 'end' } } }).length],
  ['first next() from the middle', (r, mid) => (mid.next(), 1)],
  ['first prev() from the middle', (r, mid) => (mid.prev(), 1)],
  ['first parent() from the middle', (r, mid) => (mid.parent(), 1)],
  [`then next() ${steps} times`, walk((m) => m.next(), (n) => n.next())],
  [`then prev() ${steps} times`, walk((m) => m.prev(), (n) => n.prev())],
  [`then parent() and next() ${steps} times`, walk((m) => m.next(), (n) => (n.parent(), n.next()))],
];

const docs = {};
for (const [name, text] of Object.entries(files)) {
  const r = brindle.css.parse(text).root();
  const kids = r.children();
  docs[name] = { root: r, mid: kids[kids.length >> 1] };
  console.log(`${name}: ${(text.length / 1e6).toFixed(1)} M code units, root ${r.kind()} of ${kids.length} children`);
}
// All cases on one file, then all on the other: single steps remember the
// last document they went through.
const only = new RegExp(process.argv[4] || '');
const chosen = cases.filter(([label]) => only.test(label));
const runs = {};
for (const name of Object.keys(docs)) {
  runs[name] = chosen.map(([, fn]) => timed(() => fn(docs[name].root, docs[name].mid)));
}
console.log('case | broken ms | valid ms | broken/valid | results broken, valid | per result broken/valid');
chosen.forEach(([label], i) => {
  const [tb, nb] = runs.broken[i];
  const [tv, nv] = runs.valid[i];
  console.log(`${label} | ${tb.toFixed(1)} | ${tv.toFixed(1)} | ${(tb / tv).toFixed(2)} | ${nb}, ${nv} | ` +
    `${((tb / nb) / (tv / nv)).toFixed(2)}`);
});
