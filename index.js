'use strict';
// Loads the native module built by `npm install` (or `npm run build`).
// BRINDLE_ADDON overrides the path, e.g. for the sanitizer build.
const path = require('path');

const file = process.env.BRINDLE_ADDON
  ? path.resolve(process.env.BRINDLE_ADDON)
  : path.join(__dirname, 'build', 'Release', 'brindle.node');

let addon;
try {
  addon = require(file);
} catch (cause) {
  // A bare loader error ("Cannot find module ...brindle.node") does not say
  // that the add-on is built at install time, nor how to build it again.
  const missing = cause && cause.code === 'MODULE_NOT_FOUND';
  const err = new Error(
    `brindle: the native module ${file} ${missing ? 'is missing' : 'failed to load'}: ` +
      `${cause && cause.message ? cause.message.split('\n')[0] : cause}\n` +
      (process.env.BRINDLE_ADDON ? '(the path comes from BRINDLE_ADDON)\n' : '') +
      `Build it with \`npm run build\` in ${__dirname} (it needs cmake, a C++20 compiler and the ` +
      'RE2, ICU and libyaml development files; see the README), or reinstall brindle with its ' +
      'install script allowed.',
    { cause });
  err.code = 'BRINDLE_ADDON_NOT_LOADED';
  throw err;
}
module.exports = addon;
