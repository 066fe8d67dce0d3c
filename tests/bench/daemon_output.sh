#!/usr/bin/env bash
# The child watch's cost for a daemon line of 64 MiB that never ends until the end (see daemon_output.cpp).
# Usage: tests/bench/daemon_output.sh [BUILD_DIR] [REVISION]
#   REVISION  measure the child watch of another commit instead of the working tree's (e.g. a baseline)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build}/bench
mkdir -p "$out"
src=src/shell
sources=("$src/child_process.cpp" "$src/line_splitter.cpp")
if [[ -n ${2:-} ]]; then
  src=$(mktemp -d)
  trap 'rm -rf "$src"' EXIT
  for f in child_process.h child_process.cpp line_splitter.h line_splitter.cpp; do
    git show "$2:src/shell/$f" > "$src/$f" 2>/dev/null || rm -f "$src/$f"
  done
  sources=("$src"/*.cpp)
fi
g++ -std=c++23 -O2 -I"$src" -o "$out/daemon_output" tests/bench/daemon_output.cpp "${sources[@]}" -lpthread
"$out/daemon_output"
