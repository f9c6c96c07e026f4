#!/usr/bin/env bash
# Configures and builds into a build folder: build.sh [DIR [cmake options...]]
# The configure step is quiet unless it fails; then its whole output shows.
# SD_JOBS sets the number of parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
mkdir -p "$dir"
if ! cmake -S . -B "$dir" "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log" >&2
    echo "build.sh: configuring $dir failed (log: $dir/configure.log)" >&2
    exit 1
fi
cmake --build "$dir" -j "${SD_JOBS:-$(nproc)}"
