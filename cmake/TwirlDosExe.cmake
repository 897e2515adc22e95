# Configures and builds the DOS build of this tree, which makes TWIRL.EXE
# and twirl.img, as a step of the host build. The folder is shared: with
# presets it is the dos preset's, so the host builds and
# `cmake --build --preset dos` build the executable once between them.
include(ExternalProject)

set(TWIRL_DOS_BINARY_DIR "${CMAKE_BINARY_DIR}/dos-exe" CACHE PATH "Where the DOS build of TWIRL.EXE goes")
set(TWIRL_DOS_EXE_PATH "${TWIRL_DOS_BINARY_DIR}/src/platform/dos/TWIRL.EXE")
set(TWIRL_DOS_MAP_PATH "${TWIRL_DOS_BINARY_DIR}/src/platform/dos/TWIRL.map")
set(TWIRL_DOS_IMG_PATH "${TWIRL_DOS_BINARY_DIR}/src/platform/dos/twirl.img")
set(TWIRL_DOS_TEST_IMG_PATH "${TWIRL_DOS_BINARY_DIR}/src/platform/dos/boot-test/twirl-test.img")

ExternalProject_Add(twirl_dos_exe
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${TWIRL_DOS_BINARY_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/dos/toolchain.cmake
             -DCMAKE_BUILD_TYPE=Release -DTWIRL_WERROR=${TWIRL_WERROR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${TWIRL_DOS_EXE_PATH} ${TWIRL_DOS_MAP_PATH} ${TWIRL_DOS_IMG_PATH} ${TWIRL_DOS_TEST_IMG_PATH})
