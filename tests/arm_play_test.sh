#!/usr/bin/env bash
# tests/arm_play_test.sh ARCH: the ARM package (arm64 or armhf) installed as
# a player installs it and played: script/package ARCH writes it, apt
# installs it into a fresh minimal chroot of ARCH, with the dependencies
# apt finds, and the game runs there under qemu-user against this test's
# own Xvfb: its window appears, holding D moves the left hand right, and
# Esc ends it with status 0.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: tests/arm_play_test.sh arm64|armhf}
source tests/install_common.sh
source script/xvfb.sh
source script/chroot.sh
# xdotool and ImageMagick's import drive and read the window.
script/setup arm installcheck
xvfb_pid=""
unmount_at_exit
trap 'kill $xvfb_pid 2>/dev/null || true; unmount_chroots' EXIT

script/package "$arch"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "build/package-$arch/CMakeCache.txt")
deb=juggle_${version}_$arch.deb

# The minimal system is made once (its second stage runs under qemu, a few
# minutes); every run installs into a fresh copy of it.
base=build/chroot-$arch
play=build/chroot-$arch-play
make_chroot "$base" "$arch"
unmount_chroots
refuse_mounted "$play"
rm -rf "$play"
cp -a "$base" "$play"
mount_chroot "$play"
cp "dist/$deb" "$play/root/"
echo "== apt-get install ./$deb in a fresh $arch chroot"
in_chroot "$play" apt-get -q -o Acquire::Check-Valid-Until=false update >/dev/null
in_chroot "$play" apt-get install -y -q --no-install-recommends "/root/$deb" >"$play.log" ||
    { tail -20 "$play.log"; exit 1; }
echo "$(grep -c '^Setting up ' "$play.log") packages set up"
installed=$(in_chroot "$play" dpkg-query -W -f='${Version} ${Architecture}' juggle)
[ "$installed" = "$version $arch" ] || fail "installed juggle is '$installed', not '$version $arch'"

# The left hand's x: the middle of the hands' grey (palette 7) in the left
# half below the balls' entry, or nothing while no hand is drawn.
left_hand_x() {
    import -silent -window "$1" -crop 320x340+0+140 +repage txt:- 2>/dev/null |
        awk -F'[,:]' '/#AAAAAA/ { sum += $1; n++ } END { if (n) print int(sum / n) }'
}

# hold_d_moves_left_hand WINDOW: D held moves the left hand right. The
# keyboard is installed just after the window shows, so D is pressed again
# until the hand goes; the game's timeout bounds it.
hold_d_moves_left_hand() {
    local win=$1 start="" now i
    for ((i = 0; i < window_polls; i++)); do
        start=$(left_hand_x "$win")
        [ -z "$start" ] || break
        sleep 0.1
    done
    [ -n "$start" ] || { echo "FAIL: no hand in the window"; return 1; }
    for ((i = 0; i < 20; i++)); do
        xdotool keydown d
        sleep 0.5
        now=$(left_hand_x "$win")
        xdotool keyup d
        if [ -n "$now" ] && [ "$now" -ge $((start + 10)) ]; then
            echo "D held: the left hand went from x $start to x $now"
            return 0
        fi
    done
    echo "FAIL: D held, the left hand stayed at x $start"
    return 1
}

echo "== the installed game under qemu-user"
start_xvfb
mount_into "$play" --bind /tmp/.X11-unix /tmp/.X11-unix
# The window is known by the class the installed menu entry names.
class=$(sed -n 's/^StartupWMClass=//p' "$play"/usr/share/applications/*.desktop)
while_playing=hold_d_moves_left_hand run_until_escape "$class" \
    chroot "$play" env -i DISPLAY="$DISPLAY" HOME=/root PATH=/usr/games:/usr/bin:/bin juggle ||
    failed=1
[ "$failed" -ne 0 ] || echo "the $arch package installed and played"
exit "$failed"
