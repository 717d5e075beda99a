#!/usr/bin/env bash
# The package as users get it: packs it, installs the tarball into a fresh
# project (npm's cache serves the dependencies when the registry cannot),
# then requires and imports it by name there and runs a search.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball=$(npm pack --silent --pack-destination "$work")

# Only what the build and the runtime need.
extra=$(tar tzf "$work/$tarball" | sed 's|^package/||' |
  grep -Ev '^(package\.json|README\.md|LICENSE|index\.(js|mjs|d\.ts|d\.mts)|scripts/(build|dependencies)\.js|CMakeLists\.txt|cmake/.*|src/.*)$' || true)
if [ -n "$extra" ]; then
  echo "check-package: unexpected files in $tarball:" >&2
  echo "$extra" >&2
  exit 1
fi

mkdir -p "$work/app/src"
cd "$work/app"
npm init -y >/dev/null
npm pkg set allowScripts.tree-sitter=false --json
npm install --prefer-offline --no-audit --no-fund "../$tarball"
printf 'fetch(a);\nfetch(b, c);\n' > src/one.js
printf 'other(fetch(d));\n' > src/two.js

node -e '
const assert = require("assert");
const brindle = require("brindle");
const lines = [];
brindle.findInFiles("js", { paths: ["src"], matcher: brindle.js.pattern("fetch($$$A)") }, (err, nodes) => {
  for (const n of nodes) lines.push(`${n.getRoot().filename()}:${n.range().start.line + 1}`);
}).then((files) => {
  assert.strictEqual(files, 2);
  setImmediate(() => {
    assert.deepStrictEqual(lines.sort(), ["src/one.js:1", "src/one.js:2", "src/two.js:1"]);
    console.log("require: found", lines.join(" "));
  });
});
'
node --input-type=module -e '
import assert from "assert";
import { createRequire } from "module";
import brindle, { parse, findInFiles, js } from "brindle";
assert.strictEqual(brindle, createRequire(import.meta.url)("brindle"));
assert.strictEqual(findInFiles, brindle.findInFiles);
assert.strictEqual(js, brindle.js);
const call = parse("TypeScript", "let n: number = f(1)").root().find("f($X)");
assert.strictEqual(call.getMatch("X").text(), "1");
console.log("import: found", call.text());
'
# The packed declarations, as a TypeScript project that imports the package sees them.
printf '%s\n' "import brindle, { parse } from 'brindle';" \
  "export const n: number = parse('js', 'a').root().findAll('a').length + Object.keys(brindle).length;" > check.mts
printf '%s\n' '{ "compilerOptions": { "strict": true, "noEmit": true, "module": "nodenext",' \
  '"target": "es2022", "lib": ["es2022"], "types": [] }, "files": ["check.mts"] }' > tsconfig.json
"$repo/node_modules/.bin/tsc" -p .

echo "check-package: $tarball ($(du -k "$work/$tarball" | cut -f1) KiB) installs, requires, imports and searches"
