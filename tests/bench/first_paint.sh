#!/usr/bin/env bash
# Cold start to first paint, the application against a bare WebKitGTK window, the executable's size and
# the script the page loads at start.
# Usage: tests/bench/first_paint.sh [TEST_BUILD_DIR] [RELEASE_BUILD_DIR] [RUNS]
#   TEST_BUILD_DIR     a build with -DZUDODURE_AUTOMATION=ON (default build-auto)
#   RELEASE_BUILD_DIR  a normal build whose executable is measured for size (default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
test_build=${1:-build-auto}
release_build=${2:-build}
runs=${3:-10}

bare=$test_build/bench/bare_window
mkdir -p "$(dirname "$bare")"
read -ra webkit_flags <<<"$(pkg-config --cflags --libs webkit2gtk-4.1)"
g++ -std=c++20 -O2 -o "$bare" tests/bench/bare_window.cpp "${webkit_flags[@]}"

exe=$release_build/zudodure-dashboard
dist=$release_build/web-dist
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
strip -o "$stripped" "$exe"
echo "executable: $exe, $(stat -c %s "$exe") bytes ($(stat -c %s "$stripped") stripped)"
echo "front-end:  $dist, $(du -sb "$dist" | cut -f1) bytes in $(find "$dist" -type f | wc -l) files"
for script in "$dist"/assets/*.js; do
  echo "script:     $script, $(stat -c %s "$script") bytes ($(gzip -c "$script" | wc -c) gzip), all loaded at start"
done
echo "webkit2gtk: $(pkg-config --modversion webkit2gtk-4.1)"
node tests/bench/first_paint.mjs "$PWD/$test_build/zudodure-dashboard" "$PWD/$bare" "$PWD/$dist" "$runs"
