// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>

#include "ircode/sendir.h"

namespace {

// A run counts 1, 2, 3, ...; past the largest 32-bit number it must not
// overflow (undefined) but start again at 1.
TEST(CommandNumber, CountsUpAndWrapsToOne) {
  EXPECT_EQ(next_command_number(0), 1);
  EXPECT_EQ(next_command_number(1), 2);
  EXPECT_EQ(next_command_number(2147483646), 2147483647);
  EXPECT_EQ(next_command_number(INT32_MAX), 1);
}

}  // namespace
