#!/bin/sh
# A throwaway PostgreSQL cluster for the score server's tests, load test and kill test.
#
#   pg_cluster.sh start STATE   makes a cluster in a new folder under /tmp, starts it, and
#                               writes its connection URL to STATE (a file)
#   pg_cluster.sh stop STATE    stops the cluster named in STATE and removes its folder
#
# The server listens only on a Unix socket in the cluster's own folder (mode 0700), and
# admits only the operating-system user of the same name (peer authentication). As root
# (as in CI) the cluster runs as the unprivileged user nobody, since PostgreSQL refuses to
# run as root; the superuser inside it is then named root, so that root connects.
# Failing to start is an error, never a skip.
set -eu

usage() { echo "usage: $0 start|stop STATE" >&2; exit 2; }
[ $# -eq 2 ] || usage
command=$1
state=$2
case "$state" in
    /*) ;;
    *) state=$PWD/$state ;;
esac
# The cluster's user may not be able to enter the caller's folder.
cd /

bindir=$(pg_config --bindir 2>/dev/null || true)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    for candidate in /usr/lib/postgresql/*/bin; do
        [ -x "$candidate/initdb" ] && bindir=$candidate
    done
fi
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    echo "pg_cluster.sh: PostgreSQL's initdb is missing (Debian package postgresql)" >&2
    exit 1
fi

me=$(id -un)
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

stop_cluster() {
    [ -f "$state.dir" ] || return 0
    dir=$(cat "$state.dir")
    case "$dir" in
        /tmp/vemra-pg.*) ;;
        *) echo "pg_cluster.sh: $state.dir names $dir, not a test cluster" >&2; exit 1 ;;
    esac
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    rm -f "$state.dir" "$state"
}

case "$command" in
    stop)
        stop_cluster
        ;;
    start)
        stop_cluster
        dir=$(mktemp -d /tmp/vemra-pg.XXXXXX)
        echo "$dir" > "$state.dir"
        if [ "$(id -u)" -eq 0 ]; then
            chown nobody:nogroup "$dir"
        fi
        chmod 0700 "$dir"
        if ! as_owner "$bindir/initdb" -D "$dir/data" -U "$me" -E UTF8 --locale=C \
                --auth-local=peer --auth-host=reject >"$dir/initdb.log" 2>&1; then
            cat "$dir/initdb.log" >&2
            echo "pg_cluster.sh: initdb failed" >&2
            exit 1
        fi
        if ! as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 120 \
                -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c max_connections=300 -c shared_buffers=64MB" \
                start >/dev/null; then
            cat "$dir/server.log" >&2 || true
            echo "pg_cluster.sh: the server did not start" >&2
            exit 1
        fi
        echo "postgresql:///postgres?host=$dir&user=$me" > "$state"
        ;;
    *)
        usage
        ;;
esac
