#!/bin/sh
# roundtrip.sh RUNNER SCRIPT WORK: records a scripted whole game, plays the replay back and
# checks that its score is the time the game entered into the high-score table, and that
# playing it wrote nothing.
set -eu
runner=$1 script=$2 work=$3
rm -rf "$work" && mkdir -p "$work/data"
"$runner" --data-dir "$work/data" --start-tick 5000 --record "$work/game.vbr" "$script" > "$work/game.out"
entered=$(grep '"mode":7' "$work/game.out" | head -n 1 | sed -n 's/.*"newEntry":{[^}]*"score":\([0-9]*\)}.*/\1/p')
test -n "$entered"
(cd "$work/data" && find . -type f -exec md5sum {} + | sort) > "$work/before"
line=$("$runner" --replay "$work/game.vbr")
(cd "$work/data" && find . -type f -exec md5sum {} + | sort) > "$work/after"
echo "$line"
cmp "$work/before" "$work/after"
echo "$line" | grep -q "\"score\":$entered,"
echo "$line" | grep -q '"ended":true'
