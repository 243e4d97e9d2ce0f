// SPDX-License-Identifier: MIT
// Table rows as parameterised tests: each row's `name` (letters, digits and
// '_') becomes its test name, so that one row can be listed, filtered and
// run alone, and rows run in parallel. Give the row type a PrintTo that
// prints the name, so that a failure shows the row, not its bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>

template <typename Row>
std::string row_name(const testing::TestParamInfo<Row>& info) {
  return info.param.name;
}
