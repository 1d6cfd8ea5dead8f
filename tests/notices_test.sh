#!/usr/bin/env bash
# The third-party notices cannot fall behind the build: every archive member
# that the linker took for a download belongs to a component that
# data/third-party.txt names, and every component named there was linked
# (script/notices --check, over ld's map of juggle.exe or wasm-ld's trace of
# the page); a list missing a component, or naming one never linked, is
# refused. The download carries what script/notices writes from the list,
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

# A list without Allegro, which only it names, and with a library that is
# never linked: both are refused, each by name.
awk -v RS= -v ORS='\n\n' '!/(^|\n)Component: Allegro/' data/third-party.txt >"$scratch/list"
printf 'Component: winpthreads\nDownloads: %s\nLicence: MIT\nLinked: libwinpthread.a\n' \
    "$download" >>"$scratch/list"
if script/notices --list "$scratch/list" --check "$map" "$build" "$download" >"$scratch/out"; then
    fail "a list without Allegro and with an unlinked library passes the check"
fi
grep -q '^linked, but no component .* names it: liballeg\.a(' "$scratch/out" ||
    fail "the check does not name liballeg.a, which no component names: $(cat "$scratch/out")"
grep -q '^listed, but the linker took nothing of it: winpthreads$' "$scratch/out" ||
    fail "the check does not name winpthreads, never linked: $(cat "$scratch/out")"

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
