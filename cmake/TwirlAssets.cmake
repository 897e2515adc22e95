# Compiles the asset files into the program: each becomes an .inc file of
# byte values that a source file includes inside an array initializer.
set(TWIRL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")

function(twirl_embed_asset out_var name size)
  set(input "${PROJECT_SOURCE_DIR}/assets/${name}")
  get_filename_component(stem "${name}" NAME_WE)
  set(output "${TWIRL_GENERATED_DIR}/${stem}.inc")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSIZE=${size}
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    COMMENT "Embedding assets/${name}"
    VERBATIM)
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()
