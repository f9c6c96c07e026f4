#!/usr/bin/env bash
# Lints what is not C++: every tracked shell script with shellcheck, the
# console's pages and the JavaScript tests with ESLint (tools/lint, installed by
# scripts/setup.sh ci). Prints the findings; exits 1 when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
eslint=tools/lint/node_modules/.bin/eslint
if [ ! -x "$eslint" ]; then
    echo "lint.sh: ESLint is not installed (scripts/setup.sh ci)" >&2
    exit 2
fi
mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
status=0
shellcheck "${scripts[@]}" || status=1
"$eslint" --config tools/lint/eslint.config.js web tests || status=1
if [ "$status" = 0 ]; then
    echo "lint.sh: no findings in ${#scripts[@]} scripts and the JavaScript"
fi
exit "$status"
