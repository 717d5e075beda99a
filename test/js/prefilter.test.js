'use strict';
// findInFiles leaves unparsed the files that cannot hold a match: the same
// searches, run with the file condition and without it (BRINDLE_NO_PREFILTER
// in a child process), must deliver exactly the same files, nodes and
// counts. The rules are the suites' own patterns, hand-picked traps and
// random ones over the five languages.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { addonPath, tree } = require('./support/fixtures');

const files = {
  // A literal only in a string or a comment, split by a line break, in
  // another case, in Unicode identifiers, after a BOM, with CRLF.
  'js/string.js': 'const s = "forEach"; // innerHTML\nlet t = `a\nb`;\n',
  'js/call.js': 'items.forEach((x) => console.log(x));\nel.innerHTML = html;\n',
  'js/split.js': 'items.for\nEach(x);\nel.inner\nHTML = y;\n',
  'js/case.js': 'items.ForEach(x); el.innerhtml = 1; FOO(bar);\n',
  'js/unicode.js': 'function größe(ñ) { return ñ + 1; }\ngröße(2); const café = "naïve";\n',
  'js/bom.js': '\uFEFFfoo.forEach(a);\r\nbar(1);\r\n',
  'js/other.js': 'if (a) { b(); } else { c(foo, bar); }\nclass K { m() { return this.x; } bar = baz }\n',
  'js/sig.js': 'function f(a, b) { return a; }\nfunction g(c) {}\nlet x = y ? z : w;\nouter(inner(1));\n',
  'js/invalid.js': Buffer.concat([Buffer.from('items.forEach(x); '), Buffer.from([0xff, 0xfe]), Buffer.from(' foo\n')]),
  'js/empty.js': '',
  'ts/a.ts': 'function f(a: number): string { return a.toString(); }\ninterface I { x: number; foo(): void }\n',
  'ts/b.ts': 'const v = <T>(x: T) => x; type U = A | B; enum E { A, B }\nitems.forEach((x: Item) => use(x));\n',
  'tsx/a.tsx': 'const C = () => <div className="x">{foo(bar)}</div>;\nexport default function App() { return <C />; }\n',
  'tsx/b.tsx': 'el.innerHTML = html; let y: number = 1; const s = <span>{a.b}</span>;\n',
  'css/a.css': 'a { color: red; } .x > b:hover { margin: 0 auto; }\n@media (max-width: 10px) { p { color: blue } }\n',
  'css/b.css': '#id { background: url(x.png) } div, span { font-weight: bold; /* color: red */ }\n',
  'html/a.html': '<div class="x"><p>hello world</p><!-- div --></div>\n<script>foo(1)</script>\n',
  'html/b.html': '<ul><li id=a>one</li><li>two</li></ul><style>a { color: red }</style>\n<DIV>upper</DIV>\n',
};

const LANGS = { js: 'JavaScript', ts: 'TypeScript', tsx: 'Tsx', css: 'Css', html: 'Html' };
const LEVELS = ['cst', 'smart', 'ast', 'relaxed', 'signature', 'template'];

const handPicked = {
  js: [
    { rule: { pattern: '$A.forEach($$$B)' } },
    { rule: { pattern: '$A.innerHTML = $B' } },
    { rule: { pattern: 'forEach' } },
    { rule: { pattern: 'größe($A)' } },
    { rule: { pattern: 'FOO($A)' } },
    { rule: { pattern: 'foo$A' } },
    { rule: { regex: 'a\\nb' } },
    { rule: { regex: '(?i)innerhtml' } },
    { rule: { regex: 'for\\s*Each' } },
    { rule: { regex: 'naïve|zzz' } },
    { rule: { pattern: { context: 'function $F($A, $B) { $$$ }', strictness: 'signature' } } },
    { rule: { pattern: { context: 'function foo(a) {}', strictness: 'signature' } } },
    { rule: { pattern: { context: 'outer($A)', strictness: 'template' } } },
    { rule: { pattern: { context: 'class Q { bar = baz }', selector: 'field_definition' } } },
    { rule: { pattern: 'console.log($A)', inside: { pattern: 'items.forEach($$$)', stopBy: 'end' } } },
    { rule: { kind: 'identifier', not: { pattern: 'forEach' } } },
    { rule: { all: [{ pattern: '$F($$$)' }, { has: { regex: '^bar$', stopBy: 'end' } }] } },
    { rule: { matches: 'u' }, utils: { u: { any: [{ pattern: 'baz' }, { pattern: 'zzz()' }] } } },
    { rule: { pattern: '$F($A)' }, constraints: { A: { regex: '^bar' } } },
  ],
  ts: [{ rule: { pattern: 'interface $I { $$$ }' } }, { rule: { pattern: '$A.forEach($$$)' } }],
  tsx: [{ rule: { pattern: '<div className="x">$$$</div>' } }, { rule: { pattern: '$A.innerHTML = $B' } }],
  css: [{ rule: { pattern: 'color: $V' } }, { rule: { pattern: 'a { color: red }' } }, { rule: { regex: 'font-weight' } }],
  html: [{ rule: { pattern: '<div class="x">$$$</div>' } }, { rule: { pattern: '<li>$A</li>' } }, { rule: { regex: 'DIV' } }],
};

// The patterns of the JavaScript suites, tried on the JavaScript-like languages.
function suitePatterns() {
  const out = new Set();
  for (const name of fs.readdirSync(__dirname)) {
    if (!name.endsWith('.test.js') || name === path.basename(__filename)) continue;
    const text = fs.readFileSync(path.join(__dirname, name), 'utf8');
    for (const m of text.matchAll(/pattern: '((?:[^'\\\n]|\\.)*)'/g)) out.add(m[1].replace(/\\(.)/g, '$1'));
  }
  return [...out];
}

