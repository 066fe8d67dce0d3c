#!/usr/bin/env bash
# Checks the formatting of every source file: clang-format (.clang-format) on the native code, Prettier
# (.prettierrc.json) on the front-end, the stand-ins and the browser and desktop tests. Fails on the first
# difference and names the files. `format.sh --write` formats them in place instead.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/node-path.sh

native=()
while IFS= read -r -d '' f; do native+=("$f"); done < <(git ls-files -z --cached --others --exclude-standard \
  -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tests/*.c' 'tools/*.cpp' 'tools/*.h')
scripts=("web/**/*.{ts,tsx,mjs,js,css,html,json}" "tools/standin/**/*.{mjs,js,json}" "tests/e2e/**/*.{mjs,js,json}")
prettier=web/node_modules/.bin/prettier

if [[ ${1:-} == --write ]]; then
  clang-format -i "${native[@]}"
  "$prettier" --write --log-level warn "${scripts[@]}"
  exit
fi

status=0
if ! clang-format --dry-run --Werror "${native[@]}" 2>/tmp/clang-format.$$; then
  grep -oE '^[^:]+\.(cpp|h|c):' /tmp/clang-format.$$ | sort -u | sed 's/:$/: not formatted (clang-format)/'
  status=1
fi
rm -f /tmp/clang-format.$$
"$prettier" --check --log-level warn "${scripts[@]}" || status=1
((status == 0)) && echo "formatting: ${#native[@]} native files and the scripts are formatted"
exit $status
