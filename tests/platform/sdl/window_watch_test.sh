#!/bin/sh
# Watching a replay in the desktop game's real window (openbox on a virtual X server):
# `vemraball --watch` of a replay shows its game, not the session it was recorded in, and
# the speed keys work. The replay is recorded as the desktop records one, a pass for each
# frame of a 60 Hz display (the whole-game scenario, its passes 17 ms apart). Watched at
# 1x it takes as long as its game took (from its first pass in play to its end) and the
# last frame's moment; watched again with 3 (4x) pressed as soon as the window shows, it
# takes about a quarter of that. The window's title says that a replay plays, its score and
# speed. The program ends by itself after each. Then, while the game runs, `--watch` hands
# the file to it, which plays it in its own window, and the second start ends.
# Usage: window_watch_test.sh vemraball vemraball-headless full_game.script
#                             [leak-suppressions-file]
set -u

game=$1
headless=$2
session=$3
suppressions=${4:-}
. "$(dirname "$0")/window_lib.sh"

# The session again with one pass every 17 ms: each `frames N` at F ms a frame becomes
# N * F / 17 frames.
start_tick=$(sed -n 's/^#start-tick //p' "$session" | head -n 1)
awk 'BEGIN { ms = 33 }
     /^frame-ms / { ms = $2; print "frame-ms 17"; next }
     /^frames / { n = int($2 * ms / 17 + 0.5); print "frames " (n < 1 ? 1 : n); next }
     /^screenshot / { next }
     { print }' "$session" >"$work/session60.script"
mkdir -p "$work/record"
"$headless" --data-dir "$work/record" ${start_tick:+--start-tick "$start_tick"} \
    --record "$work/game60.vbr" "$work/session60.script" >/dev/null ||
    fail "the runner did not record the session"
replay=$work/game60.vbr
# The game's time as the replay scores it (its explosion's 5 s included).
game_ms=$("$headless" --replay "$replay" | sed -n 's/.*"score":\([0-9]*\).*/\1/p')
[ -n "$game_ms" ] && [ "$game_ms" -gt 20000 ] || fail "the recorded game is not a whole game"

# The moment the last frame stays, in ms (watch.cpp).
hold_ms=1500

now_ms() { echo $(($(date +%s%N) / 1000000)); }
title() { xdotool getwindowname "$wid" 2>/dev/null; }
# title_says TEXT: the window's title names the replay (no name: its game did not make the
# table) and its score, then TEXT.
title_says() { title | grep -q "^Vemra Ball - replay: no name, [0-9]*\.[0-9]* s$1"; }

# watch_once RUN [KEY]: watches the replay, presses KEY once the window shows, and sets
# took to the milliseconds from the window's showing to the program's end.
watch_once() {
    "$game" --watch "$replay" >"$work/game$1.log" 2>&1 &
    game_pid=$!
    run=$1
    wid=
    wait_until 90 "run $1: no window shows the replay" game_window_found
    start=$(now_ms)
    if [ -n "${2:-}" ]; then
        focus_game
        press "$2"
        # The title says it is a replay, whose, at what speed.
        wait_until 30 "run $1: the title does not say 4x: $(title)" title_says ", 4x"
    else
        wait_until 30 "run $1: the title does not say 1x: $(title)" title_says ", 1x"
    fi
    wait_until 300 "run $1: still watching" game_ended
    took=$(($(now_ms) - start))
    wait "$game_pid"
    code=$?
    game_pid=
    [ "$code" -eq 0 ] || fail "run $1: exit code $code after watching"
    grep -q . "$work/game$1.log" && fail "run $1 said something: $(cat "$work/game$1.log")"
}

start_xvfb 1280x1024x24
start_wm
watch_once 1
at1=$took
watch_once 2 3 # 3: 4x (1, 2, 3, 4: 1x, 2x, 4x, 8x)
at4=$took
echo "the game: $game_ms ms; watched at 1x in $at1 ms, at 4x in $at4 ms (each with $hold_ms ms of its last frame)"

# At 1x: the game's own time, its explosion included (not the session's, which has the
# Intro and menus too), give or take a tenth.
shown1=$((at1 - hold_ms))
played_ms=$game_ms
[ "$shown1" -gt $((played_ms * 9 / 10)) ] || fail "1x took $at1 ms: less than the game"
[ "$shown1" -lt $((played_ms * 11 / 10 + 1000 * time_scale)) ] ||
    fail "1x took $at1 ms: more than the game (the session before it shown?)"
# At 4x: about a quarter of the time at 1x (the key goes in a moment after the window shows).
shown4=$((at4 - hold_ms))
[ "$shown4" -gt $((shown1 * 20 / 100)) ] || fail "4x took $at4 ms: faster than 4x"
[ "$shown4" -lt $((shown1 * 30 / 100 + 500 * time_scale)) ] ||
    fail "4x took $at4 ms: not about a quarter of the $at1 ms at 1x"
# One window: `--watch` while the game runs hands the file to the running game, which
# plays it as a dropped file (its run ends, the game is kept); the second start ends.
start_game 3
focus_game
"$game" --watch "$replay" >"$work/game4.log" 2>&1 &
second=$!
second_ended() { ! kill -0 "$second" 2>/dev/null; }
wait_until 30 "the second start did not end" second_ended
wait "$second" || fail "the second start failed: $(cat "$work/game4.log")"
grep -q "plays in the running game" "$work/game4.log" ||
    fail "the second start did not hand the file over: $(cat "$work/game4.log")"
windows() { xdotool search --onlyvisible --name '^Vemra Ball' 2>/dev/null | wc -l; }
replay_shown() { game_window_found && title_says ", 1x"; }
wait_until 60 "the running game does not play the replay handed to it: $(title)" replay_shown
[ "$(windows)" -eq 1 ] || fail "$(windows) windows while the handed replay plays"
# Escape ends watching; the game starts again in its own window.
focus_game
press Escape
game_again() { game_window_found && [ "$(title)" = "Vemra Ball" ]; }
wait_until 60 "the game did not start again after the handed replay: $(title)" game_again
[ "$(windows)" -eq 1 ] || fail "$(windows) windows after the handed replay"
focus_game
press Escape
expect_clean_exit 3 "Escape after the handed replay"
echo "PASSED: the replay's game watched in the window at 1x and at 4x; --watch while the" \
    "game runs played in the running game's window"
exit 0