function mulberry32(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Random rules built from pieces of the language's fixture texts.
function randomConfigs(lang, n, rand) {
  const texts = Object.entries(files).filter(([k, v]) => k.startsWith(`${lang}/`) && typeof v === 'string' && v.trim()).map(([, v]) => v);
  const pick = (a) => a[Math.floor(rand() * a.length)];
  const piece = () => {
    const t = pick(texts);
    const start = Math.floor(rand() * t.length);
    return t.slice(start, start + 1 + Math.floor(rand() * 30));
  };
  const pattern = () => {
    const lines = pick(texts).split('\n').filter(Boolean);
    let p = pick(lines);
    const words = p.split(/([A-Za-z_][A-Za-z0-9_]*)/);
    p = words.map((w, i) => (i % 2 === 1 && rand() < 0.3 ? (rand() < 0.2 ? '$$$' : '$') + pick(['A', 'B', 'C']) : w)).join('');
    if (rand() < 0.3) {
      const parts = p.split(/\s+/).filter(Boolean);
      p = parts.slice(0, 1 + Math.floor(rand() * parts.length)).join(' ');
    }
    return p;
  };
  const regex = () => {
    let r = piece().replace(/[\\^$.|?*+()[\]{}]/g, '\\$&').replace(/\n/g, '\\n');
    if (rand() < 0.15) r = `(?i)${r}`;
    if (rand() < 0.15) r = `${r}|${piece().replace(/[\\^$.|?*+()[\]{}\n]/g, '.')}`;
    if (rand() < 0.15) r = `(${r})?x`;
    return r;
  };
  const leaf = () => {
    const u = rand();
    if (u < 0.35) return { pattern: pattern() };
    if (u < 0.55) return { pattern: { context: pattern(), strictness: pick(LEVELS) } };
    if (u < 0.8) return { regex: regex() };
    return { kind: pick(['identifier', 'call_expression', 'string', 'declaration', 'element', 'property_identifier', 'number']) };
  };
  const rule = (depth) => {
    if (depth >= 3) return leaf();
    const u = rand();
    if (u < 0.12) return { all: [rule(depth + 1), rule(depth + 1)] };
    if (u < 0.24) return { any: [rule(depth + 1), rule(depth + 1)] };
    if (u < 0.32) return { all: [rule(depth + 1), { not: rule(depth + 1) }] };
    if (u < 0.45) return { ...leaf(), [pick(['has', 'inside', 'precedes', 'follows'])]: { ...rule(depth + 1), stopBy: 'end' } };
    if (u < 0.5) return { matches: 'u' };
    return leaf();
  };
  const out = [];
  for (let i = 0; i < n; i++) {
    const config = { rule: rule(0), utils: { u: rule(2) } };
    if (rand() < 0.3) config.constraints = { [pick(['A', 'B', 'C'])]: leaf() };
    out.push(config);
  }
  return out;
}

// Runs every search in a child process and returns its results as JSON.
function runAll(root, searches, disable) {
  const source = `
    const b = require(process.env.BRINDLE_TEST_MODULE);
    const searches = JSON.parse(process.env.BRINDLE_SEARCHES);
    (async () => {
      const out = [];
      for (const { lang, dir, config } of searches) {
        const delivered = [];
        let count;
        try {
          count = await b.findInFiles(lang, { paths: [dir], matcher: config }, (err, nodes) => {
            if (err) delivered.push({ error: String(err.message) });
            else delivered.push({ file: nodes[0].getRoot().filename(),
              nodes: nodes.map((n) => [n.text(), n.range().start.index, n.range().end.index]) });
          });
        } catch (e) {
          out.push({ thrown: String(e.message) });
          continue;
        }
        // Deliveries may still be queued; the bound is far above any machine.
        const until = Date.now() + 60000;
        while (delivered.length < count && Date.now() < until) await new Promise((r) => setTimeout(r, 2));
        await new Promise((r) => setImmediate(r));
        delivered.sort((x, y) => String(x.file).localeCompare(String(y.file)));
        out.push({ count, delivered });
      }
      process.stdout.write(JSON.stringify(out));
    })();`;
  const env = { ...process.env, BRINDLE_TEST_MODULE: addonPath, BRINDLE_SEARCHES: JSON.stringify(searches) };
  delete env.BRINDLE_NO_PREFILTER;
  if (disable) env.BRINDLE_NO_PREFILTER = '1';
  const r = spawnSync(process.execPath, ['-e', source], { encoding: 'utf8', env, timeout: 120000, maxBuffer: 1 << 26 });
  assert.strictEqual(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

test('searches give the same files, nodes and counts with and without the file condition', () => {
  const root = tree(files, 'brindle-prefilter-');
  const rand = mulberry32(13);
  const searches = [];
  const add = (lang, config) => searches.push({ lang: LANGS[lang], dir: path.join(root, lang), config });
  for (const [lang, configs] of Object.entries(handPicked)) for (const c of configs) add(lang, c);
  for (const p of suitePatterns()) for (const lang of ['js', 'ts', 'tsx']) add(lang, { rule: { pattern: p } });
  for (const lang of Object.keys(LANGS)) for (const c of randomConfigs(lang, 60, rand)) add(lang, c);

  const on = runAll(root, searches, false);
  const off = runAll(root, searches, true);
  assert.strictEqual(on.length, searches.length);
  let found = 0;
  for (let i = 0; i < searches.length; i++) {
    assert.deepStrictEqual(on[i], off[i], JSON.stringify(searches[i]));
    if (on[i].count > 0) found++;
  }
  // Searches that find nothing everywhere would prove nothing.
  assert.ok(found > searches.length / 5, `${found} of ${searches.length} searches found a file`);
});
