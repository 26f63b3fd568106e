#!/bin/sh
# A whole game played in the desktop game's real window (openbox on a virtual X server,
# real keys through xdotool) and its replay played back: from a fresh data folder the main
# menu starts a new game; the turret turns with Right held while Enter fires at the coils
# for a while, then the ball is left to the coils until it explodes; the time goes into the
# high-score table with a name typed on the keyboard. The replay the program kept for that
# row (and as the last game) is played by the native runner and by the runner built for
# WebAssembly: both print the same line, with the table's time and the name typed, and
# playing it writes nothing into the data folder.
# Usage: window_roundtrip_test.sh vemraball vemraball-headless vemra-window-reference
#                                 node wasm-runner.js [leak-suppressions-file]
# Set VEMRA_WINDOW_KEEP=DIR to keep the screenshots taken along the way.
set -u

game=$1
headless=$2
reference=$3
node=$4
wasm_runner=$5
suppressions=${6:-}

for tool in import convert compare xprop od md5sum; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (apt-get install imagemagick x11-utils)"
        exit 77
    fi
done
. "$(dirname "$0")/window_lib.sh"

[ -f "$wasm_runner" ] || fail "no WebAssembly runner at $wasm_runner (./scripts/web.sh build)"

# The name typed (letters come out in capitals) and its glyph codes (A-Z are 1-26, 0-9
# are 53-62).
typed="r2d"
kName="R2D"
kNameCodes="18 55 4"

# The runner's frames: the main menu after the Intro, and the name entry after a game
# played as below (its letter sheet is the same after every game).
{
    printf 'frames 600\nscreenshot %s/ref/main.png\n' "$work"
    printf 'key-down %s\nframes 1\nkey-up %s\nframes 100\n' 13 13 13 13 80 80
    printf 'frame-ms 33\nkey-down 39\n'
    i=0
    while [ $i -lt 200 ]; do
        printf 'key-down 13\nframes 1\nkey-up 13\nframes 2\n'
        i=$((i + 1))
    done
    printf 'key-up 39\nframes 900\nscreenshot %s/ref/name.png\n' "$work"
} >"$work/frames.script"

start_xvfb 1280x1024x24
start_wm
start_game 1
make_references "$work/frames.script" 3 main name
# The letter sheet: game pixels (50, 20) to (190, 160), three window pixels each.
kSheet=420x420+150+60
convert "$work/ref/name-scaled.png" -crop $kSheet +repage "$work/ref/sheet.png" ||
    fail "cannot cut the letter sheet out of the name entry's frame"
shows_name_entry() {
    expect_running "before the name entry"
    import -window "$wid" "png24:$work/window-name.png" 2>"$work/import.log" ||
        fail "cannot take a screenshot of the window ($(cat "$work/import.log"))"
    convert "$work/window-name.png" -crop $kSheet +repage "$work/window-sheet.png" ||
        fail "cannot cut the window's picture"
    differing=$(compare -metric AE "$work/window-sheet.png" "$work/ref/sheet.png" null: 2>&1)
    [ "$differing" = "0" ] && return 0
    echo "$differing pixels of the letter sheet differ" >"$work/differing-name.txt"
    return 1
}

focus_game
expect_screen main
act Return "the play screen, where a new game waits" # Play Game: the carousel turns
act Return "the new game, waiting"                    # New Game
press p
wait_moving "the game after P"

# The turret turns at 1.25 pi a second: a bolt every 120 ms reaches each coil at every
# turn and knocks it back to rest, so for these 22 s no coil discharges. Then the coils
# strike the ball or release orbs until it explodes, as a rule well after the tenth time
# of a new table (30 s). Orbs that keep hitting the ball can end a game sooner, most of all
# at a low frame rate; such a game ends paused in the play screen, and New Game in its
# pause menu starts another.
returns=$(yes Return | head -n 183 | tr '\n' ' ')
game_over() { shows_name_entry || still; }
attempt=1
while :; do
    # shellcheck disable=SC2086 # one word per key
    xdotool keydown Right key --delay 120 $returns keyup Right || fail "cannot press the keys"
    wait_until 180 "the game does not end" game_over
    shows_name_entry && break
    [ $attempt -lt 3 ] ||
        fail "$attempt games ended without a time for the high-score table$(last_difference)"
    attempt=$((attempt + 1))
    shot "ended-$attempt"
    act Return "game $attempt: a new game, waiting"
    press p
    wait_moving "game $attempt after P"
done
shot name-entry
for letter in $(echo "$typed" | sed 's/./& /g'); do
    act "$letter" "the letter $letter typed"
done
act Return "the high-score table after the name"
shot table
press Escape
expect_clean_exit 1 "Escape in the high-score table"

# The table's row with the name typed, and its time.
row=
for i in 0 1 2 3 4 5 6 7 8 9; do
    [ "$(bytes "$settings" $((8 * i)) 3)" = "$kNameCodes" ] && row=$i
done
[ -n "$row" ] || fail "no row of the high-score table holds the name $kName: $(bytes "$settings" 0 80)"
score=$(le32 "$settings" $((8 * row + 4)))
[ "$score" -gt 30000 ] || fail "the table's time $score is not the game's"
kept="$data/replays/table-$row.vbr"
[ -f "$kept" ] || fail "no replay $kept for the table's row $row: $(ls "$data/replays")"
cmp -s "$kept" "$data/replays/last.vbr" || fail "the last game's replay is not the table row's"
# The header's summary: the time at 12, the name from 16.
[ "$(le32 "$kept" 12)" = "$score" ] ||
    fail "the replay's header holds the time $(le32 "$kept" 12), the table $score"
[ "$(od -An -c -j 16 -N 4 "$kept" | tr -d ' ')" = "${kName}\\0" ] ||
    fail "the replay's header holds the name '$(od -An -c -j 16 -N 4 "$kept")', not $kName"

# Both runners play it from inside the data folder, so that a file written anywhere near
# it would show.
data_files() { (cd "$data" && find . -type f -exec md5sum {} + | sort); }
before=$(data_files)
native=$(cd "$data" && "$headless" --replay "$kept") || fail "the native runner cannot play $kept"
wasm=$(cd "$data" && "$node" --no-experimental-fetch "$wasm_runner" --replay "$kept") ||
    fail "the WebAssembly runner cannot play $kept"
[ "$(data_files)" = "$before" ] || fail "playing the replay changed the data folder"
echo "native:      $native"
echo "WebAssembly: $wasm"
[ "$native" = "$wasm" ] || fail "the runners disagree"
case "$native" in
*"\"score\":$score,"*) ;;
*) fail "the replay plays to another time than the table's $score" ;;
esac
case "$native" in
*"\"name\":\"$kName\","*) ;;
*) fail "the replay plays to another name than $kName" ;;
esac

if [ -n "${VEMRA_WINDOW_KEEP:-}" ]; then
    mkdir -p "$VEMRA_WINDOW_KEEP" && cp "$work"/*.png "$VEMRA_WINDOW_KEEP"/
fi
echo "PASSED: a whole game in the window, $score ms as $kName in row $row; its replay" \
    "($(wc -c < "$kept") bytes) plays to the same line on both runners and writes nothing"
exit 0
