#!/usr/bin/env node
// Fuzzes the binding's argument handling: random values of every JavaScript
// type in every argument (and as `this`) of every exported function and
// method. Calls run in child processes watched for signals, time and
// memory; a thrown Error is an answer, a crash, a hang, an exit or runaway
// memory is a finding.
//
//   node fuzz/js/args.js [--seconds N | --children N] [--seed S] [--calls N] [--jobs N]
//   node fuzz/js/args.js --replay SEED     (one child, every call printed)
//   node fuzz/js/args.js --check SEED      (one child, watched, limits doubled)
//   options: --rss-mb N (child memory limit), --timeout-ms N (per child),
//            --recheck-later (see below)
//
// BRINDLE_ADDON selects the module as for the tests (with LD_PRELOAD of the
// ASan runtime for the sanitizer build).
//
// Each child runs a fixed number of calls from its own seed (the seeds S,
// S+1, ...); the parent runs children for --seconds, or exactly --children
// of them, and prints the seed and the last call started of any child that
// fails; `--replay SEED` runs that child again in the foreground. A child's
// calls depend on its seed alone, and the summary gives a digest of every
// call made, so a run of --children N from a given seed can be compared.
//
// A child that crashes or exits is a finding at once. One over its time or
// memory limit may only have met a busy machine: it is run again alone with
// twice the limits once the other children are done (or, with
// --recheck-later, listed as "args: RECHECK SEED" for the caller to check
// with --check SEED once the caller's other work is done), and counts only
// if it exceeds them again.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const root = path.resolve(__dirname, '..', '..');

// ---- Deterministic randomness ----------------------------------------------

function rng(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  return { next, int, pick: (xs) => xs[int(xs.length)], chance: (p) => next() < p };
}

// ---- Child: the calls -----------------------------------------------------

class FuzzThrow extends Error {}

