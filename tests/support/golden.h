// Golden frames: the frame buffer compared index for index with a committed
// reference in tests/golden/<name>.png (an 8-bit palette PNG).
//
// A missing reference fails. On a mismatch the actual frame and a diff image
// (differing pixels red on grey) are written to <build>/test-artifacts/ and
// the first differing pixel is named. Run with TQ20_UPDATE_GOLDEN=1 to write
// the references instead, then look at every changed one before committing.
#pragma once

#include <string>

#include <gtest/gtest.h>

::testing::AssertionResult matchesGolden(const std::string& name);

#define EXPECT_GOLDEN(name) EXPECT_TRUE(matchesGolden(name))
