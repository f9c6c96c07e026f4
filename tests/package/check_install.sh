#!/usr/bin/env bash
# Installs a build into a scratch prefix and uses it from there: a consumer
# project finds the package and links its targets, and the installed programs
# run from their place (their libraries and the module found through RUNPATH,
# nothing pointing into the build tree).
#
# Usage: check_install.sh BUILD_DIR SOURCE_DIR CXX_COMPILER
set -euo pipefail
build=$1
source=$2
compiler=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

cmake -S "$source/tests/package/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$compiler" >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log"
    exit 1
}
cmake --build "$work/consumer" >"$work/build.log" 2>&1 || {
    cat "$work/build.log"
    exit 1
}
out=$("$work/consumer/screendeck-consumer")
test "$out" = 'sd:AddMonitorInfo "Gate" 7001 a4a4 factory' || {
    echo "consumer printed: $out"
    exit 1
}

for program in screendeck-host vidframe-station; do
    "$prefix/bin/$program" --version | grep -q "^$program [0-9]"
    runpath=$(readelf -d "$prefix/bin/$program" | grep RUNPATH)
    # shellcheck disable=SC2016 # $ORIGIN is the loader's, taken literally
    case $runpath in
    *'$ORIGIN'*) ;;
    *)
        echo "$program: no \$ORIGIN in its RUNPATH: $runpath"
        exit 1
        ;;
    esac
    if [[ $runpath == *"$build"* ]]; then
        echo "$program: RUNPATH points into the build tree: $runpath"
        exit 1
    fi
done
TZ=UTC "$prefix/bin/screendeck-host" script "$source/tests/scenarios/pad_window.scn" |
    diff -u "$source/tests/scenarios/pad_window.out" -
echo "installed package found, linked and run from $prefix"
