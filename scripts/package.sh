#!/usr/bin/env bash
# Makes the Debian package from a build folder (default build/) and checks it:
# unpacked into a scratch folder, its demo plays the sample operator session
# from there. Install it with  sudo apt install ./BUILD/screendeck_*.deb
#
# Usage: scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
(cd "$build" && cpack -G DEB >/dev/null)
# shellcheck disable=SC2012 # cpack's names: no blanks, newest first
deb=$(ls -t "$build"/screendeck_*.deb | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work"
"$work/usr/bin/screendeck-host" demo --log-level WARN \
    --script "$work/usr/share/screendeck/examples/operator-session.txt" >"$work/demo.out"
grep -q "pattern set" "$work/demo.out"
echo "package.sh: $deb ($(du -h "$deb" | cut -f1)) unpacks and plays its demo"
