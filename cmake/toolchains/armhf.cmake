# Cross build for Debian's armhf (preset cross-armhf): g++-arm-linux-gnueabihf, run under qemu-arm.
set(TWIRL_CROSS_ARCH armhf)
set(TWIRL_CROSS_TRIPLET arm-linux-gnueabihf)
set(TWIRL_CROSS_PROCESSOR arm)
set(TWIRL_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
