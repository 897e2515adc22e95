# What every cross build to a Debian architecture shares; each
# cmake/toolchains/ARCH.cmake sets TWIRL_CROSS_ARCH (dpkg's name),
# TWIRL_CROSS_TRIPLET (the GNU triplet of g++-TRIPLET), TWIRL_CROSS_PROCESSOR
# and TWIRL_CROSS_QEMU (the qemu-user program that runs it), then includes
# this file.
# The target's libraries come from a sysroot that tools/make-sysroot.sh
# makes, in TWIRL_SYSROOT (build/sysroot-ARCH unless given). The programs
# are linked statically, so that qemu-user runs them with no loader or
# library path of the target's (and qemu-i386 does not hang in fork, as it
# does for dynamically linked programs).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TWIRL_CROSS_PROCESSOR})
set(CMAKE_CXX_COMPILER ${TWIRL_CROSS_TRIPLET}-g++)
set(CMAKE_C_COMPILER ${TWIRL_CROSS_TRIPLET}-gcc)
if(NOT TWIRL_CROSS_MULTIARCH)
  set(TWIRL_CROSS_MULTIARCH ${TWIRL_CROSS_TRIPLET})
endif()
set(CMAKE_LIBRARY_ARCHITECTURE ${TWIRL_CROSS_MULTIARCH})

if(NOT TWIRL_SYSROOT)
  set(TWIRL_SYSROOT ${CMAKE_SOURCE_DIR}/build/sysroot-${TWIRL_CROSS_ARCH})
endif()
set(TWIRL_SYSROOT ${TWIRL_SYSROOT} CACHE PATH "The target's libraries, from tools/make-sysroot.sh")
# try_compile's projects see the toolchain file again, with the sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TWIRL_SYSROOT)
set(CMAKE_FIND_ROOT_PATH ${TWIRL_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
# FindPNG and FindGIF also try names that match the shared libraries.
set(twirl_target_libraries ${TWIRL_SYSROOT}/usr/lib/${TWIRL_CROSS_MULTIARCH})
set(PNG_LIBRARY ${twirl_target_libraries}/libpng16.a CACHE FILEPATH "")
set(GIF_LIBRARY ${twirl_target_libraries}/libgif.a CACHE FILEPATH "")
# The sysroot's headers after the cross compiler's own.
set(CMAKE_CXX_FLAGS_INIT "-idirafter ${TWIRL_SYSROOT}/usr/include -idirafter ${TWIRL_SYSROOT}/usr/include/${TWIRL_CROSS_MULTIARCH}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(TWIRL_CROSS_QEMU_PROGRAM NAMES ${TWIRL_CROSS_QEMU} ${TWIRL_CROSS_QEMU}-static)
if(TWIRL_CROSS_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TWIRL_CROSS_QEMU_PROGRAM})
endif()
