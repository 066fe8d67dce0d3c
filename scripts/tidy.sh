#!/usr/bin/env bash
# clang-tidy (.clang-tidy: bugprone, performance, concurrency) over every translation unit in src/, as the
# tree build/ compiles it, and again as build-auto/ compiles the ones that test builds compile differently
# (ZUDODURE_AUTOMATION). Needs both trees configured (scripts/build.sh); their compile_commands.json say how
# each unit is compiled. Fails on any finding and prints the findings. tidy.sh [JOBS] (default 4)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
jobs=${1:-4}
tidy=clang-tidy-19  # Debian 12's clang-tidy 14 cannot read libstdc++'s <expected> under C++23

# The source files a tree's compilation database lists, under src/.
units_of() {
  [[ -f $1/compile_commands.json ]] || { echo "tidy: $1/compile_commands.json is missing; build $1 first" >&2; return 1; }
  sed -n 's/^  "file": "\(.*\)",\{0,1\}$/\1/p' "$1/compile_commands.json" | grep "^$PWD/src/"
}
units=()
build_units=$(units_of build) || exit 1
auto_units=$(units_of build-auto) || exit 1
while IFS= read -r f; do units+=(build "$f"); done <<<"$build_units"
while IFS= read -r f; do
  ! grep -q ZUDODURE_AUTOMATION "$f" || units+=(build-auto "$f")
done <<<"$auto_units"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One clang-tidy a unit, JOBS at once; each writes its findings (standard output) to a file of its own, so
# that the findings of different units never interleave.
printf '%s\0' "${units[@]}" | xargs -0 -n 2 -P "$jobs" bash -c '
  log=$1/$(tr / _ <<<"$2:$3")
  "$0" --quiet -p "$2" "$3" >"$log.out" 2>"$log.err" || echo "$3 (as $2 compiles it)" >"$log.failed"' \
  "$tidy" "$out"

shopt -s nullglob
failed=("$out"/*.failed)
if ((${#failed[@]})); then
  for f in "$out"/*.failed; do
    echo "::: $(cat "$f")"
    # A unit that does not compile, or a crash, says why on standard error.
    if [[ -s ${f%.failed}.out ]]; then cat "${f%.failed}.out"; else cat "${f%.failed}.err"; fi
  done
  # A header's finding shows in every unit that includes it: once more each, in one list.
  echo "clang-tidy: findings in ${#failed[@]} of $((${#units[@]} / 2)) units (.clang-tidy):"
  cat "$out"/*.out | grep -E '^[^ ].*: (error|warning): ' | sort -u
  exit 1
fi
echo "clang-tidy: $((${#units[@]} / 2)) units in src/ are clean (.clang-tidy)"
