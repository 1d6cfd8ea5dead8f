# What the Linux ARM toolchain files share: Debian's cross compilers for
# linux_triplet, in a chroot that holds the target's libraries as Debian
# installs them (multiarch, under /usr/lib/<triplet>), and the Debian
# architecture the package is labelled with.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${linux_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${linux_triplet}-g++)
# The target's .pc files; the build machine's pkg-config would find its own
# libraries and the configure would fail on Allegro.
set(PKG_CONFIG_EXECUTABLE ${linux_triplet}-pkg-config)
# Programs of the build machine (rsvg-convert, gzip, the scripts).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# CPack would take the build machine's own (dpkg --print-architecture), and
# label and name an ARM binary amd64.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_arch})
