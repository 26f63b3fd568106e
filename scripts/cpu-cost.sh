#!/usr/bin/env bash
# Benchmark (not a test): how much of one CPU core the desktop game takes while it sits
# in the main menu and while a game runs, in a real window on a virtual X server (Xvfb,
# software OpenGL, no GPU). Starts the real binary, drives it with real key presses
# (xdotool) and reads the process's own CPU time (utime + stime of all its threads, from
# /proc/PID/stat) over a measuring window, so that other work on the machine does not
# count. The X server's share is printed beside it. The picture in the window tells when
# the Intro and the carousel's turn are over and that the game really runs.
#
# Usage: scripts/cpu-cost.sh [path/to/vemraball] [seconds, default 10] [rounds, default 1]
# Default binary: build/release/src/platform/sdl/vemraball (build it with
#   cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
#         -DVEMRA_BUILD_BENCH=OFF && cmake --build build/release --target vemraball)
set -euo pipefail
cd "$(dirname "$0")/.."

game=${1:-build/release/src/platform/sdl/vemraball}
seconds=${2:-10}
rounds=${3:-1}
[ -x "$game" ] || { echo "no game binary at $game (see the usage above)" >&2; exit 2; }
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null ||
        { echo "$tool is needed (apt-get install xvfb xdotool imagemagick)" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 "${VEMRA_SCREEN:-1920x1080x24}" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(tr -d '\n' <"$work/display")
export XDG_DATA_HOME="$work/data"
export SDL_AUDIODRIVER=dummy

ticks_per_second=$(getconf CLK_TCK)
# cpu_ticks PID: utime + stime of the process, all threads, in clock ticks.
cpu_ticks() {
    # The command name (field 2) may hold spaces: count the fields after its ')'.
    sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'
}
now() { date +%s.%N; }

# share PID...: the CPU share (% of one core) of each process over $seconds seconds.
share() {
    local t0 t1 i
    local -a before after
    t0=$(now)
    for i in "$@"; do before+=("$(cpu_ticks "$i")"); done
    sleep "$seconds"
    t1=$(now)
    for i in "$@"; do after+=("$(cpu_ticks "$i")"); done
    for i in "${!before[@]}"; do
        awk -v b="${before[$i]}" -v a="${after[$i]}" -v t0="$t0" -v t1="$t1" -v hz="$ticks_per_second" \
            'BEGIN { printf "%.1f ", (a - b) / hz / (t1 - t0) * 100 }'
    done
}

press() { xdotool key --window "$wid" "$1"; }
# picture: a digest of what the window shows now.
picture() { import -window "$wid" rgb:- 2>/dev/null | md5sum; }
# wait_still WHAT: waits (up to a minute) until the window shows the same picture for a
# second: the Intro or a turn of the carousel is over.
wait_still() {
    local a b i
    for i in $(seq 60); do
        a=$(picture)
        sleep 1
        b=$(picture)
        [ "$a" = "$b" ] && return 0
    done
    echo "the window does not come to rest ($1)" >&2
    exit 1
}
# expect_moving WHAT: the picture changes (a game runs).
expect_moving() {
    local a b
    a=$(picture)
    sleep 0.5
    b=$(picture)
    [ "$a" != "$b" ] || { echo "the window shows no running game ($1)" >&2; exit 1; }
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); binary: $game"
echo "screen ${VEMRA_SCREEN:-1920x1080x24} (set VEMRA_SCREEN=WxHxD for another); CPU share in % of one core"
printf '%-6s %-14s %-14s %-14s %-14s\n' round "menu: game" "menu: Xvfb" "play: game" "play: Xvfb"
for round in $(seq "$rounds"); do
    rm -rf "$XDG_DATA_HOME"
    "$game" >"$work/game.log" 2>&1 &
    game_pid=$!
    wid=
    for _ in $(seq 300); do
        wid=$(xdotool search --onlyvisible --name '^Vemra Ball$' 2>/dev/null | head -n 1) || true
        [ -n "$wid" ] && break
        kill -0 "$game_pid" 2>/dev/null || { cat "$work/game.log"; exit 1; }
        sleep 0.1
    done
    [ -n "$wid" ] || { echo "no window after 30 s" >&2; exit 1; }
    sleep 1
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    # The Intro ends by itself; then the main menu rests.
    wait_still "main menu"
    menu=$(share "$game_pid" "$xvfb_pid")
    # Play Game: the carousel turns to the arena, where a new game waits paused.
    press Return
    wait_still "play screen"
    press Return # New Game
    wait_still "new game"
    press p # start it
    expect_moving "after P"
    play=$(share "$game_pid" "$xvfb_pid")
    expect_moving "at the end of the measurement"
    kill -0 "$game_pid" 2>/dev/null || { cat "$work/game.log"; echo "the game ended" >&2; exit 1; }
    read -r menu_game menu_x <<<"$menu"
    read -r play_game play_x <<<"$play"
    printf '%-6s %-14s %-14s %-14s %-14s\n' "$round" "$menu_game" "$menu_x" "$play_game" "$play_x"
    kill "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null || true
    game_pid=
done
