#!/usr/bin/env bash
# Configures and builds one build tree: build.sh DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-path.sh
dir=$1; shift
# Node and npm as this PATH finds them, not as an earlier configure of the tree cached them.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNODE="$(command -v node)" -DNPM="$(command -v npm)" \
  "$@" >/dev/null
ninja -C "$dir"
