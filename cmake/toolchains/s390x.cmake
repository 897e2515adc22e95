# Cross build for Debian's s390x (preset cross-s390x): g++-s390x-linux-gnu, run under qemu-s390x.
set(TWIRL_CROSS_ARCH s390x)
set(TWIRL_CROSS_TRIPLET s390x-linux-gnu)
set(TWIRL_CROSS_PROCESSOR s390x)
set(TWIRL_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
