// SPDX-License-Identifier: MIT
// The index of first durations a decode looks rows up by: no row is left
// out for a first duration its own window takes, up to either edge; the
// slots it is made from are those of the table made whole; rows made at
// their first use by threads at once are made alike.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "irp/decode.h"
#include "irp/decode_data.h"
#include "irp/decode_slot_data.h"
#include "irp/irp.h"
#include "irp/protocol_data.h"
#include "irp/protocols.h"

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
    const IrpDecoder& dec = irp_decode_row(table, row);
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

// A decode makes only the rows it looks at, from slots written once: they
// must be what the whole table gives, or a row is looked at for the wrong
// first durations, or made with the wrong closing gaps.
TEST(DecodeSlots, AreThoseOfTheWholeTable) {
  using irp_decode_internal::IrpDecodeSlot;
  const char* again = "; run scripts/decode-slots";
  EXPECT_STREQ(kIrpSlotsProtocolsSha256, kIrpProtocolsTsvSha256) << again;
  EXPECT_STREQ(kIrpSlotsDatabaseSha256, kIrpDatabaseTsvSha256) << again;
  EXPECT_STREQ(kIrpSlotsFreeGapsSha256, kIrpFreeGapsTsvSha256) << again;
  std::vector<IrpDecodeSlot> whole(1024);
  const std::size_t count = irp_decode_internal::whole_table_slots(whole.data(), whole.size());
  ASSERT_EQ(count, kIrpDecodeSlotCount) << again;
  ASSERT_EQ(irp_decode_table().count, count);
  for (std::size_t n = 0; n < count; ++n) {
    const IrpDecodeSlot& made = whole[n];
    const IrpDecodeSlot& kept = kIrpDecodeSlots[n];
    SCOPED_TRACE(irp_decode_row(irp_decode_table(), n).name);
    EXPECT_EQ(kept.form, made.form) << again;
    EXPECT_EQ(kept.tells, made.tells) << again;
    EXPECT_EQ(kept.carrier_low, made.carrier_low) << again;
    EXPECT_EQ(kept.carrier_high, made.carrier_high) << again;
    for (int start = 0; start < 2; ++start) {
      EXPECT_EQ(kept.starts[start], made.starts[start]) << again;
      if (!made.starts[start]) continue;
      EXPECT_EQ(kept.first_bucket[start], made.first_bucket[start]) << again;
      EXPECT_EQ(kept.last_bucket[start], made.last_bucket[start]) << again;
    }
  }
}

// Every row rendered at the middle of its ranges, then decoded: its IRP is
// parsed and the rows the code may begin are made on the way.
std::vector<std::string> decode_every_row() {
  std::vector<std::string> decoded;
  auto signal = std::make_unique<IrSignal>();
  char error[256];
  for (std::size_t row = 0; row < irp_protocol_count(); ++row) {
    IrpCode code;
    if (!irp_code_for_protocol(irp_protocol_at(row)->name, &code)) continue;
    for (std::size_t n = 0; n < irp_code_parameter_count(code); ++n) {
      IrpParameterInfo info;
      irp_code_parameter(code, n, &info);
      const std::string value =
          std::string(info.name) + "=" + std::to_string((info.min + info.max) / 2);
      if (info.required) irp_code_value(&code, value, error, sizeof error);
    }
    if (!irp_code_render(code, signal.get(), nullptr, error, sizeof error)) continue;
    IrpDecode decode;
    irp_decode(*signal, &decode);
    char text[256];
    irp_format_decode(decode, text, sizeof text);
    decoded.push_back(text);
  }
  return decoded;
}

// Each test runs in a process of its own: here the table is new, and the
// threads race to parse its rows and make their decoders.
TEST(DecodeSlots, RowsMadeByThreadsAtOnceDecodeAlike) {
  constexpr int kThreads = 8;
  std::vector<std::string> decoded[kThreads];
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      decoded[t] = decode_every_row();
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::string> alone = decode_every_row();
  EXPECT_GT(alone.size(), 200u);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(decoded[t], alone) << "thread " << t;
}

}  // namespace
