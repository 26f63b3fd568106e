#!/bin/sh
# The README's install command on a clean tree: copies the tracked files of the source
# tree as they are now (no build folder, nothing left over: what a fresh clone holds, with
# the changes not yet committed) and runs `scripts/install.sh --stage`, which installs the
# build packages that are missing, builds the game without the tests, makes the Debian
# package and unpacks it into a staging root, simulating its installation with apt-get
# (the real `apt-get install` of the package is the one step left out: it would change
# this machine). Then checks the staged files and starts the staged game under a virtual
# X server: it shows its window and ends on Escape.
#
# Usage: install_test.sh SOURCE_DIR [leak-suppressions-file]
set -u

source_dir=$1
suppressions=${2:-}

for tool in git tar dpkg-deb; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed"
        exit 77
    fi
done
if ! git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "SKIPPED: $source_dir is not a git checkout"
    exit 77
fi
game=
. "$source_dir/tests/platform/sdl/window_lib.sh"

# The tracked files only, with their contents in the working tree.
mkdir -p "$work/tree"
(cd "$source_dir" && git ls-files -z --cached | tar --null -T - -cf - 2>/dev/null) |
    tar -xf - -C "$work/tree" || fail "cannot copy the tracked files"
[ -x "$work/tree/scripts/install.sh" ] || fail "scripts/install.sh is not in the tree"
[ ! -e "$work/tree/build" ] || fail "the copy holds a build folder"

# The build inside it is the sanitizer-free Release build a player gets.
env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LDFLAGS "$work/tree/scripts/install.sh" \
    --stage "$work/root" >"$work/install.log" 2>&1 ||
    { tail -n 60 "$work/install.log"; fail "scripts/install.sh --stage failed"; }
grep -q "^Inst vemraball" "$work/install.log" ||
    { tail -n 30 "$work/install.log"; fail "apt-get would not install the package"; }

root=$work/root
[ -x "$root/usr/bin/vemraball" ] || fail "no /usr/bin/vemraball in the package"
[ -f "$root/usr/share/applications/vemraball.desktop" ] || fail "no menu entry in the package"
[ -f "$root/usr/share/icons/hicolor/64x64/apps/vemraball.png" ] || fail "no icon in the package"
[ -f "$root/usr/share/doc/vemraball/README.md" ] || fail "no README in the package"
grep -q "^License: MIT" "$root/usr/share/doc/vemraball/copyright" 2>/dev/null ||
    fail "no copyright file with the licence in the package"
page=$root/usr/share/man/man6/vemraball.6.gz
[ -f "$page" ] || fail "no manual page usr/share/man/man6/vemraball.6.gz in the package"
gzip -dc "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z >"$work/groff.log" 2>&1 ||
    fail "the packaged manual page does not format"
[ ! -s "$work/groff.log" ] || fail "the packaged manual page: $(cat "$work/groff.log")"
[ ! -e "$root/usr/bin/vemraball-scores" ] || fail "the game's package holds the score server"
if ldd "$root/usr/bin/vemraball" | grep -q 'libasan\|libubsan'; then
    fail "the installed game was built with the sanitizers"
fi

start_xvfb 1024x768x24
game=$root/usr/bin/vemraball
start_game 1
xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
xdotool key Escape
expect_clean_exit 1 "Escape"
[ -f "$settings" ] || fail "the staged game wrote no settings file"

echo "PASSED: scripts/install.sh built and packaged the game from a clean tree; the package" \
    "unpacks to a game that starts and ends cleanly, and apt-get would install it"
exit 0
