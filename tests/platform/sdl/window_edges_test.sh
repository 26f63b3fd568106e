#!/bin/sh
# The desktop game at its edges, in real windows under a window manager (openbox on a
# virtual X server), driven with real keys and clicks (XTEST, through xdotool):
#   1. The window cannot be made smaller than one whole picture: resized to 100 x 100 it
#      stays 240 x 320 and shows the main menu whole. The right button in the main menu
#      does nothing. In Options, while a key is captured, Escape cancels the capture (the
#      program goes on, the binding stays) and Backspace restores the binding's default.
#   2. A kept game, resumed: the right button in the pause menu chooses nothing (the
#      game kept is still the one resumed); Minimize minimizes the window and the program
#      goes on with the game paused; a second start brings the first window back to the
#      front and ends without touching the data files.
#   3. A kept game that ends at once: a name typed, then Escape: the score is in the
#      table with that name, and the next start reopens the name entry with it, where
#      the name is finished and Done names the row.
#   4. The X server ends under a running game: the program ends within moments (exit
#      code 1) and the game is kept.
# Usage: window_edges_test.sh vemraball vemraball-headless vemra-window-reference
#                             [leak-suppressions-file]
# Set VEMRA_WINDOW_KEEP=DIR to keep the screenshots taken along the way.
set -u

game=$1
headless=$2
reference=$3
suppressions=${4:-}

for tool in import convert compare xprop od dd md5sum; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (apt-get install imagemagick x11-utils)"
        exit 77
    fi
done
. "$(dirname "$0")/window_lib.sh"

start_xvfb 1280x1024x24
start_wm

size_of_window() {
    xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: *\([0-9]*x[0-9]*\).*/\1/p'
}
window_is() { [ "$(size_of_window)" = "$1" ]; }
minimized() { xprop -id "$wid" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN; }
shown_in_front() { ! minimized && focused "$wid"; }
# (Moved away first: a move to where the pointer already is can wait for good.)
right_click() {
    xdotool mousemove --window "$wid" 10 10 mousemove --window "$wid" --sync 120 150 click 3 ||
        fail "cannot click"
}
# data_files: the data folder's files with their sizes, times and contents.
data_files() {
    (cd "$data" && ls -l --time-style=full-iso && md5sum -- *)
}

# The runner's frames: the main menu after the Intro, then with its cursor one down.
cat >"$work/main.script" <<SCRIPT
frames 600
screenshot $work/ref/main.png
key-down 40
frames 1
key-up 40
frames 10
screenshot $work/ref/main-down.png
SCRIPT

# --- 1: the smallest window; the right button in a menu; capturing keys ----------------
start_game 1
make_references "$work/main.script" 1 main main-down
focus_game
xdotool windowsize "$wid" 100 100 || fail "cannot resize the window"
wait_until 30 "the window is not 240x320 after a resize to 100x100 ($(size_of_window))" \
    window_is 240x320
expect_screen main # the whole picture, at the smallest size
# Two right clicks on Play Game (Enter, the Fire key, would start the turn), then Down:
# the cursor has moved and nothing else has happened.
right_click
right_click
press Down
expect_screen main-down
shot small
act Down "run 1: the cursor on Options"
act Return "run 1: the Options screen"
act Down "run 1: the cursor on Volume"
act Down "run 1: the cursor on Clear"
act Down "run 1: the cursor on Fire"
act Return "run 1: Fire waits for a key"
act f "run 1: F bound to Fire"
act Down "run 1: the cursor on Pause"
act Return "run 1: Pause waits for a key"
act k "run 1: K bound to Pause"
act Up "run 1: the cursor on Fire"
act Return "run 1: Fire waits for a key again"
act BackSpace "run 1: Fire back to its default, Enter"
act Down "run 1: the cursor on Pause"
act Return "run 1: Pause waits for a key again"
act Escape "run 1: the capture cancelled"
expect_running "when Escape cancelled a capture"
press j # no capture pending: J binds nothing
act Down "run 1: the cursor on Left"
act Down "run 1: the cursor on Right"
act Down "run 1: the cursor on Back"
act Return "run 1: the main menu"
act Up "run 1: the cursor on High Scores"
act Up "run 1: the cursor on Play Game"
act Return "run 1: the play screen"
act Return "run 1: a new game, waiting"
press k
wait_moving "run 1: the new game after K, the Pause key now"
press Escape
expect_clean_exit 1 "Escape during a game"
expect_kept "run 1"
# Fire, Pause, Left, Right: Enter (13, the default again), K (75, kept when Escape
# cancelled its capture), the arrows.
keys=$(bytes "$settings" 85 8)
[ "$keys" = "13 0 75 0 37 0 39 0" ] ||
    fail "the bindings are '$keys', not Enter, K, Left, Right (13 0 75 0 37 0 39 0)"
kMarker=400000
put_le32 "$suspended" $kGameTime $kMarker

