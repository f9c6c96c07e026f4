#!/usr/bin/env bash
# One command on a fresh Debian machine: install, build, and run the demo
# (two monitor stations and pad "Pad1" on loopback). Extra arguments go to
# `screendeck-host demo`, e.g. --script examples/operator-session.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DSD_BUILD_BENCH=OFF
exec build/bin/screendeck-host demo "$@"
