# Run by cpack after the install into its staging folder: the programs go
# where Debian keeps games, and lintian's overrides are added. `cmake
# --install` leaves the programs in bin/, on the PATH a user's own prefix
# has.
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr")
file(MAKE_DIRECTORY "${staged}/games")
foreach(program twirl twirl-render)
  if(NOT EXISTS "${staged}/bin/${program}")
    message(FATAL_ERROR "${program} is not in the staged ${staged}/bin")
  endif()
  file(RENAME "${staged}/bin/${program}" "${staged}/games/${program}")
endforeach()
file(REMOVE_RECURSE "${staged}/bin")  # empty now
file(MAKE_DIRECTORY "${staged}/share/lintian/overrides")
configure_file("${CPACK_TWIRL_LINTIAN_OVERRIDES}" "${staged}/share/lintian/overrides/twirl" COPYONLY)
