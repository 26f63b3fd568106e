#!/bin/sh
# The desktop game in a real window: starts `vemraball` on a virtual X server and ends
# it the ways a player does, each time checking that it exits cleanly (code 0) and keeps
# its data in the per-user data folder:
#   1. a real Escape key press and release -> the program ends;
#   2. the window loses the keyboard focus   -> the program goes on;
#   3. a termination signal (Ctrl+C, logout)  -> the window is destroyed, the program ends.
# Usage: window_test.sh path/to/vemraball [leak-suppressions-file]
# Set VEMRA_WINDOW_SHOT=file.png to keep a screenshot of the screen while the game runs.
set -u

game=$1
suppressions=${2:-}

. "$(dirname "$0")/window_lib.sh"
start_xvfb 1024x768x24

# --- 1: Escape --------------------------------------------------------------------
start_game 1
# The window starts at the largest whole-number scale of 240 x 320 that fits the
# desktop with room for a title bar: 2 on a 1024 x 768 screen.
size=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: *\([0-9]*x[0-9]*\).*/\1/p')
[ "$size" = "480x640" ] || fail "window size is '$size', expected 480x640"
sleep 1
kill -0 "$game_pid" 2>/dev/null || fail "run 1: the game ended by itself"
if [ -n "${VEMRA_WINDOW_SHOT:-}" ] && command -v import >/dev/null 2>&1; then
    import -window root "$VEMRA_WINDOW_SHOT"
fi
xdotool key --window "$wid" Escape
expect_clean_exit 1 "Escape"
[ -d "$data" ] || fail "the data folder $data was not created"
[ -f "$settings" ] || fail "no settings file $settings after the game ended"
[ "$(wc -c <"$settings")" -eq 96 ] || fail "the settings file does not hold 96 bytes"

# --- 2: loss of focus ---------------------------------------------------------------
start_game 2
xdotool windowfocus --sync "$wid" || fail "run 2: cannot focus the window"
sleep 0.5
kill -0 "$game_pid" 2>/dev/null || fail "run 2: the game ended while it had the focus"
root=$(xdotool search --maxdepth 0 --name '' 2>/dev/null | head -n 1)
[ -n "$root" ] || root=$(xwininfo -root | awk '/Window id/ {print $4}')
xdotool windowfocus "$root"
sleep 2
kill -0 "$game_pid" 2>/dev/null || fail "run 2: the game ended when the window lost the focus"
xdotool windowfocus --sync "$wid" || fail "run 2: cannot focus the window again"
xdotool key --window "$wid" Escape
expect_clean_exit 2 "Escape after the focus came back"

# --- 3: termination signal -----------------------------------------------------------
rm -f "$settings"
start_game 3
sleep 0.5
kill -TERM "$game_pid"
expect_clean_exit 3 "SIGTERM"
[ -f "$settings" ] || fail "run 3: the settings file was not written on SIGTERM"

echo "PASSED: window shown at 480x640; Escape, focus loss and SIGTERM end the game cleanly"
exit 0
