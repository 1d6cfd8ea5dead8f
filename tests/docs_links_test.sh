#!/usr/bin/env bash
# The docs hold together: every relative link in README.md, CHANGELOG.md and
# docs/*.md reaches a file that exists (and, with a #part, a heading in
# it), and every page in docs/ is linked from the README, so none is lost
# to a reader who starts there.
set -euo pipefail
cd "$(dirname "$0")/.."

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# anchors FILE: the #parts its headings give, as GitHub makes them.
anchors() {
    sed -n 's/^#\{1,6\} \{1,\}//p' "$1" | tr '[:upper:]' '[:lower:]' |
        sed 's/[^[:alnum:] _-]//g; s/ /-/g'
}

# links FILE: the targets of its [text](target) and ![alt](target) links,
# leaving out what sits in code (indented blocks and `spans`).
links() {
    grep -v '^    ' "$1" | sed 's/`[^`]*`//g' | grep -o '\]([^)]*)' | sed 's/^](//; s/)$//' || true
}

pages=(README.md CHANGELOG.md docs/*.md)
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
            [[ $file == *.md ]] && anchors "$file" | grep -qxF -- "$part" ||
                fail "$page links to $target: no heading for #$part in $file"
        fi
    done < <(links "$page")
done

for doc in docs/*.md; do
    links README.md | sed 's/#.*//' | grep -qxF "$doc" || fail "README.md does not link to $doc"
done

[ "$failed" -eq 0 ] && echo "docs links: ${#pages[@]} pages, every link reaches its file"
exit "$failed"
