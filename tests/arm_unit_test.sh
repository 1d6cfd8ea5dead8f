#!/usr/bin/env bash
# tests/arm_unit_test.sh ARCH: the game's unit and long-run tests built for
# ARCH (arm64 or armhf) in its cross-build chroot, with warnings as errors,
# and run there under qemu-user: the kernel hands each test program to qemu
# through binfmt_misc, as CMake's test for a cross build runs it directly.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: tests/arm_unit_test.sh arm64|armhf}
source script/reproducible.sh
source script/chroot.sh
unmount_at_exit
enable_emulation "$arch"
enter_cross_chroot "$arch"
build=/src/build/test-$arch
in_chroot "$cross_root" cmake -S /src -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="/src/cmake/linux-$arch.cmake" -DCMAKE_CXX_FLAGS=-Werror >/dev/null
in_chroot "$cross_root" cmake --build "$build" -j "$(nproc)"
in_chroot "$cross_root" ctest --test-dir "$build" --output-on-failure -L 'unit|longrun' --no-tests=error
