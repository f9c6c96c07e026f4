#!/usr/bin/env bash
# Installs the Debian packages a command needs: setup.sh [PROFILE...]
#   demo   build and run the programs (the default)
#   test   also the test suite
#   bench  also the benchmarks
#   ci     everything .ci/run uses: test, bench, clang (fuzzing, ThreadSanitizer
#          and the clang build), clang-format, clang-tidy, the Debian packager
set -euo pipefail

demo=(
    build-essential cmake pkg-config git
    libicu-dev libace-dev liblog4cplus-dev
    libboost-dev libtomlplusplus-dev libcli11-dev nlohmann-json3-dev
)
test=(libgtest-dev libgmock-dev libboost-filesystem-dev)
bench=(libbenchmark-dev rapidjson-dev)
ci=(clang libclang-rt-14-dev clang-format clang-tidy dpkg-dev file)

packages=("${demo[@]}")
for profile in "${@:-demo}"; do
    case $profile in
    demo) ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    ci) packages+=("${test[@]}" "${bench[@]}" "${ci[@]}") ;;
    *)
        echo "setup.sh: unknown profile $profile (demo, test, bench, ci)" >&2
        exit 2
        ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
