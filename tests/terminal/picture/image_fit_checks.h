// What every image placement keeps to: whole cells, inside the terminal,
// centred across it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hosts/terminal/picture/picture.h"

inline void expect_inside_and_centred(const PicturePlacement& fit, int columns, const std::string& what)
{
    ASSERT_GE(fit.columns, 1) << what;
    ASSERT_GE(fit.rows, 1) << what;
    EXPECT_GE(fit.left, 0) << what;
    EXPECT_GE(fit.top, 0) << what;
    EXPECT_LE(fit.left + fit.columns, columns) << what;
    EXPECT_LE(std::abs(2 * fit.left + fit.columns - columns), 1) << what;  // centred
}
