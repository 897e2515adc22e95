# Cross build for Debian's i386 (preset cross-i386): g++-i686-linux-gnu, run under qemu-i386.
set(TWIRL_CROSS_ARCH i386)
set(TWIRL_CROSS_TRIPLET i686-linux-gnu)
set(TWIRL_CROSS_PROCESSOR i686)
set(TWIRL_CROSS_QEMU qemu-i386)
set(TWIRL_CROSS_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
