#!/bin/sh
# The desktop game shows exactly our frames: starts `vemraball` on a virtual X server,
# drives it with real key presses and mouse clicks (XTEST, through xdotool) from the main
# menu (after the Intro ends by itself) into Options and back, into the high scores and
# back, into the play screen and out with Escape. At each still screen it takes a screenshot of the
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
# the carousel). The Intro ends by itself in both (the main menu is the same picture as
# after the Action key, and a machine that is slow to show the window cannot then press
# it in the main menu by mistake).
mkdir -p "$work/ref"
cat >"$work/screens.script" <<SCRIPT
frames 600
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
make_references "$work/screens.script" "$scale" \
    main main-after-miss options main-back scores main-cursor-scores play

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
