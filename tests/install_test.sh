#!/usr/bin/env bash
# Install a build into a scratch DESTDIR and check what a desktop sees: the
# file list, the menu entry, the manual page, the icon sizes, and the game
# started from its menu entry on a private X server.
# Usage: install_test.sh BUILD_DIR BINDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_common.sh"
source "$here/../script/xvfb.sh"
build=$1
bindir=$2

scratch=$(mktemp -d)
xvfb_pid=""
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$scratch"' EXIT
prefix=/usr
DESTDIR="$scratch" cmake --install "$build" --prefix "$prefix" >/dev/null
root=$scratch$prefix

echo "== installed files"
if ! diff -u <(expected_files "$bindir") <(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort); then
    fail "installed files differ from tests/installed_files.txt (- expected, + installed)"
fi

echo "== desktop entry"
# Named by the software centres' id; the file list above says which.
entry=$(echo "$root"/share/applications/*.desktop)
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed"
[ -z "$out" ] || fail "desktop-file-validate: $out"

echo "== manual page"
page=$root/share/man/man6/juggle.6.gz
out=$(mandoc -T lint -W all "$page" 2>&1) || fail "mandoc lint failed"
[ -z "$out" ] || fail "mandoc: $out"
# man-db renders through groff; --warnings=w turns on all of groff's warnings.
shown=$(MANWIDTH=80 man --warnings=w -l "$page" 2>"$scratch/man.err") || fail "man -l failed"
[ ! -s "$scratch/man.err" ] || fail "man -l: $(cat "$scratch/man.err")"
for section in NAME SYNOPSIS DESCRIPTION CONTROLS "EXIT STATUS" ENVIRONMENT NOTES "SEE ALSO"; do
    grep -qx "$section" <<<"$shown" || fail "man -l shows no $section section"
done

echo "== icon sizes"
for png in "$root"/share/icons/hicolor/*/apps/juggle.png; do
    stated=$(basename "$(dirname "$(dirname "$png")")")
    actual=$(identify -format '%wx%h' "$png")
    [ "$actual" = "$stated" ] || fail "$png is $actual, not $stated"
done

echo "== game from the menu entry"
start_xvfb
launch_from_entry "$entry" "$root/$bindir" || failed=1

exit "$failed"
