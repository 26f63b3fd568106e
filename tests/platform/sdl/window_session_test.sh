#!/bin/sh
# A player's session with the desktop game: real windows under a window manager (openbox
# on a virtual X server) beside another program's window, real keys and clicks (XTEST,
# through xdotool). Each start after the first resumes the game the previous run kept.
#   1. A new game runs; Alt+Tab to the other window: the program goes on; Alt+Tab back:
#      the game is paused (the picture rests) until P resumes it.
#   2. A right click fires (it sends the key bound to Fire, Enter by default), P pauses
#      with the bolt in flight, Escape ends the program: the suspended game holds the
#      bolt. Its game time is then set to 400 000 ms, to recognise it.
#   3. The next start consumes the file and resumes that game, paused; it runs on, is
#      paused by minimizing the window, runs on, and the title bar's close button ends
#      the program: the game kept has the time reached.
#   4. The same with Alt+F4, SIGTERM and SIGHUP.
#   5. A game kept with no energy left ends on P; the name typed on the keyboard ("vb7")
#      and Enter put it into the high-score table, which the settings file holds.
# The main menu is recognised by the headless runner's frame of it, as window.screens does.
# Usage: window_session_test.sh vemraball vemraball-headless vemra-window-reference
#                               [leak-suppressions-file]
# Set VEMRA_WINDOW_KEEP=DIR to keep the screenshots taken along the way.
set -u

game=$1
headless=$2
reference=$3
suppressions=${4:-}

for tool in import convert compare xprop xwininfo xmessage od dd; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (apt-get install imagemagick x11-utils)"
        exit 77
    fi
done
. "$(dirname "$0")/window_lib.sh"

start_xvfb 1280x1024x24
start_wm
# Another program's window to switch to, in the corner away from the game's.
other_window_found() {
    other=$(xdotool search --onlyvisible --classname xmessage 2>/dev/null | head -n 1)
    [ -n "$other" ]
}
xmessage -geometry +0+0 "another program" >/dev/null 2>&1 &
wait_until 30 "the other window did not show" other_window_found

# The ten bolts of the suspended game file (28 bytes each, the active byte at 16) from 1832.
kMarker=400000
bolts_in_flight() {
    n=0
    for i in 0 1 2 3 4 5 6 7 8 9; do
        [ "$(od -An -tu1 -j $((1832 + 28 * i + 16)) -N 1 "$suspended" | tr -d ' ')" != 0 ] &&
            n=$((n + 1))
    done
    echo $n
}

# resume RUN: starts the game, which takes the kept game (the file goes) and shows it
# paused; P lets it run on.
resume() {
    start_game "$1"
    wait_until 60 "run $1: the suspended game was not taken" no_suspended_file
    focus_game
    wait_still "run $1: the resumed game, paused"
    shot "resumed-$1"
    press p
    wait_moving "run $1: the resumed game after P"
}
# expect_resumed_and_kept RUN HOW: the game was kept again with the time it reached after
# being resumed from the marked file.
expect_resumed_and_kept() {
    expect_kept "run $1 ($2)"
    t=$(le32 "$suspended" $kGameTime)
    [ "$t" -gt $kMarker ] ||
        fail "run $1 ($2): the kept game's time is $t ms: not the resumed game (from $kMarker)"
}

# --- 1: a new game; Alt+Tab away and back ------------------------------------------------
printf 'frames 600\nscreenshot %s/ref/main.png\n' "$work" >"$work/main.script"
start_game 1
make_references "$work/main.script" 3 main
focus_game
expect_screen main # the Intro has ended by itself
act Return "run 1: the play screen, where a new game waits" # Play Game: the carousel turns
act Return "run 1: the new game, waiting"                    # New Game
press p
wait_moving "run 1: the game after P"
xdotool key alt+Tab
wait_until 30 "Alt+Tab did not give the other window the focus" focused "$other"
wait_still "run 1: the game while another window has the focus (paused)"
expect_running "after Alt+Tab"
shot away
xdotool key alt+Tab
wait_until 30 "Alt+Tab did not give the game the focus back" focused "$wid"
wait_still "run 1: the game after Alt+Tab and back (paused)"
shot back
expect_running "after Alt+Tab and back"
press p
wait_moving "run 1: the game after P resumed it"

