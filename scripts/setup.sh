#!/usr/bin/env bash
# Installs the Debian packages a command needs: setup.sh [PROFILE...]
#   demo   build and run the programs (the default)
#   test   also the test suite, with the browser tests' chromium and their
#          npm packages
#   bench  also the benchmarks (scripts/bench.sh)
#   soak   also gnuplot, for the long soak's plot (scripts/soak.sh)
#   package  also what scripts/package.sh makes and checks the Debian
#          packages with (help2man for the man pages, lintian)
#   ci     everything .ci/run uses: test, bench, clang (fuzzing, ThreadSanitizer
#          and the clang build), clang-format, clang-tidy, shellcheck, ESLint
#          (npm packages of tools/lint), the Debian packager
set -euo pipefail
cd "$(dirname "$0")/.."

demo=(
    build-essential cmake pkg-config git
    libicu-dev libace-dev liblog4cplus-dev
    libboost-dev libtomlplusplus-dev libcli11-dev nlohmann-json3-dev
    libedit-dev prometheus-cpp-dev
    # Operator accounts' password hashes (libsodium); TLS and the SHA-256 of
    # the stations' state files (OpenSSL).
    libsodium-dev libssl-dev
    # Video: the simulated cameras' RTSP server and the stations' players;
    # plugins-x holds the text overlays, plugins-ugly the cameras' H.264
    # encoder, libav the decoder the benchmark compares the station with.
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstrtspserver-1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
    gstreamer1.0-x gstreamer1.0-libav
    fonts-dejavu-core
)
# prometheus: promtool, which the metrics tests check the scrapes with;
# iproute2 and tcpdump: the site test's machines (network namespaces) and the
# capture of what crosses between them.
test=(libgtest-dev libgmock-dev libboost-filesystem-dev chromium nodejs prometheus iproute2 tcpdump)
# gnuplot: scripts/bench.sh draws its plot with it; simdjson and redis-server
# are the anchors of the codec and ingest figures, valgrind counts the
# routing bench's cache misses, gst-launch-1.0 plays the decoder the
# station's video cost is measured against.
bench=(rapidjson-dev libsimdjson-dev redis-server valgrind gnuplot-nox gstreamer1.0-tools)
soak=(gnuplot-nox)
package=(help2man lintian dpkg-dev file)
ci=(clang libclang-rt-14-dev clang-format clang-tidy shellcheck)

packages=("${demo[@]}")
browser_tests=false
lint=false
for profile in "${@:-demo}"; do
    case $profile in
    demo) ;;
    test)
        packages+=("${test[@]}")
        browser_tests=true
        ;;
    bench)
        # The wall page's figures play it in chromium, as the browser tests do.
        packages+=("${bench[@]}" chromium nodejs)
        browser_tests=true
        ;;
    soak) packages+=("${soak[@]}") ;;
    package) packages+=("${package[@]}") ;;
    ci)
        packages+=("${test[@]}" "${bench[@]}" "${package[@]}" "${ci[@]}")
        browser_tests=true
        lint=true
        ;;
    *)
        echo "setup.sh: unknown profile $profile (demo, test, bench, soak, package, ci)" >&2
        exit 2
        ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Some Node.js builds bring npm themselves; Debian's comes as its own package.
if $browser_tests; then
    command -v npm >/dev/null || missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The browser tests' driver, from the lock file; it uses Debian's chromium and
# never downloads a browser.
if $browser_tests && [ ! -d tests/browser/node_modules/playwright-core ]; then
    (cd tests/browser && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi
# ESLint and its rule sets, from their lock file (scripts/lint.sh).
if $lint && [ ! -d tools/lint/node_modules/eslint ]; then
    (cd tools/lint && npm ci --no-audit --no-fund)
fi