# --- 2: the right button in the pause menu; Minimize; a second start --------------------
start_game 2
wait_until 60 "run 2: the suspended game was not taken" no_suspended_file
focus_game
wait_still "run 2: the resumed game, paused"
# The pause menu's cursor is on New Game: two right clicks sending Enter (the Fire key)
# would ask and answer Yes.
right_click
right_click
act Down "run 2: the cursor on Minimize"
press Return
wait_until 30 "run 2: Minimize did not minimize the window" minimized
expect_running "after Minimize"
no_suspended_file || fail "run 2: Minimize wrote a suspended game"
before=$(data_files)
"$game" >"$work/game2-second.log" 2>&1 &
second=$!
wait_until 60 "run 2: the second start did not end" sh -c "! kill -0 $second 2>/dev/null"
wait "$second"
code=$?
[ "$code" -eq 0 ] || fail "run 2: the second start ended with code $code"
grep -q "already running" "$work/game2-second.log" ||
    fail "run 2: the second start did not say that the game runs ($(cat "$work/game2-second.log"))"
[ "$(data_files)" = "$before" ] || fail "run 2: the second start touched the data files"
[ "$(xdotool search --name '^Vemra Ball$' 2>/dev/null | wc -l)" -eq 1 ] ||
    fail "run 2: there is more than one game window"
wait_until 30 "run 2: the second start did not bring the window to the front" shown_in_front
expect_running "after the second start"
wait_still "run 2: the game brought back, still paused"
shot forward
press k
wait_moving "run 2: the game after K"
press Escape
expect_clean_exit 2 "Escape"
expect_kept "run 2"
t=$(le32 "$suspended" $kGameTime)
[ "$t" -gt $kMarker ] ||
    fail "run 2: the kept game's time is $t ms: the right button started a new game"

# --- 3: Escape during the name entry ------------------------------------------------------
put_le32 "$suspended" $kEnergy 0
start_game 3
wait_until 60 "run 3: the suspended game was not taken" no_suspended_file
focus_game
wait_still "run 3: the resumed game, paused"
act k "run 3: the name entry" # no energy: the game ends at once, with a time for the table
act q "run 3: Q typed"
shot name
press Escape
expect_clean_exit 3 "Escape in the name entry"
first=$(bytes "$settings" 0 4)
[ "$first" = "17 0 0 0" ] || fail "run 3: the table's first name is '$first', not Q (17 0 0 0)"
score=$(le32 "$settings" 4)
[ "$score" -gt $kMarker ] || fail "run 3: the table's first time is $score, not the game's"
[ "$(le32 "$settings" 12)" -eq 300000 ] || fail "run 3: the table did not move down"
[ "$(bytes "$data/nvemra.dat" 4 4)" = "0 17 0 0" ] ||
    fail "run 3: the name entry is not noted for the first row with Q"

# --- 3b: the next start reopens that name entry ---------------------------------------------
start_game 3b
focus_game
wait_still "run 3b: the name entry, reopened"
shot reopened
act r "run 3b: R typed"
act s "run 3b: S typed"
act Return "run 3b: Done, the high-score table"
press Escape
expect_clean_exit 3b "Escape in the high-score table"
first=$(bytes "$settings" 0 4)
[ "$first" = "17 18 19 0" ] || fail "run 3b: the table's first name is '$first', not QRS"
[ "$(le32 "$settings" 4)" -eq "$score" ] || fail "run 3b: the first row's time changed"
[ "$(le32 "$settings" 12)" -eq 300000 ] || fail "run 3b: the time was entered again"
[ ! -e "$data/nvemra.dat" ] || fail "run 3b: the finished name entry is still noted"

# --- 4: the X server ends under a running game ------------------------------------------
start_game 4
focus_game
# The Intro rests on its last picture for a while: only the main menu itself will do.
make_references "$work/main.script" 3 main
expect_screen main
act Return "run 4: the play screen"
act Return "run 4: a new game, waiting"
press k
wait_moving "run 4: the game after K"
kill "$xvfb_pid"
started=$(date +%s%N)
wait_until 10 "run 4: still running after the X server ended" game_ended
took=$((($(date +%s%N) - started) / 1000000))
wait "$game_pid"
code=$?
game_pid=
[ "$code" -eq 1 ] || fail "run 4: exit code $code after the X server ended, not 1"
grep -q "connection to the display was lost" "$work/game4.log" ||
    fail "run 4: the game did not notice the lost display"
expect_kept "run 4 (the X server ended)"
[ "$(le32 "$suspended" $kGameTime)" -gt 0 ] || fail "run 4: the kept game has no time"
[ "$(wc -c <"$settings")" -eq 96 ] || fail "run 4: the settings were not written"

if [ -n "${VEMRA_WINDOW_KEEP:-}" ]; then
    mkdir -p "$VEMRA_WINDOW_KEEP" && cp "$work"/*.png "$VEMRA_WINDOW_KEEP"/
fi
echo "PASSED: the window stays one whole picture; the right button chooses nothing in menus;" \
    "Escape cancels a capture, Backspace restores a default; Minimize minimizes; a second" \
    "start brings the first back; a name entry is kept and comes back; the lost X server ends the game in" \
    "${took} ms, kept"
exit 0
