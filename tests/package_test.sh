#!/usr/bin/env bash
# Build the Debian package with script/package and check it without
# installing it: its control fields, its contents against the expected file
# list, the manual page's pointer to the docs, the copyright file, lintian
# (not a single tag, down to its pedantic ones), the software centres'
# metadata, and the extracted game started from its own menu entry, with the
# package's games folder on PATH, under a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/install_common.sh
source script/xvfb.sh
# lintian, appstream and python3-debian, which check what a release ships.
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
# The gamepads: Debian's SDL2 runtime, found by dpkg-shlibdeps as Allegro is.
grep -Eq '(^|, )libsdl2-2\.0-0( |,|$)' <<<"$depends" || fail "Depends names no libsdl2-2.0-0"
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
docs=$(zcat "$scratch/root/usr/share/man/man6/juggle.6.gz" | grep -o '/usr/share/doc/juggle/[^ ]*\.md\(\.gz\)\?' | sort -u)
[ -n "$docs" ] || fail "the manual page names no README"
for doc in $docs; do
    [ -f "$scratch/root$doc" ] || fail "the manual page names $doc, which the package lacks"
done

# check_installed_docs ROOT DEB: the package's docs are whole (each link in
# its pages reaches what it carries: tests/docs_links_test.sh), and the
# authors and the release go by one name and one date in all it says.
check_installed_docs() {
    local root=$1 deb=$2 authors newest
    tests/docs_links_test.sh "$root/usr/share/doc/juggle" || fail "the installed docs' links do not hold"
    authors=$(sed -n 's/^Copyright ([cC]) [-0-9, ]* //p' LICENSE | head -1)
    grep -qF "<developer_name>$authors</developer_name>" "$root"/usr/share/metainfo/*.xml ||
        fail "the software centres' metadata does not name '$authors'"
    [[ $(dpkg-deb -f "$deb" Maintainer) == "$authors <"* ]] || fail "the Maintainer is not '$authors'"
    grep -qF "Copyright: $(sed -n 's/^Copyright ([cC]) //p' LICENSE | head -1)" \
        "$root/usr/share/doc/juggle/copyright" || fail "the copyright file does not name '$authors'"
    # The manual page, the changelog's newest entry and the newest release,
    # all on the release's day.
    newest=$(zcat "$root/usr/share/doc/juggle/changelog.gz" | sed -n 's/^ -- .*  //p' | head -1)
    newest=$(date -u +%F -d "$newest")
    [ "$(zcat "$root/usr/share/man/man6/juggle.6.gz" | sed -n 's/^\.TH [^ ]* [^ ]* \([^ ]*\) .*/\1/p')" = "$newest" ] ||
        fail "the manual page is not dated $newest, the changelog's newest entry"
    grep -q "<release version=\"$version\" date=\"$newest\">" "$root"/usr/share/metainfo/*.xml ||
        fail "the metadata's release $version is not dated $newest"
}
echo "== installed docs, authors and dates"
check_installed_docs "$scratch/root" "$deb"

echo "== copyright file"
# Debian wants it plain: no link, not compressed. Read with Debian's own
# parser of the machine-readable format, which refuses a malformed file; the
# game's files are under LICENSE, word for word.
copyright=$scratch/root/usr/share/doc/juggle/copyright
if [ -L "$copyright" ] || [ ! -f "$copyright" ]; then
    fail "$copyright is not a plain file"
elif ! out=$(/usr/bin/python3 - "$copyright" LICENSE 2>&1 <<'PY'
import sys
from debian.copyright import Copyright, Error

try:
    with open(sys.argv[1], encoding="utf-8") as f:
        paragraph = Copyright(f, strict=True).find_files_paragraph("src/main.cpp")
except Error as error:
    sys.exit(f"not in the machine-readable format: {error}")
lines = open(sys.argv[2], encoding="utf-8").read().splitlines()
notices = [line for line in lines if line.startswith("Copyright (c) ")]
text = "\n".join(line for line in lines if line not in notices).strip("\n")
if paragraph is None or paragraph.license.synopsis != "Zlib":
    sys.exit("the game's files are not under Zlib")
if paragraph.license.text.strip("\n") != text:
    sys.exit("the Zlib text is not LICENSE's")
if paragraph.copyright.splitlines() != [n[len("Copyright (c) "):] for n in notices]:
    sys.exit(f"Copyright: {paragraph.copyright} is not LICENSE's")
PY
); then
    fail "copyright file: $out"
fi

echo "== lintian"
# Every tag, down to the pedantic ones. With --fail-on none a failing status
# means lintian itself failed.
report=$(lintian --tag-display-limit 0 --display-info --pedantic --fail-on none "$deb" 2>&1) ||
    fail "lintian failed: $report"
complaints=$(grep -E '^[EWIPX]:' <<<"$report" || true)
[ -z "$complaints" ] || fail "lintian: $complaints"

echo "== software centres' metadata"
# The whole tree as a software centre reads it: the metadata in its place,
# and the menu entry its launchable names. Not even a pedantic hint.
if ! report=$(appstreamcli validate-tree --no-net --pedantic --strict "$scratch/root" 2>&1) ||
    grep -Eq '^ *[EWIP]: ' <<<"$report"; then
    fail "appstreamcli: $report"
fi

echo "== extracted game from its menu entry"
start_xvfb
launch_from_entry "$(echo "$scratch"/root/usr/share/applications/*.desktop)" "$scratch/root/usr/$bindir" ||
    failed=1

exit "$failed"
