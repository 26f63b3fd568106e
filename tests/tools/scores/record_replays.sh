#!/bin/sh
# Records the replays the score server's tests send, with the runner of this build, so
# that they always match the simulation under test:
#
#   record_replays.sh RUNNER STRETCH_REPLAY REPLAY_VARIANT FOLDER
#
#   a.vbr b.vbr c.vbr d.vbr  whole games with the names AAA, BBB, CCC, DDD entered; c and d
#                            are different games of the same score
#   unnamed.vbr              a whole game whose time did not make the table (no name)
#   unended.vbr              a game suspended after five seconds
#   a-summary.vbr            a.vbr with another name in its header's summary: the same game
#   other-version.vbr        a.vbr marked as made by another simulation version
#   corrupted.vbr            a.vbr with a byte of its packed events changed
#   truncated.vbr            the first half of a.vbr
#   long.vbr                 a rest in the main menu made two million passes long (nine
#                            hours of play in two kilobytes), by stretch_replay
#   a-renamed.vbr            a.vbr's game with other letters in its name entry, a-padded.vbr
#                            with a pass after the program ended, a-menus.vbr with quiet
#                            passes in the menus before it: each the same game, by
#                            replay_variant
#   frozen.vbr               a.vbr with three million passes of a clock that stands still
#                            after its game, by replay_variant
#
# Beside each but long.vbr, NAME.expected holds what `RUNNER --replay` says of it.
set -eu
[ $# -eq 4 ] || { echo "usage: $0 RUNNER STRETCH_REPLAY REPLAY_VARIANT FOLDER" >&2; exit 2; }
runner=$1
stretch=$2
variant=$3
out=$4
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d /tmp/vemra-record.XXXXXX)
trap 'rm -rf "$work"' EXIT

press() {
    for vk in "$@"; do
        printf 'key-down %s\nframes 1\nkey-up %s\nframes 1\n' "$vk" "$vk"
    done
}

# A game at ten passes a second: past the intro, Play Game, New Game, P; the ball explodes
# untouched within 40 s; then the keys given (the name entry), then Escape ends the program.
game() {
    printf 'frames 3\n'
    press 13 13
    printf 'frames 100\n'
    press 13 80
    printf 'frame-ms 100\nframes 400\nframe-ms 33\n'
    press "$@"
    printf 'frames 10\n'
    press 27
    printf 'frames 10\n'
}

record() { # FILE START_TICK: the script on standard input
    cat > "$work/script"
    rm -rf "$work/data"
    mkdir "$work/data"
    "$runner" --data-dir "$work/data" --start-tick "$2" --record "$out/$1" "$work/script" \
        > /dev/null
}

game 65 65 65 13 | record a.vbr 5000
game 66 66 66 13 | record b.vbr 6000
game 67 67 67 13 | record c.vbr 8123
game 68 68 68 13 | record d.vbr 12000
game | record unnamed.vbr 9000
{
    printf 'frames 3\n'
    press 13 13
    printf 'frames 100\n'
    press 13 80
    printf 'frame-ms 100\nframes 50\n'
    press 27
    printf 'frames 10\n'
} | record unended.vbr 5000

# Header: bytes 8-11 the simulation version, 16-19 the summary's name (outside the
# checksum, which covers the packed events after the 32-byte header).
patch() { # FILE OFFSET OCTAL_BYTES
    printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
cp "$out/a.vbr" "$out/a-summary.vbr"
patch "$out/a-summary.vbr" 16 'ZZZ'
cp "$out/a.vbr" "$out/other-version.vbr"
patch "$out/other-version.vbr" 8 '\143'
cp "$out/a.vbr" "$out/corrupted.vbr"
size=$(wc -c < "$out/a.vbr")
patch "$out/corrupted.vbr" $((32 + (size - 32) / 2)) '\125\125\125'
head -c $((size / 2)) "$out/a.vbr" > "$out/truncated.vbr"
for kind in renamed padded menus; do
    "$variant" $kind "$out/a.vbr" "$out/a-$kind.vbr"
done

# What the runner makes of each: the line of --replay, or its refusal.
for file in "$out"/*.vbr; do
    "$runner" --replay "$file" > "${file%.vbr}.expected" 2>&1 || true
done

{
    printf 'frames 3\n'
    press 13
    printf 'frame-ms 17\nframes 300\n'
} | record rest.vbr 5000
"$stretch" "$out/rest.vbr" "$out/long.vbr" 2000000
rm "$out/rest.vbr"
"$variant" frozen "$out/a.vbr" "$out/frozen.vbr"
