# The frame loop's figures for the tests that are not C++ (Python, the
# page's script): read from src/demo/frame_loop.h, where the system states
# them, so that no test spells them out. Sets TWIRL_FADE_FRAMES (the frames
# of a whole fade) and TWIRL_MOTION_CYCLE_FRAMES (the motion's cycle).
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
