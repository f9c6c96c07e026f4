#!/usr/bin/env bash
# Runs every fuzz target for a fixed time from its seed corpus: a crash, a
# leak or a sanitizer report fails the run (and leaves the input that caused
# it in the working directory). New inputs go to a scratch folder, never
# among the seeds.
#
# Usage: fuzz/run-all.sh BIN_DIR [SECONDS_PER_TARGET]
set -euo pipefail
bin=$1
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for corpus in "$here"/corpus/*/; do
    target=$(basename "$corpus")
    mkdir -p "$scratch/$target"
    echo "fuzz: $target for ${seconds}s"
    log="$scratch/$target.log"
    if ! "$bin/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        "$scratch/$target" "$corpus" >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "fuzz: $target failed" >&2
        exit 1
    fi
    grep -E "^stat::number_of_executed_units" "$log" || true
done