function child(seed, calls, verbose) {
  const brindle = require(root);
  const r = rng(seed);
  // The process works in a small tree of its own: no random path can reach
  // a large directory (random strings never hold '/', and '..' leads only
  // to the levels above inside this tree).
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'brindle-argfuzz-'));
  const work = path.join(base, 'a', 'b');
  fs.mkdirSync(path.join(work, 'sub', 'deeper'), { recursive: true });
  fs.writeFileSync(path.join(work, 'b.ts'), 'let x: number = f(1);\n');
  fs.writeFileSync(path.join(work, 'sub', 'c.js'), 'f(a, b);\n');
  fs.writeFileSync(path.join(work, 'sub', 'deeper', 'd.css'), 'a { b: c }\n');
  fs.writeFileSync(path.join(work, 'e.html'), '<p>x</p>\n');
  process.chdir(work);
  process.on('exit', () => fs.rmSync(base, { recursive: true, force: true }));
  // Callbacks may throw on purpose; an exception from a callback surfaces
  // as an uncaught exception by design.
  process.on('uncaughtException', (e) => {
    if (e instanceof FuzzThrow) return;
    process.stderr.write(`uncaught exception: ${e && e.stack}\n`);
    process.exit(3);
  });
  process.on('unhandledRejection', () => {});

  const fixtureGrammars = process.env.BRINDLE_FIXTURE_GRAMMARS || '';
  const grammarFiles = fixtureGrammars && fs.existsSync(fixtureGrammars)
    ? fs.readdirSync(fixtureGrammars).filter((f) => f.endsWith('.so')).map((f) => path.join(fixtureGrammars, f))
    : [];

  const langs = ['javascript', 'JavaScript', 'js', 'ts', 'TypeScript', 'tsx', 'Tsx', 'css', 'Css', 'html', 'Html',
    'jsx', 'typescript', 'mini', 'none', ''];
  const sources = ['f(a, b)', 'let x = 1;', 'a { b: c }', '<p>x</p>', 'c(1px', 'try{{{{{}}});{}',
    'class A { m() { return this.x?.y ?? 2; } }', '', '\u0000', '\ud800', 'x'.repeat(5000), '((((((((((a))))))))))'];
  const patterns = ['$A', '$$$A', 'f($A, $$$B)', '$A.$B($$$)', 'let $X = $Y', 'a { $P: $V }', '<$T>$$$</$T>',
    'if ($C) { $$$ }', '$', '$$', '(', '"', 'µA'];
  const kinds = ['identifier', 'program', 'call_expression', 'ERROR', 'stylesheet', 'element', 'string', 'x',
    'identifier > identifier', 'program identifier', 'a ~ b', 'identifier, string', '+', ''];
  const words = ['$A', '$B', '$$$ARGS', 'A', 'end', 'neighbor', '2n+1', '-n+3', 'odd', 'even', 'camelCase',
    'snakeCase', 'caseChange', 'dash', '^f', '(.*)', '$1$1', '\\', '{', '[', 'replace($A, replace=a, by=b)',
    'substring($A, startChar=1, endChar=-1)', 'convert($A, toCase=upperCase)'];
  const ruleKeys = ['pattern', 'kind', 'regex', 'nthChild', 'range', 'inside', 'has', 'precedes', 'follows', 'all',
    'any', 'not', 'matches', 'stopBy', 'field', 'context', 'selector', 'strictness', 'position', 'ofRule',
    'reverse', 'start', 'end', 'line', 'column'];
  const configKeys = ['rule', 'constraints', 'transform', 'utils', 'language'];
  const transformKeys = ['substring', 'replace', 'convert', 'rewrite', 'source', 'startChar', 'endChar', 'by',
    'toCase', 'separatedBy', 'rewriters', 'joinBy'];
  const walkKeys = ['paths', 'matcher', 'languageGlobs'];
  const dirs = () => [work, '.', 'sub', '..', 'b.ts', 'missing', 'sub/deeper', path.join(work, 'none', 'x'), '',
    `${work}\u0000`, `${work}/b.ts\u0000junk`, 'sub\u0000'];

  // Values made so far that the binding itself returned.
  const roots = [brindle.parse('javascript', 'f(a, b); let x = [1, 2];')];
  const nodes = [roots[0].root(), roots[0].root().child(0)];
  // Edits made by replace(), and edits made up.
  const edits = [{ startPos: 0, endPos: 1, insertedText: 'x' }];
  const edit = () => (r.chance(0.5) ? r.pick(edits) : {
    startPos: r.chance(0.7) ? r.int(40) : num(),
    endPos: r.chance(0.7) ? r.int(40) : num(),
    insertedText: r.chance(0.8) ? str() : value(0, ['x']),
  });

  const str = () => {
    switch (r.int(9)) {
      case 0: return r.pick(langs);
      case 1: return r.pick(sources);
      case 2: return r.pick(patterns);
      case 3: return r.pick(kinds);
      case 4: return r.pick(words);
      case 5: return r.pick(dirs());
      case 6: {
        // Random code units: lone surrogates and NULs included, never '/'.
        let s = '';
        for (let i = r.int(12); i > 0; --i) {
          let c = r.pick([0, 0x24, 0x41, 0x7b, 0x28, 0xd800, 0xdc00, 0xfeff, 0x2028, 0x10, r.int(0x10000)]);
          if (c === 0x2f) c = 0x5c;
          s += String.fromCharCode(c);
        }
        return s;
      }
      case 7: return Array(2 + r.int(60)).fill(r.pick(['identifier', 'a'])).join(r.pick([' ~ ', ' > ', ' ', ' + ', ',']));
      default: return r.pick(['', ' ', 'a'.repeat(1 + r.int(3000)), '\u0000'.repeat(3), '$'.repeat(r.int(40))]);
    }
  };
  const num = () => r.pick([0, -0, 1, -1, 2, 0.5, NaN, Infinity, -Infinity, 2 ** 31, 2 ** 31 - 1, -(2 ** 31), 2 ** 32,
    2 ** 32 + 1, 2 ** 53, -(2 ** 53), Number.MAX_VALUE, Number.MIN_VALUE, 1e21, 65535, 65536, r.int(300)]);

  const fn = () => {
    switch (r.int(4)) {
      case 0: return () => {};
      case 1: return () => { throw new FuzzThrow('callback throws'); };
      case 2: return function (...args) { return args.length ? args[0] : this; };
      default: return async () => { throw new FuzzThrow('async callback throws'); };
    }
  };

  function deep(n, make) {
    let v = {};
    for (let i = 0; i < n; ++i) v = make(v);
    return v;
  }

  function value(depth, keys) {
    switch (r.int(depth > 0 ? 24 : 12)) {
      case 0: return undefined;
      case 1: return null;
      case 2: return r.chance(0.5);
      case 3: case 4: return num();
      case 5: case 6: case 7: return str();
      case 8: return r.pick([Symbol('s'), Symbol.iterator, 0n, -1n, 2n ** 64n, 65535n]);
      case 9: return fn();
      case 10: return r.pick(nodes);
      case 11: return r.pick([roots[0], new Date(NaN), /x/g, new Uint8Array(4), new Map(), Promise.resolve(1),
        Object.create(null), Object.freeze({ rule: { kind: 'identifier' } }), globalThis, brindle.Lang,
        new Proxy(function () {}, {})]);
      case 12: case 13: case 14: {
        const a = [];
        for (let i = r.int(depth > 2 ? 3 : 6); i > 0; --i) a.push(value(depth - 1, keys));
        return a;
      }
      case 15: {
        // Holes and huge lengths: nothing may be reserved from `length`.
        const a = r.chance(0.5) ? [value(depth - 1, keys)] : [];
        a.length = r.pick([2 ** 32 - 1, 2 ** 31, 2 ** 24, 1000, 3]);
        return a;
      }
      case 16: case 17: case 18: case 19: {
        const o = {};
        for (let i = r.int(5); i > 0; --i) o[r.pick(keys)] = value(depth - 1, keys);
        return o;
      }
      case 20: {
        // Throwing accessors and proxies.
        const o = {};
        if (r.chance(0.5)) o[r.pick(keys)] = value(depth - 1, keys);
        Object.defineProperty(o, r.pick(keys), { enumerable: true, get() { throw new FuzzThrow('getter'); } });
        const trap = () => { throw new FuzzThrow('trap'); };
        return r.pick([o,
          new Proxy({}, { get: trap, ownKeys: trap, has: trap, getOwnPropertyDescriptor: trap }),
          new Proxy([], { get: trap }),
          new Proxy({ rule: { kind: 'identifier' } }, { ownKeys: trap }),
          { toString: trap, valueOf: trap, [Symbol.toPrimitive]: trap }]);
      }
      case 21: {
        const o = { rule: { kind: 'identifier' } };
        o.rule.inside = o;
        o.self = o;
        const a = [1];
        a.push(a);
        return r.pick([o, a, o.rule]);
      }
      case 22: {
        const n = r.pick([255, 256, 257, 300, 5000, 100000]);
        return r.pick([
          deep(n, (v) => ({ not: v })),
          deep(n, (v) => [v]),
          deep(n, (v) => ({ rule: v, all: [v] })),
        ]);
      }
      default: return plausible(depth - 1);
    }
  }

  // Values close to a valid argument, so that the readers get past their
  // first checks.
  function ruleObject(depth) {
    const o = {};
    for (let i = 1 + r.int(3); i > 0; --i) {
      const k = r.pick(ruleKeys);
      o[k] = depth > 0 && r.chance(0.4) ? ruleObject(depth - 1) : r.chance(0.7) ? str() : value(1, ruleKeys);
    }
    return o;
  }
  function config(depth) {
    const c = { rule: ruleObject(depth) };
    if (r.chance(0.4)) c.constraints = { A: ruleObject(1), [str()]: value(1, ruleKeys) };
    if (r.chance(0.4)) c.utils = { u: ruleObject(1), v: { matches: 'u' }, [str()]: ruleObject(1) };
    if (r.chance(0.4)) {
      c.transform = {
        T: r.chance(0.5) ? r.pick(words) : { [r.pick(transformKeys)]: { source: '$A', [r.pick(transformKeys)]: value(1, transformKeys) } },
        [str()]: value(1, transformKeys),
      };
    }
    if (r.chance(0.2)) c.language = value(0, configKeys);
    return c;
  }
  function walkConfig() {
    const c = {
      paths: r.chance(0.8) ? Array.from({ length: 1 + r.int(2) }, () => r.pick(dirs())) : value(1, walkKeys),
      matcher: r.chance(0.8) ? (r.chance(0.5) ? { rule: { pattern: r.pick(patterns) } } : config(1)) : value(1, configKeys),
    };
    if (r.chance(0.5)) {
      c.languageGlobs = r.chance(0.6) ? { [r.pick(['Html', 'JavaScript', 'Css', 'mini', str()])]: [r.pick(['*.vue', '*.b', '**', str()])] } : value(1, walkKeys);
    }
    return c;
  }
  // A matcher for the search methods: pattern, kind id or configuration.
  function matcher() {
    switch (r.int(4)) {
      case 0: return r.pick(patterns);
      case 1: return r.int(300);
      case 2: return { rule: { kind: r.pick(kinds) }, ...(r.chance(0.5) ? { constraints: { A: ruleObject(0) } } : {}) };
      default: return config(2);
    }
  }
  function plausible(depth) {
    switch (r.int(7)) {
      case 0: return ruleObject(depth);
      case 1: return config(depth);
      case 2: return walkConfig();
      case 3: return [r.pick(dirs()), r.pick(dirs())];
      case 4: return r.int(400);
      case 5: return Array.from({ length: r.int(4) }, edit);
      default: return str();
    }
  }
  const anyArg = () => (r.chance(0.5) ? plausible(2) : value(3, [...ruleKeys, ...configKeys, ...walkKeys]));

  // Dynamic languages only ever point at fixture grammars or at paths that
  // do not exist: a random library must never be loaded.
  function dynamicDescription() {
    if (r.chance(0.3)) return value(0, ['x']);
    const d = {};
    for (let i = r.int(3); i > 0; --i) {
      const lib = r.chance(0.5) && grammarFiles.length ? r.pick(grammarFiles) : path.join(work, 'missing', `${r.int(9)}.so`);
      d[r.pick(['mini', 'other', str().replace(/\0/g, '')])] = {
        libraryPath: r.chance(0.8) ? lib : { 'x86_64-unknown-linux-gnu': lib, 'x86_64-unknown-linux-musl': lib },
        ...(r.chance(0.5) ? { languageSymbol: r.pick(['tree_sitter_mini', 'nope', '', 'tree_sitter_mini\u0000x']) } : {}),
        ...(r.chance(0.5) ? { metaVarChar: r.pick(['$', 'µ', '', 'ab', '\ud800', 0]) } : {}),
        ...(r.chance(0.5) ? { expandoChar: r.pick(['_', 'µ', '', '\u0000', '$']) } : {}),
        extensions: r.chance(0.8) ? [r.pick(['mini', 'x', '', '\u0000'])] : value(1, ['x']),
      };
    }
    return d;
  }

  const describe = (v, depth = 0) => {
    try {
      if (typeof v === 'string') return JSON.stringify(v.length > 80 ? `${v.slice(0, 80)}...(${v.length})` : v);
      if (typeof v === 'bigint') return `${v}n`;
      if (typeof v === 'symbol' || typeof v === 'function') return String(v).slice(0, 40);
      if (typeof v !== 'object' || v === null) return Object.is(v, -0) ? '-0' : String(v);
      if (util.types.isProxy(v)) return 'Proxy';
      if (depth > 3) return Array.isArray(v) ? '[...]' : '{...}';
      if (Array.isArray(v)) {
        return `[${v.slice(0, 6).map((x) => describe(x, depth + 1)).join(', ')}${v.length > 6 ? `, ...length ${v.length}` : ''}]`;
      }
      if (v instanceof brindle.ZoNode) return 'ZoNode';
      if (v instanceof brindle.ZoRoot) return 'ZoRoot';
      const keys = Object.keys(v);
      return `{${keys.slice(0, 8).map((k) => {
        const d = Object.getOwnPropertyDescriptor(v, k);
        return `${k}: ${d && d.get ? 'getter' : describe(v[k], depth + 1)}`;
      }).join(', ')}}`;
    } catch {
      return '?';
    }
  };
  const util = require('util');

  const nodeMethods = Object.getOwnPropertyNames(brindle.ZoNode.prototype).filter((k) => k !== 'constructor');
  const rootMethods = Object.getOwnPropertyNames(brindle.ZoRoot.prototype).filter((k) => k !== 'constructor');
  const searchMethods = ['find', 'findAll', 'matches', 'inside', 'has', 'precedes', 'follows'];
  const nameMethods = ['getMatch', 'getMultipleMatches', 'getTransformed', 'field', 'fieldChildren'];
  const namespaces = ['html', 'jsx', 'ts', 'css', 'js', 'tsx'];
  const nsMethods = ['parse', 'parseAsync', 'kind', 'pattern', 'findInFiles'];

  // One random call: [description, thunk].
  function call() {
    const args = (n) => Array.from({ length: n }, anyArg);
    switch (r.int(12)) {
      case 0: { const a = [r.chance(0.7) ? r.pick(langs) : anyArg(), r.chance(0.6) ? r.pick(sources) : anyArg()]; return ['parse', a, () => brindle.parse(...a)]; }
      case 1: { const a = [r.chance(0.7) ? r.pick(langs) : anyArg(), r.chance(0.6) ? r.pick(sources) : anyArg()]; return ['parseAsync', a, () => brindle.parseAsync(...a)]; }
      case 2: { const a = [r.chance(0.7) ? r.pick(langs) : anyArg(), anyArg()]; return ['kind', a, () => brindle.kind(...a)]; }
      case 3: { const a = [r.chance(0.7) ? r.pick(langs) : anyArg(), r.chance(0.5) ? r.pick(patterns) : anyArg()]; return ['pattern', a, () => brindle.pattern(...a)]; }
      case 4: { const a = [r.chance(0.7) ? r.pick(langs) : anyArg(), r.chance(0.6) ? walkConfig() : anyArg(), r.chance(0.8) ? fn() : anyArg()]; return ['findInFiles', a, () => brindle.findInFiles(...a)]; }
      case 5: {
        let paths;
        if (r.chance(0.5)) {
          paths = walkConfig();
          if (r.chance(0.7)) delete paths.matcher;
        } else {
          paths = r.chance(0.5) ? [r.pick(dirs())] : anyArg();
        }
        const a = [paths, r.chance(0.8) ? fn() : anyArg()];
        return ['parseFiles', a, () => brindle.parseFiles(...a)];
      }
      case 6: { const a = [dynamicDescription()]; return ['registerDynamicLanguage', a, () => brindle.registerDynamicLanguage(...a)]; }
      case 7: {
        const ns = r.pick(namespaces);
        const m = r.pick(nsMethods);
        const a = m === 'findInFiles' ? [r.chance(0.6) ? walkConfig() : anyArg(), r.chance(0.8) ? fn() : anyArg()]
          : [r.chance(0.5) ? r.pick(m === 'kind' ? kinds : m === 'pattern' ? patterns : sources) : anyArg(), ...args(r.int(2))];
        const self = r.chance(0.1) ? anyArg() : brindle[ns];
        return [`${ns}.${m}`, a, () => brindle[ns][m].apply(self, a)];
      }
      case 8: {
        const m = r.pick(rootMethods);
        const a = args(r.int(2));
        const self = r.chance(0.2) ? anyArg() : r.pick(roots);
        return [`ZoRoot.${m}`, a, () => brindle.ZoRoot.prototype[m].apply(self, a)];
      }
      case 9: {
        if (r.chance(0.7)) return call();
        const ctor = r.pick(['ZoRoot', 'ZoNode']);
        const a = args(r.int(3));
        return [`new ${ctor}`, a, () => (r.chance(0.5) ? new brindle[ctor](...a) : brindle[ctor](...a))];
      }
      default: {
        const m = r.pick(nodeMethods);
        const a = args(r.int(3));
        if (searchMethods.includes(m) && r.chance(0.7)) a[0] = matcher();
        if (nameMethods.includes(m) && r.chance(0.7)) a[0] = r.pick(['A', 'B', 'ARGS', 'T', 'F', 'X', '$A', str()]);
        const self = r.chance(0.15) ? anyArg() : r.pick(nodes);
        return [`ZoNode.${m}`, a, () => brindle.ZoNode.prototype[m].apply(self, a)];
      }
    }
  }

  // What a call returned feeds later calls: new roots and nodes.
  function keep(v) {
    if (v instanceof brindle.ZoRoot) {
      if (roots.length < 50) roots.push(v);
      try { keep(v.root()); } catch {}
    } else if (v instanceof brindle.ZoNode) {
      if (nodes.length < 200) nodes.push(v); else nodes[r.int(nodes.length)] = v;
    } else if (Array.isArray(v)) {
      for (const x of v.slice(0, 5)) keep(x);
    } else if (v && typeof v === 'object' && 'insertedText' in v && edits.length < 50) {
      edits.push(v);
    }
  }

  const pending = [];
  // The calls whose promise has not settled, written to the trace when the
  // parent gives up waiting.
  const unsettled = new Set();
  process.on('SIGUSR2', () => {
    fs.writeSync(trace, `unsettled:\n${[...unsettled].join('\n')}\n`);
    process.exit(5);
  });
  const trace = fs.openSync(process.env.BRINDLE_ARGFUZZ_TRACE || '/dev/null', 'w');
  const digest = require('crypto').createHash('sha256');
  async function run() {
    for (let i = 0; i < calls; ++i) {
      const [name, a, thunk] = call();
      const line = `#${i} ${name}(${a.map((x) => describe(x)).join(', ')})`;
      fs.writeSync(trace, `${line}\n`);
      if (verbose) process.stdout.write(`${line}\n`);
      try {
        const out = thunk();
        if (out && typeof out.then === 'function') {
          unsettled.add(line);
          const settle = () => unsettled.delete(line);
          // Kept in the order of the calls, not of settling, so that the
          // calls that follow do not depend on the threads' timing.
          pending.push(out.then((v) => { settle(); return v; }, () => { settle(); return undefined; }));
        } else {
          keep(out);
        }
      } catch (e) {
        // An answer, as long as it is an Error (or a value thrown by our own
        // getters and traps passed through).
        if (!(e instanceof Error)) {
          process.stderr.write(`${line}\nthrew a non-Error: ${describe(e)}\n`);
          process.exit(4);
        }
      }
      // The work tree's name is random and the clone's folder differs from
      // machine to machine; the digest leaves both out.
      digest.update(`${line.split(base).join('<work>').split(root).join('<repo>')}\n`);
      if (pending.length >= 8) for (const v of await Promise.all(pending.splice(0))) keep(v);
    }
    for (const v of await Promise.all(pending.splice(0))) keep(v);
    // Let the walker callbacks queued after settling run too.
    await new Promise((resolve) => setTimeout(resolve, 50));
    fs.writeSync(trace, `digest ${digest.digest('hex')}\n`);
  }
  return run();
}

