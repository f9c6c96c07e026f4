#!/usr/bin/env bash
# Builds the benchmarks in Release (in build-bench) and runs them all. Prints
# each program's detail, then the spread of every figure, then one line per
# figure, "NAME: X.XX", for scripts to read; draws the cost of routing and of
# pad creation against the number of pads into docs/pad-scaling.png.
# docs/performance.md tells what each figure measures and against what.
#   bench.sh [--no-plot]
set -euo pipefail
cd "$(dirname "$0")/.."

plot=1
case "${1:-}" in
--no-plot) plot=0 ;;
-h | --help)
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
"") ;;
*)
    echo "bench.sh: unknown option $1 (try --help)" >&2
    exit 2
    ;;
esac

dir=build-bench
# -O2: gcc 12 at -O3 reports false -Wrestrict warnings inside std::string.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -g -DNDEBUG" \
    -DSD_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" -j 4 --target codec_bench pad_bench system_bench metrics_bench line_sink \
    line_relay >/dev/null

out=$(mktemp)
data=$(mktemp)
counts=$(mktemp)
trap 'rm -f "$out" "$data" "$counts"' EXIT

run() {
    local program=$1
    shift
    echo "== $program" >&2
    "$dir/bin/$program" "$@" 2>/dev/null | tee -a "$out" >&2
}
run codec_bench
if [ "$plot" = 1 ]; then
    run pad_bench --plot "$data"
else
    run pad_bench
fi
run system_bench
run metrics_bench

# One routed event's last-level cache misses and instructions, counted by
# callgrind: the same on any machine, and what the time of an event with
# many pads follows. The simulated last level is this machine's (32 MiB,
# 16-way, 64-byte lines), far smaller than the 10,000-pad host's heap.
callgrind_event() { # pads -> "instructions misses" per event
    local events=2000
    valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no --cache-sim=yes \
        --LL=33554432,16,64 --callgrind-out-file="$counts" \
        "$dir/bin/pad_bench" --callgrind "$1" "$events" >/dev/null 2>&1
    # summary: Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw
    awk -v n="$events" '/^summary:/ { printf "%.0f %.2f\n", $2 / n, ($8 + $9 + $10) / n }' "$counts"
}
echo "== callgrind pad_bench" >&2
if command -v valgrind >/dev/null; then
    read -r small_ir small_llc < <(callgrind_event 10)
    read -r large_ir large_llc < <(callgrind_event 10000)
    {
        echo "spread routing llc misses per event: $large_llc with 10,000 pads, $small_llc with 10" \
            "(callgrind, one run)"
        echo "figure routing llc misses per event: $large_llc"
        echo "spread routing instructions per event: $small_ir with 10 pads, $large_ir with 10,000" \
            "(callgrind, one run)"
        echo "figure routing instructions per event: $small_ir"
    } | tee -a "$out" >&2
else
    echo "spread routing llc misses per event: left out, no valgrind (scripts/setup.sh bench)" |
        tee -a "$out" >&2
fi
# The station's CPU per video stream.
echo "== station_video_cost.sh" >&2
cmake --build "$dir" -j 4 --target screendeck-cameras vidframe-station >/dev/null
bench/station_video_cost.sh "$dir" 2>/dev/null | tee /dev/stderr |
    grep -E '^[a-z].*: [0-9.]+$' | sed 's/^/figure /' >>"$out"

if [ "$plot" = 1 ] && [ -s "$data" ]; then
    mkdir -p docs
    gnuplot <<PLOT
set terminal pngcairo size 900,520 font ",11"
set output "docs/pad-scaling.png"
set title "Cost against the number of pads on one host (Release, median)"
set logscale x
set xlabel "pads"
set ylabel "microseconds"
set yrange [0:*]
set key top left
set grid
plot "$data" using 1:2 with linespoints lw 2 title "one widget event", \
     "$data" using 1:3 with linespoints lw 2 title "making one pad"
PLOT
    echo "plot: docs/pad-scaling.png" >&2
fi

echo
grep '^spread ' "$out" | sed 's/^spread //'
echo
grep '^figure ' "$out" | sed 's/^figure //'
