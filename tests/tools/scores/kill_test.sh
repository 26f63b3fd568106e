#!/bin/sh
# Nothing lost: kill -9 of the score server in the middle of a load, then a restart. Every
# run that was answered 201 must be on the board with its bytes, and no run twice; the
# clients then send every run again (as a client whose answer was lost does), and still
# no run may be there twice.
#
#   kill_test.sh SERVER LOAD_TOOL ENGINE SUBMISSIONS CLIENTS [SERVER_ARGS...]
#
# ENGINE is sqlite or postgresql (a cluster of its own, from pg_cluster.sh). Without
# --verifier among SERVER_ARGS the server verifies with its own replay player, and the
# replays come from the folder $VEMRA_REPLAYS; with one, made-up replays are sent.
set -eu
[ $# -ge 5 ] || { echo "usage: $0 SERVER LOAD_TOOL ENGINE SUBMISSIONS CLIENTS [SERVER_ARGS...]" >&2; exit 2; }
server=$1
load=$2
engine=$3
submissions=$4
clients=$5
shift 5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/vemra-kill.XXXXXX)
server_pid=
load_pid=
cleanup() {
    [ -n "$load_pid" ] && kill "$load_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill -9 "$server_pid" 2>/dev/null || true
    [ "$engine" = postgresql ] && "$here/pg_cluster.sh" stop "$work/pg.url" || true
    rm -rf "$work"
}
trap cleanup EXIT

case "$engine" in
    sqlite) db="sqlite:$work/scores.db" ;;
    postgresql)
        "$here/pg_cluster.sh" start "$work/pg.url"
        db=$(cat "$work/pg.url")
        ;;
    *) echo "kill_test.sh: engine sqlite or postgresql" >&2; exit 2 ;;
esac

case " $* " in
    *" --verifier "*) replays="--fake $submissions" ;;
    *) replays="--replays ${VEMRA_REPLAYS:?the folder of replays to send}" ;;
esac

# Starts the server; sets server_pid and url once it serves.
start_server() {
    : > "$work/server.out"
    "$server" --listen 127.0.0.1:0 --db "$db" --rate-limit 1000000 --rate-burst 1000000 \
        "$@" > "$work/server.out" 2>> "$work/server.log" &
    server_pid=$!
    tries=0
    until grep -q "serving http" "$work/server.out"; do
        tries=$((tries + 1))
        if [ $tries -gt 1200 ] || ! kill -0 "$server_pid" 2>/dev/null; then
            cat "$work/server.log" >&2
            echo "kill_test.sh: the server did not start" >&2
            exit 1
        fi
        sleep 0.05
    done
    url=$(sed -n 's|.*serving \(http://[0-9.:]*\)/.*|\1|p' "$work/server.out")
}

start_server "$@"
: > "$work/accepted"
# shellcheck disable=SC2086
"$load" --url "$url" $replays --submissions "$submissions" --clients "$clients" \
    --readers 2 --accepted "$work/accepted" > "$work/load1.out" 2>&1 &
load_pid=$!

# The kill comes when a quarter of the runs are in.
target=$((submissions * 6 / 10 / 4))
tries=0
until [ "$(wc -l < "$work/accepted")" -ge "$target" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 12000 ] || ! kill -0 "$load_pid" 2>/dev/null; then
        cat "$work/load1.out" "$work/server.log" >&2
        echo "kill_test.sh: the load did not get going" >&2
        exit 1
    fi
    sleep 0.05
done
kill -9 "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=
before=$(wc -l < "$work/accepted")
wait "$load_pid" || true
load_pid=
echo "killed with kill -9 after $before runs were answered 201"

start_server "$@"
echo "== check after the restart"
"$load" --url "$url" --check "$work/accepted"
echo "== every run sent again"
# shellcheck disable=SC2086
"$load" --url "$url" $replays --submissions "$submissions" --clients "$clients" \
    --readers 0 --accepted "$work/accepted" > "$work/load2.out" 2>&1
grep -E "^  (valid|duplicate):" "$work/load2.out" || true
echo "== check after sending again"
"$load" --url "$url" --check "$work/accepted"
