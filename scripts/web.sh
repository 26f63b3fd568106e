#!/usr/bin/env bash
# The game in a web browser.
#   ./scripts/web.sh          installs what it needs, builds the site and serves it at
#                             http://127.0.0.1:8080 (PORT=... for another port)
#   ./scripts/web.sh build    only builds: the site to build/web/site/, the runner for Node
#                             to build/web/runner/vemraball-headless.js
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

mode=${1:-serve}
case "$mode" in
    build|serve) ;;
    *) echo "usage: $0 [build|serve]" >&2; exit 2 ;;
esac

# Emscripten from Debian (works offline); Node must already be on PATH (any Node from 18 on;
# Debian's nodejs is not installed here, so that a Node of the machine's own stays).
ensure_packages build-essential cmake g++ pkg-config libstb-dev emscripten python3
if ! command -v node >/dev/null; then
    echo "web.sh: Node.js is needed (node on PATH)" >&2
    exit 1
fi
# Emscripten's tools run on Node and find their modules (acorn, ...) through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# 1. The build tools, native: they run while the site is built.
cmake --preset web-host >/dev/null
cmake --build build/web/host -j "$(parallel_jobs)" --target vemra-assetgen vemra-embed vemra-web-icons

# 2. The site and the runner, for WebAssembly.
emcmake cmake --preset web >/dev/null
cmake --build build/web/wasm -j "$(parallel_jobs)"

echo "==> Site: build/web/site/   Runner: build/web/runner/vemraball-headless.js"
if [ "$mode" = build ]; then
    exit 0
fi
port=${PORT:-8080}
echo "==> Serving the game at http://127.0.0.1:$port (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/site
