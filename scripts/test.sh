#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (clang, with the
# libFuzzer targets) and runs every test. Installs what it needs when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

ensure_packages build-essential cmake g++ clang libclang-rt-14-dev clang-format pkg-config \
    libsdl2-dev libx11-dev libstb-dev googletest libgtest-dev libgmock-dev libbenchmark-dev \
    xvfb xauth xdotool imagemagick x11-utils openbox file \
    dpkg-dev desktop-file-utils appstream groff-base man-db systemd \
    emscripten chromium \
    libboost-dev libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev libseccomp-dev zlib1g-dev libcurl4-openssl-dev \
    postgresql

# The web version: its tests run on the machine's own Node (Debian's nodejs is not
# installed, so that it cannot replace that one), drive Chromium with puppeteer-core from
# tests/web/package-lock.json, and use the site and the WebAssembly runner built here.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "test.sh: Node.js (18 or later) with npm is needed on PATH for the web tests" >&2
    exit 1
fi
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
./scripts/web.sh build

export CC=clang CXX=clang++
cmake --preset test
cmake --build build/test -j "$(parallel_jobs)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build/test
ctest --output-on-failure -j "$(parallel_jobs)" "$@"
