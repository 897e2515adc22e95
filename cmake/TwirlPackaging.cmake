# Installing twirl and packaging it for Debian: the programs, the twirl(6)
# and twirl-render(1) man pages, a desktop entry with an icon made from the
# texture, the copyright file and the changelog. `cpack -G DEB` in a build
# folder makes the .deb.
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

# The man pages, each from its scdoc source docs/NAME.SECTION.scd,
# compressed as Debian keeps man pages.
find_program(SCDOC_PROGRAM scdoc)
find_program(GZIP_PROGRAM gzip)
if(NOT GZIP_PROGRAM)
  message(FATAL_ERROR "gzip not found: it compresses the man pages and the changelog")
endif()
file(GLOB twirl_man_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.[1-8].scd)
if(SCDOC_PROGRAM)
  set(twirl_man_pages)
  foreach(source ${twirl_man_sources})
    get_filename_component(page ${source} NAME_WLE)  # twirl.6
    string(REGEX REPLACE "^.*\\.([1-8])$" "\\1" section ${page})
    configure_file(${source} ${TWIRL_SHARE_BUILD_DIR}/${page}.scd @ONLY)
    add_custom_command(
      OUTPUT ${TWIRL_SHARE_BUILD_DIR}/${page}.gz
      COMMAND ${SCDOC_PROGRAM} < ${page}.scd > ${page}
      COMMAND ${GZIP_PROGRAM} -9nf ${page}
      DEPENDS ${TWIRL_SHARE_BUILD_DIR}/${page}.scd
      WORKING_DIRECTORY ${TWIRL_SHARE_BUILD_DIR}
      COMMENT "Making the ${page} man page"
      VERBATIM)
    list(APPEND twirl_man_pages ${TWIRL_SHARE_BUILD_DIR}/${page}.gz)
    install(FILES ${TWIRL_SHARE_BUILD_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  add_custom_target(twirl-man-pages ALL DEPENDS ${twirl_man_pages})
else()
  message(WARNING "scdoc not found: the man pages are not built (Debian package scdoc)")
endif()

# The icon: the texture through the palette, 256x256.
add_executable(twirl-make-icon ${TWIRL_PACKAGING_DIR}/make_icon.cpp)
target_link_libraries(twirl-make-icon PRIVATE twirl_texture_icon twirl_system twirl_virtual_pc twirl_png twirl_warnings)
add_custom_command(
  OUTPUT ${TWIRL_SHARE_BUILD_DIR}/twirl.png
  COMMAND twirl-make-icon ${TWIRL_SHARE_BUILD_DIR}/twirl.png
  DEPENDS twirl-make-icon
  COMMENT "Making the twirl icon from the texture"
  VERBATIM)
add_custom_target(twirl-icon ALL DEPENDS ${TWIRL_SHARE_BUILD_DIR}/twirl.png)
install(FILES ${TWIRL_SHARE_BUILD_DIR}/twirl.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${TWIRL_PACKAGING_DIR}/twirl.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The package's contact, in the changelog and the copyright file too. The
# project has no mailing list: the address is its noreply one.
set(TWIRL_CONTACT "the twirl authors <twirl@users.noreply.example>")

# The licence as Debian wants it: a machine-readable copyright file, the
# MIT text (Debian calls it Expat) taken from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE twirl_licence)
string(FIND "${twirl_licence}" "Permission is hereby granted" twirl_licence_start)
string(SUBSTRING "${twirl_licence}" ${twirl_licence_start} -1 twirl_licence)
string(STRIP "${twirl_licence}" twirl_licence)
string(REPLACE "\n\n" "\n.\n" twirl_licence "${twirl_licence}")
string(REPLACE "\n" "\n " TWIRL_LICENSE_TEXT " ${twirl_licence}")
configure_file(${TWIRL_PACKAGING_DIR}/copyright.in ${TWIRL_SHARE_BUILD_DIR}/copyright @ONLY)

# The Debian changelog, compressed as Debian keeps it.
add_custom_command(
  OUTPUT ${TWIRL_SHARE_BUILD_DIR}/changelog.Debian.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${TWIRL_PACKAGING_DIR}/changelog > changelog.Debian.gz
  DEPENDS ${TWIRL_PACKAGING_DIR}/changelog
  WORKING_DIRECTORY ${TWIRL_SHARE_BUILD_DIR}
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(twirl-changelog ALL DEPENDS ${TWIRL_SHARE_BUILD_DIR}/changelog.Debian.gz)
# The README is how to build and test from the sources: of no use installed,
# where the man pages are the documentation.
install(FILES ${TWIRL_SHARE_BUILD_DIR}/copyright ${TWIRL_SHARE_BUILD_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/twirl)

set(CPACK_PACKAGE_NAME twirl)
set(CPACK_PACKAGE_VENDOR "the twirl authors")
set(CPACK_PACKAGE_CONTACT "${TWIRL_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TWIRL_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The Debian revision: the package is not native, so its changelog is
# changelog.Debian.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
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
# Both programs in /usr/games, where Debian keeps a game's programs.
# lintian's overrides, each with its reason, go in the package alone.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/TwirlPackageGames.cmake)
set(CPACK_TWIRL_LINTIAN_OVERRIDES ${TWIRL_PACKAGING_DIR}/lintian-overrides)
# The dependencies from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ffmpeg is run, not linked, by twirl-render record for videos.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
include(CPack)
