# Cross build for 64-bit ARM Linux (the processor of Android phones) with
# Debian's cross compiler and an arm64 root folder that holds the -dev packages
# of every library the game links (scripts/cross-arm64.sh makes it). Programs
# built here run on this machine through qemu's user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TARVIX_ARM64_SYSROOT "$ENV{TARVIX_ARM64_SYSROOT}" CACHE PATH "arm64 root folder with the game's -dev packages")
if(NOT TARVIX_ARM64_SYSROOT)
  set(TARVIX_ARM64_SYSROOT "$ENV{HOME}/.cache/tarvix/arm64-sysroot")
endif()
if(NOT EXISTS "${TARVIX_ARM64_SYSROOT}/usr/include/aarch64-linux-gnu")
  message(FATAL_ERROR "No arm64 root folder at ${TARVIX_ARM64_SYSROOT}: run scripts/cross-arm64.sh")
endif()

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_SYSROOT "${TARVIX_ARM64_SYSROOT}")
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Libraries, headers and CMake packages come from the arm64 root only; programs
# (the host's tools) from this machine.
set(CMAKE_FIND_ROOT_PATH "${TARVIX_ARM64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the arm64 root's .pc files and prefixes their paths with it.
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR}
    "${TARVIX_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${TARVIX_ARM64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${TARVIX_ARM64_SYSROOT}")

# Test discovery, try_run and ctest run arm64 programs through qemu, which finds
# the arm64 loader and libraries in the root folder.
find_program(TARVIX_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TARVIX_QEMU_AARCH64};-L;${TARVIX_ARM64_SYSROOT}")
