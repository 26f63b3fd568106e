#!/bin/sh
# The game installed like a desktop program:
#   1. `cmake --install` into a temporary prefix puts the binary, the menu entry, the
#      icons at every size and the AppStream data in their standard places;
#   2. CPack builds a .deb with the same files below /usr and the shared libraries the
#      binary needs as dependencies; unpacked into a temporary root (dpkg-deb -x), its
#      binary starts under a virtual X server, shows its window and ends on Escape.
# With --system the package is also really installed with apt-get, the installed game is
# started from the PATH, and the package is removed again, checking that its files are
# gone. That changes the machine (root needed), so the default test run leaves it out.
#
# Usage: package_test.sh BUILD_DIR [leak-suppressions-file] [--system]
set -u

build=$1
suppressions=
system=
shift
for arg in "$@"; do
    case "$arg" in
    --system) system=1 ;;
    *) suppressions=$arg ;;
    esac
done

for tool in cpack dpkg-deb; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed"
        exit 77
    fi
done
game=$build/src/platform/sdl/vemraball
. "$(dirname "$0")/window_lib.sh"

sizes="256 128 64 48 32 16"
metainfo=io.github.vemraball.VemraBall.metainfo.xml

# check_tree ROOT PREFIX: the installed files below ROOT/PREFIX.
check_tree() {
    p=$1$2
    [ -x "$p/bin/vemraball" ] || fail "no executable $2/bin/vemraball"
    [ -f "$p/share/applications/vemraball.desktop" ] ||
        fail "no $2/share/applications/vemraball.desktop"
    grep -qx 'Exec=vemraball' "$p/share/applications/vemraball.desktop" ||
        fail "the menu entry does not start vemraball"
    grep -qx 'Icon=vemraball' "$p/share/applications/vemraball.desktop" ||
        fail "the menu entry does not name the icon vemraball"
    [ -f "$p/share/metainfo/$metainfo" ] || fail "no $2/share/metainfo/$metainfo"
    [ -f "$p/share/doc/vemraball/README.md" ] || fail "no $2/share/doc/vemraball/README.md"
    for size in $sizes; do
        icon="$p/share/icons/hicolor/${size}x${size}/apps/vemraball.png"
        [ -f "$icon" ] || fail "no icon $icon"
        if command -v identify >/dev/null 2>&1; then
            got=$(identify -format '%wx%h' "$icon")
            [ "$got" = "${size}x${size}" ] || fail "$icon is $got"
        fi
    done
    if command -v desktop-file-validate >/dev/null 2>&1; then
        desktop-file-validate "$p/share/applications/vemraball.desktop" ||
            fail "the menu entry is not valid"
    fi
    if command -v appstreamcli >/dev/null 2>&1; then
        # appstreamcli has been seen to hang on a busy machine: give it a minute.
        timeout $((60 * time_scale)) appstreamcli validate --no-net "$p/share/metainfo/$metainfo" \
            >"$work/appstream.log" 2>&1
        code=$?
        if [ "$code" -eq 124 ]; then
            echo "NOTE: appstreamcli did not finish in 60 s; the AppStream data was not validated"
        elif [ "$code" -ne 0 ]; then
            cat "$work/appstream.log"
            fail "the AppStream data is not valid"
        fi
    fi
}

# run_packaged RUN BINARY: the game starts, shows its window, ends on Escape with code 0
# and writes its settings into the per-user data folder.
run_packaged() {
    rm -rf "$data"
    game=$2
    start_game "$1"
    xdotool windowfocus --sync "$wid" || fail "run $1: cannot focus the window"
    xdotool key Escape
    expect_clean_exit "$1" "Escape"
    [ -f "$settings" ] || fail "run $1: no settings file $settings"
}

# --- 1: cmake --install ------------------------------------------------------------
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install failed"; }
check_tree "$work/prefix" ""

# --- 2: the Debian package -----------------------------------------------------------
(cd "$build" && cpack -G DEB -B "$work/pkg") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/pkg/vemraball_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { cat "$work/cpack.log"; fail "cpack wrote no vemraball_*.deb"; }
[ "$(dpkg-deb -f "$deb" Package)" = vemraball ] || fail "the package is not named vemraball"
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in
*libsdl2-2.0-0*) ;;
*) fail "the package does not depend on SDL2 (Depends: $depends)" ;;
esac
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
check_tree "$work/root" /usr
# Nothing outside /usr.
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$' || true)
[ -z "$outside" ] || fail "the package puts files outside /usr: $outside"

start_xvfb 1024x768x24
run_packaged 1 "$work/root/usr/bin/vemraball"

if [ -n "$system" ]; then
    [ "$(id -u)" -eq 0 ] || fail "--system needs root"
    ! dpkg-query -W vemraball >/dev/null 2>&1 || fail "vemraball is already installed here"
    cp "$deb" "$work/vemraball.deb"
    DEBIAN_FRONTEND=noninteractive apt-get install -y "$work/vemraball.deb" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get install failed"; }
    check_tree "" /usr
    [ "$(command -v vemraball)" = /usr/bin/vemraball ] || fail "vemraball is not on the PATH"
    run_packaged 2 vemraball
    DEBIAN_FRONTEND=noninteractive apt-get remove -y vemraball >>"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get remove failed"; }
    for f in /usr/bin/vemraball /usr/share/applications/vemraball.desktop /usr/share/doc/vemraball \
        "/usr/share/metainfo/$metainfo" /usr/share/icons/hicolor/256x256/apps/vemraball.png; do
        [ ! -e "$f" ] || fail "$f is still there after the package was removed"
    done
    echo "PASSED (system): installed with apt-get, started from the PATH, removed"
fi
echo "PASSED: cmake --install and the .deb ($(basename "$deb")) hold the game, its menu" \
    "entry, icons and AppStream data; the unpacked game starts and ends cleanly"
exit 0
