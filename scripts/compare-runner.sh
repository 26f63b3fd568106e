#!/usr/bin/env bash
# compare-runner.sh REF: builds the headless runner at the commit REF and from the working
# tree, runs both on every scenario script (tests/scenarios, tests/replays) and plays every
# committed replay (tests/replays/*.vbr) with --replay, then compares what they wrote:
# standard output, standard error, exit codes, the data folder's files, the recorded
# replay and the screenshots, byte for byte. Prints one line a case and exits 1 on the
# first difference found (after running all cases).
#
#   JOBS=N   parallel build jobs (default 4)
#   WORK=DIR where the two builds and the outputs go (default /tmp/vemra-compare)
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: scripts/compare-runner.sh REF" >&2
    exit 2
fi
ref=$(git rev-parse --verify "$1^{commit}")
root=$(git rev-parse --show-toplevel)
work=${WORK:-/tmp/vemra-compare}
jobs=${JOBS:-4}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

build() { # build SOURCE BUILD_DIR: the runner, its build's output in BUILD_DIR.log
    if ! { cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DVEMRA_BUILD_TESTS=OFF \
        -DVEMRA_BUILD_BENCH=OFF -DVEMRA_BUILD_SDL=OFF -DVEMRA_BUILD_SCORES=OFF \
        "${launcher[@]}" &&
        cmake --build "$2" -j"$jobs" --target vemraball-headless; } >"$2.log" 2>&1; then
        echo "the build in $2 failed; see $2.log" >&2
        exit 2
    fi
    local found
    found=$(find "$2" -name vemraball-headless -type f -perm -u+x | head -n1)
    if [ -z "$found" ]; then
        echo "no vemraball-headless in $2" >&2
        exit 2
    fi
    ln -sf "$found" "$2/runner"
}

mkdir -p "$work"
rm -rf "$work/ref-src"
mkdir -p "$work/ref-src"
git -C "$root" archive "$ref" | tar -x -C "$work/ref-src"
echo "==> building $ref"
build "$work/ref-src" "$work/ref-build"
echo "==> building the working tree"
build "$root" "$work/new-build"

# run SIDE NAME SCRIPT...: runs the scripts one after the other in one data folder.
run() {
    local side=$1 name=$2
    shift 2
    local out="$work/out/$side/$name"
    rm -rf "$out"
    mkdir -p "$out/data" "$out/cwd"
    local i=0
    for script in "$@"; do
        i=$((i + 1))
        local tick
        tick=$(sed -n 's/^#start-tick \([0-9]*\)$/\1/p' "$script" | head -n1)
        local args=(--data-dir "$out/data" --record "$out/run-$i.vbr")
        if [ -n "$tick" ]; then args+=(--start-tick "$tick"); fi
        local code=0
        (cd "$out/cwd" && "$work/$side-build/runner" "${args[@]}" \
            "$script" >"$out/stdout-$i" 2>"$out/stderr-$i") || code=$?
        echo "$code" >"$out/code-$i"
    done
}

replay() { # replay SIDE FILE
    local side=$1 file=$2
    local out="$work/out/$side/replay-$(basename "$file")"
    rm -rf "$out"
    mkdir -p "$out"
    local code=0
    "$work/$side-build/runner" --replay "$file" \
        >"$out/stdout" 2>"$out/stderr" || code=$?
    echo "$code" >"$out/code"
}

cases=()
for script in "$root"/tests/scenarios/*.script "$root"/tests/replays/*.script; do
    cases+=("script:$script")
done
# Scripts named NAME.1.script, NAME.2.script, ... also run in turn on one data folder.
for first in "$root"/tests/replays/*.1.script; do
    [ -e "$first" ] || continue
    cases+=("chain:${first%.1.script}")
done
for file in "$root"/tests/replays/*.vbr; do
    cases+=("replay:$file")
done

failed=0
for c in "${cases[@]}"; do
    kind=${c%%:*}
    path=${c#*:}
    case $kind in
    script)
        name=$(basename "$path")
        for side in ref new; do run "$side" "$name" "$path"; done
        ;;
    chain)
        name="chain-$(basename "$path")"
        scripts=()
        for s in "$path".[0-9]*.script; do scripts+=("$s"); done
        for side in ref new; do run "$side" "$name" "${scripts[@]}"; done
        ;;
    replay)
        name="replay-$(basename "$path")"
        for side in ref new; do replay "$side" "$path"; done
        ;;
    esac
    files=$(find "$work/out/ref/$name" -type f | wc -l)
    if diff -r "$work/out/ref/$name" "$work/out/new/$name" >/dev/null; then
        echo "same       $name ($files files)"
    else
        echo "DIFFERENT  $name"
        diff -r "$work/out/ref/$name" "$work/out/new/$name" | head -n 20 || true
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "==> the runner's output differs from $ref" >&2
    exit 1
fi
echo "==> byte-identical to $ref: ${#cases[@]} cases"
