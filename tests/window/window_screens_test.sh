#!/bin/sh
# The desktop game shows exactly our frames: starts `vemraball` on a virtual X server,
# drives it with real key presses and mouse clicks (XTEST, through xdotool) through the
# Intro to the main menu, into Options and back, into the high scores and back, into the
# play screen and out with Escape. At each still screen it takes a screenshot of the
# window and compares it with the headless runner's frame of the same screen, reached by
# the same keys and taps: the window must show that 240 x 320 frame scaled by the
# window's whole-number factor with nearest-neighbour, pixel for pixel.
#
# Two clicks on either side of the left edge of the main menu's "Options" item check that
# a click acts at the right place at the window's scale. At the end the settings file must
# be in the per-user data folder ($XDG_DATA_HOME/vemraball/).
#
# Usage: window_screens_test.sh vemraball vemraball-headless vemra-window-reference
#                               [leak-suppressions-file]
# Set VEMRA_WINDOW_KEEP=DIR to keep the screenshots and reference frames in DIR.
set -u

game=$1
headless=$2
reference=$3
suppressions=${4:-}

for tool in import convert compare; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (apt-get install imagemagick)"
        exit 77
    fi
done
. "$(dirname "$0")/window_lib.sh"

# The headless runner's frames of the screens, reached by the same inputs as below (one
# pass of the main loop between a key's press and release, time enough for each turn of
# the carousel). Their colours are then made those the window shows (see
# window_reference.cpp).
mkdir -p "$work/headless-data" "$work/ref"
cat >"$work/screens.script" <<SCRIPT
frames 3
key-down 13
frames 1
key-up 13
frames 60
screenshot $work/ref/main.png
stylus-down 85 215
frames 1
stylus-up
frames 60
screenshot $work/ref/main-after-miss.png
stylus-down 86 215
frames 1
stylus-up
frames 100
screenshot $work/ref/options.png
stylus-down 87 280
frames 1
stylus-up
frames 100
screenshot $work/ref/main-back.png
key-down 40
frames 1
key-up 40
frames 1
key-down 13
frames 1
key-up 13
frames 100
screenshot $work/ref/scores.png
stylus-down 83 88
frames 1
stylus-up
frames 100
screenshot $work/ref/main-cursor-scores.png
key-down 38
frames 1
key-up 38
frames 1
key-down 13
frames 1
key-up 13
frames 100
screenshot $work/ref/play.png
SCRIPT
"$headless" --data-dir "$work/headless-data" "$work/screens.script" >"$work/headless.log" 2>&1 ||
    { cat "$work/headless.log"; fail "the headless runner failed"; }

# 1280 x 1024 gives the window a scale of 3 (an odd factor: any half-pixel error shows).
start_xvfb 1280x1024x24
start_game 1
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: *\([0-9]*\)x\([0-9]*\).*/\1 \2/p')
set -- $geometry
width=${1:-0}
height=${2:-0}
scale=$((width / 240))
[ "$scale" -ge 2 ] && [ "$width" -eq $((240 * scale)) ] && [ "$height" -eq $((320 * scale)) ] ||
    fail "the window is ${width}x${height}, not 240 x 320 times a whole number >= 2"

for name in main main-after-miss options main-back scores main-cursor-scores play; do
    "$reference" "$work/ref/$name.png" "$work/ref/$name-shown.png" ||
        fail "cannot make the window's colours of $name.png"
    convert "$work/ref/$name-shown.png" -filter point -scale "$((scale * 100))%" \
        "$work/ref/$name-scaled.png" || fail "cannot scale $name.png"
done

# expect_screen NAME: waits (up to 15 s, for the carousel's turn) until the window shows
# the reference frame NAME exactly; fails with the count of differing pixels.
expect_screen() {
    i=0
    while :; do
        i=$((i + 1))
        shot="$work/window-$1.png"
        import -window "$wid" "png24:$shot" 2>"$work/import.log" ||
            fail "cannot take a screenshot of the window ($(cat "$work/import.log"))"
        differing=$(compare -metric AE "$shot" "$work/ref/$1-scaled.png" null: 2>&1)
        [ "$differing" = "0" ] && return 0
        kill -0 "$game_pid" 2>/dev/null || fail "the game ended while showing $1"
        if [ $i -ge 50 ]; then
            if [ -n "${VEMRA_WINDOW_KEEP:-}" ]; then
                mkdir -p "$VEMRA_WINDOW_KEEP" && cp "$work"/window-*.png "$work"/ref/*.png \
                    "$VEMRA_WINDOW_KEEP"/
            fi
            fail "the window does not show the frame '$1': $differing pixels differ"
        fi
        sleep 0.3
    done
}

# click X Y: a left click at the window's pixel (X, Y).
click() {
    xdotool mousemove --window "$wid" --sync "$1" "$2" click 1 ||
        fail "cannot click at $1, $2"
}

# press KEY: a real press and release of KEY, sent to the focused window.
press() {
    xdotool key "$1" || fail "cannot press $1"
}

xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
press Return
expect_screen main

# The Options item starts at x = 86 of the frame: a click on the window's last pixel
# column of frame column 85 does nothing, one on the first of column 86 opens Options.
y=$((215 * scale + scale / 2))
click $((86 * scale - 1)) "$y"
sleep 1
expect_screen main-after-miss
click $((86 * scale)) "$y"
expect_screen options
click $((87 * scale)) $((280 * scale))
expect_screen main-back
press Down
press Return
expect_screen scores
click $((83 * scale)) $((88 * scale))
expect_screen main-cursor-scores
press Up
press Return
expect_screen play

press Escape
expect_clean_exit 1 "Escape on the play screen"
[ -f "$settings" ] || fail "no settings file $settings in the per-user data folder"
[ "$(wc -c <"$settings")" -eq 96 ] || fail "the settings file does not hold 96 bytes"

if [ -n "${VEMRA_WINDOW_KEEP:-}" ]; then
    mkdir -p "$VEMRA_WINDOW_KEEP" && cp "$work"/window-*.png "$work"/ref/*.png "$VEMRA_WINDOW_KEEP"/
fi
echo "PASSED: 7 screens at scale $scale match the headless frames pixel for pixel;" \
    "clicks act at the scaled places; settings in $data"
exit 0
