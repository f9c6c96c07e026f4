#!/usr/bin/env bash
# Makes the Debian packages from a build folder (default build/, configured and
# built first when needed) and checks them: lintian finds no error in either,
# the development files are in screendeck-dev only, and the programs' package,
# unpacked into a scratch folder, plays its demo from there.
# Install them with  sudo apt install ./BUILD/screendeck_*.deb
#
# Usage: scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/setup.sh package
# A fresh folder gets the programs alone; one configured before keeps its options.
if [ -f "$build/CMakeCache.txt" ]; then
    scripts/build.sh "$build" >/dev/null
else
    scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DSD_BUILD_TESTS=OFF \
        -DSD_BUILD_BENCH=OFF >/dev/null
fi
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
runtime=$build/screendeck_${version}_amd64.deb
dev=$build/screendeck-dev_${version}_amd64.deb

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# As root lintian warns about itself; that line is not about the packages.
if ! lintian --fail-on error "$runtime" "$dev" >"$work/lintian.txt" 2>&1; then
    grep -v '^running with root privileges' "$work/lintian.txt" >&2
    echo "package.sh: lintian finds errors in the packages (above)" >&2
    exit 1
fi

# Listings read whole first: grep -q on dpkg-deb's pipe would cut it short.
runtime_files=$(dpkg-deb -c "$runtime")
dev_files=$(dpkg-deb -c "$dev")
if grep -E '\.h$|/cmake/ScreenDeck/|\.a$' <<<"$runtime_files"; then
    echo "package.sh: development files in $runtime (above)" >&2
    exit 1
fi
grep -q '/include/screendeck/ScreenDeck/ScreenDeck.h$' <<<"$dev_files"
grep -q '/cmake/ScreenDeck/ScreenDeckConfig.cmake$' <<<"$dev_files"

dpkg-deb -x "$runtime" "$work"
for unit in screendeck-host@.service vidframe-station@.service; do
    test -f "$work/lib/systemd/system/$unit"
done
"$work/usr/bin/screendeck-host" demo --log-level WARN \
    --script "$work/usr/share/screendeck/examples/operator-session.txt" >"$work/demo.out"
grep -q "pattern set" "$work/demo.out"
echo "package.sh: $runtime ($(du -h "$runtime" | cut -f1)) and $dev pass lintian; the demo plays from the unpacked package"
