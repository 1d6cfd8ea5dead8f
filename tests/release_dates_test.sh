#!/usr/bin/env bash
# Each version is dated by its own release, however many follow: in a
# scratch clone that moves on from this version to a newer one, the newer
# entry of the Debian changelog and release of the software centres'
# metadata take the release's time (SOURCE_DATE_EPOCH), the older ones the
# last commit that built them; and the dates need the history, so a clone
# without it fails loudly instead of dating an entry wrong.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/install_common.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

version=$(sed -n 's/^project(juggle VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
clone=$scratch/clone
git clone -q "$PWD" "$clone"
# What this version was last built from is the clone's newest commit, whose
# date is its own; the newer version's commit comes a day later.
released=$(git -C "$clone" log -1 --format=%ct)
newer=$version.1 epoch=$((released + 86400 * 3))
sed -i "s/^project(juggle VERSION $version /project(juggle VERSION $newer /" "$clone/CMakeLists.txt"
sed -i "0,/^## $version/s//## $newer\n\n- Newer.\n\n&/" "$clone/CHANGELOG.md"
GIT_COMMITTER_DATE="@$((released + 86400))" git -C "$clone" -c user.name=t -c user.email=t@example.org \
    commit -qam "$newer"

script/release-dates "$clone/CHANGELOG.md" "$newer" "$epoch" >"$scratch/dates"
script/deb-changelog "$clone/CHANGELOG.md" juggle "$newer" "a <a@example.org>" \
    "$scratch/dates" "$scratch/changelog.gz"
script/metainfo data/juggle.metainfo.xml "$clone/CHANGELOG.md" org.example.juggle a \
    "$scratch/dates" "$scratch/metainfo.xml"
# version epoch: the entry and the release of each version, on its own day.
while read -r entry when; do
    want=$(LC_ALL=C date -u -R -d "@$when")
    trailer=$(zcat "$scratch/changelog.gz" | awk -v v="juggle ($entry)" '
        index($0, v) == 1 { on = 1 } on && /^ -- / { print; exit }')
    [ "$trailer" = " -- a <a@example.org>  $want" ] ||
        fail "the changelog's $entry entry is not dated $want: '$trailer'"
    grep -q "<release version=\"$entry\" date=\"$(date -u +%F -d "@$when")\">" "$scratch/metainfo.xml" ||
        fail "the metadata's release $entry is not dated $(date -u +%F -d "@$when")"
done <<EOF_TABLE
$newer $epoch
$version $released
EOF_TABLE

# Without the history the older version has no date.
git clone -q --depth 1 "file://$clone" "$scratch/shallow"
if script/release-dates "$scratch/shallow/CHANGELOG.md" "$newer" "$epoch" >/dev/null 2>&1; then
    fail "a clone without the history dates $version"
fi
[ "$failed" -ne 0 ] || echo "release dates: each version dated by its own release"
exit "$failed"
