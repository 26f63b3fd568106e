#!/bin/sh
# The score server installed: `cmake --install BUILD --component scores` into a temporary
# prefix puts the server, its verifier beside it, its manual page and its systemd unit in
# their places (and the web build when the build names one that exists). The installed
# server starts from there and holds the verifier beside it open (the one it starts for
# each run). The unit names the configured paths, passes `systemd-analyze verify`, and its
# sandbox leaves room for the server's own: the system calls of the unit's filter hold
# every call the verifier's filter lets through, and the namespaces the server makes for
# its verifiers are allowed.
#
# Usage: scores_install_test.sh BUILD_DIR WORKER_FILTER_SOURCE
set -u

build=$1
filter_source=$2
work=$(mktemp -d)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*"
    exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --component scores >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install --component scores failed"; }
for program in vemraball-scores vemraball-verify; do
    [ -x "$prefix/bin/$program" ] || fail "no executable bin/$program"
done
[ ! -e "$prefix/bin/vemraball" ] || fail "the server's component installs the game"
page=$prefix/share/man/man8/vemraball-scores.8.gz
[ -f "$page" ] || fail "no share/man/man8/vemraball-scores.8.gz"
gzip -t "$page" || fail "the manual page is not a gzip file"
gzip -dc "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z >"$work/groff" 2>&1
[ ! -s "$work/groff" ] || fail "the installed manual page: $(cat "$work/groff")"
unit=$prefix/lib/systemd/system/vemraball-scores.service
[ -f "$unit" ] || fail "no lib/systemd/system/vemraball-scores.service"
! grep -n '@[A-Z_]*@' "$unit" || fail "the unit keeps a placeholder"
site=$(sed -n 's/^VEMRA_SCORES_SITE:PATH=//p' "$build/CMakeCache.txt")
if [ -f "$site/index.html" ]; then
    [ -f "$prefix/share/vemraball/site/index.html" ] || fail "the web build $site is not installed"
fi

# The unit names the files where the configured prefix puts them.
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
grep -q "^ExecStart=$configured/bin/vemraball-scores " "$unit" ||
    fail "the unit does not start $configured/bin/vemraball-scores: $(grep ExecStart "$unit")"
grep -q -- "--site $configured/share/vemraball/site " "$unit" ||
    fail "the unit does not serve $configured/share/vemraball/site"

# The installed server runs from its place and has found its verifier beside it.
"$prefix/bin/vemraball-scores" --listen 127.0.0.1:0 --db "sqlite:$work/scores.db" \
    >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
i=0
until grep -q "serving http" "$work/server.out"; do
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.err"; fail "the installed server ended"; }
    i=$((i + 1))
    [ $i -lt 600 ] || fail "the installed server does not serve after 60 s"
    sleep 0.1
done
ls -l "/proc/$server_pid/fd" 2>/dev/null | grep -q "$prefix/bin/vemraball-verify" ||
    fail "the installed server does not use the verifier beside it"
kill "$server_pid"
wait "$server_pid"
code=$?
server_pid=
[ "$code" -eq 0 ] || fail "the server exits $code on SIGTERM"

if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "PASSED (without systemd-analyze: the unit was not verified): the server's install"
    exit 0
fi
# systemd-analyze verify wants the unit's programs to exist: the staged copy stands in.
mkdir -p "$work/units"
sed "s|$configured/bin/|$prefix/bin/|" "$unit" >"$work/units/vemraball-scores.service"
SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no "$work/units/vemraball-scores.service" \
    >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; fail "systemd-analyze verify fails"; }
if grep -v "^$" "$work/verify.log" | grep -q .; then
    cat "$work/verify.log"
    fail "systemd-analyze verify warns about the unit"
fi

# expand SET...: the system calls of systemd's sets and names, one a line.
expand() {
    for item in "$@"; do
        case "$item" in
        @*)
            systemd-analyze syscall-filter "$item" | sed -n '2,$p' | sed 's/#.*//; s/ //g' |
                grep -v '^$' | while read -r inner; do expand "$inner"; done
            ;;
        *) echo "$item" ;;
        esac
    done
}
filter=$(sed -n 's/^SystemCallFilter=//p' "$unit")
[ -n "$filter" ] || fail "the unit has no SystemCallFilter"
case "$filter" in "~"*) fail "the test reads an allow-list, not a deny-list: $filter" ;; esac
# shellcheck disable=SC2086 # the sets are words
expand $filter | sort -u >"$work/allowed"
[ "$(wc -l <"$work/allowed")" -gt 100 ] || fail "the unit's filter expands to too few calls"
# The verifier installs its filter with seccomp(2); then it makes only the calls its filter
# names; the server makes the namespaces and the processes.
# (Not the calls a sanitizer build adds: an installed server is a release build.)
calls=$(awk '/^#if VEMRA_SCORES_SANITIZED/ { skip = 1 } !skip { print } /^#endif/ { skip = 0 }' \
    "$filter_source" | sed -n 's/.*SCMP_SYS(\([a-z0-9_]*\)).*/\1/p' | sort -u)
[ -n "$calls" ] || fail "no system calls found in $filter_source"
for call in seccomp unshare fork clone execve execveat prctl setrlimit prlimit64 $calls; do
    grep -qx "$call" "$work/allowed" || fail "the unit's SystemCallFilter blocks $call"
done
namespaces=$(sed -n 's/^RestrictNamespaces=//p' "$unit")
if [ -n "$namespaces" ]; then
    for kind in user net; do
        case " $namespaces " in
        *" $kind "*) ;;
        *) fail "RestrictNamespaces=$namespaces forbids the verifiers' $kind namespace" ;;
        esac
    done
fi

echo "PASSED: the server, its verifier, manual page and unit are installed; the installed" \
    "server uses the verifier beside it; the unit verifies and lets the verifiers' sandbox be"
exit 0
