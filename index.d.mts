// Type declarations for `import`: the same surface as index.d.ts, plus the
// default export, which is the object that require() gives.
import * as brindle from './index.js';

export * from './index.js';
export default brindle;
