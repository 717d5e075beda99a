'use strict';
// Loads the native module built by `npm install` (or `npm run build`).
// BRINDLE_ADDON overrides the path, e.g. for the sanitizer build.
const path = require('path');

module.exports = require(process.env.BRINDLE_ADDON
  ? path.resolve(process.env.BRINDLE_ADDON)
  : path.join(__dirname, 'build', 'Release', 'brindle.node'));
