# Configures and builds the web build of this tree, which makes the page
# (index.html, its script, twirl.js, twirl.wasm), as a step of the host
# build, for the tests that open it in a browser. The folder is shared: with
# presets it is the web preset's, so the host builds and `cmake --build
# --preset web` build the page once between them. Without Emscripten the
# page is left out.
find_program(TWIRL_EMCC emcc)
if(NOT TWIRL_EMCC)
  message(STATUS "The page for the browser is left out: it needs emcc (Debian package emscripten)")
  return()
endif()
include(ExternalProject)

# emcc is a link into Emscripten's own folder, which holds its toolchain file.
get_filename_component(emscripten_dir ${TWIRL_EMCC} REALPATH)
get_filename_component(emscripten_dir ${emscripten_dir} DIRECTORY)

set(TWIRL_WEB_BINARY_DIR "${CMAKE_BINARY_DIR}/web-site" CACHE PATH "Where the web build of the page goes")
set(TWIRL_WEB_SITE_DIR "${TWIRL_WEB_BINARY_DIR}/site")

ExternalProject_Add(twirl_web_site
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${TWIRL_WEB_BINARY_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${emscripten_dir}/cmake/Modules/Platform/Emscripten.cmake
             -DCMAKE_BUILD_TYPE=Release -DTWIRL_WERROR=${TWIRL_WERROR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${TWIRL_WEB_SITE_DIR}/index.html ${TWIRL_WEB_SITE_DIR}/twirl.js ${TWIRL_WEB_SITE_DIR}/twirl.wasm)
