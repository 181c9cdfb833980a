# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiles for 64-bit Arm Linux with Debian's cross compiler: the
# runtime layer and the walk alone (KD_WALK_ONLY), or, given KD_ARM64_SYSROOT
# (Debian's arm64 packages unpacked, as scripts/arm64 makes it), the whole
# program against the Qt and QScintilla in it, Qt's host tools being the
# machine's own. Its suites run under qemu-user, with the sysroot's loader
# and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KD_ARM64_SYSROOT)
if(KD_ARM64_SYSROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${KD_ARM64_SYSROOT})
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
  # The libraries Qt's need in turn, found where they lie in the sysroot.
  foreach(folder usr/lib/aarch64-linux-gnu lib/aarch64-linux-gnu)
    string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${KD_ARM64_SYSROOT}/${folder}")
  endforeach()
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
  # pkg-config reads the sysroot's package files, not the machine's.
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${KD_ARM64_SYSROOT})
  set(ENV{PKG_CONFIG_LIBDIR}
      "${KD_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${KD_ARM64_SYSROOT}/usr/share/pkgconfig")
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L ${KD_ARM64_SYSROOT})
endif()
