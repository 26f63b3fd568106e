#!/bin/sh
# A replay file dropped on the desktop game's real window (openbox on a virtual X server;
# the file is dropped through the XDND protocol, as a file manager drops it, since xdotool
# cannot): a game is running when a committed replay is dropped; the run ends as at a
# close (the game is kept), the replay's game plays in the window to the end of its name
# entry, exactly as the headless runner draws that frame, then the program starts again and
# resumes the game
# kept. Watching writes nothing of the replay into the data files: the high-score table is
# the one before the drop. A file that is not a replay is let go: the program goes on.
# Usage: window_drop_test.sh vemraball vemraball-headless vemra-window-reference
#                            vemra-xdnd-drop replay.vbr replay-session.script
#                            [leak-suppressions-file]
# The replay must be the one recorded from the script (`vemraball-headless --record`).
# Set VEMRA_WINDOW_KEEP=DIR to keep the screenshots taken along the way.
set -u

game=$1
headless=$2
reference=$3
drop=$4
replay=$5
session=$6
suppressions=${7:-}

for tool in import convert compare od md5sum; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (apt-get install imagemagick)"
        exit 77
    fi
done
. "$(dirname "$0")/window_lib.sh"

# The replay's last frame shown, as the runner draws it in the session it was recorded
# from (the script names its own start tick): watching ends with the game's name entry,
# at the pass that takes the session's last Enter (Done).
start_tick=$(sed -n 's/^#start-tick //p' "$session" | head -n 1)
done_line=$(grep -n '^key-down 13$' "$session" | tail -n 1 | cut -d: -f1)
{
    head -n "$done_line" "$session"
    printf 'frames 1\nscreenshot %s/ref/last.png\n' "$work"
} >"$work/last.script"
printf 'frames 600\nscreenshot %s/ref/main.png\n' "$work" >"$work/main.script"
table() { bytes "$settings" 0 80; }
# next_window OLD WHAT: waits for the program's next window (another than OLD): the run
# ended by the drop closes its window, the replay and the program started again open one.
next_window() { wait_until 90 "$2" other_window_found "$1"; }
other_window_found() { game_window_found && [ "$wid" != "$1" ]; }
# shows_now NAME: the window shows the reference frame NAME (false, not a failure, when
# the window has gone meanwhile: the replay's window closes when the replay ends).
shows_now() {
    expect_running "while showing $1"
    timeout 10 import -window "$wid" "png24:$work/window-$1.png" 2>/dev/null || return 1
    differing=$(compare -metric AE "$work/window-$1.png" "$work/ref/$1-scaled.png" null: 2>&1)
    echo "$differing pixels differ" >"$work/differing-$1.txt"
    [ "$differing" = "0" ]
}

start_xvfb 1280x1024x24
start_wm
start_game 1
headless_args=${start_tick:+--start-tick $start_tick}
make_references "$work/last.script" 3 last
headless_args=
make_references "$work/main.script" 3 main

focus_game
expect_screen main
# Not a replay: the drop is taken and let go; the program goes on in the main menu.
printf 'not a replay\n' >"$work/notes.txt"
"$drop" "$wid" "$work/notes.txt" >"$work/drop-text.log" 2>&1 ||
    fail "the window did not take the text file: $(cat "$work/drop-text.log")"
sleep 2
expect_running "after a text file was dropped"
shows main || fail "the window left the main menu for a text file$(last_difference)"
[ ! -e "$settings" ] || fail "a text file dropped ended the run (the settings were written)"
act Return "the play screen, where a new game waits" # Play Game: the carousel turns
act Return "the new game, waiting"                    # New Game
press p
wait_moving "the game after P"

"$drop" "$wid" "$replay" >"$work/drop.log" 2>&1 ||
    fail "the window did not take the replay: $(cat "$work/drop.log")"
# The run ends as at a close: the game goes into its file, then the settings into theirs.
kept_at_close() { [ -f "$suspended" ] && [ -f "$settings" ]; }
wait_until 60 "the running game was not kept when the replay was dropped" kept_at_close
before=$(table)
next_window "$wid" "no window shows the replay"
# At its own pace (1x): the high-score table it ends on, the name entered, stays a moment.
wait_until 120 "the window does not show the replay's last frame" shows_now last
[ "$(table)" = "$before" ] || fail "watching changed the high-score table: $(table)"

# The replay over, the program starts again: the game kept is resumed, paused.
next_window "$wid" "no window after the replay"
wait_until 120 "the kept game was not resumed after the replay" no_suspended_file
focus_game
wait_still "the resumed game, paused"
press p
wait_moving "the resumed game after P"
press Escape
expect_clean_exit 1 "Escape in the resumed game"
expect_kept "Escape after the replay"
[ "$(table)" = "$before" ] || fail "the high-score table changed: $(table), not $before"

if [ -n "${VEMRA_WINDOW_KEEP:-}" ]; then
    mkdir -p "$VEMRA_WINDOW_KEEP" && cp "$work"/*.png "$VEMRA_WINDOW_KEEP"/
fi
echo "PASSED: a replay dropped on a running game played in the window to its last frame;" \
    "the game was kept and resumed, the table untouched; a text file was let go"
exit 0
