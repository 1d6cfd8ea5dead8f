# shellcheck shell=bash
# Sourced by script/package and the ARM tests: Debian chroots under build/,
# made by debootstrap from the Debian archive this machine's apt already
# uses, commands run inside them with a clean environment, and every mount
# made for them undone when the sourcing script ends, however it ends.

# The Debian release and architecture of this machine: every chroot is of
# the same release.
debian_release=$(. /etc/os-release && echo "$VERSION_CODENAME")
host_arch=$(dpkg --print-architecture)
# What is mounted for the chroots, in the order mounted; undone backwards.
chroot_mounts=()
# Extra NAME=VALUE settings for commands run by in_chroot.
chroot_env=()

# debian_sources: apt's one-line form of the Debian suites this machine's apt
# reads (the release, its updates, its security suite), main only.
debian_sources() {
    apt-get indextargets --format '$(ORIGIN) $(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' |
        awk '$1 == "Debian" && $2 == "deb" && $5 == "main" { print "deb", $3, $4, $5 }' | sort -u
}

# debian_mirror: the archive the machine's apt takes its Debian release from.
debian_mirror() {
    debian_sources | awk -v release="$debian_release" '$3 == release { print $2; exit }'
}

# emulator_of ARCH: the name binfmt_misc knows qemu-user's emulator of ARCH by.
emulator_of() {
    case $1 in
    arm64) echo qemu-aarch64 ;;
    armhf) echo qemu-arm ;;
    *) echo "no emulator for '$1'" >&2 && return 1 ;;
    esac
}

# enable_emulation ARCH: make ARCH's programs run here, in chroots too: the
# kernel hands them to qemu-user (qemu-user-static and binfmt-support, the
# "arm" group). A machine that never mounted binfmt_misc gets it mounted;
# left mounted, as a booted system has it.
enable_emulation() {
    local name
    name=$(emulator_of "$1")
    mountpoint -q /proc/sys/fs/binfmt_misc ||
        mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    grep -qx enabled "/proc/sys/fs/binfmt_misc/$name" 2>/dev/null || update-binfmts --enable "$name"
}

