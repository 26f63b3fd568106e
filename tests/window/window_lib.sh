# Shared by the real-window tests: a virtual X server, the game started in it, and the
# checks of its end. Source it after setting `game` (the vemraball binary) and, when
# wanted, `suppressions` (the leak-suppressions file of a sanitizer build).
# Sets work (a temporary folder removed at the end), DISPLAY, XDG_DATA_HOME, data and
# settings; start_game sets game_pid and wid.

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (apt-get install xvfb xdotool)"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
    if [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null; then
        # A game that does not end within 2 s of the signal is stopped for good.
        i=0
        while kill -0 "$game_pid" 2>/dev/null && [ $i -lt 20 ]; do
            i=$((i + 1))
            sleep 0.1
        done
        kill -9 "$game_pid" 2>/dev/null
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAILED: $*"
    for log in "$work"/game*.log; do
        [ -s "$log" ] && { echo "--- $log"; cat "$log"; }
    done
    exit 1
}

# start_xvfb WxHxD: a virtual X server on a free display (Xvfb picks the number itself
# and writes it once it accepts clients).
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    i=0
    while [ ! -s "$work/display" ]; do
        i=$((i + 1))
        if [ $i -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
            echo "SKIPPED: Xvfb did not start"
            cat "$work/xvfb.log"
            exit 77
        fi
        sleep 0.1
    done
    DISPLAY=:$(tr -d '\n' <"$work/display")
    export DISPLAY
}

export XDG_DATA_HOME="$work/data"
export SDL_AUDIODRIVER=dummy
# X11 and GL libraries keep memory until the process ends, and the GL driver that SDL
# unloads at exit leaves blocks the leak checker cannot attribute to any library. The
# game's own code is leak-checked by the headless tests; here the window is what counts,
# so the leak checker is off for the desktop binary.
if [ -n "${suppressions:-}" ]; then
    export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
data="$XDG_DATA_HOME/vemraball"
settings="$data/svemra.dat"

# start_game RUN: starts the game and waits for its window to be mapped.
start_game() {
    "$game" >"$work/game$1.log" 2>&1 &
    game_pid=$!
    wid=
    i=0
    while [ -z "$wid" ]; do
        i=$((i + 1))
        [ $i -gt 300 ] && fail "run $1: no mapped window \"Vemra Ball\" after 30 s"
        kill -0 "$game_pid" 2>/dev/null || fail "run $1: the game ended before its window showed"
        sleep 0.1
        wid=$(xdotool search --onlyvisible --name '^Vemra Ball$' 2>/dev/null | head -n 1)
        # SDL may replace its first window while it sets up the renderer: take a window
        # only once it is still the one found a moment later.
        if [ -n "$wid" ]; then
            sleep 0.3
            again=$(xdotool search --onlyvisible --name '^Vemra Ball$' 2>/dev/null | head -n 1)
            if [ "$again" != "$wid" ] || ! xdotool getwindowgeometry "$wid" >/dev/null 2>&1; then
                wid=
            fi
        fi
    done
}

# expect_clean_exit RUN WHAT: waits for the game to end and checks its exit code.
expect_clean_exit() {
    i=0
    while kill -0 "$game_pid" 2>/dev/null; do
        i=$((i + 1))
        [ $i -gt 100 ] && fail "run $1: still running 10 s after $2"
        sleep 0.1
    done
    wait "$game_pid"
    code=$?
    game_pid=
    [ "$code" -eq 0 ] || fail "run $1: exit code $code after $2"
}
