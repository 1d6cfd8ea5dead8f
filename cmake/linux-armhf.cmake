# Cross-build for Debian's armhf (ARMv7, Thumb-2, VFPv3-D16 hard float) with
# Debian's cross compilers.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(linux_triplet arm-linux-gnueabihf)
set(debian_arch armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
