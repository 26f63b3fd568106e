#!/usr/bin/env bash
# Figures of the score server on this machine, on 127.0.0.1 (not a test: it prints them).
#
#   ./scripts/scores-load.sh [sqlite|postgresql]   the load test: CLIENTS clients (50) send
#                       SUBMISSIONS runs (2000: valid, duplicate, invalid and oversized
#                       mixed; half the valid ones with a session token) while READERS
#                       clients (10) read the board
#   ./scripts/scores-load.sh verify                three-minute runs verified a second on
#                       one core: by the replay player alone, and through the server with
#                       one verifier
#   ./scripts/scores-load.sh kill [sqlite|postgresql]   kill -9 of the server in the middle
#                       of the load, a restart, and the check that every run answered 201 is
#                       on the board and none twice
#
# SERVER_ARGS adds settings to the server of the load test.
#
# Builds the server, the load tool and the runner (Release, build/scores-load), and records
# the replays it sends once, with the runner: three-minute sessions at 60 passes a second,
# each with a busy game of its own (tools/scores/make_session.py with one seed each), kept
# in build/scores-load/replays/. PostgreSQL runs in a throwaway cluster
# (tests/tools/scores/pg_cluster.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

mode=${1:-sqlite}
engine=sqlite
case "$mode" in
    sqlite|postgresql) engine=$mode ;;
    verify) ;;
    kill) engine=${2:-sqlite} ;;
    *) echo "usage: $0 [sqlite|postgresql|verify|kill [sqlite|postgresql]]" >&2; exit 2 ;;
esac
submissions=${SUBMISSIONS:-2000}
clients=${CLIENTS:-50}
readers=${READERS:-10}

ensure_packages build-essential cmake g++ pkg-config libstb-dev libboost-dev zlib1g-dev \
    libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev libseccomp-dev \
    python3 postgresql

build=build/scores-load
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEMRA_BUILD_SDL=OFF \
    -DBUILD_TESTING=OFF -DVEMRA_BUILD_BENCH=OFF -DVEMRA_BUILD_SCORES=ON >/dev/null
cmake --build "$build" -j "$(parallel_jobs)" --target vemraball-scores vemraball-scores-load \
    vemraball-headless
server=$build/tools/scores/vemraball-scores
load=$build/tools/scores/vemraball-scores-load
runner=$build/tools/vemraball-headless

# The replays: one busy game per seed, recorded by the runner.
replays=$build/replays
wanted=$((submissions * 6 / 10 + 10))
mkdir -p "$replays"
have=$(find "$replays" -name 'session-*.vbr' | wc -l)
if [ "$have" -lt "$wanted" ]; then
    echo "==> Recording $wanted games with the runner (once)"
    record() {
        local seed=$1 dir
        dir=$(mktemp -d)
        python3 tools/scores/make_session.py "$seed" > "$dir/script"
        "$runner" --data-dir "$dir" --start-tick $((5000 + seed)) \
            --record "$replays/session-$(printf %05d "$seed").vbr" "$dir/script" > /dev/null
        rm -rf "$dir"
    }
    export -f record
    export replays runner
    seq 1 "$wanted" | xargs -P "$(parallel_jobs)" -I{} bash -c 'record {}'
fi

work=$(mktemp -d /tmp/vemra-load.XXXXXX)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
    [ "$engine" = postgresql ] && tests/tools/scores/pg_cluster.sh stop "$work/pg.url" || true
    rm -rf "$work"
}
trap cleanup EXIT

if [ "$mode" = kill ]; then
    VEMRA_REPLAYS=$replays tests/tools/scores/kill_test.sh "$server" "$load" "$engine" \
        "$submissions" "$clients"
    exit 0
fi

case "$engine" in
    sqlite) db="sqlite:$work/scores.db" ;;
    postgresql)
        tests/tools/scores/pg_cluster.sh start "$work/pg.url"
        db=$(cat "$work/pg.url")
        ;;
esac

start_server() {
    "$server" --listen 127.0.0.1:0 --db "$db" --rate-limit 1000000 --rate-burst 1000000 "$@" \
        > "$work/server.out" 2> "$work/server.log" &
    server_pid=$!
    until grep -q "serving http" "$work/server.out"; do
        kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
        sleep 0.05
    done
    url=$(sed -n 's|.*serving \(http://[0-9.:]*\)/.*|\1|p' "$work/server.out")
}

echo "==> $(nproc) cores; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "==> load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$mode" = verify ]; then
    # (Whole lists, not `head` on a pipe: under pipefail a writer cut off by head fails.)
    mapfile -t all < <(find "$replays" -name 'session-*.vbr' | sort)
    sample=("${all[@]:0:100}")
    one=${sample[0]}
    echo "==> one replay: $(wc -c < "$one") bytes; $("$runner" --replay "$one")"
    start=$(date +%s.%N)
    for file in "${sample[@]}"; do "$runner" --replay "$file" > /dev/null; done
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "==> the replay player alone, one process after another: 100 in %.1f s, %.1f a second\n", e - s, 100 / (e - s) }'
    mkdir -p "$work/sample"
    cp "${sample[@]}" "$work/sample/"
    start_server --workers 1
    "$load" --url "$url" --replays "$work/sample" --submissions 100 --clients 4 --readers 0 \
        --only-valid > "$work/verify.out"
    grep -E "accepted|latency of sub" "$work/verify.out"
    echo "==> (one verifier: the accepted runs a second are the runs verified a second on one core)"
    exit 0
fi

# SERVER_ARGS: settings of the server for this run (for example "--workers 2").
# shellcheck disable=SC2086
start_server ${SERVER_ARGS:-}
echo "==> $engine: $submissions submissions by $clients clients, $readers reading the board"
"$load" --url "$url" --replays "$replays" --submissions "$submissions" --clients "$clients" \
    --readers "$readers"
# The server's memory: now, and the most it held (resident set, from /proc).
echo "==> server memory: $(awk '/^VmRSS/ { r = $2 } /^VmHWM/ { h = $2 }
    END { printf "%.1f MB resident now, %.1f MB at most", r / 1024, h / 1024 }' \
    "/proc/$server_pid/status")"
echo "==> load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
