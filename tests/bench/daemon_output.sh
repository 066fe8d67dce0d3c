#!/usr/bin/env bash
# The child watch's cost for a daemon line of 64 MiB that never ends until the end (see daemon_output.cpp).
# Usage: tests/bench/daemon_output.sh [BUILD_DIR] [REVISION]
#   REVISION  measure the child watch of another commit instead of the working tree's (e.g. a baseline
#             since the process code lives in src/shell/process/)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build}/bench
mkdir -p "$out"
root=.
if [[ -n ${2:-} ]]; then
  root=$(mktemp -d)
  trap 'rm -rf "$root"' EXIT
  git archive "$2" src/shell tests/bench/daemon_output.cpp | tar -x -C "$root"
fi
src=$root/src/shell
sources=("$src"/process/*.cpp "$src/line_splitter.cpp" "$src/relaunch.cpp" "$src/helpers/relaunch_guard.cpp")
g++ -std=c++23 -O2 -I"$src" -o "$out/daemon_output" "$root/tests/bench/daemon_output.cpp" "${sources[@]}" -lpthread
"$out/daemon_output"
