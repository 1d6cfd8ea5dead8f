#!/usr/bin/env bash
# The docs hold together: every relative link in README.md, CHANGELOG.md and
# docs/*.md reaches a file that exists (and, with a #part, a heading in
# it), and every page in docs/ is linked from the README, so none is lost
# to a reader who starts there. Given an installed docs folder, the same of
# every page there (*.md, and *.md.gz as Debian compresses them): each link
# reaches what the installed copy holds.
#
# usage: docs_links_test.sh [INSTALLED_DOCS]
set -euo pipefail
installed=${1:+$(realpath "$1")}
cd "${installed:-$(dirname "$0")/..}"

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# text FILE: its text, unpacked if compressed.
text() {
    case $1 in
    *.gz) zcat -- "$1" ;;
    *) cat -- "$1" ;;
    esac
}

# anchors FILE: the #parts its headings give, as GitHub makes them.
anchors() {
    text "$1" | sed -n 's/^#\{1,6\} \{1,\}//p' | tr '[:upper:]' '[:lower:]' |
        sed 's/[^[:alnum:] _-]//g; s/ /-/g'
}

# links FILE: the targets of its [text](target) and ![alt](target) links,
# leaving out what sits in code (indented blocks and `spans`).
links() {
    text "$1" | grep -v '^    ' | sed 's/`[^`]*`//g' | grep -o '\]([^)]*)' | sed 's/^](//; s/)$//' || true
}

if [ -n "$installed" ]; then
    mapfile -t pages < <(find . -name '*.md' -o -name '*.md.gz' | sed 's|^\./||' | LC_ALL=C sort)
    [ ${#pages[@]} -gt 0 ] || fail "no pages in $installed"
else
    pages=(README.md CHANGELOG.md docs/*.md)
fi
for page in "${pages[@]}"; do
    while read -r target; do
        case $target in
        '' | http://* | https://* | mailto:*) continue ;;
        esac
        path=${target%%#*}
        part=${target#"$path"}
        part=${part#\#}
        file=$page
        if [ -n "$path" ]; then
            file=$(realpath -m --relative-to=. "$(dirname "$page")/$path")
            [ -e "$file" ] || { fail "$page links to $target: no $file"; continue; }
        fi
        if [ -n "$part" ]; then
            [[ $file == *.md || $file == *.md.gz ]] && anchors "$file" | grep -qxF -- "$part" ||
                fail "$page links to $target: no heading for #$part in $file"
        fi
    done < <(links "$page")
done

# Only the source has the pages that the README must lead to.
if [ -z "$installed" ]; then
    for doc in docs/*.md; do
        links README.md | sed 's/#.*//' | grep -qxF "$doc" || fail "README.md does not link to $doc"
    done
fi

[ "$failed" -eq 0 ] && echo "docs links: ${#pages[@]} pages, every link reaches its file"
exit "$failed"
