// Wrong uses the declarations must refuse: tsc fails if any line below
// compiles without the error its directive expects.
import { Lang, ZoNode, findInFiles, js, parse, parseFiles } from 'brindle';

const top = parse('js', 'a').root();
// @ts-expect-error: misspelt rule key
top.find({ rule: { patern: 'a' } });
// @ts-expect-error: misspelt relation key (the module would silently ignore it)
top.find({ rule: { kind: 'identifier', inside: { kind: 'program', stopby: 'end' } } });
// @ts-expect-error: stopBy takes "neighbor", "end" or a rule
top.has({ rule: { has: { kind: 'identifier', stopBy: 'End' } } });
// @ts-expect-error: field exists only on inside and has
top.matches({ rule: { precedes: { kind: 'identifier', field: 'body' } } });
// @ts-expect-error: unknown strictness
top.find({ rule: { pattern: { context: 'a', strictness: 'loose' } } });
// @ts-expect-error: unknown case name
top.find({ rule: { pattern: '$A' }, transform: { B: { convert: { source: '$A', toCase: 'camelcase' } } } });
// @ts-expect-error: a rule configuration needs `rule`
top.find({ constraints: {} });
// @ts-expect-error: findInFiles takes a rule configuration, not a pattern string
void findInFiles('js', { paths: ['.'], matcher: 'a($B)' }, () => {});
// @ts-expect-error: findInFiles' languageGlobs is an array
void js.findInFiles({ paths: ['.'], matcher: js.pattern('a'), languageGlobs: { JavaScript: ['*.cjs'] } }, () => {});
// @ts-expect-error: parseFiles' languageGlobs is an object of arrays
void parseFiles({ paths: ['.'], languageGlobs: ['*.vue'] }, () => {});
// @ts-expect-error: the classes cannot be constructed
new ZoNode();
// @ts-expect-error: Lang holds only the five built-in names
void Lang.Python;
// @ts-expect-error: range() gives an object, not a number
const n: number = top.range();
void n;