// ---- Parent: children watched ------------------------------------------------

function parseArgs(argv) {
  const o = { seconds: Number(process.env.FUZZ_SECONDS) || 60, seed: Date.now() % 1e9, calls: 250,
    jobs: 2, timeoutMs: 120000, rssMb: 2048, children: null, recheckLater: false };
  for (let i = 0; i < argv.length; ++i) {
    const k = argv[i];
    const v = argv[i + 1];
    if (k === '--seconds') { o.seconds = Number(v); ++i; }
    else if (k === '--children') { o.children = Number(v); ++i; }
    else if (k === '--seed') { o.seed = Number(v); ++i; }
    else if (k === '--calls') { o.calls = Number(v); ++i; }
    else if (k === '--jobs') { o.jobs = Number(v); ++i; }
    else if (k === '--replay') { o.replay = Number(v); ++i; }
    else if (k === '--check') { o.check = Number(v); ++i; }
    else if (k === '--rss-mb') { o.rssMb = Number(v); ++i; }
    else if (k === '--timeout-ms') { o.timeoutMs = Number(v); ++i; }
    else if (k === '--recheck-later') o.recheckLater = true;
    else if (k === '--child') { o.child = Number(v); ++i; }
    else throw new Error(`unknown argument ${k}`);
  }
  return o;
}

