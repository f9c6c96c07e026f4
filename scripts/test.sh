#!/usr/bin/env bash
# One command on a fresh Debian machine: install, build, run every test.
# Extra arguments are cmake options for the build in build/ (CI passes
# -DSD_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test bench
scripts/build.sh build "$@"
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 120
