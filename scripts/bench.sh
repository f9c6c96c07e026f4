#!/usr/bin/env bash
# Builds the benchmarks in Release (in build-bench) and runs them all. Prints
# each program's detail, then the spread of every figure, then one line per
# figure, "NAME: X.XX", for scripts to read; draws the cost of routing and of
# pad creation against the number of pads into docs/pad-scaling.png.
#   bench.sh [--no-plot]
set -euo pipefail
cd "$(dirname "$0")/.."

plot=1
case "${1:-}" in
--no-plot) plot=0 ;;
-h | --help)
    sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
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
cmake --build "$dir" -j 4 --target codec_bench pad_bench system_bench metrics_bench >/dev/null

out=$(mktemp)
data=$(mktemp)
trap 'rm -f "$out" "$data"' EXIT

run() { # program [options...]
    echo "== $1" >&2
    "$dir/bin/$1" "${@:2}" 2>/dev/null | tee -a "$out" >&2
}
run codec_bench
if [ "$plot" = 1 ]; then
    run pad_bench --plot "$data"
else
    run pad_bench
fi
run system_bench
run metrics_bench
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
