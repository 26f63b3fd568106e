#!/usr/bin/env bash
# Runs every fuzz target (tests/fuzz) for a while, each on its own corpus that is kept
# between runs outside the tree, and prints per target the inputs tried a second and the
# coverage libFuzzer reached (cov: code edges, ft: features). The test build's targets
# are used (the sanitizers on), built first.
#
#   scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [-d FOLDER] [TARGET...]
#
#   -t  how long each target runs (default 600)
#   -j  how many targets run at once (default 1)
#   -d  the corpora and findings (default ${XDG_CACHE_HOME:-~/.cache}/vemraball-fuzz):
#       FOLDER/NAME/ the inputs found, FOLDER/NAME-findings/ what crashed or hung,
#       FOLDER/NAME.log the last run's output
#   TARGET  only these (the names of tests/fuzz/fuzz_NAME.cpp); default all
# Exits 1 when a target found something (its input is in NAME-findings/).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

seconds=600
parallel=1
folder="${XDG_CACHE_HOME:-$HOME/.cache}/vemraball-fuzz"
while getopts "t:j:d:h" option; do
    case $option in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    d) folder=$OPTARG ;;
    *) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
case "$seconds$parallel" in *[!0-9]*) echo "fuzz.sh: -t and -j take whole numbers" >&2; exit 2 ;; esac

export CC=clang CXX=clang++
[ -f build/test/CMakeCache.txt ] || cmake --preset test >/dev/null
cmake --build build/test -j "$(parallel_jobs)" --target fuzz-targets >/dev/null
list=build/test/tests/fuzz/fuzz-targets.txt
mkdir -p "$folder"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# run NAME BINARY SEEDS [OPTIONS...]: one target; its figures go to FOLDER/NAME.result.
run() {
    local name=$1 binary=$2 seeds=$3
    shift 3
    mkdir -p "$folder/$name" "$folder/$name-findings"
    local status=ok
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$folder/$name-findings/" "$@" "$folder/$name" "$seeds" \
        >"$folder/$name.log" 2>&1 || status=FOUND
    local last runs speed cov ft corpus
    last=$(grep -E '^#[0-9]+' "$folder/$name.log" | grep ' cov: ' | tail -n 1)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$folder/$name.log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$folder/$name.log")
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    corpus=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$last")
    printf '%s %s %s %s %s %s %s\n' "$name" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" \
        "${corpus:-?}" "$status" >"$folder/$name.result"
}

names=()
running=0
while read -r name binary seeds options; do
    if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
    names+=("$name")
    rm -f "$folder/$name.result"
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    # shellcheck disable=SC2086 # the options are words
    run "$name" "$binary" "$seeds" $options &
    running=$((running + 1))
done <"$list"
wait
if [ ${#names[@]} -eq 0 ]; then
    echo "fuzz.sh: no such target: $*" >&2
    exit 2
fi

echo "Each target ran ${seconds} s ($parallel at once); corpora in $folder"
printf '%-14s %10s %8s %7s %7s %7s  %s\n' target runs exec/s cov ft corpus result
found=0
for name in "${names[@]}"; do
    read -r n runs speed cov ft corpus status <"$folder/$name.result"
    printf '%-14s %10s %8s %7s %7s %7s  %s\n' "$n" "$runs" "$speed" "$cov" "$ft" "$corpus" "$status"
    [ "$status" = ok ] || found=1
done
if [ $found -ne 0 ]; then
    echo "fuzz.sh: a target found a fault: see $folder/NAME.log and NAME-findings/" >&2
fi
exit $found
