// Type declarations of the native module, as required (CommonJS) and, through
// index.d.mts, as imported.

/** The five built-in languages, each mapped to its own name. */
export declare const Lang: {
  readonly Html: 'Html';
  readonly JavaScript: 'JavaScript';
  readonly Tsx: 'Tsx';
  readonly Css: 'Css';
  readonly TypeScript: 'TypeScript';
};
export type Lang = (typeof Lang)[keyof typeof Lang];

/**
 * A language name: a `Lang` value, an alias (`js`, `jsx`, `ts`, `tsx`, `html`,
 * `css`; ASCII case ignored) or the exact name of a language registered with
 * `registerDynamicLanguage`.
 */
export type LanguageName = Lang | (string & {});

/**
 * A location in a document. All three numbers count from zero in UTF-16 code
 * units, as JavaScript strings do: a character above U+FFFF counts twice.
 */
export interface Pos {
  /** Row. */
  line: number;
  /** UTF-16 code units from the start of the line. */
  column: number;
  /** UTF-16 code units from the start of the document. */
  index: number;
}

/** A node's span; `end` is exclusive. */
export interface Range {
  start: Pos;
  end: Pos;
}

/** A replacement of a document span, as made by `ZoNode.replace`. */
export interface Edit {
  /** Document offset in UTF-16 code units where the replaced span starts. */
  startPos: number;
  /** Document offset in UTF-16 code units where the replaced span ends (exclusive). */
  endPos: number;
  insertedText: string;
}

/** How closely a pattern must match; `smart` when not given. */
export type Strictness = 'cst' | 'smart' | 'ast' | 'relaxed' | 'signature' | 'template';

/** A pattern parsed inside a surrounding context, matched at the node the selector picks. */
export interface ContextualPattern {
  /** Code in the document's language that contains the pattern. */
  context: string;
  /** Kind of the node inside `context` that is the pattern (by default the context's single node). */
  selector?: string | null;
  strictness?: Strictness | { [K in Strictness]?: null } | null;
}

/** A 1-based position, or an An+B formula such as `2n+1`. */
export type NthChildPosition = number | string;

export interface NthChildObject {
  position: NthChildPosition;
  /** Count only the siblings that match this rule. */
  ofRule?: Rule | null;
  /** Count from the last sibling. */
  reverse?: boolean;
}

/** A point of a `range` rule: zero-based row, and column in UTF-16 code units. */
export interface RulePosition {
  line: number;
  column: number;
}

/** An exact span: the node must start and end exactly there. */
export interface RuleRange {
  start: RulePosition | [line: number, column: number];
  end: RulePosition | [line: number, column: number];
}

/**
 * Where the search for the related node stops: `"neighbor"` (the default)
 * tests only the nearest candidates (the parent, the direct children, the
 * next or the previous sibling), `"end"` goes on to the end in its direction,
 * and a rule goes no further than a node that matches it (that node is still
 * tested; for `has`, its subtree is not entered).
 */
export type StopBy = 'neighbor' | 'end' | Rule;

/** The value of `precedes` and `follows`: a rule for the sibling, and how far to look. */
export interface SiblingRelation extends Rule {
  /** Default `"neighbor"`: only the next (or previous) sibling is tested. */
  stopBy?: StopBy;
}

/** The value of `inside` and `has`: a rule for the ancestor or descendant. */
export interface Relation extends SiblingRelation {
  /**
   * Default `"neighbor"`: `inside` tests only the parent and `has` only the
   * direct children; `"end"` searches all ancestors or all descendants.
   */
  stopBy?: StopBy;
  /**
   * Ties the relation to one grammar field: for `inside`, the ancestor must
   * hold this node (or the ancestor below it on the way up) in that field;
   * for `has`, the descendant must be this node's child in that field (or,
   * with `stopBy`, lie below that child).
   */
  field?: string | null;
}

/**
 * A rule object: every key given must match. An empty one is refused ("Rule
 * must have one positive matcher."); any one key, even `not` or a relation
 * alone, is enough.
 */
