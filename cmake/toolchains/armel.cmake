# Cross build for Debian's armel (preset cross-armel): g++-arm-linux-gnueabi, run under qemu-arm.
set(TWIRL_CROSS_ARCH armel)
set(TWIRL_CROSS_TRIPLET arm-linux-gnueabi)
set(TWIRL_CROSS_PROCESSOR arm)
set(TWIRL_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
