#!/usr/bin/env bash
# Runs clang-tidy with the checked-in .clang-tidy over every translation unit
# of a build's compile_commands.json (default build/): scripts/tidy.sh [BUILD_DIR]
# A build configured with -DCMAKE_UNITY_BUILD=ON lists a few unity files that
# include the sources (the headers' filter then covers them), which parses
# each system header once per batch instead of once per source: CI's form.
# Prints the findings; exits 1 when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
database="$build/compile_commands.json"
if [ ! -f "$database" ]; then
    echo "tidy.sh: no $database (configure $build first)" >&2
    exit 2
fi
# Unity files include sources by design; that one check would flag them all.
checks=
if grep -q '/Unity/unity_' "$database"; then
    checks=-bugprone-suspicious-include
fi
units=$(grep -c '"file":' "$database")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# The configuration is handed on, not looked up: clang-tidy looks for it
# from each file upwards, and a unity file of a build folder outside the
# tree would find none and run clang-tidy's default checks instead.
run-clang-tidy -quiet -p "$build" -j "${SD_JOBS:-$(nproc)}" -config="$(cat .clang-tidy)" \
    ${checks:+"-checks=$checks"} >"$out" 2>/dev/null || true
if grep -E "(warning|error):" "$out"; then
    exit 1
fi
echo "tidy.sh: no findings in $units translation units"