export interface Rule {
  /** Code with meta-variables: `$A` (one named node), `$$A` (any node), `$_X` (not captured), `$$$ARGS` (a run of nodes). */
  pattern?: string | ContextualPattern;
  /** A kind name, or a selector such as `call_expression > identifier`. */
  kind?: string;
  /** An RE2 regular expression that must find a match in the node's text. */
  regex?: string;
  /** The node's position among its parent's named children. */
  nthChild?: NthChildPosition | NthChildObject;
  range?: RuleRange;
  /** Some ancestor matches (only the parent unless `stopBy` says otherwise). */
  inside?: Relation;
  /** Some descendant matches (only direct children unless `stopBy` says otherwise). */
  has?: Relation;
  /** Some later sibling matches (only the next one unless `stopBy` says otherwise). */
  precedes?: SiblingRelation;
  /** Some earlier sibling matches (only the previous one unless `stopBy` says otherwise). */
  follows?: SiblingRelation;
  all?: Rule[];
  any?: Rule[];
  not?: Rule;
  /** The name of a rule defined in the configuration's `utils`. */
  matches?: string;
}

export type StringCase =
  | 'lowerCase' | 'upperCase' | 'capitalize' | 'camelCase' | 'snakeCase' | 'kebabCase' | 'pascalCase';
export type CaseSeparator = 'caseChange' | 'dash' | 'dot' | 'slash' | 'space' | 'underscore';

export interface Substring {
  /** The meta-variable whose text is cut, e.g. `$A`. */
  source: string;
  /** First character kept, in Unicode scalar values; negative counts from the end. */
  startChar?: number | null;
  /** Character after the last one kept; negative counts from the end. */
  endChar?: number | null;
}
export interface Replace {
  source: string;
  /** An RE2 regular expression. */
  replace: string;
  /** The replacement: `$$`, `$1`, `${name}` and `$name` refer to the groups. */
  by: string;
}
export interface Convert {
  source: string;
  toCase: StringCase | { [K in StringCase]?: null };
  separatedBy?: Array<CaseSeparator | { [K in CaseSeparator]?: null }> | null;
}
export interface Rewrite {
  source: string;
  rewriters: string[];
  joinBy?: string | null;
}

/**
 * A transformation: an object with one key, or the same as a string such as
 * `"substring($A, startChar=1)"` or `"convert($A, toCase=snakeCase)"`, whose
 * argument values are read as YAML.
 */
export type Transformation =
  | string
  | { substring: Substring }
  | { replace: Replace }
  | { convert: Convert }
  | { rewrite: Rewrite };

/** A rule configuration: the object form of a matcher, and what `pattern()` returns. */
export interface NapiConfig {
  rule: Rule;
  /** Meta-variable name (without `$`) to a rule that its capture must also match. */
  constraints?: Record<string, Rule>;
  /** Carried along but not consulted: the node's document (or the search) decides the language. */
  language?: LanguageName;
  /** New name to a transformation of a capture; read the result with `getTransformed(name)`. */
  transform?: Record<string, Transformation>;
  /** Rules that `matches` can name, visible only inside this configuration. */
  utils?: Record<string, Rule>;
}

/** A pattern string, a kind id from `kind()`, or a rule configuration. */
export type Matcher = string | number | NapiConfig;

/** A parsed document. Made only by the module: `new ZoRoot()` throws. */
export declare class ZoRoot {
  private constructor();
  /** The tree's root node. */
  root(): ZoNode;
  /** The walked path for files, `"anonymous"` for parsed strings. */
  filename(): string;
}

/**
 * A node of a `ZoRoot`; it keeps its root alive. Every method returns fresh
 * objects: compare nodes with `id()`. Made only by the module.
 */
export declare class ZoNode {
  private constructor();

  /** Some earlier sibling matches (any of them, not only the previous one). */
  follows(m: Matcher): boolean;
  /** The node a meta-variable captured (name without `$`), or null. */
  getMatch(name: string): ZoNode | null;
  /**
   * The nodes a `$$$NAME` meta-variable captured, including the anonymous
   * nodes between them such as the separating commas.
   */
  getMultipleMatches(name: string): ZoNode[];
  /** The text a `transform` entry of the matching configuration computed, or null. */
  getTransformed(name: string): string | null;
  /** Some descendant matches, at any depth. */
  has(m: Matcher): boolean;
  /** Some ancestor matches, up to the root. */
  inside(m: Matcher): boolean;
  /** This node matches. */
  matches(m: Matcher): boolean;
  /** Some later sibling matches (any of them, not only the next one). */
  precedes(m: Matcher): boolean;

