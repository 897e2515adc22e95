# Assembles twirl.img around TWIRL.EXE: cmake -DNASM=... -DEXE=... -DIMAGE=...
# -DTEST_HOOKS=0|1 -DSOURCE_DIR=... -P make_image.cmake
file(SIZE "${EXE}" exe_bytes)
execute_process(
  COMMAND "${NASM}" -f bin -w+all -w+error -I "${SOURCE_DIR}/" "-DEXE_PATH=\"${EXE}\"" -DEXE_BYTES=${exe_bytes}
          -DTEST_HOOKS=${TEST_HOOKS} -o "${IMAGE}" "${SOURCE_DIR}/image.asm"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${IMAGE}")
  message(FATAL_ERROR "nasm could not assemble ${IMAGE}")
endif()
file(SIZE "${IMAGE}" image_bytes)
if(NOT image_bytes EQUAL 1474560)
  file(REMOVE "${IMAGE}")
  message(FATAL_ERROR "${IMAGE} is ${image_bytes} bytes, not 1,474,560")
endif()
