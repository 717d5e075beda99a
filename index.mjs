// ES module entry: the very object that require('brindle') gives, as the
// default export and as named exports (a native module's properties are
// invisible to Node's detection of CommonJS exports).
import { createRequire } from 'node:module';

const brindle = createRequire(import.meta.url)('./index.js');
export default brindle;
export const {
  parse, parseAsync, kind, pattern, findInFiles, registerDynamicLanguage, parseFiles, Lang,
  html, jsx, ts, css, js, tsx, ZoRoot, ZoNode,
} = brindle;
