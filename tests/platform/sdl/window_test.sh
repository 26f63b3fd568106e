#!/bin/sh
# The desktop game in a real window on a virtual X server (no window manager):
#   1. the window opens at the largest whole scale of 240 x 320 that fits, carries the
#      program's icon (_NET_WM_ICON holds the 64-pixel icon the build painted, pixel for
#      pixel), and a real Escape press and release ends the program cleanly (code 0),
#      writing the settings into the per-user data folder;
#   2. the window loses the keyboard focus: the program goes on; Escape then ends it;
#   3. a termination signal (Ctrl+C, logout): the program ends cleanly and writes its
#      settings.
# Usage: window_test.sh path/to/vemraball path/to/icon-64.png [leak-suppressions-file]
# Set VEMRA_WINDOW_SHOT=file.png to keep a screenshot of the screen while the game runs.
set -u

game=$1
icon=$2
suppressions=${3:-}

. "$(dirname "$0")/window_lib.sh"
start_xvfb 1024x768x24

# --- 1: size, icon, Escape -----------------------------------------------------------
start_game 1
# The window starts at the largest whole-number scale of 240 x 320 that fits the
# desktop with room for a title bar: 2 on a 1024 x 768 screen.
size=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: *\([0-9]*x[0-9]*\).*/\1/p')
[ "$size" = "480x640" ] || fail "window size is '$size', expected 480x640"

if command -v xprop >/dev/null 2>&1 && command -v convert >/dev/null 2>&1; then
    # _NET_WM_ICON: width, height, then one ARGB value per pixel, top row first.
    xprop -notype -id "$wid" -f _NET_WM_ICON 32c ' = $0+\n' _NET_WM_ICON |
        sed 's/^[^=]*=//' | tr -d ' \n' | tr ',' '\n' | sed '$a\' >"$work/icon-window.txt"
    { echo 64; echo 64; convert "$icon" -depth 8 rgba:- | od -An -v -tu1 |
        tr -s ' \n' '\n\n' | sed '/^$/d' |
        awk '{ v[n++] = $1 }
             n == 4 { printf "%.0f\n", v[3] * 16777216 + v[0] * 65536 + v[1] * 256 + v[2]; n = 0 }'
    } >"$work/icon-png.txt"
    [ "$(wc -l <"$work/icon-png.txt")" -eq 4098 ] || fail "cannot read the icon $icon"
    cmp -s "$work/icon-window.txt" "$work/icon-png.txt" ||
        fail "the window's _NET_WM_ICON is not the program's 64-pixel icon" \
            "($(head -c 60 "$work/icon-window.txt" | tr '\n' ' ')...)"
    icon_checked="the program's icon,"
else
    echo "NOTE: xprop or convert missing: the window's icon was not checked"
    icon_checked=
fi

sleep 1
expect_running "by itself"
if [ -n "${VEMRA_WINDOW_SHOT:-}" ] && command -v import >/dev/null 2>&1; then
    import -window root "$VEMRA_WINDOW_SHOT"
fi
xdotool windowfocus --sync "$wid" || fail "run 1: cannot focus the window"
xdotool key Escape
expect_clean_exit 1 "Escape"
[ -d "$data" ] || fail "the data folder $data was not created"
[ -f "$settings" ] || fail "no settings file $settings after the game ended"
[ "$(wc -c <"$settings")" -eq 96 ] || fail "the settings file does not hold 96 bytes"

# --- 2: loss of focus ---------------------------------------------------------------
start_game 2
xdotool windowfocus --sync "$wid" || fail "run 2: cannot focus the window"
root=$(xdotool search --maxdepth 0 --name '' 2>/dev/null | head -n 1)
[ -n "$root" ] || root=$(xwininfo -root | awk '/Window id/ {print $4}')
xdotool windowfocus "$root"
# The focus counts as lost after a grace time of 200 ms; well past it the game must still
# run (the time it had to end, which it must not).
sleep 2
expect_running "when the window lost the focus"
xdotool windowfocus --sync "$wid" || fail "run 2: cannot focus the window again"
xdotool key Escape
expect_clean_exit 2 "Escape after the focus came back"

# --- 3: termination signal -----------------------------------------------------------
rm -f "$settings"
start_game 3
kill -TERM "$game_pid"
expect_clean_exit 3 "SIGTERM"
[ -f "$settings" ] || fail "run 3: the settings file was not written on SIGTERM"

echo "PASSED: window shown at 480x640 with $icon_checked Escape and SIGTERM end the game" \
    "cleanly; losing the focus does not"
exit 0
