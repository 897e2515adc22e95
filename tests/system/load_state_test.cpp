// The working storage as the program finds it when it is loaded. This test
// has a process of its own, so nothing of the system has run before it.
#include <gtest/gtest.h>

#include "data/working_storage.h"
#include "keyboard/keyboard_filter.h"

namespace {

TEST(LoadState, WorkingStorageIsZero)
{
    for (size_t i = 0; i < palette_bytes; ++i) {
        ASSERT_EQ(work_palette[i], 0) << "work_palette byte " << i;
    }
    EXPECT_EQ(fade_level, 0);
    EXPECT_EQ(key_count, 0);
    EXPECT_EQ(step_u, 0);
    EXPECT_EQ(step_v, 0);
    EXPECT_EQ(row_step_u, 0);
    EXPECT_EQ(row_step_v, 0);
    EXPECT_EQ(row_u, 0);
    EXPECT_EQ(row_v, 0);
    EXPECT_EQ(saved_keyboard_vector.offset, 0);
    EXPECT_EQ(saved_keyboard_vector.segment, 0);
}

}  // namespace
