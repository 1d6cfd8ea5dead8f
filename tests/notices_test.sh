#!/usr/bin/env bash
# The third-party notices cannot fall behind the build: every archive member
# that the linker took for a download belongs to a component that
# data/third-party.txt names, and every component named there was linked
# (script/notices --check, over ld's map of juggle.exe or wasm-ld's trace of
# the page); a list missing any one component, naming one never linked, or
# pointing a text at one it lacks, is refused, and so is a map whose member
# lines are in ld's short form. The download carries what script/notices writes from the list,
# with no build folder or build date in it: the Windows zip its LICENSE.txt
# and THIRD-PARTY-NOTICES.txt, the page and the hosting folder's index.html
# the licence and the notices in the comment at their top.
#
# usage: notices_test.sh win64 BUILD_DIR ZIP
#        notices_test.sh web BUILD_DIR PAGE INDEX_HTML
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/install_common.sh
download=$1 build=$(realpath "$2")
shift 2
map=$build/juggle.map
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== what the linker took for the $download download, against data/third-party.txt"
script/notices --check "$map" "$build" "$download" || fail "the notices fall behind the link"

# without LIST NAME: the list without the component of that name.
without() {
    awk -v RS= -v ORS='\n\n' -v name="$2" '!index($0, "Component: " name "\n")' "$1"
}
# refused LIST MAP WHAT: the check must refuse the list against the map,
# and print why.
refused() {
    if script/notices --list "$1" --check "$2" "$build" "$download" >"$scratch/out"; then
        fail "$3 passes the check"
    elif ! grep -q '^linked, but\|^listed, but\|^its text is with' "$scratch/out"; then
        fail "$3 is refused without a reason: $(cat "$scratch/out")"
    fi
}

# Each component's entry is needed: without any one of them some member the
# linker took is named by no component, or by none that carries the licence
# of the source it was compiled from.
awk -v download="$download" '/^Component: / { name = substr($0, 12) }
    /^Downloads:/ && index($0 " ", " " download " ") { print name }' data/third-party.txt |
    sort -u >"$scratch/components"
while read -r component; do
    without data/third-party.txt "$component" >"$scratch/list"
    refused "$scratch/list" "$map" "a list without '$component'"
done <"$scratch/components"

# Nor may a component be listed that was never linked, or point its text at
# one the download does not carry.
{
    cat data/third-party.txt
    printf 'Component: winpthreads\nDownloads: %s\nLicence: MIT\nLinked: libwinpthread.a\n' "$download"
} >"$scratch/list"
refused "$scratch/list" "$map" "a list with a library never linked"
grep -q '^listed, but the linker took nothing of it: winpthreads$' "$scratch/out" ||
    fail "the check does not name winpthreads, never linked: $(cat "$scratch/out")"
awk -v RS= -v ORS='\n\n' -v download="$download" '
    !done && match($0, "\nDownloads:[^\n]*") && index(substr($0, RSTART, RLENGTH) " ", " " download " ") {
        $0 = $0 "\nWithin: a runtime nobody linked"
        done = 1
    }
    { print }' data/third-party.txt >"$scratch/list"
refused "$scratch/list" "$map" "a Within: that names no component"

# Where ARCHIVE(MEMBER) is under 30 columns, ld writes the file that wanted
# the member on the same line ("../z/libz.a(z.o)   ../m.o (z)"): Allegro's
# members, so written, are still read, and a list without Allegro, which
# alone names them, refused.
awk '{
        if (held != "") {
            if (sub(/^ +/, "")) { print held "  " $0; held = ""; next }
            print held "  main.o (main)"
            held = ""
        }
        if (/^[^ ]*liballeg\.a\([^()]*\)$/) held = $0
        else print
    }
    END { if (held != "") print held "  main.o (main)" }' "$map" >"$scratch/short.map"
grep -q 'liballeg\.a([^()]*)  ' "$scratch/short.map" || fail "no short member line made from $map"
script/notices --check "$scratch/short.map" "$build" "$download" >"$scratch/out" ||
    fail "the check refuses a map with short member lines: $(cat "$scratch/out")"
without data/third-party.txt "Allegro 4.4, with juggle's patches" >"$scratch/list"
refused "$scratch/list" "$scratch/short.map" "a list without Allegro, against short member lines"
grep -q '^linked, but no component .* names it: liballeg\.a(' "$scratch/out" ||
    fail "the check does not name liballeg.a, which no component names: $(cat "$scratch/out")"

echo "== the notices the $download download carries"
script/notices --output "$scratch/notices" "$download"
# The notices are the same bytes wherever and whenever they are built.
for leak in "$PWD" "$build" "$(date -u +%F)" "$(git log -1 --format=%cd --date=format:%F)"; do
    ! grep -qF -- "$leak" "$scratch/notices" || fail "the notices hold '$leak'"
done

# member ZIP NAME: the bytes of one file in the zip.
member() {
    python3 -c 'import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
if sys.argv[2] not in names:
    sys.exit("no %s in %s: %s" % (sys.argv[2], sys.argv[1], " ".join(names)))
sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' "$@"
}
case $download in
win64)
    zip=$1
    [ -f "$zip" ] || { echo "FAIL: no $zip: script/windows writes it"; exit 1; }
    member "$zip" LICENSE.txt | cmp -s - LICENSE || fail "$zip: LICENSE.txt is not the LICENSE"
    member "$zip" THIRD-PARTY-NOTICES.txt | cmp -s - "$scratch/notices" ||
        fail "$zip: THIRD-PARTY-NOTICES.txt is not what script/notices writes"
    ;;
web)
    for page in "$@"; do
        # The first comment, right after the doctype and the charset (which
        # must come within the first 1,024 bytes), holds the licence and then
        # the notices, whole.
        python3 - "$page" LICENSE "$scratch/notices" <<'EOF' || fail "$page: no licence and notices at its top"
import sys
page, licence, notices = (open(p, encoding="utf-8").read() for p in sys.argv[1:])
start = page.find("<!--")
top = page[start:page.find("-->")]
sys.exit(not (page[:start] == '<!doctype html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
              and licence.strip() in top and notices.strip() in top))
EOF
    done
    ;;
*)
    echo "usage: $0 win64|web BUILD_DIR ..." >&2
    exit 2
    ;;
esac
[ "$failed" -ne 0 ] || echo "the $download notices: complete, and carried"
exit "$failed"
