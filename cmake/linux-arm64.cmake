# Cross-build for Debian's arm64 (AArch64) with Debian's cross compilers.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(linux_triplet aarch64-linux-gnu)
set(debian_arch arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
