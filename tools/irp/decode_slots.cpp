// SPDX-License-Identifier: MIT
// Writes irp/decode_slot_data.h: the slots of the decode table as made
// whole from the data files this program was built with. A decode makes
// each row at its first use from these; scripts/decode-slots runs it.
#include <cstdio>

#include "irp/decode.h"
#include "irp/decode_data.h"
#include "irp/protocol_data.h"
#include "irp/protocols.h"

namespace {

constexpr std::size_t kRoom = 1024;

const char* name_of(const irp_decode_internal::IrpDecodeSlot& slot, std::size_t n) {
  if (slot.form < 0) return irp_protocol_at(n)->name;
  return irp_protocol_form_candidate_at(static_cast<std::size_t>(slot.form))->row->name;
}

}  // namespace

int main() {
  static irp_decode_internal::IrpDecodeSlot slots[kRoom];
  const std::size_t count = irp_decode_internal::whole_table_slots(slots, kRoom);
  if (count == 0 || count > kRoom) {
    std::fprintf(stderr, "decode-slots: the table made %zu slots\n", count);
    return 1;
  }
  std::printf(
      "// SPDX-License-Identifier: MIT\n"
      "// Written by scripts/decode-slots from data/IRP-PROTOCOLS.tsv,\n"
      "// data/IRP-DATABASE.tsv and data/decode-free-gaps.tsv, as the decoder makes\n"
      "// the whole table; do not edit. Built with other data files, the program\n"
      "// makes every row at once instead; a test fails when the decoder makes\n"
      "// the table otherwise.\n"
      "#pragma once\n\n#include <cstddef>\n\n#include \"irp/decode.h\"\n\n");
  std::printf("inline constexpr char kIrpSlotsProtocolsSha256[] =\n    \"%s\";\n",
              kIrpProtocolsTsvSha256);
  std::printf("inline constexpr char kIrpSlotsDatabaseSha256[] =\n    \"%s\";\n",
              kIrpDatabaseTsvSha256);
  std::printf("inline constexpr char kIrpSlotsFreeGapsSha256[] =\n    \"%s\";\n",
              kIrpFreeGapsTsvSha256);
  std::printf("inline constexpr std::size_t kIrpDecodeSlotCount = %zu;\n", count);
  std::printf(
      "// form, tells, starts, first buckets, last buckets, carrier bounds (Hz)\n"
      "// clang-format off\n");
  std::printf("inline constexpr irp_decode_internal::IrpDecodeSlot kIrpDecodeSlots[] = {\n");
  for (std::size_t n = 0; n < count; ++n) {
    const irp_decode_internal::IrpDecodeSlot& s = slots[n];
    // Carriers in hexadecimal: read back, the very same doubles.
    std::printf("    {%d, %s, {%s, %s}, {%u, %u}, {%u, %u}, %a, %a},  // %s\n", s.form,
                s.tells ? "true" : "false", s.starts[0] ? "true" : "false",
                s.starts[1] ? "true" : "false", unsigned{s.first_bucket[0]},
                unsigned{s.first_bucket[1]}, unsigned{s.last_bucket[0]}, unsigned{s.last_bucket[1]},
                s.carrier_low, s.carrier_high, name_of(s, n));
  }
  std::printf("};\n// clang-format on\n");
  return 0;
}
