#!/bin/sh
# The command lines of the programs, as a player, a packager or a script sees them: for
# each program of the table, --help prints the usage on standard output and exits 0,
# --version prints "NAME VERSION" and exits 0, and an unknown option (alone, and after a
# good one) prints the usage on standard error and exits 2, with nothing on standard
# output. A program with a manual page is then held to it: the page formats without a
# warning, and it names every option that --help lists.
#
# Usage: cli_test.sh VERSION MAN_DIR NAME=BINARY[:SECTION]...
set -u

version=$1
man_dir=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# run BINARY ARGS...: exit code in $code, the streams in $work/out and $work/err.
run() {
    "$@" >"$work/out" 2>"$work/err" </dev/null
    code=$?
}

for entry in "$@"; do
    name=${entry%%=*}
    rest=${entry#*=}
    binary=${rest%%:*}
    section=
    [ "$rest" != "$binary" ] && section=${rest#*:}
    [ -x "$binary" ] || { fail "$name: no program at $binary"; continue; }

    run "$binary" --help
    [ "$code" -eq 0 ] || fail "$name --help exits $code"
    head -n 1 "$work/out" | grep -q "^usage: $name" || fail "$name --help prints no usage on standard output"
    [ ! -s "$work/err" ] || fail "$name --help writes to standard error: $(cat "$work/err")"
    cp "$work/out" "$work/help"

    run "$binary" --version
    [ "$code" -eq 0 ] || fail "$name --version exits $code"
    [ "$(cat "$work/out")" = "$name $version" ] ||
        fail "$name --version prints '$(cat "$work/out")', not '$name $version'"
    [ ! -s "$work/err" ] || fail "$name --version writes to standard error: $(cat "$work/err")"

    for bad in "--no-such-option" "--version --no-such-option" "--help --no-such-option"; do
        # shellcheck disable=SC2086 # the words are the arguments
        run "$binary" $bad
        [ "$code" -eq 2 ] || fail "$name $bad exits $code, not 2"
        grep -q "usage: $name" "$work/err" || fail "$name $bad prints no usage on standard error"
        [ ! -s "$work/out" ] || fail "$name $bad writes to standard output: $(cat "$work/out")"
    done

    [ -n "$section" ] || continue
    page=$man_dir/$name.$section
    [ -f "$page" ] || { fail "$name: no manual page $page"; continue; }
    # groff's warnings all on (-ww), as lintian checks a page.
    LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" >"$work/groff" 2>&1
    [ ! -s "$work/groff" ] || fail "$page: $(cat "$work/groff")"
    if command -v man >/dev/null 2>&1; then
        # lintian's own check, then the page as a reader sees it.
        LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" \
            >/dev/null 2>"$work/man" || fail "man --warnings -l $page fails: $(cat "$work/man")"
        [ ! -s "$work/man" ] || fail "man --warnings -l $page warns: $(cat "$work/man")"
        MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$page" >"$work/page" 2>"$work/man" ||
            fail "man -l $page fails: $(cat "$work/man")"
        [ ! -s "$work/man" ] || fail "man -l $page warns: $(cat "$work/man")"
    else
        LC_ALL=C.UTF-8 groff -man -Tutf8 "$page" >"$work/page" 2>/dev/null
    fi
    grep -q "^NAME" "$work/page" || fail "$page has no NAME section"
    # Every option of --help is in the page (formatted, hyphens as they print).
    for option in $(grep -o -- '--[a-z][a-z-]*' "$work/help" | sort -u); do
        grep -q -- "$option" "$work/page" || fail "$page does not name $option of $name --help"
    done
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "PASSED: --help, --version, unknown options and the manual pages of $#" \
    "programs"
exit 0
