// SPDX-License-Identifier: MIT
// The protocol table made into decoders: each row with the database's
// facts of it, its other forms after the rows, free frame gaps for the rows
// a closing gap does not tell apart, the first-duration index; a row is
// made at its first use, from slots worked out with the whole table.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "irp/decode.h"
#include "irp/decode_data.h"
#include "irp/decode_reader.h"
#include "irp/decode_slot_data.h"
#include "irp/protocol_data.h"
#include "irp/protocols.h"

namespace irp_decode_internal {
namespace {

bool preferred_rows(std::size_t a, std::size_t b) {
  const IrpProtocol* row = irp_protocol_at(a);
  const IrpProtocol* other = irp_protocol_at(b);
  return row != nullptr && other != nullptr && irp_preferred_over(*row, *other);
}

// Whether a table of rows (a row's name, a tab, anything; '#' comments)
// lists `name`.
bool listed(const unsigned char* table, const char* name) {
  const char* line = reinterpret_cast<const char*>(table);
  const std::size_t length = std::strlen(name);
  while (*line != '\0') {
    const char* end = std::strchr(line, '\n');
    if (end == nullptr) end = line + std::strlen(line);
    if (*line != '#' && static_cast<std::size_t>(end - line) > length &&
        std::strncmp(line, name, length) == 0 && line[length] == '\t') {
      return true;
    }
    line = *end == '\n' ? end + 1 : end;
  }
  return false;
}

// The database's facts of a row in its decoder; false when it is never a decode.
// The table's own rows keep the decoder's rules, which their tests and
// real captures hold them to; the facts go with the database's texts: its
// added rows and the other forms of the table's.
bool made_with_facts(const IrpProtocol& row, const IrpTree& tree, bool form, IrpDecoder* dec) {
  char error[160];
  if (!row.from_database && !form) {
    if (!irp_make_decoder(tree, row.name, dec, error, sizeof error)) return false;
    dec->free_frame_gaps = listed(kIrpFreeGapsTsv, row.name);
    return true;
  }
  const IrpRowFacts& facts = row.facts;
  if (facts.never_decoded) return false;
  IrpDecodeTolerance tolerance;
  // The tighter of the database's and the decoder's: a wider window reads
  // distorted codes of the other rows as this one.
  if (facts.absolute_tolerance >= 0 && facts.absolute_tolerance < tolerance.absolute) {
    tolerance.absolute = facts.absolute_tolerance;
  }
  if (facts.relative_tolerance > 0 && facts.relative_tolerance < tolerance.relative) {
    tolerance.relative = facts.relative_tolerance;
  }
  if (!irp_make_decoder(tree, row.name, tolerance, dec, error, sizeof error)) return false;
  dec->added = row.from_database;
  if (facts.carrier_tolerance < 0) {
    dec->carrier_low = 0;
    dec->carrier_high = 1e300;
  } else if (facts.carrier_tolerance > 0) {
    dec->carrier_low = dec->carrier_hz - facts.carrier_tolerance;
    dec->carrier_high = dec->carrier_hz + facts.carrier_tolerance;
  }
  if (facts.carrier_low > 0) dec->carrier_low = facts.carrier_low;
  if (facts.carrier_high > 0) dec->carrier_high = facts.carrier_high;
  dec->minimum_leadout = facts.minimum_leadout;
  dec->reject_repeatless = facts.reject_repeatless;
  return true;
}

// Room for every row and every other form of one.
constexpr std::size_t kDecoderRoom = kIrpProtocolsTsvRows + kIrpDatabaseTsvRows;

inline constexpr double kMinFreeGapUs = 10000;

static_assert(kDecoderRoom <= kIrpIndexWords * 64, "the index holds a bit per row");

std::size_t decoder_room() {
  const std::size_t room = irp_protocol_count() + irp_protocol_form_candidate_count();
  return room < kDecoderRoom ? room : kDecoderRoom;
}

// Any row's frames may close with a gap of their own, unless that gap is
// what tells them from another's (`tells`). The database's rows and forms
// keep the gaps it gives: a form read that freely takes its row's codes at
// another unit.
void give_free_gaps(IrpDecoder* dec, bool tells) {
  if (dec->tree == nullptr || dec->free_frame_gaps || dec->added || dec->names_row >= 0 || tells) {
    return;
  }
  dec->free_frame_gaps = true;
  // Clearly longer than anything the row's frames hold, lead-ins too, and
  // as long as devices leave between frames; a lead-in's own space belongs
  // to its frame.
  const int pieces = dec->intro_count + dec->repeat_count + dec->ending_count;
  double longest = kMinFreeGapUs;
  for (int p = 0; p < pieces; ++p) {
    if (dec->pieces[p].free_gap > longest) longest = dec->pieces[p].free_gap;
  }
  for (int p = 0; p < pieces; ++p) dec->pieces[p].free_close = dec->pieces[p].lead_in ? 0 : longest;
}

// Makes the row or form of `slot` into `dec`, as made with the whole table.
void make_slot(const IrpDecodeSlot& slot, std::size_t n, IrpDecoder* dec) {
  if (slot.form < 0) {
    const IrpProtocol* row = irp_protocol_at(n);
    // A row this decoder cannot read stays empty and is never named.
    if (!made_with_facts(*row, row->tree, false, dec)) *dec = IrpDecoder{};
  } else {
    const IrpProtocolForm* form =
        irp_protocol_form_candidate_at(static_cast<std::size_t>(slot.form));
    if (made_with_facts(*form->row, form->tree, true, dec)) {
      dec->names_row = form->row->index;
    } else {
      *dec = IrpDecoder{};
    }
  }
  give_free_gaps(dec, slot.tells);
}

// Makes every row into `rows` (room for `room`, each constructed), then
// the forms that make; their slots into `slots`. How many are made.
std::size_t make_all(IrpDecoder* rows, std::size_t room, IrpDecodeSlot* slots) {
  std::size_t count = irp_protocol_count();
  if (count > room) count = room;
  for (std::size_t n = 0; n < count; ++n) {
    const IrpProtocol* row = irp_protocol_at(n);
    if (!made_with_facts(*row, row->tree, false, &rows[n])) rows[n] = IrpDecoder{};
    slots[n] = IrpDecodeSlot{-1, false, {}, {}, {}, 0, 0};
  }
  for (std::size_t f = 0; f < irp_protocol_form_count() && count < room; ++f) {
    const IrpProtocolForm* form = irp_protocol_form_at(f);
    if (!made_with_facts(*form->row, form->tree, true, &rows[count])) {
      rows[count] = IrpDecoder{};
      continue;
    }
    rows[count].names_row = form->row->index;
    // Slots name a form by its place among the candidates, which are
    // known without rendering.
    const auto candidate = static_cast<std::int16_t>(form - irp_protocol_form_candidate_at(0));
    slots[count++] = IrpDecodeSlot{candidate, false, {}, {}, {}, 0, 0};
  }
  bool tells[kDecoderRoom];
  gaps_tell_apart(rows, count, tells);
  for (std::size_t n = 0; n < count; ++n) {
    IrpDecoder& dec = rows[n];
    IrpDecodeSlot& slot = slots[n];
    slot.tells = tells[n];
    slot.carrier_low = dec.carrier_low;
    slot.carrier_high = dec.carrier_high;
    give_free_gaps(&dec, tells[n]);
    for (int start = 0; start < 2; ++start) {
      slot.starts[start] = dec.tree != nullptr && dec.starts[start];
      if (!slot.starts[start]) continue;
      slot.first_bucket[start] = static_cast<std::uint8_t>(irp_index_bucket(dec.first_low[start]));
      slot.last_bucket[start] = static_cast<std::uint8_t>(irp_index_bucket(dec.first_high[start]));
    }
  }
  return count;
}

// Marks in `index` the ranges of a first duration each row may begin with.
void index_slots(const IrpDecodeSlot* slots, std::size_t count, IrpDecodeIndex* index) {
  for (std::size_t row = 0; row < count; ++row) {
    for (int start = 0; start < 2; ++start) {
      if (!slots[row].starts[start]) continue;
      for (std::size_t b = slots[row].first_bucket[start]; b <= slots[row].last_bucket[start];
           ++b) {
        index->rows[b][row / 64] |= std::uint64_t{1} << (row % 64);
      }
    }
  }
}

// Whether the compiled-in slots were written from the table's data as
// built into this program, and fit it.
bool compiled_in_slots_fit(std::size_t room) {
  if (std::strcmp(kIrpSlotsProtocolsSha256, kIrpProtocolsTsvSha256) != 0 ||
      std::strcmp(kIrpSlotsDatabaseSha256, kIrpDatabaseTsvSha256) != 0 ||
      std::strcmp(kIrpSlotsFreeGapsSha256, kIrpFreeGapsTsvSha256) != 0 ||
      kIrpDecodeSlotCount > room || kIrpDecodeSlotCount < irp_protocol_count()) {
    return false;
  }
  for (std::size_t n = 0; n < kIrpDecodeSlotCount; ++n) {
    const IrpDecodeSlot& slot = kIrpDecodeSlots[n];
    if ((slot.form < 0) != (n < irp_protocol_count()) ||
        (slot.form >= 0 &&
         static_cast<std::size_t>(slot.form) >= irp_protocol_form_candidate_count())) {
      return false;
    }
  }
  return true;
}

const IrpDecoder& built_row(std::size_t n);

// The table's rows, each made in place at its first use: a decode makes
// only the rows its codes' first durations may begin. Without slots
// written from this data, every row is made at once.
struct BuiltTable {
  IrpDecoder* rows = nullptr;  // room for `room`, made where `state` says
  std::size_t room = 0;
  std::atomic<std::uint8_t> state[kDecoderRoom] = {};  // kNotMade, kMaking, kMade
  IrpDecodeSlot slots[kDecoderRoom] = {};
  IrpDecodeIndex index{};
  IrpDecodeTable table;