function rssMb(pid) {
  try {
    const pages = Number(fs.readFileSync(`/proc/${pid}/statm`, 'utf8').split(' ')[1]);
    return (pages * 4096) / (1 << 20);
  } catch {
    return 0;
  }
}

// The digest of the calls of each child that ended, by seed.
const childDigests = new Map();

// Runs one child; resolves to null when it ended well, else to a finding.
function runChild(seed, o) {
  const traceFile = path.join(os.tmpdir(), `brindle-argfuzz-${process.pid}-${seed}.trace`);
  return new Promise((resolve) => {
    const p = spawn(process.execPath, ['--max-old-space-size=1024', __filename, '--child', String(seed), '--calls',
      String(o.calls)], { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, BRINDLE_ARGFUZZ_TRACE: traceFile } });
    let stderr = '';
    let why = null;
    let asked = false;
    p.stderr.on('data', (d) => { if (stderr.length < 20000) stderr += d; });
    const started = Date.now();
    const watch = setInterval(() => {
      if (Date.now() - started > o.timeoutMs) why = why || `timeout after ${o.timeoutMs} ms`;
      const rss = rssMb(p.pid);
      if (rss > o.rssMb) why = why || `memory: ${Math.round(rss)} MB resident`;
      if (!why) return;
      if (!asked && why.startsWith('timeout')) {
        asked = true;
        p.kill('SIGUSR2');
        setTimeout(() => p.kill('SIGKILL'), 2000);
      } else if (!why.startsWith('timeout')) {
        p.kill('SIGKILL');
      }
    }, 100);
    p.on('exit', (code, signal) => {
      clearInterval(watch);
      let last = '';
      try {
        const text = fs.readFileSync(traceFile, 'utf8');
        const cut = text.indexOf('unsettled:\n');
        const lines = (cut < 0 ? text : text.slice(0, cut)).trimEnd().split('\n');
        last = lines[lines.length - 1] + (cut < 0 ? '' : `\n  ${text.slice(cut).trimEnd().split('\n').join('\n    ')}`);
        if (last.startsWith('digest ')) childDigests.set(seed, last.slice(7));
      } catch {}
      fs.rmSync(traceFile, { force: true });
      if (!why && (signal || code !== 0)) why = signal ? `signal ${signal}` : `exit code ${code}`;
      resolve(why ? { seed, why, last, stderr: stderr.slice(-4000) } : null);
    });
  });
}

