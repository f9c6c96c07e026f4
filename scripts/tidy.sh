#!/usr/bin/env bash
# Runs clang-tidy with the checked-in .clang-tidy over every source file of a
# build's compile_commands.json (default build/): scripts/tidy.sh [BUILD_DIR]
# Prints the findings; exits 1 when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mapfile -t files < <(git ls-files '*.cpp' | grep -v '^tests/package/consumer/')
out=$(mktemp)
trap 'rm -f "$out"' EXIT
run-clang-tidy -quiet -p "$build" -j "${SD_JOBS:-$(nproc)}" "${files[@]/#/$PWD/}" >"$out" 2>/dev/null || true
if grep -E "(warning|error):" "$out"; then
    exit 1
fi
echo "tidy.sh: no findings in ${#files[@]} files"
