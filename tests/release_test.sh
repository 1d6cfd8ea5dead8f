#!/usr/bin/env bash
# The release is reproducible: script/release, run in two clones of this
# commit in different folders, the second later and with another umask,
# writes the same files byte for byte, as their SHA256SUMS say. The Allegro
# and SDL libraries and the ARM packages' cross-build chroots are made once
# and copied into both clones; the game, the page and the packages are built
# in each. diffoscope, installed only then, shows what differs in a file
# that does. Tests the commit, not uncommitted changes.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/install_common.sh
# Each clone takes the time of its last commit, as a release does.
unset SOURCE_DATE_EPOCH

# The Allegro and SDL builds and the ARM cross-build chroots to share (made
# here if missing); a chroot is copied only with nothing mounted in it.
script/windows --dist-only >/dev/null
script/web --dist-only >/dev/null
source script/chroot.sh
for arch in arm64 armhf; do
    script/package "$arch" >/dev/null
    refuse_mounted "build/chroot-cross-$arch"
done

repro=$PWD/build/repro
# A clone's chroot still mounted (a run killed hard) would take its /dev and
# the clone's source tree with it.
refuse_mounted "$repro"
rm -rf "$repro"
mkdir -p "$repro"
commit=$(git rev-parse HEAD)
start=$(date +%s)
for side in a:022 b:077; do
    name=${side%:*} mask=${side#*:}
    echo "== release in a clone with umask $mask at $(date -u +%T)"
    (
        umask "$mask"
        git clone -q --no-checkout . "$repro/$name"
        git -C "$repro/$name" checkout -q "$commit"
        mkdir "$repro/$name/build"
        cp -al build/allegro4.4-source build/libsdl2-source build/allegro-win64 build/sdl2-win64 \
            build/allegro-web build/chroot-cross-arm64 build/chroot-cross-armhf "$repro/$name/build/"
        cd "$repro/$name"
        script/release >"$repro/$name.log" 2>&1 || { tail -30 "$repro/$name.log"; exit 1; }
        (cd dist && sha256sum -c --quiet SHA256SUMS)
    )
done
echo "two releases built in $(($(date +%s) - start)) s"

a=$repro/a/dist b=$repro/b/dist
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$repro/a/build/package/CMakeCache.txt")
for file in "juggle_${version}_$(dpkg --print-architecture).deb" "juggle_${version}_arm64.deb" \
    "juggle_${version}_armhf.deb" "juggle-$version-win64.zip" \
    "juggle-$version.html" "juggle-$version-web/index.html" "juggle-$version-web.zip"; do
    grep -q "  $file\$" "$a/SHA256SUMS" || fail "script/release wrote no $file"
done
if ! diff -u "$a/SHA256SUMS" "$b/SHA256SUMS"; then
    fail "the two releases differ (- umask 022, + umask 077, later)"
    script/setup diffoscope || true
    for file in $(diff <(cat "$a/SHA256SUMS") <(cat "$b/SHA256SUMS") | sed -n 's/^[<>] [0-9a-f]*  //p' | sort -u); do
        if [ -f "$a/$file" ] && [ -f "$b/$file" ]; then
            diffoscope --text - "$a/$file" "$b/$file" | head -100 || true
        fi
    done
fi
[ "$failed" -ne 0 ] || { echo "the same $(wc -l <"$a/SHA256SUMS") files, byte for byte"; rm -rf "$repro"; }
exit "$failed"
