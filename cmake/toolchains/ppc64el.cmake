# Cross build for Debian's ppc64el (preset cross-ppc64el): g++-powerpc64le-linux-gnu, run under qemu-ppc64le.
set(TWIRL_CROSS_ARCH ppc64el)
set(TWIRL_CROSS_TRIPLET powerpc64le-linux-gnu)
set(TWIRL_CROSS_PROCESSOR ppc64le)
set(TWIRL_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
