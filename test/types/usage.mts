// Every export of the package, used as a TypeScript user would, through the
// package's own name (the ES module entry).
import brindle, {
  Lang, ZoNode, ZoRoot, css, findInFiles, html, js, jsx, kind, parse, parseAsync, parseFiles, pattern,
  registerDynamicLanguage, ts, tsx,
} from 'brindle';
import type {
  Edit, FindConfig, LanguageNamespace, Matcher, NapiConfig, Pos, Range, Rule, Transformation,
} from 'brindle';

const lang: Lang = Lang.JavaScript;
const root: ZoRoot = parse(lang, 'console.log(a, b)');
const alias: ZoRoot = parse('ts', 'let x: number = 1');
const top: ZoNode = root.root();
const name: string = root.filename();

// Inspection and navigation.
const range: Range = top.range();
const start: Pos = range.start;
const counts: number[] = [start.line, start.column, start.index, top.id(), kind('js', 'identifier')];
const flags: boolean[] = [top.is('program'), top.isLeaf(), top.isNamed(), top.isNamedLeaf()];
const kinds: string[] = [top.kind(), top.kindToRefine, top.text()];
const maybe: Array<ZoNode | null> = [top.parent(), top.child(0), top.field('body'), top.next(), top.prev()];
const lists: ZoNode[][] = [top.children(), top.fieldChildren('body'), top.nextAll(), top.prevAll(), top.ancestors()];
const same: ZoRoot = top.getRoot();

// Search with each kind of matcher.
const rule: Rule = {
  any: [
    { pattern: 'console.log($$$ARGS)' },
    { pattern: { context: 'class A { $F }', selector: 'method_definition', strictness: 'relaxed' } },
    { kind: 'call_expression > identifier', regex: '^a', nthChild: { position: '2n+1', ofRule: { kind: 'identifier' }, reverse: true } },
    { range: { start: { line: 0, column: 0 }, end: [0, 17] } },
    { inside: { kind: 'program', stopBy: 'end', field: 'body' }, not: { has: { kind: 'string', stopBy: { kind: 'arguments' } } } },
    { precedes: { kind: 'identifier', stopBy: 'neighbor' }, follows: { regex: 'x' } },
    { all: [{ matches: 'isCall' }, { nthChild: 1 }] },
  ],
};
const transform: Record<string, Transformation> = {
  S: { substring: { source: '$A', startChar: 1, endChar: -1 } },
  R: { replace: { source: '$A', replace: '(\\w+)', by: '${1}_' } },
  C: { convert: { source: '$A', toCase: 'snakeCase', separatedBy: ['caseChange', { dash: null }] } },
  W: { rewrite: { source: '$A', rewriters: [], joinBy: ', ' } },
  T: 'convert($A, toCase=upperCase)',
};
const config: NapiConfig = {
  rule,
  constraints: { A: { regex: '^[a-z]' } },
  utils: { isCall: { kind: 'call_expression' } },
  transform,
  language: 'JavaScript',
};
const matchers: Matcher[] = ['console.log($A)', kind(lang, 'call_expression'), config, pattern('js', '$A')];
for (const m of matchers) {
  const found: ZoNode | null = top.find(m);
  const all: ZoNode[] = top.findAll(m);
  const tests: boolean[] = [top.matches(m), top.inside(m), top.has(m), top.precedes(m), top.follows(m)];
  void [found, all, tests];
}
const call = top.find('console.log($$$ARGS)');
if (call) {
  const a: ZoNode | null = call.getMatch('A');
  const args: ZoNode[] = call.getMultipleMatches('ARGS');
  const t: string | null = call.getTransformed('T');
  const edit: Edit = call.replace('log()');
  const edits: Edit[] = [edit, { startPos: 0, endPos: 1, insertedText: '' }];
  const out: string = top.commitEdits(edits);
  void [a, args, t, out];
}

// Namespaces, background parsing and the file searches.
const namespaces: LanguageNamespace[] = [html, js, jsx, ts, tsx, css, brindle.js];
const find: FindConfig = { paths: ['src'], matcher: js.pattern('require($M)'), languageGlobs: ['*.cjs'] };
async function searches(): Promise<number[]> {
  const parsed: ZoRoot = await parseAsync('css', 'a { color: red }');
  const fromNs: ZoRoot = await tsx.parseAsync('<a/>');
  void [parsed, fromNs];
  const matched: number = await findInFiles(Lang.TypeScript, find, (err, nodes) => {
    const first: null = err;
    const files: string[] = nodes.map((n) => n.getRoot().filename());
    void [first, files];
  });
  const viaNs: number = await ts.findInFiles(find, (_err, nodes: ZoNode[]) => void nodes);
  const files: number = await parseFiles(['src'], (_err, r: ZoRoot) => void r.root());
  const globbed: number = await parseFiles({ paths: ['src'], languageGlobs: { Html: ['*.vue'] } }, () => {});
  return [matched, viaNs, files, globbed];
}
registerDynamicLanguage({
  mylang: { libraryPath: '/x/mylang.so', languageSymbol: 'tree_sitter_mylang', metaVarChar: '$', expandoChar: 'µ', extensions: ['my'] },
  other: { libraryPath: { 'x86_64-unknown-linux-musl': '/x/other.so' }, extensions: [] },
});
const defaultIsModule: typeof brindle.parse = parse;
const classes: [typeof ZoRoot, typeof ZoNode] = [brindle.ZoRoot, brindle.ZoNode];

export { alias, name, counts, flags, kinds, maybe, lists, same, namespaces, searches, defaultIsModule, classes };
