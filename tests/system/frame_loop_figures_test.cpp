// The frame loop's figures as the build reads them from src/demo/frame_loop.h
// for the tests that are not C++ (cmake/TwirlFrameLoop.cmake), against the
// header as the compiler reads it.
#include "demo/frame_loop.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameLoopFigures, TheBuildReadsThemAsTheCompilerDoes)
{
    EXPECT_EQ(TWIRL_FADE_FRAMES, fade_frames);
    EXPECT_EQ(TWIRL_MOTION_CYCLE_FRAMES, motion_cycle_frames);
}

}  // namespace
