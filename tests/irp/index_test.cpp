// SPDX-License-Identifier: MIT
// The index of first durations a decode looks rows up by: no row is left
// out for a first duration its own window takes, up to either edge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "irp/decode.h"

namespace {

bool indexed(const IrpDecodeTable& table, std::size_t row, double us) {
  const std::uint64_t* words = table.index->rows[irp_index_bucket(us)];
  return (words[row / 64] >> (row % 64) & 1) != 0;
}

TEST(IrpDecodeIndex, EveryRowIsFoundAcrossItsFirstWindow) {
  const IrpDecodeTable& table = irp_decode_table();
  ASSERT_NE(table.index, nullptr);
  std::size_t checked = 0;
  for (std::size_t row = 0; row < table.count; ++row) {
    const IrpDecoder& dec = table.rows[row];
    if (dec.tree == nullptr) continue;
    for (int start = 0; start < 2; ++start) {
      if (!dec.starts[start]) continue;
      const double low = dec.first_low[start], high = dec.first_high[start];
      const double at[] = {low, std::nextafter(low, high), (low + high) / 2,
                           std::nextafter(high, low), high};
      for (double us : at) {
        if (!std::isfinite(us) || !(us > 0)) continue;
        EXPECT_TRUE(indexed(table, row, us)) << dec.name << " start " << start << " at " << us;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
