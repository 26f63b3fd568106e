# Shared by the real-window tests: a virtual X server, the game started in it, and the
# checks of its end. Source it after setting `game` (the vemraball binary) and, when
# wanted, `suppressions` (the leak-suppressions file of a sanitizer build).
# Sets work (a temporary folder removed at the end), DISPLAY, XDG_DATA_HOME, data,
# settings and suspended; start_game sets game_pid and wid.
#
# Every wait ends as soon as its condition holds and fails only after a limit that holds
# on a slow, busy machine; VEMRA_TEST_TIME_SCALE (a whole number, default 1) multiplies
# every limit for machines slower still (the build passes it from the CMake variable of
# the same name).

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (apt-get install xvfb xdotool)"
        exit 77
    fi
done

time_scale=${VEMRA_TEST_TIME_SCALE:-1}
case "$time_scale" in '' | *[!0-9]* | 0) time_scale=1 ;; esac

work=$(mktemp -d)
xvfb_pid=
wm_pid=
game_pid=
cleanup() {
    if [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null; then
        # A game that does not end within 5 s of the signal is stopped for good.
        i=0
        while kill -0 "$game_pid" 2>/dev/null && [ $i -lt 50 ]; do
            i=$((i + 1))
            sleep 0.1
        done
        kill -9 "$game_pid" 2>/dev/null
    fi
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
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
    if [ -n "${VEMRA_WINDOW_KEEP:-}" ]; then
        mkdir -p "$VEMRA_WINDOW_KEEP" && cp "$work"/*.png "$VEMRA_WINDOW_KEEP"/ 2>/dev/null
    fi
    exit 1
}

# deadline SECONDS: the time (date +%s) at which a wait of SECONDS, scaled, gives up.
deadline() { echo $(($(date +%s) + $1 * time_scale)); }
# past DEADLINE: true once the deadline has passed.
past() { [ "$(date +%s)" -gt "$1" ]; }

# wait_until SECONDS WHAT COMMAND...: runs COMMAND until it succeeds; fails with WHAT
# after SECONDS (scaled) or when the game has ended meanwhile.
wait_until() {
    limit=$1
    what=$2
    shift 2
    end=$(deadline "$limit")
    until "$@"; do
        past "$end" && fail "$what (not within $((limit * time_scale)) s$(last_difference))"
        sleep 0.2
    done
}

last_difference() {
    for f in "$work"/differing-*.txt; do [ -f "$f" ] && printf '; %s' "$(cat "$f")"; done
}

# start_xvfb WxHxD: a virtual X server on a free display (Xvfb picks the number itself
# and writes it once it accepts clients).
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    end=$(deadline 30)
    while [ ! -s "$work/display" ]; do
        if past "$end" || ! kill -0 "$xvfb_pid" 2>/dev/null; then
            echo "SKIPPED: Xvfb did not start"
            cat "$work/xvfb.log"
            exit 77
        fi
        sleep 0.1
    done
    DISPLAY=:$(tr -d '\n' <"$work/display")
    export DISPLAY
    # The number comes once the server listens; a client that connects at once was still
    # turned away now and then (a window manager started right after ended with "Failed to
    # open the display"), so the server is asked until it answers.
    wait_until 30 "the X server on $DISPLAY answers no client" xdotool getdisplaygeometry
}

# start_wm: a window manager (openbox: Alt+Tab, Alt+F4, title bars with a close button),
# as on a desktop. Skips the test when openbox is not installed.
start_wm() {
    if ! command -v openbox >/dev/null 2>&1; then
        echo "SKIPPED: openbox is not installed (apt-get install openbox)"
        exit 77
    fi
    wm_starts=0
    run_wm
    # Openbox owns the screen's window-manager selection once it runs.
    wait_until 30 "openbox did not start" wm_running
}
run_wm() {
    wm_starts=$((wm_starts + 1))
    openbox --sm-disable >"$work/wm.log" 2>&1 &
    wm_pid=$!
}
wm_running() {
    if ! kill -0 "$wm_pid" 2>/dev/null; then
        # One that could not reach the display is started again, twice at most.
        if [ "$wm_starts" -lt 3 ] && grep -q "Failed to open the display" "$work/wm.log"; then
            run_wm
            return 1
        fi
        fail "openbox ended: $(cat "$work/wm.log")"
    fi
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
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
suspended="$data/mvemra.dat"

# start_game RUN: starts the game and waits for its window to be mapped.
start_game() {
    "$game" >"$work/game$1.log" 2>&1 &
    game_pid=$!
    wid=
    run=$1
    wait_until 90 "run $1: no mapped window \"Vemra Ball\"" game_window_found
}
game_window_found() {
    kill -0 "$game_pid" 2>/dev/null || fail "run $run: the game ended before its window showed"
    wid=$(xdotool search --onlyvisible --name '^Vemra Ball' 2>/dev/null | head -n 1)
    [ -n "$wid" ] || return 1
    # SDL may replace its first window while it sets up the renderer: take a window only
    # once it is still the one found a moment later.
    sleep 0.3
    again=$(xdotool search --onlyvisible --name '^Vemra Ball' 2>/dev/null | head -n 1)
    if [ "$again" != "$wid" ] || ! xdotool getwindowgeometry "$wid" >/dev/null 2>&1; then
        wid=
        return 1
    fi
}

# expect_clean_exit RUN WHAT: waits for the game to end and checks its exit code.
expect_clean_exit() {
    wait_until 60 "run $1: still running after $2" game_ended
    wait "$game_pid"
    code=$?
    game_pid=
    [ "$code" -eq 0 ] || fail "run $1: exit code $code after $2"
}
game_ended() { ! kill -0 "$game_pid" 2>/dev/null; }

# expect_running WHAT: the game has not ended.
expect_running() { kill -0 "$game_pid" 2>/dev/null || fail "the game ended $1"; }

# --- keys, the focus, the data files ------------------------------------------------------

# press KEY: a real press and release (XTEST) of KEY, to the window that has the focus.
press() { xdotool key "$1" || fail "cannot press $1"; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
focus_game() {
    xdotool windowactivate --sync "$wid" >/dev/null 2>&1
    wait_until 30 "the game's window does not get the focus" focused "$wid"
}

# le32 FILE OFFSET: the signed 32-bit little-endian number at OFFSET.
le32() { od -An -t d4 --endian=little -j "$2" -N 4 "$1" | tr -d ' '; }
# put_le32 FILE OFFSET VALUE: writes VALUE (0..2^31-1) there.
put_le32() {
    v=$3
    printf "\\$(printf %03o $((v & 255)))\\$(printf %03o $((v >> 8 & 255)))\\$(printf %03o $((v >> 16 & 255)))\\$(printf %03o $((v >> 24 & 255)))" |
        dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
# bytes FILE OFFSET COUNT: the unsigned bytes there, separated by single spaces.
bytes() { od -An -tu1 -j "$2" -N "$3" "$1" | tr -s ' ' | sed 's/^ //; s/ $//'; }

# The suspended game file: 2132 bytes; the game time reached at 2124, the energy at 2128.
kGameTime=2124
kEnergy=2128
expect_kept() {
    [ -f "$suspended" ] || fail "$1: no suspended game $suspended"
    [ "$(wc -c <"$suspended")" -eq 2132 ] || fail "$1: the suspended game is not 2132 bytes"
}
no_suspended_file() { [ ! -e "$suspended" ]; }

# --- what the window shows (needs ImageMagick's import) ---------------------------------

shot() { import -window "$wid" "png24:$work/$1.png" 2>/dev/null; }

# picture: a digest of what the window shows now.
picture() { import -window "$wid" rgb:- 2>/dev/null | md5sum; }

# still: the window shows the same picture for a second.
still() {
    expect_running "while its picture was watched"
    a=$(picture)
    sleep 1
    b=$(picture)
    [ "$a" = "$b" ]
}
# moving: the picture changes within half a second (a game runs, a turn goes on).
moving() {
    expect_running "while its picture was watched"
    a=$(picture)
    sleep 0.5
    b=$(picture)
    [ "$a" != "$b" ]
}
# wait_still WHAT: waits until the window rests (the Intro, a turn are over; a game is
# paused).
wait_still() { wait_until 120 "the window does not come to rest: $1" still; }
# wait_moving WHAT: waits until the picture moves (a game runs).
wait_moving() { wait_until 60 "the window shows nothing moving: $1" moving; }

# act KEY WHAT: presses KEY and waits until the picture has changed and come to rest again
# (a turn of the carousel, a screen that changes).
act() {
    before=$(picture)
    xdotool key "$1" || fail "cannot press $1"
    wait_until 60 "the window does not change after $1: $2" changed_from "$before"
    wait_still "$2"
}
changed_from() { [ "$(picture)" != "$1" ]; }

# --- the headless runner's frames as the window shows them --------------------------------
# Set headless (vemraball-headless) and reference (vemra-window-reference) first.

# make_references SCRIPT SCALE NAME...: the runner plays SCRIPT (with the options in
# $headless_args, when set), which writes $work/ref/NAME.png for each NAME; each is
# turned into the colours the window shows and enlarged by the window's whole-number SCALE with nearest-neighbour, as NAME-scaled.png.
make_references() {
    script=$1
    scale_of_window=$2
    shift 2
    mkdir -p "$work/headless-data" "$work/ref"
    # shellcheck disable=SC2086 # the runner's options, one word each
    "$headless" ${headless_args:-} --data-dir "$work/headless-data" "$script" \
        >"$work/headless.log" 2>&1 ||
        { cat "$work/headless.log"; fail "the headless runner failed"; }
    for name in "$@"; do
        "$reference" "$work/ref/$name.png" "$work/ref/$name-shown.png" ||
            fail "cannot make the window's colours of $name.png"
        convert "$work/ref/$name-shown.png" -filter point -scale "$((scale_of_window * 100))%" \
            "$work/ref/$name-scaled.png" || fail "cannot scale $name.png"
    done
}

# expect_screen NAME: waits until the window shows the reference frame NAME exactly (the
# Intro ends, the carousel turns meanwhile); fails with the count of differing pixels.
expect_screen() {
    wait_until 120 "the window does not show the frame '$1'" shows "$1"
}
shows() {
    expect_running "while showing $1"
    shot="$work/window-$1.png"
    import -window "$wid" "png24:$shot" 2>"$work/import.log" ||
        fail "cannot take a screenshot of the window ($(cat "$work/import.log"))"
    differing=$(compare -metric AE "$shot" "$work/ref/$1-scaled.png" null: 2>&1)
    if [ "$differing" = "0" ]; then
        rm -f "$work/differing-$1.txt"
        return 0
    fi
    echo "$differing pixels differ" >"$work/differing-$1.txt"
    return 1
}
