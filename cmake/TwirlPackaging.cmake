# Installing twirl and packaging it for Debian: the programs, the twirl(6)
# and twirl-render(1) man pages, a desktop entry with an icon made from the texture, and the
# README and licence. `cpack -G DEB` in a build folder makes the .deb.
include(GNUInstallDirs)

# The package holds the tools too and its icon is drawn by them: a build
# without them (the twirl preset) installs twirl alone.
if(NOT TARGET twirl-render OR NOT TARGET twirl_png)
  return()
endif()

set(TWIRL_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/tools/packaging")
set(TWIRL_SHARE_BUILD_DIR "${PROJECT_BINARY_DIR}/share")

# twirl itself is installed by its own folder.
install(TARGETS twirl-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man page, from scdoc source, compressed as Debian keeps man pages.
find_program(SCDOC_PROGRAM scdoc)
find_program(GZIP_PROGRAM gzip)
if(SCDOC_PROGRAM AND GZIP_PROGRAM)
  configure_file(${PROJECT_SOURCE_DIR}/docs/twirl.6.scd ${TWIRL_SHARE_BUILD_DIR}/twirl.6.scd @ONLY)
  add_custom_command(
    OUTPUT ${TWIRL_SHARE_BUILD_DIR}/twirl.6.gz
    COMMAND ${SCDOC_PROGRAM} < twirl.6.scd > twirl.6
    COMMAND ${GZIP_PROGRAM} -9nf twirl.6
    DEPENDS ${TWIRL_SHARE_BUILD_DIR}/twirl.6.scd
    WORKING_DIRECTORY ${TWIRL_SHARE_BUILD_DIR}
    COMMENT "Making the twirl(6) man page"
    VERBATIM)
  add_custom_target(twirl-man-page ALL DEPENDS ${TWIRL_SHARE_BUILD_DIR}/twirl.6.gz)
  install(FILES ${TWIRL_SHARE_BUILD_DIR}/twirl.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  configure_file(${PROJECT_SOURCE_DIR}/docs/twirl-render.1.scd ${TWIRL_SHARE_BUILD_DIR}/twirl-render.1.scd @ONLY)
  add_custom_command(
    OUTPUT ${TWIRL_SHARE_BUILD_DIR}/twirl-render.1.gz
    COMMAND ${SCDOC_PROGRAM} < twirl-render.1.scd > twirl-render.1
    COMMAND ${GZIP_PROGRAM} -9nf twirl-render.1
    DEPENDS ${TWIRL_SHARE_BUILD_DIR}/twirl-render.1.scd
    WORKING_DIRECTORY ${TWIRL_SHARE_BUILD_DIR}
    COMMENT "Making the twirl-render(1) man page"
    VERBATIM)
  add_custom_target(twirl-render-man-page ALL DEPENDS ${TWIRL_SHARE_BUILD_DIR}/twirl-render.1.gz)
  install(FILES ${TWIRL_SHARE_BUILD_DIR}/twirl-render.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "scdoc or gzip not found: the twirl(6) and twirl-render(1) man pages are not built (Debian package scdoc)")
endif()

# The icon: the texture through the palette, 256x256.
add_executable(twirl-make-icon ${TWIRL_PACKAGING_DIR}/make_icon.cpp)
target_link_libraries(twirl-make-icon PRIVATE twirl_system twirl_virtual_pc twirl_png twirl_warnings)
add_custom_command(
  OUTPUT ${TWIRL_SHARE_BUILD_DIR}/twirl.png
  COMMAND twirl-make-icon ${TWIRL_SHARE_BUILD_DIR}/twirl.png
  DEPENDS twirl-make-icon
  COMMENT "Making the twirl icon from the texture"
  VERBATIM)
add_custom_target(twirl-icon ALL DEPENDS ${TWIRL_SHARE_BUILD_DIR}/twirl.png)
install(FILES ${TWIRL_SHARE_BUILD_DIR}/twirl.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${TWIRL_PACKAGING_DIR}/twirl.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Debian wants the licence as copyright beside the README.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/twirl)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/twirl RENAME copyright)

set(CPACK_PACKAGE_NAME twirl)
set(CPACK_PACKAGE_VENDOR "the twirl authors")
set(CPACK_PACKAGE_CONTACT "the twirl authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DOS-style intro: a turning, zooming texture in VGA mode 13h")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "A full-screen intro in the manner of the DOS demo scene: a texture that\n"
       "turns, zooms and warps in VGA mode 13h, run on a small virtual PC and\n"
       "shown in a window or in a terminal. twirl-render, the lab tool, runs it\n"
       "headless with scripted keys and records it as a GIF, a video or a PNG.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ffmpeg is run, not linked, by twirl-render record for videos.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
include(CPack)
