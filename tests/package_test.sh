#!/usr/bin/env bash
# Build the Debian package with script/package and check it without
# installing it: its control fields, its contents against the expected file
# list, the manual page's pointer to the docs, lintian (which may complain
# only of the copyright file that no licence fills yet), and the extracted
# game started from its own menu entry, with the package's games folder on
# PATH, under a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/install_common.sh
source script/xvfb.sh
# lintian, which checks what a release ships.
script/setup release

script/package
# The project's version, as CMake read it from project() for the package.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
arch=$(dpkg --print-architecture)
deb=dist/juggle_${version}_${arch}.deb
bindir=games

scratch=$(mktemp -d)
xvfb_pid=""
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$scratch"' EXIT

if [ ! -f "$deb" ]; then
    echo "FAIL: script/package wrote no $deb"
    exit 1
fi
echo "== control fields of $deb ($(stat -c %s "$deb") bytes)"
for field in Package=juggle Version="$version" Architecture="$arch" Section=games; do
    value=$(dpkg-deb -f "$deb" "${field%%=*}")
    [ "$value" = "${field#*=}" ] || fail "${field%%=*} is '$value', not '${field#*=}'"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The Allegro 4.4 runtime, found by dpkg-shlibdeps from the binary's needs.
grep -Eq '(^|, )liballegro4\.4( |,|$)' <<<"$depends" || fail "Depends names no liballegro4.4"
for field in Maintainer Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field field"
done

echo "== contents"
if ! diff -u <(expected_files "$bindir") \
    <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./usr/||' | LC_ALL=C sort); then
    fail "package contents differ from tests/installed_files.txt (- expected, + packaged)"
fi

dpkg-deb -x "$deb" "$scratch/root"
echo "== the manual page names the docs the package carries"
docs=$(zcat "$scratch/root/usr/share/man/man6/juggle.6.gz" | grep -o '/usr/share/doc/juggle/[^ ]*\.md' | sort -u)
[ -n "$docs" ] || fail "the manual page names no README"
for doc in $docs; do
    [ -f "$scratch/root$doc" ] || fail "the manual page names $doc, which the package lacks"
done

echo "== lintian"
# The copyright file waits for the owner's choice of a licence.
# With --fail-on none a failing status means lintian itself failed.
report=$(lintian --tag-display-limit 0 --fail-on none "$deb" 2>&1) || fail "lintian failed: $report"
complaints=$(grep -E '^[EWI]:' <<<"$report" | grep -v ': no-copyright-file$' || true)
[ -z "$complaints" ] || fail "lintian: $complaints"

echo "== extracted game from its menu entry"
start_xvfb
launch_from_entry "$scratch/root/usr/share/applications/juggle.desktop" "$scratch/root/usr/$bindir" || failed=1

exit "$failed"