  /** Parent first, up to the root. */
  ancestors(): ZoNode[];
  /** The i-th child, anonymous children counted; null past the end. */
  child(i: number): ZoNode | null;
  children(): ZoNode[];
  /** The first child in that field, or null. */
  field(name: string): ZoNode | null;
  fieldChildren(name: string): ZoNode[];
  /** The first match in pre-order, this node first, or null. */
  find(m: Matcher): ZoNode | null;
  /** Every match in pre-order, nested matches included. */
  findAll(m: Matcher): ZoNode[];
  /** The very `ZoRoot` this node belongs to. */
  getRoot(): ZoRoot;
  /** The same number for the same node. */
  id(): number;
  next(): ZoNode | null;
  /** Later siblings, nearest first. */
  nextAll(): ZoNode[];
  parent(): ZoNode | null;
  prev(): ZoNode | null;
  /** Earlier siblings, nearest first. */
  prevAll(): ZoNode[];

  is(kind: string): boolean;
  isLeaf(): boolean;
  isNamed(): boolean;
  isNamedLeaf(): boolean;
  /** The kind name; `"ERROR"` for error nodes. */
  kind(): string;
  /** The kind name, as a getter. */
  readonly kindToRefine: string;
  range(): Range;
  text(): string;

  /** The node's text with the edits applied; the document does not change. */
  commitEdits(edits: Edit[]): string;
  /** An edit that replaces this node's span with `text`. */
  replace(text: string): Edit;
}

/** Options of `findInFiles`. */
export interface FindConfig {
  /**
   * Files and directories to search; a file named here is always searched. A
   * path that does not exist is dropped without an error.
   */
  paths: string[];
  /** A rule configuration (not a pattern string: use `pattern()` to make one). */
  matcher: NapiConfig;
  /** Further file-name globs of the search language, e.g. `['*.vue']`. */
  languageGlobs?: string[];
}

/** Called once per file with at least one match; the nodes share one `ZoRoot`. */
export type FindCallback = (err: null, nodes: ZoNode[]) => void;
/** Called once per parsed file. */
export type ParseCallback = (err: null, root: ZoRoot) => void;

/** Options of `parseFiles`. */
export interface FileOption {
  paths: string[];
  /** Language name to further file-name globs, e.g. `{ Html: ['*.vue'] }`. */
  languageGlobs: Record<string, string[]>;
}

/** The functions of one built-in language. */
export interface LanguageNamespace {
  parse(src: string): ZoRoot;
  parseAsync(src: string): Promise<ZoRoot>;
  kind(kindName: string): number;
  pattern(src: string): NapiConfig;
  findInFiles(config: FindConfig, callback: FindCallback): Promise<number>;
}

/** A grammar in a shared library, for `registerDynamicLanguage`. */
export interface CustomLang {
  /** A path, or target name to path; this build reads the key `x86_64-unknown-linux-musl`. */
  libraryPath: string | { [target: string]: string };
  /** The language function; default `tree_sitter_<name>`. */
  languageSymbol?: string | null;
  /** One character that marks meta-variables in patterns; default `$`. */
  metaVarChar?: string | null;
  /** One character that replaces `metaVarChar` in the parsed pattern text; default `metaVarChar`. */
  expandoChar?: string | null;
  /** File extensions without the dot, for the file searches. */
  extensions: string[];
}

export declare function parse(lang: LanguageName, src: string): ZoRoot;
/** Parses on Node's worker pool. */
export declare function parseAsync(lang: LanguageName, src: string): Promise<ZoRoot>;
/** The numeric id of a named node kind, 0 if the grammar has none. */
export declare function kind(lang: LanguageName, kindName: string): number;
/** `{ rule: { pattern: src }, language: lang }`. */
export declare function pattern(lang: LanguageName, src: string): NapiConfig;
/**
 * Searches files below `config.paths`, parsing each with `lang`; resolves to
 * the number of files with at least one match.
 */
export declare function findInFiles(lang: LanguageName, config: FindConfig, callback: FindCallback): Promise<number>;
/** Replaces all earlier dynamic languages with these, keyed by language name. */
export declare function registerDynamicLanguage(langs: Record<string, CustomLang>): void;
/**
 * Parses every file below the paths whose name belongs to a known language;
 * resolves to the number of files parsed.
 */
export declare function parseFiles(paths: string[] | FileOption, callback: ParseCallback): Promise<number>;

export declare const html: LanguageNamespace;
/** JavaScript, as `js`. */
export declare const jsx: LanguageNamespace;
export declare const ts: LanguageNamespace;
export declare const css: LanguageNamespace;
export declare const js: LanguageNamespace;
export declare const tsx: LanguageNamespace;
