# The frame loop's figures for the tests that are not C++ (Python, the
# page's script) and for the man pages: read from src/demo/frame_loop.h,
# where the system states them, so that no test or page spells them out.
# Sets TWIRL_FADE_FRAMES (the frames of a whole fade) and
# TWIRL_MOTION_CYCLE_FRAMES (the motion's cycle); and, for twirl-render's
# default recording (tools/twirl-render/watched_run.h), its first and last
# frames at full brightness, its Esc, its frames and its length in seconds
# at the VGA's 70.086 Hz (TWIRL_WATCHED_*).
set(_twirl_frame_loop ${PROJECT_SOURCE_DIR}/src/demo/frame_loop.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_twirl_frame_loop})
file(READ ${_twirl_frame_loop} _twirl_frame_loop_text)
foreach(name full_brightness fade_step motion_cycle_frames)
  if(NOT _twirl_frame_loop_text MATCHES "constexpr [a-z0-9_]+ ${name} = ([0-9]+);")
    message(FATAL_ERROR "src/demo/frame_loop.h states no ${name} as a number")
  endif()
  set(_twirl_${name} ${CMAKE_MATCH_1})
endforeach()
math(EXPR TWIRL_FADE_FRAMES "${_twirl_full_brightness} / ${_twirl_fade_step}")
set(TWIRL_MOTION_CYCLE_FRAMES ${_twirl_motion_cycle_frames})

math(EXPR TWIRL_WATCHED_FIRST_FULL "${TWIRL_FADE_FRAMES} + 1")
math(EXPR TWIRL_WATCHED_LAST_FULL "${TWIRL_FADE_FRAMES} + ${TWIRL_MOTION_CYCLE_FRAMES}")
math(EXPR TWIRL_WATCHED_ESC "${TWIRL_WATCHED_LAST_FULL} - 1")
math(EXPR TWIRL_WATCHED_FRAMES "${TWIRL_WATCHED_ESC} + ${TWIRL_FADE_FRAMES}")
# Tenths of a second, rounded: frames * 1796 / 125875 s.
math(EXPR _twirl_tenths "(${TWIRL_WATCHED_FRAMES} * 17960 + 62937) / 125875")
math(EXPR _twirl_whole "${_twirl_tenths} / 10")
math(EXPR _twirl_tenth "${_twirl_tenths} % 10")
set(TWIRL_WATCHED_SECONDS "${_twirl_whole}.${_twirl_tenth}")
