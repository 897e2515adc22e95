# What `cmake --install` puts in place: the programs, the twirl(6) and
# twirl-render(1) man pages, a desktop entry with its icons (the texture, at
# every size a desktop asks for) and the AppStream metainfo. The Debian
# package (debian/) is built from this install.
include(GNUInstallDirs)

# The package holds the tools too and its icon is drawn by them: a build
# without them (the twirl preset) installs twirl alone.
if(NOT TARGET twirl-render OR NOT TARGET twirl_png)
  return()
endif()

set(TWIRL_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/tools/packaging")
set(TWIRL_SHARE_BUILD_DIR "${PROJECT_BINARY_DIR}/share")

# twirl itself is installed by its own folder, into TWIRL_GAME_INSTALL_DIR.
install(TARGETS twirl-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man pages, each from its scdoc source docs/NAME.SECTION.scd,
# compressed as Debian keeps man pages.
find_program(SCDOC_PROGRAM scdoc)
find_program(GZIP_PROGRAM gzip)
if(NOT GZIP_PROGRAM)
  message(FATAL_ERROR "gzip not found: it compresses the man pages and the changelog")
endif()
file(GLOB twirl_man_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.[1-8].scd)
# Their sources with the frame loop's figures filled in (TwirlFrameLoop.cmake),
# as the pages and the tests that read them take them.
foreach(source ${twirl_man_sources})
  get_filename_component(page ${source} NAME_WLE)
  configure_file(${source} ${TWIRL_SHARE_BUILD_DIR}/${page}.scd @ONLY)
endforeach()
if(SCDOC_PROGRAM)
  set(twirl_man_pages)
  foreach(source ${twirl_man_sources})
    get_filename_component(page ${source} NAME_WLE)  # twirl.6
    string(REGEX REPLACE "^.*\\.([1-8])$" "\\1" section ${page})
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

# The icons: the texture through the palette, its background transparent,
# at each size of the hicolor theme that a desktop looks for.
find_package(PNG REQUIRED)
add_executable(twirl-make-icon ${TWIRL_PACKAGING_DIR}/make_icon.cpp)
target_link_libraries(twirl-make-icon PRIVATE twirl_texture_icon twirl_system twirl_virtual_pc twirl_png PNG::PNG twirl_warnings)
set(twirl_icons)
foreach(size 16 32 48 64 128 256)
  set(icon ${TWIRL_SHARE_BUILD_DIR}/icons/${size}x${size}/twirl.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TWIRL_SHARE_BUILD_DIR}/icons/${size}x${size}
    COMMAND twirl-make-icon ${size} ${icon}
    DEPENDS twirl-make-icon
    COMMENT "Making the ${size}x${size} twirl icon from the texture"
    VERBATIM)
  list(APPEND twirl_icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(twirl-icons ALL DEPENDS ${twirl_icons})
install(FILES ${TWIRL_PACKAGING_DIR}/twirl.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TWIRL_PACKAGING_DIR}/org.example.twirl.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
