#!/bin/sh
# The game with SDL2 alone: a clean copy of the tracked files (as in install_test.sh),
# configured with -DVEMRA_ONLINE=OFF and nothing else (the tests are off by default),
# while every other library the project can use is made unfindable, so that a configure
# that still asked for one fails. The game is built; it must not link libcurl (nor any
# other library than SDL2's, X11's and the system's), its command line has no
# --scores-server, and in a window it plays: a game started and quit leaves its replay,
# which the runner of the same build plays, and the log file of the data folder.
#
# Usage: minimal_test.sh SOURCE_DIR WINDOW_REFERENCE
# (WINDOW_REFERENCE: vemra-window-reference of the test build, which turns the runner's
# frames into the window's colours.)
set -u

source_dir=$1
reference=$2
for tool in git tar readelf import convert compare; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed"
        exit 77
    fi
done
git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    { echo "SKIPPED: $source_dir is not a git checkout"; exit 77; }
game=
. "$source_dir/tests/platform/sdl/window_lib.sh"

mkdir -p "$work/tree"
(cd "$source_dir" && git ls-files -z --cached | tar --null -T - -cf - 2>/dev/null) |
    tar -xf - -C "$work/tree" || fail "cannot copy the tracked files"

# Each of these, when the configure asks for it, fails the configure (REQUIRED) or is not
# found (optional): only SDL2 (and X11, stb's headers, the C++ runtime) may be needed;
# pkg-config stays, which CMake's own search for X11 uses.
hidden=
for package in CURL nlohmann_json GTest benchmark SQLite3 PostgreSQL OpenSSL Boost ZLIB; do
    hidden="$hidden -DCMAKE_DISABLE_FIND_PACKAGE_$package=ON"
done
build=$work/build
# shellcheck disable=SC2086 # the options are words
env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LDFLAGS \
    cmake -S "$work/tree" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEMRA_ONLINE=OFF $hidden \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "the configure failed"; }
grep -q "BUILD_TESTING:BOOL=OFF" "$build/CMakeCache.txt" || fail "the tests are on by default"
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target vemraball vemraball-headless \
    >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; fail "the build failed"; }

binary=$build/src/platform/sdl/vemraball
[ -x "$binary" ] || fail "no game binary at $binary"
needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "the game needs: $(echo $needed)"
for library in $needed; do
    case "$library" in
    libSDL2-2.0.so.* | libX11.so.* | libstdc++.so.* | libm.so.* | libgcc_s.so.* | libc.so.*) ;;
    *) fail "the game links $library" ;;
    esac
done
if ldd "$binary" | grep -q 'libcurl'; then fail "the game loads libcurl"; fi

"$binary" --help >"$work/help" 2>&1 || fail "vemraball --help fails"
grep -q -- --scores-server "$work/help" && fail "--help offers --scores-server without the board"
"$binary" --scores-server http://127.0.0.1:1 >"$work/refused" 2>&1
code=$?
[ "$code" -eq 2 ] || fail "--scores-server exits $code in a build without the board"
grep -q "no online board" "$work/refused" || fail "--scores-server is refused without a reason"

# It plays: the main menu (as the runner of the same build draws it, once the Intro is
# over), Play Game, New Game, P, a moment of play, Escape.
headless=$build/tools/vemraball-headless
printf 'frames 600\nscreenshot %s/ref/main.png\n' "$work" >"$work/main.script"
start_xvfb 1280x1024x24
start_wm
game=$binary
start_game 1
make_references "$work/main.script" 3 main
focus_game
expect_screen main
act Return "the play screen, where a new game waits"
act Return "the new game, waiting"
press p
wait_moving "after P"
press Escape
expect_clean_exit 1 "Escape during a game"
[ -f "$settings" ] || fail "no settings file"
replays=$(find "$data/replays" -name '*.vbr' 2>/dev/null)
[ -n "$replays" ] || fail "the game kept no replay: $(ls -R "$data")"
for replay in $replays; do
    "$build/tools/vemraball-headless" --replay "$replay" >"$work/verdict" 2>&1 ||
        fail "the runner cannot play $replay: $(cat "$work/verdict")"
done
[ -f "$data/vemraball.log" ] || fail "no vemraball.log in the data folder"
head -n 1 "$data/vemraball.log" | grep -q "^--- .* vemraball [0-9]" ||
    fail "the log does not begin with the run's line: $(head -n 1 "$data/vemraball.log")"

echo "PASSED: configured with SDL2 alone, the game links no libcurl, plays, keeps its" \
    "replays ($(echo "$replays" | wc -l)) and its log"
exit 0