# unmount_chroots: undo every mount made, newest first. A mount still busy
# is detached lazily, so that none outlives the script.
unmount_chroots() {
    local i
    for ((i = ${#chroot_mounts[@]} - 1; i >= 0; i--)); do
        umount "${chroot_mounts[i]}" 2>/dev/null || umount -l "${chroot_mounts[i]}"
    done
    chroot_mounts=()
}

# unmount_at_exit: undo the mounts when the script ends: on its own, on an
# error, or on Ctrl-C or a kill (each turned into an exit, which runs the
# EXIT trap).
unmount_at_exit() {
    trap unmount_chroots EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
}

# mount_into ROOT ARGS... WHERE: mount into ROOT/WHERE (made if missing),
# remembered for unmount_chroots.
mount_into() {
    local root=$1 where=${*: -1}
    mkdir -p "$root$where"
    mount "${@:2:$#-2}" "$root$where"
    chroot_mounts+=("$root$where")
}

# mount_chroot ROOT: what programs inside need from the running system, and
# its name server and host names.
mount_chroot() {
    local root=$1
    mount_into "$root" -t proc proc /proc
    mount_into "$root" --bind /sys /sys
    mount_into "$root" --bind /dev /dev
    mount_into "$root" --bind /dev/pts /dev/pts
    mount_into "$root" -t tmpfs tmpfs /dev/shm
    cp /etc/resolv.conf /etc/hosts "$root/etc/"
}

# refuse_mounted ROOT: stop before ROOT is removed or copied while anything
# is mounted under it (a bound /dev or source tree would go with it).
refuse_mounted() {
    local root
    root=$(realpath -m "$1")
    if awk -v root="$root" '$2 == root || index($2, root "/") == 1 { found = 1 } END { exit !found }' /proc/mounts; then
        echo "$root has mounts under it (a run still going, or one killed hard): unmount them first" >&2
        return 1
    fi
}

# in_chroot ROOT CMD...: run CMD inside ROOT as root, with nothing of this
# shell's environment but chroot_env.
in_chroot() {
    local root=$1
    shift
    chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "${chroot_env[@]}" "$@"
}

# make_chroot ROOT ARCH PACKAGE...: a minimal Debian chroot of ARCH at ROOT,
# mounted, with PACKAGEs installed (NAME:OTHER adds the architecture OTHER
# to its dpkg). Made once: a second call with the same packages only mounts
# it; one with others installs what is new. A chroot whose debootstrap did
# not finish is made again. Held by this script until it ends: another
# script's unmounting would pull the chroot's mounts from under this one's
# commands, so a second script waits.
make_chroot() {
    local root=$1 arch=$2 want lock
    shift 2
    want="$debian_release $arch $*"
    mkdir -p "$(dirname "$root")"
    exec {lock}>"$root.lock"
    flock "$lock"
    if [ ! -f "$root/.juggle-base" ]; then
        refuse_mounted "$root"
        rm -rf "$root"
        mkdir -p "$root"
        echo "== making a minimal $arch chroot in $root from $(debian_mirror)"
        if [ "$arch" = "$host_arch" ]; then
            debootstrap --variant=minbase "$debian_release" "$root" "$(debian_mirror)" >"$root.log"
        else
            # Its own programs cannot run here but under qemu: the second
            # stage runs inside, through binfmt_misc.
            enable_emulation "$arch"
            debootstrap --arch="$arch" --variant=minbase --foreign "$debian_release" "$root" \
                "$(debian_mirror)" >"$root.log"
            chroot "$root" /debootstrap/debootstrap --second-stage >>"$root.log"
        fi
        debian_sources >"$root/etc/apt/sources.list"
        # No service starts inside on install.
        printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
        chmod 755 "$root/usr/sbin/policy-rc.d"
        touch "$root/.juggle-base"
    fi
    mount_chroot "$root"
    [ "$(cat "$root/.juggle-packages" 2>/dev/null)" != "$want" ] || return 0
    local pkg
    for pkg in "$@"; do
        [[ $pkg != *:* ]] || in_chroot "$root" dpkg --add-architecture "${pkg##*:}"
    done
    in_chroot "$root" apt-get -q -o Acquire::Check-Valid-Until=false update >>"$root.log"
    [ $# -eq 0 ] || in_chroot "$root" apt-get install -y -q --no-install-recommends "$@" >>"$root.log"
    echo "$want" >"$root/.juggle-packages"
}

# group_packages GROUP ARCH: the packages of a group of script/packages, with
# ARCH for the word ARCH.
group_packages() {
    awk -v group="$1" '$1 == group { $1 = ""; print }' script/packages | sed "s/ARCH/$2/g"
}

# enter_cross_chroot ARCH: make and mount ARCH's cross-build chroot,
# build/chroot-cross-ARCH (an amd64 system with Debian's cross compilers and
# ARCH's libraries, the cross group of script/packages), with this source
# tree at /src: a build folder under build/ lives on from run to run. Sets
# cross_root, and the source's time for the commands run inside.
enter_cross_chroot() {
    script/setup arm
    cross_root=build/chroot-cross-$1
    # shellcheck disable=SC2046 # one package a word
    make_chroot "$cross_root" "$host_arch" $(group_packages cross "$1")
    mount_into "$cross_root" --bind "$PWD" /src
    # The build dates older releases by the git history (script/release-dates):
    # a worktree's history is in its main checkout, read-only at its own path.
    local history
    history=$(git rev-parse --path-format=absolute --git-common-dir)
    [[ $history == "$PWD"/* ]] || mount_into "$cross_root" --bind -o ro "$history" "$history"
    chroot_env=(JUGGLE_CROSS_CHROOT=1 SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH")
}