# --- 2: a right click fires; Escape keeps the game -----------------------------------------
xdotool mousemove --window "$wid" --sync 360 360 click 3 key p ||
    fail "cannot right-click"
wait_still "run 1: paused after the shot"
shot shot
press Escape
expect_clean_exit 1 "Escape during a game"
expect_kept "run 1 (Escape)"
[ "$(bolts_in_flight)" -ge 1 ] || fail "the right click fired no bolt"
put_le32 "$suspended" $kGameTime $kMarker

# --- 3, 4: resumed; closed by the close button, Alt+F4, SIGTERM, SIGHUP -------------------
# click_close_button: a left click on the close button, the last in openbox's title bar.
click_close_button() {
    frame=$wid
    while :; do
        parent=$(xwininfo -tree -id "$frame" | awk '/Parent window id/ {print $4}')
        [ -z "$parent" ] && break
        xwininfo -id "$parent" | grep -q '(the root window)' && break
        frame=$parent
    done
    [ "$frame" != "$wid" ] || fail "the game's window has no frame of the window manager"
    eval "$(xwininfo -id "$frame" | awk '/Absolute upper-left X/ {print "fx=" $4}
        /Absolute upper-left Y/ {print "fy=" $4} /Width:/ {print "fw=" $2}')"
    cy=$(xwininfo -id "$wid" | awk '/Absolute upper-left Y/ {print $4}')
    title=$((cy - fy))
    [ "$title" -gt 4 ] || fail "the game's window has no title bar (frame at $fy, window at $cy)"
    xdotool mousemove --sync $((fx + fw - title / 2 - 1)) $((fy + title / 2)) click 1 ||
        fail "cannot click the close button"
}

resume 2
# Minimized, the game pauses as well; restored, it waits for P.
xdotool windowminimize --sync "$wid" || fail "cannot minimize the window"
sleep 1 # time for the program to end, which it must not
expect_running "when its window was minimized"
focus_game
wait_still "run 2: the game after its window was minimized and restored (paused)"
press p
wait_moving "run 2: the game after P"
click_close_button
expect_clean_exit 2 "the close button"
expect_resumed_and_kept 2 "the close button"

resume 3
xdotool key alt+F4
expect_clean_exit 3 "Alt+F4"
expect_resumed_and_kept 3 "Alt+F4"

resume 4
kill -TERM "$game_pid"
expect_clean_exit 4 "SIGTERM"
expect_resumed_and_kept 4 "SIGTERM"

resume 5
kill -HUP "$game_pid"
expect_clean_exit 5 "SIGHUP"
expect_resumed_and_kept 5 "SIGHUP"

# --- 5: the game ends; a name typed on the keyboard ------------------------------------------
put_le32 "$suspended" $kGameTime $kMarker
put_le32 "$suspended" $kEnergy 0
start_game 6
wait_until 60 "run 6: the suspended game was not taken" no_suspended_file
focus_game
wait_still "run 6: the resumed game, paused"
act p "run 6: the name entry" # no energy: the game ends at once, with a time for the table
xdotool type --delay 150 vb7 || fail "cannot type"
wait_still "run 6: the name typed"
shot name
act Return "run 6: the high-score table"
shot table
press Escape
expect_clean_exit 6 "Escape in the high-score table"
# The table's first entry: the name's glyph codes V B 7 (22 2 60), then the time.
name=$(od -An -tu1 -N 4 "$settings" | tr -s ' ' | sed 's/^ //')
[ "$name" = "22 2 60 0" ] || fail "the table's first name is '$name', not V B 7 (22 2 60 0)"
score=$(le32 "$settings" 4)
[ "$score" -ge $kMarker ] || fail "the table's first time is $score, not the game's"
last=$(od -An -tu1 -j 93 -N 3 "$settings" | tr -s ' ' | sed 's/^ //')
[ "$last" = "22 2 60" ] || fail "the last name entered is '$last', not 22 2 60"

if [ -n "${VEMRA_WINDOW_KEEP:-}" ]; then
    mkdir -p "$VEMRA_WINDOW_KEEP" && cp "$work"/*.png "$VEMRA_WINDOW_KEEP"/
fi
echo "PASSED: Alt+Tab and minimizing pause without ending; a right click fires; Escape, the close button," \
    "Alt+F4, SIGTERM and SIGHUP keep the game and the next start resumes it; a typed name" \
    "is in the table"
exit 0
