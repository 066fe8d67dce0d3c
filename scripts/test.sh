#!/usr/bin/env bash
# Sets up, builds and runs every test: native (ctest), front-end (Vitest), stand-ins (node:test),
# browser tests (headless Chromium) and desktop tests (the real executable under Xvfb). clang-tidy over src/
# (scripts/tidy.sh) runs beside them at the lowest priority, mostly while the desktop tests wait on the app,
# and reports after them as the stage `tidy`, at normal priority once they are done.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
bash scripts/setup.sh || exit 1
source scripts/node-path.sh

logs=build/test-logs
failed=()
stage() {
  local name=$1; shift
  echo "::: $name"
  mkdir -p "$logs"
  if ! "$@" 2>&1 | tee "$logs/$name.log"; then failed+=("$name"); fi
}

# Adds up what each runner reported, for one closing line.
count() {
  local log passed=0 fails=0 p f
  for log in "$logs"/*.log; do
    local text
    text=$(sed 's/\x1b\[[0-9;]*m//g' "$log")
    if [[ $text =~ ([0-9]+)%\ tests\ passed,\ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
      f=${BASH_REMATCH[2]}; p=$((BASH_REMATCH[3] - f))
    elif [[ $text =~ Tests\ +(([0-9]+)\ failed\ \|\ )?([0-9]+)\ passed ]]; then
      f=${BASH_REMATCH[2]:-0}; p=${BASH_REMATCH[3]}
    else
      p=$(grep -E '^# pass [0-9]+' <<<"$text" | tail -1 | awk '{print $3}')
      f=$(grep -E '^# fail [0-9]+' <<<"$text" | tail -1 | awk '{print $3}')
    fi
    passed=$((passed + ${p:-0})); fails=$((fails + ${f:-0}))
  done
  echo "total: $passed passed, $fails failed"
}

# The desktop tests' build talks to stand-in gateway ports of its own, so a running demo does not interfere
# (two checkouts tested at once on one machine give each other different ports through these variables).
export ZUDODURE_TEST_GATEWAY_URL=${ZUDODURE_TEST_GATEWAY_URL:-http://127.0.0.1:18787}
export ZUDODURE_TEST_MCP_GATEWAY_URL=${ZUDODURE_TEST_MCP_GATEWAY_URL:-http://127.0.0.1:18788}
bash scripts/build.sh build -DZUDODURE_BUILD_TESTS=ON || exit 1
bash scripts/build.sh build-auto -DZUDODURE_AUTOMATION=ON -DZUDODURE_BUILD_TESTS=OFF \
  -DZUDODURE_GATEWAY_URL="$ZUDODURE_TEST_GATEWAY_URL" -DZUDODURE_MCP_GATEWAY_URL="$ZUDODURE_TEST_MCP_GATEWAY_URL" || exit 1
rm -rf "$logs"
mkdir -p "$logs"
# Moves a process and everything it started to normal scheduling, each one before its children are listed:
# a child started meanwhile inherits the new policy, one started before is listed.
to_normal_scheduling() {
  local child
  chrt --other -a -p 0 "$1" >/dev/null 2>&1 || return 0 # ended meanwhile
  for child in $(ps -o pid= --ppid "$1"); do to_normal_scheduling "$child"; done
}

# Minutes of CPU over the GTK and WebKit headers, which the other stages leave idle for most of their time.
# SCHED_IDLE: it yields the CPU to anything else that wants it, the app under test above all.
chrt --idle 0 bash scripts/tidy.sh 4 >"$logs/tidy.log" 2>&1 &
tidy_pid=$!

stage format bash scripts/format.sh
stage native ctest --test-dir build --output-on-failure -j 8
stage web-types bash -c 'cd web && npx tsc --noEmit'
stage web bash -c 'cd web && npx vitest run'
stage setup-debian-node bash tests/setup/debian_node.sh
stage standins bash -c 'shopt -s nullglob; files=(tools/standin/*/*.test.mjs); ((${#files[@]} == 0)) || node --test "${files[@]}"'
stage browser bash -c 'shopt -s nullglob; files=(tests/e2e/browser/*.test.mjs); ((${#files[@]} == 0)) || ZUDODURE_WEB_DIST=$PWD/build/web-dist node --test --test-concurrency=1 "${files[@]}"'
stage desktop bash scripts/private-net.sh bash -c 'ZUDODURE_TEST_BINARY=$PWD/build-auto/zudodure-dashboard ZUDODURE_TEST_PRODUCT_BINARY=$PWD/build/zudodure-dashboard node --test --test-concurrency=1 tests/e2e/desktop/*.test.mjs'
echo "::: tidy"
# Nothing else is left to yield to: under load from outside (other builds) SCHED_IDLE would never run it.
to_normal_scheduling "$tidy_pid"
if wait "$tidy_pid"; then tail -n 1 "$logs/tidy.log"; else cat "$logs/tidy.log"; failed+=(tidy); fi

if ((${#failed[@]})); then
  echo "failed stages: ${failed[*]}"
  count
  exit 1
fi
echo "all stages passed"
count
