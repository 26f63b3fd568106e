#!/usr/bin/env bash
# Builds the game (Release) and starts it. Installs what the build needs when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

ensure_packages build-essential cmake g++ pkg-config libsdl2-dev libx11-dev libstb-dev \
    libcurl4-openssl-dev

cmake --preset release
cmake --build build/release --target vemraball -j "$(parallel_jobs)"
exec build/release/src/platform/sdl/vemraball "$@"
