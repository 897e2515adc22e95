# Cross build for Debian's arm64 (preset cross-arm64): g++-aarch64-linux-gnu, run under qemu-aarch64.
set(TWIRL_CROSS_ARCH arm64)
set(TWIRL_CROSS_TRIPLET aarch64-linux-gnu)
set(TWIRL_CROSS_PROCESSOR aarch64)
set(TWIRL_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
