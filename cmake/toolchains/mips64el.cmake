# Cross build for Debian's mips64el (preset cross-mips64el): g++-mips64el-linux-gnuabi64, run under qemu-mips64el.
set(TWIRL_CROSS_ARCH mips64el)
set(TWIRL_CROSS_TRIPLET mips64el-linux-gnuabi64)
set(TWIRL_CROSS_PROCESSOR mips64)
set(TWIRL_CROSS_QEMU qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