  static constexpr std::uint8_t kNotMade = 0, kMaking = 1, kMade = kIrpRowMade;

  BuiltTable() {
    room = decoder_room();
    rows = static_cast<IrpDecoder*>(::operator new(room * sizeof(IrpDecoder)));
    std::size_t count = 0;
    if (compiled_in_slots_fit(room)) {
      count = kIrpDecodeSlotCount;
      for (std::size_t n = 0; n < count; ++n) slots[n] = kIrpDecodeSlots[n];
    } else {
      for (std::size_t n = 0; n < room; ++n) new (&rows[n]) IrpDecoder();
      count = make_all(rows, room, slots);
      for (std::size_t n = 0; n < room; ++n) state[n].store(kMade, std::memory_order_relaxed);
    }
    index_slots(slots, count, &index);
    table.count = count;
    table.preferred = preferred_rows;
    table.index = &index;
    table.rows = rows;
    table.row_at = built_row;
    table.made = state;
    table.slots = slots;
  }

  ~BuiltTable() {
    for (std::size_t n = 0; n < room; ++n) {
      if (state[n].load(std::memory_order_acquire) == kMade) rows[n].~IrpDecoder();
    }
    ::operator delete(rows);
  }

  BuiltTable(const BuiltTable&) = delete;
  BuiltTable& operator=(const BuiltTable&) = delete;

