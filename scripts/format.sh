#!/usr/bin/env bash
# Checks the formatting of every source file: clang-format (.clang-format) on the native code, Prettier
# (.prettierrc.json) on the front-end, the page scripts in src/, the stand-ins, the browser and desktop
# tests, the benchmarks and the app's configuration; lints the scripts with ESLint (web/eslint.config.js:
# React's hooks rules, import cycles) and the shell scripts with shellcheck (.shellcheckrc); finds the
# front-end's needless exports and unused files and dependencies with knip (web/knip.config.js); and checks
# that no two tracked paths differ only in letter case. Fails on the first difference and names the files.
# `format.sh --write` formats them in place instead (lint findings stay to be mended by hand).
set -uo pipefail
cd "$(dirname "$0")/.." || exit
source scripts/node-path.sh

native=()
while IFS= read -r -d '' f; do native+=("$f"); done < <(git ls-files -z --cached --others --exclude-standard \
  -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tests/*.c' 'tools/*.cpp' 'tools/*.h')
scripts=("web/**/*.{ts,tsx,mjs,js,css,html,json}" "tools/standin/**/*.{mjs,js,json}" "tests/e2e/**/*.{mjs,js,json}"
  "tests/bench/**/*.{mjs,js,json}" "app-config/*.json" "src/**/*.js")
prettier=web/node_modules/.bin/prettier
# The scripts the shell embeds into the page are linted with the rest.
linted=(web tools/standin tests/e2e)
while IFS= read -r -d '' f; do linted+=("$f"); done < <(git ls-files -z --cached --others --exclude-standard -- 'src/*.js')

if [[ ${1:-} == --write ]]; then
  clang-format -i "${native[@]}"
  "$prettier" --write --log-level warn "${scripts[@]}"
  exit
fi

# ESLint takes the longest: it runs beside the formatters. Without a cache, which would miss an import
# cycle closed by a change to another file.
web/node_modules/.bin/eslint --config web/eslint.config.js --max-warnings 0 "${linted[@]}" >/tmp/eslint.$$ 2>&1 &
eslint_pid=$!
(cd web && node_modules/.bin/knip --no-progress) >/tmp/knip.$$ 2>&1 &
knip_pid=$!

status=0
if ! clang-format --dry-run --Werror "${native[@]}" 2>/tmp/clang-format.$$; then
  grep -oE '^[^:]+\.(cpp|h|c):' /tmp/clang-format.$$ | sort -u | sed 's/:$/: not formatted (clang-format)/'
  status=1
fi
rm -f /tmp/clang-format.$$
"$prettier" --check --log-level warn "${scripts[@]}" || status=1
# On a case-insensitive file system two paths that differ only in letter case are one, and an import that
# leaves out the extension may reach the wrong one of `Page.tsx` and `page.ts`: no two tracked paths
# (folders included, a module's extension left out) may differ only in case.
case_clashes=$(git ls-files | awk '{
  n = split($0, part, "/"); path = ""
  for (i = 1; i <= n; i++) {
    path = path (i > 1 ? "/" : "") part[i]; name = path
    if (i == n) sub(/\.(tsx?|jsx?|mjs|cjs)$/, "", name)
    key = tolower(name)
    if (!((key, name) in seen)) { seen[key, name]; count[key]++; paths[key] = paths[key] " " path }
  }
} END { for (key in count) if (count[key] > 1) print "differ only in letter case:" paths[key] }')
[[ -z $case_clashes ]] || { echo "$case_clashes"; status=1; }
# The shell scripts (.shellcheckrc).
shell_scripts=()
while IFS= read -r -d '' f; do shell_scripts+=("$f"); done < <(git ls-files -z --cached --others \
  --exclude-standard -- 'scripts/*.sh' 'tests/setup/*.sh' 'tests/bench/*.sh' '.ci/run')
shellcheck -x "${shell_scripts[@]}" || status=1
wait $eslint_pid || { cat /tmp/eslint.$$; status=1; }
wait $knip_pid || { cat /tmp/knip.$$; status=1; }
rm -f /tmp/eslint.$$ /tmp/knip.$$
((status == 0)) && echo "formatting: ${#native[@]} native files and the scripts are formatted; ESLint, shellcheck and knip" \
  "find nothing"
exit $status
