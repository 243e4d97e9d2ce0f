// SPDX-License-Identifier: MIT
// The protocol table made into decoders once: each row with the
// database's facts of it, its other forms after the rows, free frame gaps
// for the rows a closing gap does not tell apart, the first-duration index.
#include <cstdint>
#include <cstring>

#include "irp/decode.h"
#include "irp/decode_data.h"
#include "irp/decode_reader.h"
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

struct BuiltTable {
  std::unique_ptr<IrpDecoder[]> rows;  // every row, then the forms that are made
  IrpDecodeIndex index{};
  IrpDecodeTable table;

  BuiltTable() {
    std::size_t room = irp_protocol_count() + irp_protocol_form_count();
    if (room > kDecoderRoom) room = kDecoderRoom;
    rows.reset(new IrpDecoder[room]);
    std::size_t count = irp_protocol_count();
    if (count > room) count = room;
    for (std::size_t n = 0; n < count; ++n) {
      const IrpProtocol* row = irp_protocol_at(n);
      // A row this decoder cannot read stays empty and is never named.
      if (!made_with_facts(*row, row->tree, false, &rows[n])) rows[n] = IrpDecoder{};
    }
    for (std::size_t f = 0; f < irp_protocol_form_count() && count < room; ++f) {
      const IrpProtocolForm* form = irp_protocol_form_at(f);
      if (!made_with_facts(*form->row, form->tree, true, &rows[count])) continue;
      rows[count++].names_row = form->row->index;
    }
    // Any row's frames may close with a gap of their own, unless that gap
    // is what tells them from another's. The database's rows and forms keep
    // the gaps it gives: a form read that freely takes its row's codes at
    // another unit.
    bool tells[kDecoderRoom];
    gaps_tell_apart(rows.get(), count, tells);
    for (std::size_t n = 0; n < count; ++n) {
      IrpDecoder& dec = rows[n];
      if (dec.tree == nullptr || dec.free_frame_gaps || dec.added || dec.names_row >= 0 ||
          tells[n]) {
        continue;
      }
      dec.free_frame_gaps = true;
      // Clearly longer than anything the row's frames hold, lead-ins too,
      // and as long as devices leave between frames; a lead-in's own space
      // belongs to its frame.
      const int pieces = dec.intro_count + dec.repeat_count + dec.ending_count;
      double longest = kMinFreeGapUs;
      for (int p = 0; p < pieces; ++p) {
        if (dec.pieces[p].free_gap > longest) longest = dec.pieces[p].free_gap;
      }
      for (int p = 0; p < pieces; ++p)
        dec.pieces[p].free_close = dec.pieces[p].lead_in ? 0 : longest;
    }
    make_index(rows.get(), count, &index);
    table.rows = rows.get();
    table.count = count;
    table.preferred = preferred_rows;
    table.index = &index;
  }
};

}  // namespace
}  // namespace irp_decode_internal

using irp_decode_internal::BuiltTable;

const IrpDecodeTable& irp_decode_table() {
  static const BuiltTable built;
  return built.table;
}
