# Cross build for Debian's riscv64 (preset cross-riscv64): g++-riscv64-linux-gnu, run under qemu-riscv64.
set(TWIRL_CROSS_ARCH riscv64)
set(TWIRL_CROSS_TRIPLET riscv64-linux-gnu)
set(TWIRL_CROSS_PROCESSOR riscv64)
set(TWIRL_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
