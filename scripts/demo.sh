#!/usr/bin/env bash
# One command on a fresh Debian machine: install, build, and run the demo
# (two monitor stations and pad "Pad1" on loopback). Extra arguments go to
# `screendeck-host demo`, e.g. --script examples/operator-session.txt.
# It builds in its own folder, build-demo/, without the tests and benchmarks,
# so the test build in build/ keeps its options.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh demo
scripts/build.sh build-demo -DSD_BUILD_TESTS=OFF -DSD_BUILD_BENCH=OFF
exec build-demo/bin/screendeck-host demo "$@"