// Over a time or memory limit, as opposed to a crash or an exit.
const loadBound = (f) => f.why.startsWith('timeout') || f.why.startsWith('memory');

function report(f, o) {
  const calls = o.calls === 250 ? '' : ` --calls ${o.calls}`;
  console.log(`args: FINDING (${f.why}) in child seed ${f.seed}\n  last call: ${f.last}\n` +
    `  replay: node fuzz/js/args.js --replay ${f.seed}${calls}\n${f.stderr}`);
}

// The child alone, with twice the limits: null if it now ends well.
function check(seed, o) {
  return runChild(seed, { ...o, timeoutMs: 2 * o.timeoutMs, rssMb: 2 * o.rssMb });
}

async function parent(o) {
  const counted = o.children !== null;
  const deadline = Date.now() + o.seconds * 1000;
  let next = o.seed;
  const end = o.seed + (counted ? o.children : Infinity);
  const ended = [];
  const findings = [];
  const candidates = [];
  console.log(`args: seed ${o.seed}, ${o.calls} calls per child, ${o.jobs} at once, ` +
    `${counted ? `${o.children} children` : `${o.seconds} s`}`);
  async function lane() {
    // Timed runs stop at the first finding; counted runs make every child.
    while (next < end && (counted || (Date.now() < deadline && findings.length === 0))) {
      const seed = next++;
      const f = await runChild(seed, o);
      if (!f) ended.push(seed);
      else if (loadBound(f)) candidates.push(f);
      else findings.push(f);
    }
  }
  await Promise.all(Array.from({ length: o.jobs }, lane));
  const ran = next - o.seed;
  for (const f of candidates.sort((a, b) => a.seed - b.seed)) {
    if (o.recheckLater) {
      console.log(`args: RECHECK ${f.seed} (${f.why})`);
      continue;
    }
    const again = await check(f.seed, o);
    if (again) findings.push({ ...again, why: `${again.why}, also when run alone with twice the limits` });
    else {
      ended.push(f.seed);
      console.log(`args: child seed ${f.seed}: ${f.why}, but not when run alone: the machine was busy, not a finding`);
    }
  }
  for (const f of findings) report(f, o);
  // A digest of every call of the children that ended well, in seed order.
  const all = require('crypto').createHash('sha256');
  for (const seed of ended.sort((a, b) => a - b)) all.update(`${seed} ${childDigests.get(seed)}\n`);
  console.log(`args: ${ran} children (${ran * o.calls} calls), digest ${all.digest('hex').slice(0, 16)}, ` +
    `${findings.length} finding(s)${o.recheckLater && candidates.length ? `, ${candidates.length} to check again` : ''}`);
  return findings.length ? 1 : 0;
}

const o = parseArgs(process.argv.slice(2));
// A fault of the fuzzer itself ends the child with its own exit code.
const fuzzerFault = (e) => {
  process.stderr.write(`argument fuzzer failed: ${e && e.stack}\n`);
  process.exit(6);
};
if (o.child !== undefined) {
  child(o.child, o.calls, false).then(() => process.exit(0), fuzzerFault);
} else if (o.replay !== undefined) {
  child(o.replay, o.calls, true).then(() => process.exit(0), fuzzerFault);
} else if (o.check !== undefined) {
  check(o.check, o).then((f) => {
    if (f) report({ ...f, why: `${f.why}, also when run alone with twice the limits` }, o);
    else console.log(`args: child seed ${o.check} ends well when run alone`);
    process.exit(f ? 1 : 0);
  });
} else {
  parent(o).then((code) => process.exit(code));
}
