#!/bin/sh
# Installs what building Brindle needs on Debian (bookworm or later) and checks
# for Node.js 20 or later. Runs as root, or as a user with sudo.
set -eu

if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
elif command -v sudo >/dev/null 2>&1; then
  as_root() { sudo "$@"; }
else
  echo "setup-debian.sh: run as root or install sudo" >&2
  exit 1
fi

# cmake, ninja and g++ build the module; pkg-config finds RE2 and libyaml;
# libgtest-dev is for the C++ tests. python3 and make are for npm versions
# that run tree-sitter's own install script (which builds its JavaScript
# binding when its prebuilt one does not load).
packages="cmake ninja-build g++ pkg-config libre2-dev libicu-dev libyaml-dev libgtest-dev python3 make"

node_major() { node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0; }

as_root apt-get update
# Debian's own nodejs is new enough from trixie (20) on; bookworm's is 18.
if [ "$(node_major)" -lt 20 ]; then
  candidate=$(apt-cache policy nodejs | sed -n 's/^ *Candidate: *\([0-9]*\).*/\1/p')
  if [ "${candidate:-0}" -lt 20 ]; then
    echo "setup-debian.sh: Node.js 20 or later is needed (found $(node --version 2>/dev/null || echo none)," \
      "and this Debian offers nodejs ${candidate:-none}): install it from nodejs.org, then run this again" >&2
    exit 1
  fi
  packages="$packages nodejs npm"
fi
# shellcheck disable=SC2086
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y $packages
echo "setup-debian.sh: ready (node $(node --version), $(cmake --version | head -n 1))"
