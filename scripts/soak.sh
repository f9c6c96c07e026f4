#!/usr/bin/env bash
# The long soak: scripts/soak.sh [SECONDS [OUTDIR [PADS [STATIONS]]]]
# Runs the soak test (1,000 pads on 4 stations by default) for SECONDS
# (default 600), restarting a station with SIGKILL every other round; prints
# each sample as it is taken and leaves in OUTDIR (default soak-out) the
# samples (samples.tsv), the log and soak.png, memory and descriptors over time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
out=${2:-soak-out}
pads=${3:-1000}
stations=${4:-4}
if [ ! -x build/bin/soak_test ]; then
    scripts/build.sh build
fi
mkdir -p "$out"
SD_SOAK_SECONDS="$seconds" SD_SOAK_PADS="$pads" SD_SOAK_STATIONS="$stations" \
    SD_SOAK_SAMPLES="$out/samples.tsv" build/bin/soak_test 2>&1 | tee "$out/soak.log"
status=${PIPESTATUS[0]}
if command -v gnuplot >/dev/null; then
    gnuplot -e "samples='$out/samples.tsv'; png='$out/soak.png'" scripts/soak.gp
    echo "plot: $out/soak.png"
else
    echo "gnuplot not found (scripts/setup.sh soak installs it): no plot" >&2
fi
exit "$status"
