#!/usr/bin/env bash
# Builds maths_hash_main.cpp natively and with Emscripten (WebAssembly, run by node) and
# checks that both print the recorded hashes of maths::sin, cos and atan2: the browser build
# gets the same bits as the desktop. Usage: wasm_check.sh [work folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$here/../../src"
work="${1:-$(mktemp -d)}"
mkdir -p "$work"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
flags=(-std=c++20 -O2 -ffp-contract=off -I"$src" -I"$here")
files=("$here/maths_hash_main.cpp" "$src/base/maths.cpp")

"${CXX:-c++}" "${flags[@]}" "${files[@]}" -o "$work/maths_hash_native"
echo "native:"
"$work/maths_hash_native"

emcc "${flags[@]}" "${files[@]}" -o "$work/maths_hash.js"
echo "WebAssembly:"
node --no-experimental-fetch "$work/maths_hash.js"
