#!/usr/bin/env bash
# The game and its online board on this computer: builds the score server and the web
# site, and serves both at http://127.0.0.1:8090 (PORT=... for another port), with the
# board in build/scores/scores.db (SQLite). Further arguments go to the server
# (build/scores/tools/scores/vemraball-scores --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

ensure_packages build-essential cmake g++ pkg-config libstb-dev libboost-dev zlib1g-dev \
    nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev libseccomp-dev

./scripts/web.sh build
cmake --preset scores >/dev/null
cmake --build build/scores -j "$(parallel_jobs)" --target vemraball-scores

port=${PORT:-8090}
echo "==> Serving the game and its board at http://127.0.0.1:$port (Ctrl+C stops)"
exec build/scores/tools/scores/vemraball-scores --listen "127.0.0.1:$port" \
    --db "sqlite:build/scores/scores.db" --site build/web/site "$@"
