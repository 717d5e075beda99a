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

# cmake as installed, recording its arguments and the npm setting it sees:
# the install below must hand `--brindle-jobs` to the build (with cmake's own
# setting unset, which would win). Unless the caller bounds the build, one
# job fewer than the default, so that a dropped setting shows.
real_cmake=$(command -v cmake)
mkdir -p "$work/bin"
cat > "$work/bin/cmake" <<EOF
#!/bin/sh
printf '%s\n' "jobs=\${npm_config_brindle_jobs:-} \$*" >> "$work/cmake-calls"
exec "$real_cmake" "\$@"
EOF
chmod +x "$work/bin/cmake"
cores=$(nproc)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$((cores > 1 ? cores - 1 : 1))}

mkdir -p "$work/app/src"
cd "$work/app"
npm init -y >/dev/null
npm pkg set allowScripts.tree-sitter=false --json
env -u CMAKE_BUILD_PARALLEL_LEVEL PATH="$work/bin:$PATH" \
  npm install --prefer-offline --no-audit --no-fund --brindle-jobs="$jobs" "../$tarball"
if ! grep -q -- "^jobs=$jobs --build .* --parallel $jobs\$" "$work/cmake-calls"; then
  echo "check-package: npm install --brindle-jobs=$jobs did not reach the build; cmake ran as:" >&2
  cat "$work/cmake-calls" >&2
  exit 1
fi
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

# A folder installed as a package (`npm install <folder>` alone would link
# it and install none of its dependencies). This compiles the module again.
mkdir -p "$work/folder-app"
cd "$work/folder-app"
npm init -y >/dev/null
npm pkg set allowScripts.tree-sitter=false --json
npm install --prefer-offline --no-audit --no-fund --install-links "$repo"
if [ -L node_modules/brindle ] || [ ! -f node_modules/brindle/build/Release/brindle.node ]; then
  echo "check-package: npm install --install-links did not install a built copy of $repo" >&2
  exit 1
fi
node -e '
const { js } = require("brindle");
const found = js.parse("fetch(a)").root().find("fetch($A)");
require("assert").strictEqual(found.getMatch("A").text(), "a");
'

echo "check-package: $tarball ($(du -k "$work/$tarball" | cut -f1) KiB) installs, requires, imports and searches;" \
  "--brindle-jobs=$jobs reaches the build; the folder installs with --install-links"
