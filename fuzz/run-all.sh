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
# Targets run side by side, as many at a time as there are cores: each is one
# process on one core, so the whole run takes the time of a few, not of all.
jobs=${SD_JOBS:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fuzz_one() {
    local target=$1 corpus=$2
    mkdir -p "$scratch/$target"
    "$bin/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        "$scratch/$target" "$corpus" >"$scratch/$target.log" 2>&1
}

targets=()
for corpus in "$here"/corpus/*/; do
    target=$(basename "$corpus")
    targets+=("$target")
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    echo "fuzz: $target for ${seconds}s"
    (
        status=0
        fuzz_one "$target" "$corpus" || status=$?
        echo "$status" >"$scratch/$target.status"
    ) &
done
wait

failed=0
for target in "${targets[@]}"; do
    log="$scratch/$target.log"
    if [ "$(cat "$scratch/$target.status")" != 0 ]; then
        tail -n 60 "$log" >&2
        echo "fuzz: $target failed" >&2
        failed=1
        continue
    fi
    echo "fuzz: $target: $(grep -E "^stat::number_of_executed_units" "$log" || echo "no stats")"
done
exit "$failed"
