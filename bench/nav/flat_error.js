'use strict';
// Navigation and relational rules in a flat error node: a 5 MB minified CSS
// file with one stray "/" in front, whose recovery leaves every token of the
// file as a child of one error node, against the same file without the "/"
// (a valid file of the same size). Steps of a walk there must cost the same
// as in the valid file, not time in proportion to the node's place among
// millions of siblings.
// Usage: node --expose-gc bench/nav/flat_error.js [megabytes] [addon]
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

const steps = 2000;
const cases = [
  ['nextAll() of the first child', (r) => r.child(0).nextAll().length],
  // Each brace finds its partner a few siblings away, in both files.
  ["precedes with stopBy 'end'", (r) => r.findAll({ rule: { regex: '^[{]$', precedes: { regex: '^[}]$', stopBy: 'end' } } }).length],
  ["follows with stopBy 'end'", (r) => r.findAll({ rule: { regex: '^[}]$', follows: { regex: '^[{]$', stopBy: 'end' } } }).length],
  [`${steps} x next() from the middle`, (r, mid) => {
    let n = mid;
    for (let i = 0; i < steps && n; i++) n = n.next();
    return steps;
  }],
  [`${steps} x prev() from the middle`, (r, mid) => {
    let n = mid;
    for (let i = 0; i < steps && n; i++) n = n.prev();
    return steps;
  }],
  [`${steps} x parent() and next() from the middle`, (r, mid) => {
    let n = mid;
    for (let i = 0; i < steps && n; i++) {
      n.parent();
      n = n.next();
    }
    return steps;
  }],
];

const docs = {};
for (const [name, text] of Object.entries(files)) {
  const r = brindle.css.parse(text).root();
  const kids = r.children();
  docs[name] = { root: r, mid: kids[kids.length >> 1] };
  console.log(`${name}: ${(text.length / 1e6).toFixed(1)} M code units, root ${r.kind()} of ${kids.length} children`);
}
console.log('case | broken ms | valid ms | broken/valid | results broken, valid | per result broken/valid');
for (const [label, fn] of cases) {
  const [tb, nb] = timed(() => fn(docs.broken.root, docs.broken.mid));
  const [tv, nv] = timed(() => fn(docs.valid.root, docs.valid.mid));
  console.log(`${label} | ${tb.toFixed(1)} | ${tv.toFixed(1)} | ${(tb / tv).toFixed(2)} | ${nb}, ${nv} | ` +
    `${((tb / nb) / (tv / nv)).toFixed(2)}`);
}
