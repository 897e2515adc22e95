// The window passes SDL's scancodes to the encoder as they are: they must be
// the key numbers the encoder is tested with.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include "key_usages.h"

namespace {

TEST(WindowKeys, SdlNumbersKeysAsTheEncoderDoes)
{
#define TWIRL_CHECK_KEY(name, number) EXPECT_EQ(static_cast<int>(SDL_SCANCODE_##name), number) << #name;
    TWIRL_TEST_KEYS(TWIRL_CHECK_KEY)
#undef TWIRL_CHECK_KEY
    EXPECT_EQ(static_cast<int>(SDL_NUM_SCANCODES), key_count);
}

}  // namespace
