#!/usr/bin/env bash
# Builds the desktop game and installs it as a Debian package: the game, its menu entry,
# its icons and its AppStream data under /usr. Installs what the build needs when it is
# missing (it says which packages). Run it from anywhere on Debian 12, as root or as a
# user with sudo.
#
# Usage: scripts/install.sh              build, package and install (apt-get)
#        scripts/install.sh --stage DIR  build and package, then unpack the package into
#                                        DIR (DIR/usr/bin/vemraball, ...) and only
#                                        simulate its installation: nothing on the system
#                                        changes except the build packages
# The package is left in build/release/ (vemraball_<version>_<arch>.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

stage=
case "${1:-}" in
"") ;;
--stage)
    [ -n "${2:-}" ] || { echo "usage: $0 [--stage DIR]" >&2; exit 2; }
    stage=$2
    ;;
*) echo "usage: $0 [--stage DIR]" >&2; exit 2 ;;
esac

# dpkg-dev and file: CPack asks dpkg-shlibdeps which libraries the package depends on.
ensure_packages build-essential cmake g++ pkg-config libsdl2-dev libx11-dev libstb-dev \
    libcurl4-openssl-dev dpkg-dev file

# The game alone: the tests (GoogleTest) and the benchmarks are not built.
cmake --preset release
cmake --build build/release -j "$(parallel_jobs)"
rm -f build/release/vemraball_*.deb
(cd build/release && cpack -G DEB)
debs=(build/release/vemraball_*.deb)
deb=$(realpath "${debs[0]}")
[ -f "$deb" ] || { echo "cpack made no package" >&2; exit 1; }
echo "==> Package: $deb"

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
if [ -n "$stage" ]; then
    mkdir -p "$stage"
    dpkg-deb -x "$deb" "$stage"
    echo "==> Unpacked into $stage"
    # What apt-get would do, without doing it.
    apt-get install --simulate "$deb"
else
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "$deb"
    echo "==> Installed: start \"Vemra Ball\" from the menu or type vemraball"
fi