  const IrpDecoder& row(std::size_t n) {
    std::atomic<std::uint8_t>& s = state[n];
    if (s.load(std::memory_order_acquire) == kMade) return rows[n];
    std::uint8_t expected = kNotMade;
    if (s.compare_exchange_strong(expected, kMaking, std::memory_order_acq_rel)) {
      IrpDecoder* dec = new (&rows[n]) IrpDecoder();
      make_slot(slots[n], n, dec);
      s.store(kMade, std::memory_order_release);
    } else {
      // Another thread is making it: a few microseconds.
      while (s.load(std::memory_order_acquire) != kMade) std::this_thread::yield();
    }
    return rows[n];
  }
};

BuiltTable& built() {
  static BuiltTable table;
  return table;
}

const IrpDecoder& built_row(std::size_t n) { return built().row(n); }

}  // namespace
}  // namespace irp_decode_internal

std::size_t irp_decode_internal::whole_table_slots(IrpDecodeSlot* slots, std::size_t room) {
  const std::size_t made_room = decoder_room();
  std::unique_ptr<IrpDecoder[]> rows(new IrpDecoder[made_room]);
  IrpDecodeSlot all[kDecoderRoom];
  const std::size_t count = make_all(rows.get(), made_room, all);
  for (std::size_t n = 0; n < count && n < room; ++n) slots[n] = all[n];
  return count;
}

const IrpDecodeTable& irp_decode_table() { return irp_decode_internal::built().table; }
