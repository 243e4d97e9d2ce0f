// SPDX-License-Identifier: MIT
#include "irp/decode.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "irp/decode_data.h"
#include "irp/expression.h"
#include "irp/protocol_data.h"
#include "irp/protocols.h"

namespace {

// Bits a piece's reading keeps for the rows that share it: 64 a word.
inline constexpr std::size_t kPieceBitsRoom = 4;

// How far a duration may be from its nominal length, either way, for the
// row being made or read.
double tolerance(const IrpDecoder& d, double nominal) {
  return d.absolute_tolerance + d.relative_tolerance * nominal;
}

// A mark no other mark could be at its place (a bit's mark of pulse
// distance, a stop mark) may be off by half as much again, once a piece:
// learners stretch a mark here and there (784 us for 564).
inline constexpr std::uint8_t kMaxOutliers = 1;

// ---- Making a decoder ----

std::uint64_t mask_of(int width) {
  if (width <= 0) return 0;
  return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
}

int bit_width(std::uint64_t value) {
  int width = 0;
  while (value != 0) {
    ++width;
    value >>= 1;
  }
  return width;
}

int popcount(std::uint64_t value) {
  value -= (value >> 1) & 0x5555555555555555u;
  value = (value & 0x3333333333333333u) + ((value >> 2) & 0x3333333333333333u);
  value = (value + (value >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((value * 0x0101010101010101u) >> 56);
}

// The low `width` bits of `value` in the other order.
std::uint64_t reversed(std::uint64_t value, int width) {
  if (width <= 0) return 0;
  value = ((value >> 1) & 0x5555555555555555u) | ((value & 0x5555555555555555u) << 1);
  value = ((value >> 2) & 0x3333333333333333u) | ((value & 0x3333333333333333u) << 2);
  value = ((value >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((value & 0x0F0F0F0F0F0F0F0Fu) << 4);
  value = ((value >> 8) & 0x00FF00FF00FF00FFu) | ((value & 0x00FF00FF00FF00FFu) << 8);
  value = ((value >> 16) & 0x0000FFFF0000FFFFu) | ((value & 0x0000FFFF0000FFFFu) << 16);
  value = (value >> 32) | (value << 32);
  return width >= 64 ? value : value >> (64 - width);
}

// Bits [from, to) set.
std::uint64_t span(int from, int to) {
  if (from < 0) from = 0;
  if (to > 64) to = 64;
  return to <= from ? 0 : mask_of(to) & ~mask_of(from);
}

// The `width` bits of x from bit `offset` up, complemented first when asked.
std::uint64_t field_bits(std::int64_t x, bool complement, int width, int offset) {
  std::uint64_t v = static_cast<std::uint64_t>(complement ? ~x : x);
  v = offset >= 64 ? 0 : v >> offset;
  return v & mask_of(width);
}

// Room a decoder is made in, before what it uses is kept.
struct DecoderRoom {
  IrpDecodeBitCoding codings[kIrpMaxBitCodings];
  IrpDecodeStep steps[kIrpMaxDecodeSteps];
};

struct Builder {
  const IrpTree& tree;
  IrpDecoder* d;
  char* error;
  std::size_t error_size;
  IrpDecodeBitCoding* codings;
  IrpDecodeStep* steps;
  std::uint8_t pass = 0;  // 0 intro, 1 repeat, 2 ending
  bool ended[3] = {};     // a pass stopped by a written `[]`
  bool repeat_found = false;
  std::uint16_t piece_first = 0;
  bool compiled[kIrpMaxBitCodings] = {};

  bool fail(const char* why) {
    if (error_size > 0) std::snprintf(error, error_size, "%s: %s", d->name, why);
    return false;
  }

  std::uint64_t tolerance_key() const {
    return static_cast<std::uint64_t>(std::llround(d->absolute_tolerance * 1000)) * 1000003u +
           static_cast<std::uint64_t>(std::llround(d->relative_tolerance * 1e6));
  }

  double unit_us() const {
    return tree.unit_in_periods ? tree.unit * 1e6 / tree.carrier_hz : tree.unit;
  }

  double duration_us(const IrpItem& item) const {
    switch (item.unit) {
      case IrpUnit::kUnits: return item.amount * unit_us();
      case IrpUnit::kMicroseconds: return item.amount;
      case IrpUnit::kMilliseconds: return item.amount * 1000;
      case IrpUnit::kPeriods: return item.amount * 1e6 / tree.carrier_hz;
    }
    return 0;
  }

  bool constant(std::uint16_t expression, std::int64_t* value) const {
    if (expression == kIrpNone) return false;
    const IrpValues none;
    return irp_evaluate(tree, expression, none, value);
  }

  // Appends a signed duration to a symbol, joining it to one of its sign.
  bool symbol_add(IrpDecodeSymbol* symbol, bool on, double us) {
    if (us <= 0) return true;
    if (symbol->count > 0 && ((symbol->count & 1) == 1) == (on == symbol->first_on)) {
      symbol->us[symbol->count - 1] += us;
      return true;
    }
    if (symbol->count == 0) symbol->first_on = on;
    if (symbol->count == kIrpMaxDecodeSymbolDurations)
      return fail("a symbol with too many durations");
    symbol->us[symbol->count++] = us;
    return true;
  }

  // A symbol's items: durations, and constant fields sent with `outer`.
  bool symbol_items(const IrpItem& group, int outer, IrpDecodeSymbol* symbol) {
    for (std::uint16_t n = 0; n < group.count; ++n) {
      const IrpItem& item = tree.items[tree.sequence[group.first + n]];
      switch (item.kind) {
        case IrpItemKind::kFlash:
          if (!symbol_add(symbol, true, duration_us(item))) return false;
          break;
        case IrpItemKind::kGap:
          if (!symbol_add(symbol, false, duration_us(item))) return false;
          break;
        case IrpItemKind::kField: {
          std::int64_t value = 0, width = 0, offset = 0;
          if (outer < 0 || !constant(item.value, &value) || !constant(item.width, &width) ||
              (item.offset != kIrpNone && !constant(item.offset, &offset)) || width < 0 ||
              width > 64 || offset < 0 || offset > 63) {
            return fail("a symbol holds a field that is not constant");
          }
          const IrpDecodeBitCoding& coding = codings[outer];
          if (coding.symbol_count != 2) return fail("a symbol holds a field of a multi-bit coding");
          const std::uint64_t bits =
              field_bits(value, item.complement, static_cast<int>(width), static_cast<int>(offset));
          const bool msb_first = tree.msb != item.reversed;
          for (int k = 0; k < width; ++k) {
            const int at = msb_first ? static_cast<int>(width) - 1 - k : k;
            const IrpDecodeSymbol& bit = coding.symbols[(bits >> at) & 1];
            bool on = bit.first_on;
            for (std::uint8_t j = 0; j < bit.count; ++j, on = !on) {
              if (!symbol_add(symbol, on, bit.us[j])) return false;
            }
          }
          break;
        }
        case IrpItemKind::kGroup:
          if (item.repeat != IrpRepeat::kOnce || item.bit_coding != kIrpNone ||
              !symbol_items(item, outer, symbol)) {
            return fail("a symbol holds a group that repeats");
          }
          break;
        default: return fail("a symbol holds an extent, variation or assignment");
      }
    }
    return true;
  }

  // Bit coding `index`, its symbols' fields sent with bit coding `outer`.
  bool compile_coding(std::uint16_t index, int outer) {
    if (index >= kIrpMaxBitCodings || index >= tree.bit_coding_count)
      return fail("no such bit coding");
    if (compiled[index]) return true;
    const IrpBitCoding& source = tree.bit_codings[index];
    IrpDecodeBitCoding& coding = codings[index];
    coding = IrpDecodeBitCoding{};
    const int count = source.symbol_count;
    if (count < 2 || count > static_cast<int>(kIrpMaxSymbols) || (count & (count - 1)) != 0) {
      return fail("a bit coding of other than 2, 4, 8 or 16 symbols");
    }
    coding.symbol_count = source.symbol_count;
    coding.bits_per_symbol =
        static_cast<std::uint8_t>(bit_width(static_cast<std::uint64_t>(count)) - 1);
    for (int s = 0; s < count; ++s) {
      if (source.symbols[s] >= tree.item_count) return fail("a symbol out of the tree");
      if (!symbol_items(tree.items[source.symbols[s]], outer, &coding.symbols[s])) return false;
      if (coding.symbols[s].count == 0) return fail("an empty symbol");
    }
    const auto sign = [](bool on) { return static_cast<std::int8_t>(on ? 1 : -1); };
    const auto last_on = [](const IrpDecodeSymbol& s) {
      return ((s.count & 1) == 1) == s.first_on;
    };
    coding.first_sign = sign(coding.symbols[0].first_on);
    coding.last_sign = sign(last_on(coding.symbols[0]));
    coding.pulse_distance = true;
    coding.mark = coding.symbols[0].us[0];
    coding.mark_tolerance = tolerance(*d, coding.mark);
    for (int s = 0; s < count; ++s) {
      if (coding.symbols[s].count > 1)
        coding.space_tolerance[s] = tolerance(*d, coding.symbols[s].us[1]);
    }
    // Rows whose symbols are alike read a field alike: the key says so.
    std::uint64_t key = 1469598103934665603u;
    const auto mix = [&key](std::uint64_t x) { key = (key ^ x) * 1099511628211u; };
    mix(static_cast<std::uint64_t>(count));
    mix(tolerance_key());
    for (int s = 0; s < count; ++s) {
      mix(coding.symbols[s].first_on ? 1 : 2);
      for (std::uint8_t n = 0; n < coding.symbols[s].count; ++n) {
        mix(static_cast<std::uint64_t>(std::llround(coding.symbols[s].us[n] * 100)));
      }
    }
    coding.key = key;
    for (int s = 0; s < count; ++s) {
      const IrpDecodeSymbol& symbol = coding.symbols[s];
      if (sign(symbol.first_on) != coding.first_sign) coding.first_sign = 0;
      if (sign(last_on(symbol)) != coding.last_sign) coding.last_sign = 0;
      if (symbol.count != 2 || !symbol.first_on ||
          std::fabs(symbol.us[0] - coding.symbols[0].us[0]) > 0.5) {
        coding.pulse_distance = false;
      }
    }
    const IrpDecodeSymbol& a = coding.symbols[0];
    const IrpDecodeSymbol& b = coding.symbols[count > 1 ? 1 : 0];
    coding.biphase = count == 2 && a.count == 2 && b.count == 2 && a.first_on != b.first_on &&
                     std::fabs(a.us[0] - a.us[1]) < 0.5 && std::fabs(b.us[0] - b.us[1]) < 0.5 &&
                     std::fabs(a.us[0] - b.us[0]) < 0.5;
    coding.half = a.us[0];
    compiled[index] = true;
    if (index >= d->coding_count) d->coding_count = static_cast<std::uint8_t>(index + 1);
    return true;
  }

  IrpDecodeStep* add_step(IrpDecodeStepKind kind, const IrpItem& item) {
    if (d->step_count == kIrpMaxDecodeSteps) {
      fail("too many steps");
      return nullptr;
    }
    IrpDecodeStep* step = &steps[d->step_count++];
    *step = IrpDecodeStep{};
    step->kind = kind;
    step->item = static_cast<std::uint16_t>(&item - tree.items);
    return step;
  }

  // Ends the open piece, if it has anything to read.
  bool close_piece() {
    bool reads = false;
    for (std::uint16_t j = piece_first; j < d->step_count; ++j) {
      reads = reads || steps[j].kind != IrpDecodeStepKind::kAssignment;
    }
    if (!reads) return true;
    const std::size_t count =
        static_cast<std::size_t>(d->intro_count) + d->repeat_count + d->ending_count;
    if (count == kIrpMaxDecodePieces) return fail("too many pieces");
    IrpDecodePiece& piece = d->pieces[count];
    piece.first = piece_first;
    piece.count = static_cast<std::uint16_t>(d->step_count - piece_first);
    piece.pass = pass;
    if (pass == 0) ++d->intro_count;
    if (pass == 1) ++d->repeat_count;
    if (pass == 2) ++d->ending_count;
    piece_first = d->step_count;
    return true;
  }

  bool field(const IrpItem& item, std::uint16_t coding) {
    IrpDecodeStep* step = add_step(IrpDecodeStepKind::kField, item);
    if (step == nullptr) return false;
    step->coding = static_cast<std::uint8_t>(coding);
    step->value = item.value;
    step->complement = item.complement;
    step->lsb_first = tree.msb == item.reversed;
    std::int64_t width = 0, offset = 0;
    if (constant(item.width, &width)) {
      if (width < 0 || width > 64) return fail("a field wider than 64 bits");
      step->width = static_cast<std::int16_t>(width);
    } else {
      step->width = -1;
      step->width_expression = item.width;
    }
    if (item.offset != kIrpNone && (!constant(item.offset, &offset) || offset < 0 || offset > 63)) {
      return fail("a field whose offset is not a constant 0..63");
    }
    step->offset = static_cast<std::uint8_t>(offset);
    std::int64_t value = 0;
    if (step->width >= 0 && constant(item.value, &value)) {
      step->fixed = true;
      step->fixed_bits = field_bits(value, item.complement, step->width, step->offset);
    }
    irp_invert(tree, item.value, &step->inverse);
    if (step->inverse.invertible && step->width >= 0) {
      const IrpInverse& v = step->inverse;
      const int top = step->offset + step->width > 64 ? 64 : step->offset + step->width;
      step->sent = span(step->offset, top);
      step->below = step->sent & span(0, v.low);
      step->above = step->sent & span(v.high, 64);
      step->carried = step->sent & span(v.low, v.high);
    }
    return true;
  }

  bool walk(const IrpItem& parent, std::uint16_t coding) {
    for (std::uint16_t n = 0; n < parent.count && !ended[pass]; ++n) {
      const std::uint16_t index = tree.sequence[parent.first + n];
      if (index >= tree.item_count) return fail("an item out of the tree");
      const IrpItem& item = tree.items[index];
      switch (item.kind) {
        case IrpItemKind::kFlash:
        case IrpItemKind::kGap:
        case IrpItemKind::kExtent: {
          const IrpDecodeStepKind kind = item.kind == IrpItemKind::kFlash ? IrpDecodeStepKind::kMark
                                         : item.kind == IrpItemKind::kGap
                                             ? IrpDecodeStepKind::kSpace
                                             : IrpDecodeStepKind::kExtent;
          IrpDecodeStep* step = add_step(kind, item);
          if (step == nullptr) return false;
          step->us = duration_us(item);
          // An extent ends a frame: a place where a capture or a part may end.
          if (kind == IrpDecodeStepKind::kExtent && !close_piece()) return false;
          break;
        }
        case IrpItemKind::kField:
          if (!field(item, coding)) return false;
          break;
        case IrpItemKind::kAssignment: {
          if (pass == 2) break;  // for the next press, not this signal
          IrpDecodeStep* step = add_step(IrpDecodeStepKind::kAssignment, item);
          if (step == nullptr) return false;
          step->target = item.target;
          step->value = item.value;
          break;
        }
        case IrpItemKind::kVariation: {
          const std::uint16_t alternative =
              pass < item.alternative_count ? item.alternatives[pass] : kIrpNone;
          if (alternative != kIrpNone && !walk(tree.items[alternative], coding)) return false;
          if (alternative == kIrpNone && pass < item.alternative_count) ended[pass] = true;
          break;
        }
        case IrpItemKind::kGroup:
          if (!group(item, coding)) return false;
          break;
      }
    }
    return true;
  }

  // A group, sent as its repeat marker says. `enclosing` is the bit coding in
  // force around it (-1 around the stream).
  bool group(const IrpItem& item, int enclosing) {
    int inner = enclosing;
    if (item.bit_coding != kIrpNone) {
      if (!compile_coding(item.bit_coding, enclosing)) return false;
      inner = item.bit_coding;
    }
    if (inner < 0) return fail("no bit coding");
    const auto coding = static_cast<std::uint16_t>(inner);
    if (item.repeat == IrpRepeat::kOnce) return walk(item, coding);
    if (!close_piece()) return false;
    if (item.repeat == IrpRepeat::kCount) {
      for (std::uint16_t copy = 0; copy < item.repeat_count; ++copy) {
        if (!walk(item, coding) || !close_piece()) return false;
      }
      return true;
    }
    if (repeat_found || pass != 0) return fail("more than one endless repeat");
    repeat_found = true;
    // The copies a `+` or `3+` needs belong to the intro.
    for (std::uint16_t copy = 0; copy < item.repeat_count; ++copy) {
      if (!walk(item, coding) || !close_piece()) return false;
    }
    pass = 1;
    if (!walk(item, coding) || !close_piece()) return false;
    pass = 2;
    // A third alternative in the group sends it once more as the ending.
    if (has_ending_alternative(item, 0) && (!walk(item, coding) || !close_piece())) return false;
    return true;
  }

  bool has_ending_alternative(const IrpItem& group, int depth) const {
    for (std::uint16_t n = 0; n < group.count && depth < 64; ++n) {
      const std::uint16_t index = tree.sequence[group.first + n];
      if (index >= tree.item_count) return false;
      const IrpItem& item = tree.items[index];
      if (item.kind == IrpItemKind::kVariation && item.alternative_count >= 3) return true;
      if (item.kind == IrpItemKind::kGroup && has_ending_alternative(item, depth + 1)) return true;
    }
    return false;
  }

  // The sign the step at `j` of a piece starts with; 0 when it varies or
  // the piece ends first.
  std::int8_t first_sign(std::size_t j, std::size_t end) const {
    for (; j < end; ++j) {
      const IrpDecodeStep& step = steps[j];
      switch (step.kind) {
        case IrpDecodeStepKind::kMark: return 1;
        case IrpDecodeStepKind::kSpace:
        case IrpDecodeStepKind::kExtent: return -1;
        case IrpDecodeStepKind::kField:
          if (step.width == 0) continue;
          return codings[step.coding].first_sign;
        case IrpDecodeStepKind::kAssignment: continue;
      }
    }
    return 0;
  }

  // The window of a piece's first duration: its leading marks, joined to
  // the first mark of the first field's symbol. False when it cannot tell.
  bool first_window(const IrpDecodePiece& piece, double* low, double* high) const {
    double lead = 0;
    for (std::size_t j = piece.first; j < static_cast<std::size_t>(piece.first) + piece.count;
         ++j) {
      const IrpDecodeStep& step = steps[j];
      if (step.kind == IrpDecodeStepKind::kAssignment) continue;
      if (step.kind == IrpDecodeStepKind::kMark) {
        lead += step.us;
        continue;
      }
      double least = lead, most = lead;
      if (step.kind == IrpDecodeStepKind::kField) {
        if (step.width <= 0) return false;
        const IrpDecodeBitCoding& coding = codings[step.coding];
        least = 1e300;
        most = 0;
        for (std::uint8_t s = 0; s < coding.symbol_count; ++s) {
          const IrpDecodeSymbol& symbol = coding.symbols[s];
          if (symbol.first_on && symbol.count < 2) return false;  // a lone mark joins what follows
          const double first = lead + (symbol.first_on ? symbol.us[0] : 0);
          if (first < least) least = first;
          if (first > most) most = first;
        }
      }
      if (least <= 0) return false;
      *low = least - tolerance(*d, least);
      *high = most + tolerance(*d, most);
      return true;
    }
    return false;
  }

  // The window of a piece's second duration, when it is the lead-in's
  // space: leading marks, then spaces, then what starts with a mark.
  bool second_window(const IrpDecodePiece& piece, double* low, double* high) const {
    const std::size_t end = static_cast<std::size_t>(piece.first) + piece.count;
    std::size_t j = piece.first;
    const auto skip = [&] {
      while (j < end && steps[j].kind == IrpDecodeStepKind::kAssignment) ++j;
    };
    skip();
    if (j == end || steps[j].kind != IrpDecodeStepKind::kMark) return false;
    while (j < end && (steps[j].kind == IrpDecodeStepKind::kMark ||
                       steps[j].kind == IrpDecodeStepKind::kAssignment)) {
      ++j;
    }
    double space = 0;
    while (j < end && (steps[j].kind == IrpDecodeStepKind::kSpace ||
                       steps[j].kind == IrpDecodeStepKind::kAssignment)) {
      space += steps[j++].us;
    }
    skip();
    if (space <= 0 || j == end) return false;
    const IrpDecodeStep& next = steps[j];
    const bool mark_next = next.kind == IrpDecodeStepKind::kMark ||
                           (next.kind == IrpDecodeStepKind::kField && next.width > 0 &&
                            codings[next.coding].first_sign > 0);
    if (!mark_next) return false;
    *low = space - tolerance(*d, space);
    *high = space + tolerance(*d, space);
    return true;
  }

  // A piece's durations and its runs of bits (fields of one bit coding, one
  // after the other) before the gaps that close it, as a key; 0 when a
  // width is known only once read.
  std::uint64_t layout_key(const IrpDecodePiece& piece, bool* last_closes) const {
    std::uint64_t key = 1469598103934665603u;
    const auto mix = [&key](std::uint64_t x) { key = (key ^ x) * 1099511628211u; };
    std::uint64_t run_coding = 0;
    int run_bits = 0, bits = 0;
    const auto flush = [&] {
      if (run_bits == 0) return;
      mix(run_coding);
      mix(static_cast<std::uint64_t>(run_bits));
      run_bits = 0;
    };
    *last_closes = false;
    for (std::size_t j = piece.first; j < piece.closing; ++j) {
      const IrpDecodeStep& step = steps[j];
      if (step.kind == IrpDecodeStepKind::kAssignment) continue;
      *last_closes = false;
      if (step.kind == IrpDecodeStepKind::kField) {
        if (step.width < 0) return 0;
        const std::uint64_t coding = codings[step.coding].key;
        if (run_bits > 0 && coding != run_coding) flush();
        run_coding = coding;
        run_bits += step.width;
        bits += step.width;
        *last_closes = step.closes_after;
        continue;
      }
      flush();
      mix(static_cast<std::uint64_t>(step.kind) + 16);
      mix(static_cast<std::uint64_t>(std::llround(step.us * 100)));
    }
    flush();
    if (bits > static_cast<int>(kPieceBitsRoom) * 64) return 0;
    return key | 1;
  }

  // The same read with the row's tolerance: rows whose bodies have the key
  // read them alike.
  std::uint64_t body_key(const IrpDecodePiece& piece) const {
    bool last_closes = false;
    const std::uint64_t layout = layout_key(piece, &last_closes);
    if (layout == 0) return 0;
    std::uint64_t key = (layout ^ tolerance_key()) * 1099511628211u;
    key = (key ^ (last_closes ? 0xC105E : 0)) * 1099511628211u;
    return key | 1;
  }

  // The names an expression needs known, definitions followed.
  std::uint32_t uses(std::uint16_t index, int depth) const {
    if (index == kIrpNone || index >= tree.expression_count || depth > 32) return 0;
    const IrpExpression& e = tree.expressions[index];
    if (e.op == IrpOp::kName) {
      const int definition = irp_definition_index(tree, e.name);
      if (definition >= 0) return uses(tree.definitions[definition].value, depth + 1);
      return e.name < 32 ? std::uint32_t{1} << e.name : 0;
    }
    return uses(e.a, depth + 1) | uses(e.b, depth + 1) | uses(e.c, depth + 1);
  }

  bool finish() {
    if (!close_piece()) return false;
    const std::size_t pieces =
        static_cast<std::size_t>(d->intro_count) + d->repeat_count + d->ending_count;
    if (pieces == 0) return fail("nothing to read");
    for (std::size_t p = 0; p < pieces; ++p) {
      IrpDecodePiece& piece = d->pieces[p];
      const std::size_t end = static_cast<std::size_t>(piece.first) + piece.count;
      bool fields = false;
      double longest = 0;
      // The gaps that close the piece are not what it holds.
      std::size_t closing = end;
      while (closing > piece.first && (steps[closing - 1].kind == IrpDecodeStepKind::kSpace ||
                                       steps[closing - 1].kind == IrpDecodeStepKind::kExtent ||
                                       steps[closing - 1].kind == IrpDecodeStepKind::kAssignment)) {
        --closing;
      }
      for (std::size_t j = piece.first; j < end; ++j) {
        IrpDecodeStep& step = steps[j];
        if ((step.kind == IrpDecodeStepKind::kMark || step.kind == IrpDecodeStepKind::kSpace) &&
            j < closing && step.us > longest) {
          longest = step.us;
        }
        if (step.kind != IrpDecodeStepKind::kField) continue;
        const IrpDecodeBitCoding& coding = codings[step.coding];
        for (std::uint8_t k = 0; k < coding.symbol_count; ++k) {
          for (std::uint8_t n = 0; n < coding.symbols[k].count; ++n) {
            if (coding.symbols[k].us[n] > longest) longest = coding.symbols[k].us[n];
          }
        }
        fields = true;
        const std::int8_t tail = codings[step.coding].last_sign;
        const std::int8_t next = first_sign(j + 1, end);
        step.closes_after = tail != 0 && next != 0 && next != tail;
      }
      piece.lead_in = piece.pass == 0 && !fields && p + 1 < d->intro_count;
      piece.free_gap = longest + tolerance(*d, longest);
      piece.free_close = piece.free_gap;
      piece.closing = static_cast<std::uint16_t>(closing);
      bool last_closes = false;
      piece.layout = layout_key(piece, &last_closes);
      piece.body = body_key(piece);
    }
    for (int start = 0; start < 2; ++start) {
      const bool exists = start == 0 ? d->intro_count > 0 : d->repeat_count > 0;
      d->starts[start] = exists;
      d->first_low[start] = 0;
      d->first_high[start] = 1e300;
      d->second_low[start] = 0;
      d->second_high[start] = 1e300;
      if (!exists) continue;
      const IrpDecodePiece& piece = d->pieces[start == 0 ? 0 : d->intro_count];
      double low = 0, high = 0;
      if (first_window(piece, &low, &high)) {
        d->first_low[start] = low;
        d->first_high[start] = high;
      }
      if (second_window(piece, &low, &high)) {
        d->second_low[start] = low;
        d->second_high[start] = high;
      }
    }
    for (std::uint16_t j = 0; j < d->step_count; ++j) {
      IrpDecodeStep& step = steps[j];
      if (step.kind == IrpDecodeStepKind::kField) step.uses = uses(step.value, 0);
    }
    d->carrier_low = d->carrier_hz * 0.92;
    d->carrier_high = d->carrier_hz * 1.08;
    for (std::uint8_t p = 0; p < tree.parameter_count; ++p) {
      const IrpParameter& parameter = tree.parameters[p];
      if (parameter.name >= kIrpMaxNames) return fail("a parameter out of the tree");
      if (parameter.memory) d->toggles[d->toggle_count++] = parameter.name;
      d->parameter_mask[parameter.name] =
          parameter.max > 0 ? mask_of(bit_width(static_cast<std::uint64_t>(parameter.max))) : 0;
      if (parameter.min < 0) {
        // Sent as two's complement: the bits that hold the range and its sign.
        const std::uint64_t low = ~static_cast<std::uint64_t>(parameter.min);
        const std::uint64_t high =
            parameter.max > 0 ? static_cast<std::uint64_t>(parameter.max) : 0;
        d->parameter_mask[parameter.name] = mask_of(bit_width(low > high ? low : high) + 1);
      }
      d->parameter_min[parameter.name] = parameter.min;
      d->range_bits[parameter.name] = static_cast<std::uint8_t>(bit_width(
          static_cast<std::uint64_t>(parameter.max) - static_cast<std::uint64_t>(parameter.min)));
      d->parameter_max[parameter.name] = parameter.max;
    }
    return true;
  }
};

// ---- Reading a signal ----

struct Signal {
  const double* d;
  std::size_t once;
  std::size_t total;
};

// A place in the signal, and the nominal duration being built there:
// same-sign steps join until one of the other sign closes it.
struct Cursor {
  std::size_t i;      // the next duration
  std::size_t begin;  // the part being read: durations alternate from here
  std::size_t end;
  double t;        // signal time at durations[i]
  double ref;      // where the next extent counts from
  int sign;        // of the duration being built: +1, -1, 0 for none
  double pending;  // its nominal length; for an extent, the total since `ref`
  bool extent;
  double absolute;  // the row's tolerance (IrpDecoder)
  double relative;
  bool lone;              // it is a mark step's alone, not a piece's first duration
  std::uint8_t outliers;  // durations of the piece read with outlier_tolerance
  bool free_closed;       // the piece closed with a free gap, not its own
};

double tolerance(const Cursor& c, double nominal) { return c.absolute + c.relative * nominal; }
double outlier_tolerance(const Cursor& c, double nominal) { return 1.5 * tolerance(c, nominal); }

int sign_at(const Cursor& c) { return ((c.i - c.begin) & 1) == 0 ? 1 : -1; }

// Matches the duration being built against the next one of the signal.
bool close(const Signal& s, Cursor* c, double* error) {
  if (c->i >= c->end || sign_at(*c) != c->sign) return false;
  const double x = s.d[c->i];
  const double e = c->extent ? c->t + x - (c->ref + c->pending) : x - c->pending;
  if (!(std::fabs(e) <= tolerance(*c, c->pending))) {
    if (!(c->lone && c->sign > 0 && c->outliers < kMaxOutliers &&
          std::fabs(e) <= outlier_tolerance(*c, c->pending))) {
      return false;
    }
    ++c->outliers;
  }
  c->lone = false;
  c->t += x;
  ++c->i;
  if (c->extent) c->ref = c->t;
  c->sign = 0;
  c->pending = 0;
  c->extent = false;
  *error = e;
  return true;
}

bool push(const Signal& s, Cursor* c, int sign, double us) {
  if (c->sign == sign) {
    c->pending += us;
    c->lone = false;
    return true;
  }
  double e = 0;
  if (c->sign != 0 && !close(s, c, &e)) return false;
  c->sign = sign;
  c->pending = us;
  c->lone = false;
  return true;
}

bool push_extent(const Signal& s, Cursor* c, double us) {
  double e = 0;
  if (c->sign == 1 && !close(s, c, &e)) return false;
  // A space before the extent lies inside it.
  c->sign = -1;
  c->pending = us;
  c->extent = true;
  return true;
}

// Closes a piece: its last duration, a gap, fits; or it is the signal's
// last gap, which may have any length.
bool close_final(const Signal& s, Cursor* c, double free_gap) {
  if (c->sign == 0) return true;
  if (c->sign < 0) {
    // A row whose frames are known to come with gaps of their own: any gap
    // clearly longer than what the frame holds ends it.
    if (free_gap > 0 && c->i < c->end && sign_at(*c) < 0 && s.d[c->i] >= free_gap) {
      const double x = s.d[c->i];
      const double e = c->extent ? c->t + x - (c->ref + c->pending) : x - c->pending;
      c->free_closed = !(std::fabs(e) <= tolerance(*c, c->pending)) && c->i + 1 < s.total;
      c->t += s.d[c->i++];
      if (c->extent) c->ref = c->t;
      c->sign = 0;
      c->pending = 0;
      c->extent = false;
      return true;
    }
    const bool ended = c->i == s.total && c->end == s.total;
    const bool last = c->i + 1 == s.total && c->i < c->end && sign_at(*c) < 0;
    if (ended || last) {
      if (last) c->t += s.d[c->i++];
      if (c->extent) c->ref = c->t;
      c->sign = 0;
      c->pending = 0;
      c->extent = false;
      return true;
    }
  }
  double e = 0;
  return close(s, c, &e);
}

// Pulse distance: one mark, then the space picks the symbol. The nearest
// space wins, measured from where the mark began, so a mark learned long
// and its space short still read as sent.
int read_distance(const IrpDecodeBitCoding& coding, const Signal& s, Cursor* c) {
  // On locals: this runs once per bit of most codes.
  std::size_t i = c->i;
  double t = c->t;
  if (c->sign < 0) {
    if (c->extent) {
      Cursor at = *c;
      double e = 0;
      if (!close(s, &at, &e)) return -1;
      *c = at;
      i = c->i;
      t = c->t;
    } else {
      if (i >= c->end || ((i - c->begin) & 1) == 0) return -1;
      const double gap = s.d[i];
      if (!(std::fabs(gap - c->pending) <= tolerance(*c, c->pending))) return -1;
      t += gap;
      ++i;
    }
  }
  if (i + 1 >= c->end || ((i - c->begin) & 1) != 0) return -1;
  const double mark = s.d[i];
  const double space = s.d[i + 1];
  const double e_mark = mark - coding.mark;
  const bool outlier = !(std::fabs(e_mark) <= coding.mark_tolerance);
  if (outlier &&
      !(c->outliers < kMaxOutliers && std::fabs(e_mark) <= 1.5 * coding.mark_tolerance)) {
    return -1;
  }
  int best = -1;
  double best_score = 0;
  for (std::uint8_t k = 0; k < coding.symbol_count; ++k) {
    const double e_space = space - coding.symbols[k].us[1];
    // A stretched mark's space is often short by as much: its end counts.
    if (!(std::fabs(e_space) <= coding.space_tolerance[k]) &&
        !(outlier && std::fabs(e_mark + e_space) <= coding.space_tolerance[k])) {
      continue;
    }
    const double score = std::fabs(e_mark + e_space);
    if (best < 0 || score < best_score) {
      best = k;
      best_score = score;
    }
  }
  if (best < 0) return -1;
  c->i = i + 2;
  c->t = t + mark + space;
  c->outliers = static_cast<std::uint8_t>(c->outliers + (outlier ? 1 : 0));
  c->sign = 0;
  c->pending = 0;
  c->extent = false;
  return best;
}

// Bi-phase: what is being built either joins the symbol's first half or
// ends before it, and the durations say which. One duration or two are
// matched, the nearer reading kept when both would fit.
int read_biphase(const IrpDecodeBitCoding& coding, bool closes, const Signal& s, Cursor* c) {
  const double h = coding.half;
  const int first_on = coding.symbols[0].first_on ? 0 : 1;  // the symbol whose first half is a mark
  std::size_t i = c->i;
  double t = c->t;
  int sign = c->sign;  // of the tail left pending
  int symbol = -1;
  if (i >= c->end) return -1;
  if (c->sign == 0) {
    // The first half starts a duration and the second ends it.
    const int at = ((i - c->begin) & 1) == 0 ? 1 : -1;
    if (!(std::fabs(s.d[i] - h) <= coding.mark_tolerance)) return -1;
    symbol = at > 0 ? first_on : 1 - first_on;
    t += s.d[i++];
    sign = -at;
  } else {
    const double x = s.d[i];
    const double joined = c->pending + h;
    const double e_joined = std::fabs(x - joined);
    const bool joins = e_joined <= tolerance(*c, joined);
    const bool ends = std::fabs(x - c->pending) <= tolerance(*c, c->pending) && i + 1 < c->end &&
                      std::fabs(s.d[i + 1] - h) <= coding.mark_tolerance;
    if (joins && (!ends || e_joined <= std::fabs(s.d[i + 1] - h))) {
      // The first half joins: the symbol starts with the pending sign.
      symbol = c->sign > 0 ? first_on : 1 - first_on;
      t += x;
      ++i;
      sign = -c->sign;
    } else if (ends) {
      symbol = c->sign > 0 ? 1 - first_on : first_on;
      t += x + s.d[i + 1];
      i += 2;
      sign = c->sign;
    } else {
      return -1;
    }
  }
  // The second half is pending now.
  if (closes) {
    if (i >= c->end || !(std::fabs(s.d[i] - h) <= coding.mark_tolerance)) return -1;
    t += s.d[i++];
    sign = 0;
  } else if (i < c->end && !(s.d[i] >= 0.9 * h - 150) && !(i + 1 == s.total && sign < 0)) {
    return -1;  // too short to hold it, and not the signal's last gap
  }
  c->i = i;
  c->t = t;
  c->sign = sign;
  c->pending = sign != 0 ? h : 0;
  c->extent = false;
  c->lone = false;
  return symbol;
}

// Reads one symbol: tries each, keeps the one whose edges fall nearest.
// `closes`: what follows starts with the other sign than the symbol ends
// with, so its last duration can be matched now.
int read_symbol(const IrpDecodeBitCoding& coding, bool closes, const Signal& s, Cursor* c) {
  if (coding.pulse_distance && closes && c->sign <= 0) return read_distance(coding, s, c);
  if (coding.biphase && !c->extent) return read_biphase(coding, closes, s, c);
  int best = -1;
  double best_score = 0;
  Cursor best_cursor{};
  for (std::uint8_t k = 0; k < coding.symbol_count; ++k) {
    const IrpDecodeSymbol& symbol = coding.symbols[k];
    Cursor at = *c;
    double drift = 0, score = 0, e = 0;
    bool fits = true;
    int sign = symbol.first_on ? 1 : -1;
    // What was being built before this symbol closes alike for all:
    // it does not count towards the score.
    if (at.sign != 0 && at.sign != sign && !close(s, &at, &e)) continue;
    for (std::uint8_t j = 0; j < symbol.count && fits; ++j, sign = -sign) {
      if (at.sign != 0 && at.sign != sign) {
        fits = close(s, &at, &e);
        drift += e;
        score += std::fabs(drift);
      }
      if (at.sign == sign) {
        at.pending += symbol.us[j];
        at.lone = false;
      } else {
        at.sign = sign;
        at.pending = symbol.us[j];
      }
    }
    if (!fits) continue;
    if (closes) {
      if (!close(s, &at, &e)) continue;
      drift += e;
      score += std::fabs(drift);
    } else if (at.i < at.end &&
               (sign_at(at) != at.sign || (!(s.d[at.i] >= 0.9 * at.pending - 150) &&
                                           !(at.i + 1 == s.total && at.sign < 0)))) {
      // The signal's duration is too short to hold this symbol's last,
      // unless it is the signal's last gap, which may have any length.
      continue;
    }
    if (best < 0 || score < best_score) {
      best = k;
      best_score = score;
      best_cursor = at;
    }
  }
  if (best >= 0) *c = best_cursor;
  return best;
}

// Checks waiting for the names they use.
inline constexpr std::size_t kMaxChecks = 8;

struct Check {
  std::uint16_t step;
  std::uint8_t width;
  std::uint64_t bits;
};

// What the pieces read so far say. Only the names a row uses are kept up
// to date: a row's names are the first `tree.name_count`.
struct Reading {
  IrpValues values;  // the bits read; a parameter is known once all its bits are
  std::uint64_t known[kIrpMaxNames];
  std::uint32_t known_names;  // values.known, a bit per name (those below 32)
  Check checks[kMaxChecks];
  std::uint8_t check_count;
  int constrained;  // bits read that were checked against something
};

void set_known(Reading* r, std::uint8_t name) {
  r->values.known[name] = true;
  if (name < 32) r->known_names |= std::uint32_t{1} << name;
}

void reset(Reading* r, std::size_t names) {
  for (std::size_t n = 0; n < names; ++n) {
    r->values.value[n] = 0;
    r->values.known[n] = false;
    r->known[n] = 0;
  }
  r->known_names = 0;
  r->check_count = 0;
  r->constrained = 0;
}

void copy(Reading* to, const Reading& from, std::size_t names) {
  for (std::size_t n = 0; n < names; ++n) {
    to->values.value[n] = from.values.value[n];
    to->values.known[n] = from.values.known[n];
    to->known[n] = from.known[n];
  }
  for (std::uint8_t n = 0; n < from.check_count; ++n) to->checks[n] = from.checks[n];
  to->known_names = from.known_names;
  to->check_count = from.check_count;
  to->constrained = from.constrained;
}

bool learn(const IrpDecoder& dec, Reading* r, std::uint8_t name, std::uint64_t value,
           std::uint64_t mask) {
  if (name >= kIrpMaxNames) return false;
  const auto bits = static_cast<std::uint64_t>(r->values.value[name]);
  const std::uint64_t overlap = r->known[name] & mask;
  if (((bits ^ value) & overlap) != 0) return false;
  if (overlap != 0) r->constrained += popcount(overlap);
  r->values.value[name] = static_cast<std::int64_t>((bits & ~mask) | (value & mask));
  r->known[name] |= mask;
  const std::uint64_t need = dec.parameter_mask[name];
  if ((r->known[name] & need) == need && !r->values.known[name]) {
    if (need != 0 && dec.parameter_min[name] < 0) {
      // A range below 0: the sign bit fills the bits above, and the bits
      // read there must agree.
      const std::uint64_t sign = need ^ (need >> 1);
      const std::uint64_t v = static_cast<std::uint64_t>(r->values.value[name]);
      const std::uint64_t extended = (v & sign) != 0 ? v | ~need : v & need;
      if (((extended ^ v) & r->known[name]) != 0) return false;
      r->values.value[name] = static_cast<std::int64_t>(extended);
    }
    set_known(r, name);
    // Out of range is out at once: Tivo's D is 133 or it is no Tivo.
    const std::int64_t v = r->values.value[name];
    if (v < dec.parameter_min[name] || v > dec.parameter_max[name]) return false;
  }
  return true;
}

// 1: the check holds, 0: it fails, -1: a name it uses is not known yet.
int check(const IrpDecoder& dec, const IrpDecodeStep& step, std::uint64_t bits, int width,
          const Reading& r) {
  if ((step.uses & ~r.known_names) != 0) return -1;
  std::int64_t x = 0;
  if (!irp_evaluate(*dec.tree, step.value, r.values, &x)) return -1;
  return field_bits(x, step.complement, width, step.offset) == bits ? 1 : 0;
}

// Fields read in one decode, for the rows that read them alike.
struct FieldRead {
  // Where it was read: the place, and what was being built there.
  std::size_t i;
  std::size_t end;
  int sign;
  double pending;
  bool lone;
  std::uint8_t outliers;
  std::uint64_t coding;  // IrpDecodeBitCoding::key
  int width;
  bool closes;
  // What came of it.
  bool read;
  std::uint64_t raw;
  Cursor after;
};

inline constexpr std::size_t kFieldCacheRoom = 64;  // a power of two

// A field read is looked up by where it starts; a later one with the same
// slot takes it over.
struct FieldCache {
  FieldRead entries[kFieldCacheRoom];
  bool used[kFieldCacheRoom];

  static std::size_t slot(std::size_t i, std::uint64_t coding, int width) {
    return (i * 7 + static_cast<std::size_t>(width) * 13 + static_cast<std::size_t>(coding)) &
           (kFieldCacheRoom - 1);
  }

  FieldRead* find(const Cursor& c, std::uint64_t coding, int width, bool closes) {
    const std::size_t n = slot(c.i, coding, width);
    FieldRead& e = entries[n];
    if (used[n] && e.i == c.i && e.coding == coding && e.width == width && e.end == c.end &&
        e.sign == c.sign && e.pending == c.pending && e.lone == c.lone &&
        e.outliers == c.outliers && e.closes == closes) {
      return &e;
    }
    return nullptr;
  }

  void add(const Cursor& at, std::uint64_t coding, int width, bool closes, bool read,
           std::uint64_t raw, const Cursor& after) {
    const std::size_t n = slot(at.i, coding, width);
    entries[n] = {at.i,   at.end, at.sign, at.pending, at.lone, at.outliers,
                  coding, width,  closes,  read,       raw,     after};
    used[n] = true;
  }

  void clear() {
    for (bool& u : used) u = false;
  }
};

// Leftover bits of a multi-bit symbol, for the next field.
struct Chunk {
  std::uint8_t symbol;
  std::uint8_t left;
  std::uint8_t coding;
};

// Reads a field's bits as sent, the first at bit 0: `width` of them, or
// with `greedy` as many symbols as fit up to that, `*count` saying how many.
bool read_raw(const IrpDecoder& dec, const IrpDecodeStep& step, int width, const Signal& s,
              Cursor* c, Chunk* chunk, FieldCache* cache, std::uint64_t* out, bool greedy = false,
              int* count = nullptr) {
  const IrpDecodeBitCoding& coding = dec.codings[step.coding];
  int ignored = 0;
  if (count == nullptr) count = &ignored;
  if (chunk->left != 0 && chunk->coding != step.coding) return false;
  // Rows of one shape read the same field at the same place alike: a
  // field read whole from a closed symbol is read once per decode.
  const bool cacheable = !greedy && chunk->left == 0 && !c->extent && cache != nullptr;
  FieldRead* entry = nullptr;
  std::uint64_t raw = 0;  // the bits as sent, the first at bit 0
  int k = 0;
  if (cacheable) entry = cache->find(*c, coding.key, width, step.closes_after);
  if (entry != nullptr) {
    if (!entry->read) return false;
    const double ref = c->ref;
    *c = entry->after;
    c->ref = ref;
    raw = entry->raw;
    k = width;
  } else {
    const Cursor before = *c;
    const bool inside =
        coding.first_sign != 0 && coding.last_sign != 0 && coding.first_sign != coding.last_sign;
    bool read = true;
    if (coding.pulse_distance && coding.bits_per_symbol == 1 && inside && step.closes_after &&
        !greedy && c->sign <= 0) {
      // Most codes: one bit per mark and space, each symbol closed by the next.
      // The first may close what was pending; the rest start on a mark, so
      // they are read in place, with read_distance's arithmetic.
      if (k < width) {
        const int symbol = read_distance(coding, s, c);
        if (symbol < 0) {
          read = false;
        } else {
          raw |= static_cast<std::uint64_t>(symbol);
          k = 1;
        }
      }
      if (read && k < width) {
        const double* d = s.d;
        std::size_t i = c->i;
        double t = c->t;
        const std::size_t end = c->end;
        const double mark_us = coding.mark, mark_tolerance = coding.mark_tolerance;
        const double space0 = coding.symbols[0].us[1], space1 = coding.symbols[1].us[1];
        const double tolerance0 = coding.space_tolerance[0], tolerance1 = coding.space_tolerance[1];
        for (; k < width; ++k) {
          if (i + 1 >= end) {
            read = false;
            break;
          }
          const double mark = d[i];
          const double space = d[i + 1];
          const double e_mark = mark - mark_us;
          const double e0 = space - space0;
          const double e1 = space - space1;
          const bool fits0 = std::fabs(e0) <= tolerance0;
          const bool fits1 = std::fabs(e1) <= tolerance1;
          if (!(std::fabs(e_mark) <= mark_tolerance) || !(fits0 || fits1)) {
            // Perhaps an outlier: read_distance tells.
            c->i = i;
            c->t = t;
            const int symbol = read_distance(coding, s, c);
            if (symbol < 0) {
              read = false;
              break;
            }
            raw |= static_cast<std::uint64_t>(symbol) << k;
            i = c->i;
            t = c->t;
            continue;
          }
          const bool one = fits1 && (!fits0 || std::fabs(e_mark + e1) < std::fabs(e_mark + e0));
          raw |= static_cast<std::uint64_t>(one) << k;
          t = t + mark + space;
          i += 2;
        }
        c->i = i;
        c->t = t;
      }
    }
    for (; read && k < width; ++k) {
      if (chunk->left == 0) {
        const bool last = !greedy && width - k <= coding.bits_per_symbol;
        const bool closes = greedy ? false : last ? step.closes_after : inside;
        const int symbol = read_symbol(coding, closes, s, c);
        if (symbol < 0) {
          read = false;
          break;
        }
        chunk->symbol = static_cast<std::uint8_t>(symbol);
        chunk->left = coding.bits_per_symbol;
        chunk->coding = step.coding;
      }
      const std::uint64_t bit = (chunk->symbol >> (chunk->left - 1)) & 1u;
      --chunk->left;
      raw |= bit << k;
    }
    if (cacheable && (!read || chunk->left == 0)) {
      cache->add(before, coding.key, width, step.closes_after, read, raw, *c);
    }
    if (!read && !greedy) return false;
  }
  *out = raw;
  *count = k;
  return true;
}

bool apply_field(const IrpDecoder& dec, std::size_t index, std::uint64_t raw, int width,
                 Reading* r);

bool read_field(const IrpDecoder& dec, std::size_t index, const Signal& s, Cursor* c, Reading* r,
                Chunk* chunk, FieldCache* cache) {
  const IrpDecodeStep& step = dec.steps[index];
  int width = step.width;
  int greedy = -1;  // a width that is a parameter not known yet: read as many symbols as fit
  if (width < 0) {
    std::int64_t w = 0;
    if (irp_evaluate(*dec.tree, step.width_expression, r->values, &w)) {
      if (w < 0 || w > 64) return false;
      width = static_cast<int>(w);
    } else {
      const IrpExpression& e = dec.tree->expressions[step.width_expression];
      const int p = e.op == IrpOp::kName ? irp_parameter_index(*dec.tree, e.name) : -1;
      if (p < 0 || irp_definition_index(*dec.tree, e.name) >= 0) return false;
      greedy = p;
      const std::int64_t most = dec.tree->parameters[p].max;
      width = most > 64 ? 64 : static_cast<int>(most);
    }
  }
  std::uint64_t raw = 0;
  int k = width;
  if (!read_raw(dec, step, width, s, c, chunk, cache, &raw, greedy >= 0, &k)) return false;
  if (greedy >= 0) {
    const IrpParameter& parameter = dec.tree->parameters[greedy];
    if (k < parameter.min || k > parameter.max) return false;
    width = k;
    if (!learn(dec, r, parameter.name, static_cast<std::uint64_t>(k), ~std::uint64_t{0})) {
      return false;
    }
  }
  return apply_field(dec, index, raw, width, r);
}

// What a field's bits (`raw`, as sent, the first at bit 0) say: the
// parameter bits they carry are learnt, a check is made or left waiting.
bool apply_field(const IrpDecoder& dec, std::size_t index, std::uint64_t raw, int width,
                 Reading* r) {
  const IrpDecodeStep& step = dec.steps[index];
  const std::uint64_t bits = step.lsb_first ? raw : reversed(raw, width);
  if (step.fixed) {
    if (bits != step.fixed_bits) return false;
    r->constrained += width;
    return true;
  }
  if (step.inverse.invertible) {
    std::uint64_t value = 0, mask = 0;
    if (step.width >= 0) {
      // irp_inverse_bits with its masks worked out once.
      const IrpInverse& v = step.inverse;
      std::uint64_t sent = (step.complement ? ~bits : bits) << step.offset & step.sent;
      if ((sent & step.below) != (v.fill_low ? step.below : 0) ||
          (sent & step.above) != (v.fill_high ? step.above : 0)) {
        return false;
      }
      sent = (v.complement ? ~sent : sent) & step.carried;
      if (v.shift > -64 && v.shift < 64) {
        value = v.shift >= 0 ? sent << v.shift : sent >> -v.shift;
        mask = v.shift >= 0 ? step.carried << v.shift : step.carried >> -v.shift;
      }
    } else if (!irp_inverse_bits(step.inverse, bits, width, step.offset, step.complement, &value,
                                 &mask)) {
      return false;
    }
    // Bits that carry none of the parameter were checked: `(F*256):16`.
    r->constrained += width - popcount(mask);
    return learn(dec, r, step.inverse.name, value, mask);
  }
  const int holds = check(dec, step, bits, width, *r);
  if (holds == 0) return false;
  if (holds == 1) {
    r->constrained += width;
    return true;
  }
  if (r->check_count == kMaxChecks) return false;
  r->checks[r->check_count++] = {static_cast<std::uint16_t>(index),
                                 static_cast<std::uint8_t>(width), bits};
  return true;
}

// Checks that wait: those that can be told now are told.
bool settle_checks(const IrpDecoder& dec, Reading* r) {
  std::uint8_t kept = 0;
  for (std::uint8_t n = 0; n < r->check_count; ++n) {
    const Check& waiting = r->checks[n];
    const int holds = check(dec, dec.steps[waiting.step], waiting.bits, waiting.width, *r);
    if (holds == 0) return false;
    if (holds == 1) {
      r->constrained += waiting.width;
    } else {
      r->checks[kept++] = waiting;
    }
  }
  r->check_count = kept;
  return true;
}

// A piece's body read once per decode for every row that has it: where it
// began, whether it read, where it ended (what closes it still pending),
// its bits as sent.
struct BodyRead {
  std::uint64_t body;
  Cursor at;
  bool read;
  Cursor after;
  std::uint64_t bits[kPieceBitsRoom];
};

inline constexpr std::size_t kBodyCacheRoom = 64;  // a power of two

struct BodyCache {
  BodyRead entries[kBodyCacheRoom];
  bool used[kBodyCacheRoom];

  static std::size_t slot(std::uint64_t body, std::size_t i) {
    return static_cast<std::size_t>((body ^ (body >> 29) ^ (i * 0x9E3779B97F4A7C15u)) >> 7) &
           (kBodyCacheRoom - 1);
  }

  static bool same(const Cursor& a, const Cursor& b) {
    return a.i == b.i && a.begin == b.begin && a.end == b.end && a.t == b.t && a.ref == b.ref &&
           a.sign == b.sign && a.pending == b.pending && a.extent == b.extent && a.lone == b.lone;
  }

  // Open addressing: a few slots on from the first, the first free one
  // taken; bodies are few enough per code that a full run is rare.
  static constexpr std::size_t kProbes = 8;

  BodyRead* find(std::uint64_t body, const Cursor& c) {
    const std::size_t home = slot(body, c.i);
    for (std::size_t k = 0; k < kProbes; ++k) {
      const std::size_t n = (home + k) & (kBodyCacheRoom - 1);
      if (!used[n]) return nullptr;
      BodyRead& e = entries[n];
      if (e.body == body && same(e.at, c)) return &e;
    }
    return nullptr;
  }

  BodyRead* take(std::uint64_t body, const Cursor& c) {
    const std::size_t home = slot(body, c.i);
    for (std::size_t k = 0; k < kProbes; ++k) {
      const std::size_t n = (home + k) & (kBodyCacheRoom - 1);
      if (used[n]) continue;
      used[n] = true;
      return &entries[n];
    }
    return &entries[home];
  }

  void clear() {
    for (bool& u : used) u = false;
  }
};

// What a decode keeps of the signal's reading for every row.
struct Caches {
  FieldCache fields;
  BodyCache bodies;

  void clear() {
    fields.clear();
    bodies.clear();
  }
};

void put_bits(std::uint64_t* stream, int at, std::uint64_t raw, int width) {
  if (width <= 0) return;
  stream[at / 64] |= raw << (at % 64);
  if (at % 64 + width > 64) stream[at / 64 + 1] |= raw >> (64 - at % 64);
}

std::uint64_t get_bits(const std::uint64_t* stream, int at, int width) {
  if (width <= 0) return 0;
  std::uint64_t raw = stream[at / 64] >> (at % 64);
  if (at % 64 + width > 64) raw |= stream[at / 64 + 1] << (64 - at % 64);
  return raw & mask_of(width);
}

// Reads a mark, space or extent step; false when the signal does not fit it.
bool push_timing(const Signal& s, Cursor* c, const IrpDecodeStep& step, bool first) {
  switch (step.kind) {
    case IrpDecodeStepKind::kMark:
      if (!push(s, c, 1, step.us)) return false;
      // A lead mark tells rows apart: only a later mark alone may stretch.
      c->lone = !first && c->pending == step.us;
      return true;
    case IrpDecodeStepKind::kSpace: return push(s, c, -1, step.us);
    default: return push_extent(s, c, step.us);
  }
}

// Reads a piece's body: its durations and its fields' bits as sent,
// leaving what they say to each row and the gaps that close it pending.
bool read_body(const IrpDecoder& dec, const IrpDecodePiece& piece, const Signal& s, Cursor* c,
               FieldCache* cache, std::uint64_t* stream) {
  Chunk chunk{};
  int at = 0;
  for (std::size_t j = piece.first; j < piece.closing; ++j) {
    const IrpDecodeStep& step = dec.steps[j];
    switch (step.kind) {
      case IrpDecodeStepKind::kMark:
      case IrpDecodeStepKind::kSpace:
      case IrpDecodeStepKind::kExtent:
        if (!push_timing(s, c, step, j == piece.first)) return false;
        break;
      case IrpDecodeStepKind::kField: {
        std::uint64_t raw = 0;
        if (!read_raw(dec, step, step.width, s, c, &chunk, cache, &raw)) return false;
        put_bits(stream, at, raw, step.width);
        at += step.width;
        break;
      }
      case IrpDecodeStepKind::kAssignment: break;
    }
  }
  return chunk.left == 0;
}

// What the bits of a piece's body say, for one row.
bool interpret(const IrpDecoder& dec, const IrpDecodePiece& piece, const std::uint64_t* stream,
               Reading* r) {
  int at = 0;
  const std::size_t end = static_cast<std::size_t>(piece.first) + piece.count;
  for (std::size_t j = piece.first; j < end; ++j) {
    const IrpDecodeStep& step = dec.steps[j];
    if (step.kind == IrpDecodeStepKind::kField) {
      if (!apply_field(dec, j, get_bits(stream, at, step.width), step.width, r)) return false;
      at += step.width;
    } else if (step.kind == IrpDecodeStepKind::kAssignment) {
      std::int64_t x = 0;
      if (step.target < kIrpMaxNames && irp_evaluate(*dec.tree, step.value, r->values, &x)) {
        r->values.value[step.target] = x;
        set_known(r, step.target);
      }
    }
  }
  return settle_checks(dec, r);
}

bool read_piece(const IrpDecoder& dec, const IrpDecodePiece& piece, const Signal& s, Cursor* c,
                Reading* r, Caches* caches) {
  c->outliers = 0;
  c->free_closed = false;
  const double free_gap = dec.free_frame_gaps ? piece.free_close : 0;
  const std::size_t end = static_cast<std::size_t>(piece.first) + piece.count;
  if (piece.body != 0 && caches != nullptr) {
    BodyRead* e = caches->bodies.find(piece.body, *c);
    if (e == nullptr) {
      e = caches->bodies.take(piece.body, *c);
      e->body = piece.body;
      e->at = *c;
      e->after = *c;
      for (std::uint64_t& word : e->bits) word = 0;
      e->read = read_body(dec, piece, s, &e->after, &caches->fields, e->bits);
    }
    if (!e->read) return false;
    *c = e->after;
    for (std::size_t j = piece.closing; j < end; ++j) {
      const IrpDecodeStep& step = dec.steps[j];
      if (step.kind != IrpDecodeStepKind::kAssignment &&
          !push_timing(s, c, step, j == piece.first)) {
        return false;
      }
    }
    return close_final(s, c, free_gap) && interpret(dec, piece, e->bits, r);
  }
  Chunk chunk{};
  FieldCache* cache = caches != nullptr ? &caches->fields : nullptr;
  for (std::size_t j = piece.first; j < end; ++j) {
    const IrpDecodeStep& step = dec.steps[j];
    switch (step.kind) {
      case IrpDecodeStepKind::kMark:
      case IrpDecodeStepKind::kSpace:
      case IrpDecodeStepKind::kExtent:
        if (!push_timing(s, c, step, j == piece.first)) return false;
        break;
      case IrpDecodeStepKind::kField:
        if (!read_field(dec, j, s, c, r, &chunk, cache)) return false;
        break;
      case IrpDecodeStepKind::kAssignment: {
        std::int64_t x = 0;
        if (step.target < kIrpMaxNames && irp_evaluate(*dec.tree, step.value, r->values, &x)) {
          r->values.value[step.target] = x;
          set_known(r, step.target);
        }
        break;
      }
    }
  }
  return chunk.left == 0 && close_final(s, c, free_gap) && settle_checks(dec, r);
}

// What one way through the signal found.
struct Attempt {
  Reading reading;
  std::size_t unread;
  std::uint16_t frames[3];
  bool parts_fit;
  bool follows;  // another code of the row follows what was read
  bool exact;    // the row's own layout: its intro in the once part, one repeat in the repeat part
  std::uint16_t free_gaps;  // frames closed by a gap not their own
};

// Room for one decode: made once per call, reused for every row.
struct Workspace {
  Attempt attempts[2];
  Reading work;
  Reading trial;
  Caches caches;  // emptied for each signal
};

// Clears what a new frame may read afresh: the toggles.
void forget_toggles(const IrpDecoder& dec, Reading* r) {
  for (std::uint8_t n = 0; n < dec.toggle_count; ++n) {
    const std::uint8_t name = dec.toggles[n];
    r->values.value[name] = 0;
    r->known[name] = 0;
    r->values.known[name] = false;
    if (name < 32) r->known_names &= ~(std::uint32_t{1} << name);
  }
}

// Parameters no field carried: when the waiting checks use them and their
// ranges are small, the one set of values that satisfies every check.
bool solve_unknown(const IrpDecoder& dec, Reading* r, Reading* trial) {
  std::uint8_t unknown[kIrpMaxNames];
  std::size_t unknown_count = 0;
  std::int64_t tries = 1;
  bool narrow = true;  // few enough values to try them all
  for (std::uint8_t p = 0; p < dec.tree->parameter_count; ++p) {
    const IrpParameter& parameter = dec.tree->parameters[p];
    if (r->values.known[parameter.name]) continue;
    unknown[unknown_count++] = p;
    // Unsigned: a range may span all 64 bits.
    const std::uint64_t span =
        static_cast<std::uint64_t>(parameter.max) - static_cast<std::uint64_t>(parameter.min);
    if (span >= 4096 || tries * static_cast<std::int64_t>(span + 1) > 4096) {
      narrow = false;
    } else {
      tries *= static_cast<std::int64_t>(span + 1);
    }
  }
  if (unknown_count == 0) return true;
  if (r->check_count == 0) {
    // Nothing in the signal depends on them: their defaults.
    for (std::size_t n = 0; n < unknown_count; ++n) {
      const IrpParameter& parameter = dec.tree->parameters[unknown[n]];
      std::int64_t x = 0;
      if (parameter.default_value == kIrpNone ||
          !irp_evaluate(*dec.tree, parameter.default_value, r->values, &x)) {
        return false;
      }
      r->values.value[parameter.name] = x;
      set_known(r, parameter.name);
    }
    return true;
  }
  if (!narrow) return false;
  copy(trial, *r, dec.tree->name_count);
  int solutions = 0;
  std::int64_t found[kIrpMaxNames] = {};
  for (std::int64_t t = 0; t < tries && solutions < 2; ++t) {
    std::int64_t rest = t;
    bool all = true;
    for (std::size_t n = 0; n < unknown_count; ++n) {
      const IrpParameter& parameter = dec.tree->parameters[unknown[n]];
      const std::int64_t range = parameter.max - parameter.min + 1;
      const std::int64_t value = parameter.min + rest % range;
      // Bits a field did carry (G.I.4DTV sends two of D's three) hold.
      const std::uint8_t name = parameter.name;
      all = all &&
            ((static_cast<std::uint64_t>(value ^ r->values.value[name]) & r->known[name]) == 0);
      trial->values.value[name] = value;
      set_known(trial, name);
      rest /= range;
    }
    for (std::uint8_t c = 0; c < trial->check_count && all; ++c) {
      const Check& waiting = trial->checks[c];
      all = check(dec, dec.steps[waiting.step], waiting.bits, waiting.width, *trial) == 1;
    }
    if (!all) continue;
    ++solutions;
    for (std::size_t n = 0; n < unknown_count; ++n) {
      const std::uint8_t name = dec.tree->parameters[unknown[n]].name;
      found[name] = trial->values.value[name];
    }
  }
  // None fits, or more than one: no guess.
  if (solutions != 1) return false;
  for (std::size_t n = 0; n < unknown_count; ++n) {
    const std::uint8_t name = dec.tree->parameters[unknown[n]].name;
    r->values.value[name] = found[name];
    set_known(r, name);
  }
  return true;
}

// The piece after `p` in the order a device sends them; -1 after the last.
int next_piece(const IrpDecoder& dec, int p) {
  const int intro = dec.intro_count, repeat = dec.repeat_count, ending = dec.ending_count;
  if (p < intro) {
    if (p + 1 < intro) return p + 1;
    if (repeat > 0) return intro;
    return ending > 0 ? intro + repeat : -1;
  }
  if (p < intro + repeat) return p + 1 < intro + repeat ? p + 1 : intro;
  return p + 1 < intro + repeat + ending ? p + 1 : -1;
}

// Whether what follows the pieces read is a frame of the row by itself,
// with other values than they have: then the signal is not one code.
bool other_code_follows(const IrpDecoder& dec, const Signal& s, const Cursor& c,
                        const Reading& read, Reading* work, Caches* cache) {
  const std::size_t names = dec.tree->name_count;
  const int pieces = dec.intro_count + dec.repeat_count + dec.ending_count;
  for (int p = 0; p < pieces; ++p) {
    if (dec.pieces[p].lead_in) continue;
    Cursor at = c;
    reset(work, names);
    if (!read_piece(dec, dec.pieces[p], s, &at, work, cache)) continue;
    for (std::uint8_t n = 0; n < dec.tree->parameter_count; ++n) {
      const IrpParameter& parameter = dec.tree->parameters[n];
      if (parameter.memory) continue;
      const std::uint64_t both = read.known[parameter.name] & work->known[parameter.name];
      const auto a = static_cast<std::uint64_t>(read.values.value[parameter.name]);
      const auto b = static_cast<std::uint64_t>(work->values.value[parameter.name]);
      if (((a ^ b) & both) != 0) return true;
    }
  }
  return false;
}

// Reads the signal from its start as the row's pieces, beginning at the
// intro (start 0) or the repeat (start 1).
bool attempt(const IrpDecoder& dec, const Signal& s, int start, Workspace* ws, Attempt* out) {
  const std::size_t names = dec.tree->name_count;
  Cursor c{};
  c.end = s.once > 0 ? s.once : s.total;
  c.absolute = dec.absolute_tolerance;
  c.relative = dec.relative_tolerance;
  // What the pieces read so far say, and where the next is read into:
  // they change places when it reads.
  Reading* kept = &out->reading;
  Reading* next = &ws->work;
  reset(kept, names);
  out->frames[0] = out->frames[1] = out->frames[2] = 0;
  out->parts_fit = true;
  out->free_gaps = 0;
  bool toggle_seen[kIrpMaxNames];
  std::int64_t toggle[kIrpMaxNames];
  for (std::uint8_t n = 0; n < dec.toggle_count; ++n) toggle_seen[n] = false;
  const int intro = dec.intro_count, repeat = dec.repeat_count;
  const int ending_first = dec.ending_count > 0 ? intro + repeat : -1;
  int p = start == 0 ? 0 : intro;
  std::size_t pieces_read = 0;
  std::size_t frames = 0;
  std::size_t in_parts[2] = {};  // pieces read in the once part, in the repeat part
  bool passes_fit = start == 0 || intro == 0;
  while (p >= 0) {
    if (c.i == c.end) {
      if (c.end == s.total) break;
      c.begin = c.end;
      c.end = s.total;
    }
    const bool in_once = s.once > 0 && c.begin == 0;
    // After the intro or a whole repeat, the ending may come instead.
    int tries[2] = {p, -1};
    if (p == intro && repeat > 0 && ending_first >= 0 && pieces_read > 0) tries[1] = ending_first;
    Cursor at = c;
    bool read = false;
    for (int n = 0; n < 2 && !read && tries[n] >= 0; ++n) {
      at = c;
      copy(next, *kept, names);
      if (pieces_read > 0 && dec.toggle_count > 0) forget_toggles(dec, next);
      read = read_piece(dec, dec.pieces[tries[n]], s, &at, next, &ws->caches);
      // One widening a frame: a stretched mark and a gap not its own is
      // too far from the row to name it.
      read = read && !(at.free_closed && at.outliers > 0);
      if (read) p = tries[n];
    }
    if (!read) break;
    if (at.i == c.i) break;
    if (at.free_closed) ++out->free_gaps;
    c = at;
    Reading* read_into = next;
    next = kept;
    kept = read_into;
    // Toggles: the first frame's is the one shown.
    for (std::uint8_t n = 0; n < dec.toggle_count; ++n) {
      const std::uint8_t name = dec.toggles[n];
      if (kept->values.known[name] && !toggle_seen[n]) {
        toggle_seen[n] = true;
        toggle[n] = kept->values.value[name];
      }
    }
    const IrpDecodePiece& piece = dec.pieces[p];
    ++pieces_read;
    if (!piece.lead_in) {
      ++frames;
      ++out->frames[piece.pass];
    }
    if (in_once != (piece.pass == 0)) out->parts_fit = false;
    ++in_parts[in_once ? 0 : 1];
    if (piece.pass != (in_once ? 0 : 1)) passes_fit = false;
    p = next_piece(dec, p);
  }
  if (frames == 0) return false;
  if (c.i == c.end && c.end < s.total) {
    c.begin = c.end;
    c.end = s.total;
  }
  // Another code of the row after this one: the rest is unread, and the
  // row is named only when no row reads as far without one.
  out->follows = c.i < s.total && other_code_follows(dec, s, c, *kept, next, &ws->caches);
  out->unread = s.total - c.i;
  // A signal with nothing repeated says nothing of a repeat: it may be a
  // learner's first frame of any row of the frame's, so none is exact.
  out->exact = passes_fit && out->unread == 0 && repeat > 0 &&
               in_parts[0] == static_cast<std::size_t>(intro) &&
               in_parts[1] == static_cast<std::size_t>(repeat);
  if (kept != &out->reading) copy(&out->reading, *kept, names);
  Reading& r = out->reading;
  for (std::uint8_t n = 0; n < dec.toggle_count; ++n) {
    if (!toggle_seen[n]) continue;
    r.values.value[dec.toggles[n]] = toggle[n];
    set_known(&r, dec.toggles[n]);
  }
  std::uint32_t checked = 0;
  for (std::uint8_t n = 0; n < r.check_count; ++n) checked |= dec.steps[r.checks[n].step].uses;
  for (std::uint8_t n = 0; n < dec.tree->parameter_count; ++n) {
    const std::uint8_t name = dec.tree->parameters[n].name;
    // The signal carries only some of its bits (Zenith's F past its D
    // bits): the rest are 0, which renders the same signal. When a waiting
    // check uses the rest (G.I.4DTV's D:1:2), the checks tell them.
    if (name >= kIrpMaxNames || (checked >> name & 1) != 0) continue;
    if (r.known[name] != 0) set_known(&r, name);
  }
  if (!solve_unknown(dec, &r, &ws->trial) || !settle_checks(dec, &r) || r.check_count != 0) {
    return false;
  }
  for (std::uint8_t n = 0; n < dec.tree->parameter_count; ++n) {
    const IrpParameter& parameter = dec.tree->parameters[n];
    const std::int64_t v = r.values.value[parameter.name];
    if (!r.values.known[parameter.name] || v < parameter.min || v > parameter.max) return false;
    // A range narrower than the bits that carry it fixes the rest.
    const int carried = popcount(r.known[parameter.name]);
    if (carried > dec.range_bits[parameter.name]) {
      r.constrained += carried - dec.range_bits[parameter.name];
    }
  }
  return true;
}

bool valid_signal(const IrSignal& signal, Signal* s, bool any_carrier = false) {
  if (signal.once_length > kMaxCcfBursts ||
      signal.repeat_length > kMaxCcfBursts - signal.once_length) {
    return false;
  }
  s->d = signal.durations;
  s->once = signal.once_length;
  s->total = signal.once_length + signal.repeat_length;
  if (s->total == 0 ||
      (!any_carrier && (!(signal.frequency_hz > 0) || !std::isfinite(signal.frequency_hz)))) {
    return false;
  }
  // Written so that NaN and infinity fail too, and without a branch per
  // duration.
  bool bad = false;
  for (std::size_t i = 0; i < s->total; ++i) bad |= !(s->d[i] > 0 && s->d[i] < 1e12);
  return !bad;
}

bool carrier_fits(const IrpDecoder& dec, double hz) {
  return hz >= dec.carrier_low && hz <= dec.carrier_high;
}

// Whether the signal's first two durations may begin a decode of the row
// from `start`.
bool may_start(const IrpDecoder& dec, int start, double first, double second) {
  return dec.starts[start] && first >= dec.first_low[start] && first <= dec.first_high[start] &&
         second >= dec.second_low[start] && second <= dec.second_high[start];
}

// The better of two ways through a signal for one row.
bool better_attempt(const Attempt& a, const Attempt& b) {
  if (a.unread != b.unread) return a.unread < b.unread;
  if (a.follows != b.follows) return b.follows;
  if (a.free_gaps != b.free_gaps) return a.free_gaps < b.free_gaps;
  if (a.exact != b.exact) return a.exact;
  if (a.parts_fit != b.parts_fit) return a.parts_fit;
  return a.reading.constrained > b.reading.constrained;
}

void fill(const IrpDecoder& dec, const Attempt& a, int row, IrpDecode* decode) {
  *decode = IrpDecode{};
  decode->row = row;
  decode->decoder = &dec;
  for (std::uint8_t n = 0; n < dec.tree->parameter_count; ++n) {
    decode->values[n] = a.reading.values.value[dec.tree->parameters[n].name];
  }
  decode->value_count = dec.tree->parameter_count;
  decode->intro_frames = a.frames[0];
  decode->repeat_frames = a.frames[1];
  decode->ending_frames = a.frames[2];
  decode->unread = a.unread;
  decode->parts_fit = a.parts_fit;
  decode->exact = a.exact;
  decode->follows = a.follows;
  decode->constrained_bits = a.reading.constrained;
  decode->carrier_hz = dec.carrier_hz;
}

// The best way through the signal for one row, or nullptr.
const Attempt* decode_row(const IrpDecoder& dec, const Signal& s, Workspace* ws) {
  const Attempt* best = nullptr;
  const double second = s.total > 1 ? s.d[1] : 0;
  for (int start = 0; start < 2; ++start) {
    if (!may_start(dec, start, s.d[0], second)) continue;
    Attempt* into = &ws->attempts[best == &ws->attempts[0] ? 1 : 0];
    if (!attempt(dec, s, start, ws, into)) continue;
    if (best == nullptr || better_attempt(*into, *best)) best = into;
  }
  return best;
}

// What ranks one row's fit against another's.
struct Rank {
  std::size_t row;
  bool added;  // a row the table lacks
  std::size_t unread;
  bool follows;
  std::uint16_t free_gaps;  // a row that closes its frames with its own gaps goes first
  double distance;          // from the code's carrier, Hz
  bool exact;
  bool parts_fit;
  int constrained;
};

bool ranks_before(const IrpDecodeTable& table, const Rank& a, const Rank& b) {
  if (a.added != b.added) {
    // A table row that reads one code and sees another of its own after it
    // gives way to an added row that reads them both as one.
    const Rank& own = a.added ? b : a;
    const Rank& added = a.added ? a : b;
    if (own.follows && own.unread > 0 && added.unread == 0) return a.added;
    return b.added;
  }
  if (a.unread != b.unread) return a.unread < b.unread;
  if (a.follows != b.follows) return b.follows;
  if (a.free_gaps != b.free_gaps) return a.free_gaps < b.free_gaps;
  if (a.distance != b.distance) return a.distance < b.distance;
  if (a.exact != b.exact) return a.exact;
  if (a.parts_fit != b.parts_fit) return a.parts_fit;
  if (a.constrained != b.constrained) return a.constrained > b.constrained;
  if (table.preferred != nullptr) {
    if (table.preferred(a.row, b.row)) return true;
    if (table.preferred(b.row, a.row)) return false;
  }
  return a.row < b.row;
}

// What the database says of the row allows the fit: a last gap read at
// least its minimum lead-out, a frame of the repeat when it needs one; a
// row the table lacks reads the whole signal.
bool facts_allow(const IrpDecoder& dec, const Signal& s, const Attempt& fit) {
  if (dec.added && fit.unread != 0) return false;
  if (dec.reject_repeatless && fit.frames[1] == 0) return false;
  const std::size_t last = s.total - fit.unread;
  return !(dec.minimum_leadout > 0 && last > 0 && s.d[last - 1] < dec.minimum_leadout);
}

// A row fits in two forms: the better one stays. False when `next` is the
// worse; when it is the better, the other leaves `ranked`.
bool drop_other_form(const IrpDecodeTable& table, const Rank& next, Rank* ranked,
                     std::size_t* count) {
  for (std::size_t n = 0; n < *count; ++n) {
    if (ranked[n].row != next.row) continue;
    if (!ranks_before(table, next, ranked[n])) return false;
    for (std::size_t m = n + 1; m < *count; ++m) ranked[m - 1] = ranked[m];
    --*count;
    return true;
  }
  return true;
}

}  // namespace

bool irp_make_decoder(const IrpTree& tree, const char* name, IrpDecoder* decoder, char* error,
                      std::size_t error_size) {
  return irp_make_decoder(tree, name, IrpDecodeTolerance{}, decoder, error, error_size);
}

bool irp_make_decoder(const IrpTree& tree, const char* name, const IrpDecodeTolerance& tolerance,
                      IrpDecoder* decoder, char* error, std::size_t error_size) {
  *decoder = IrpDecoder{};
  decoder->absolute_tolerance = tolerance.absolute;
  decoder->relative_tolerance = tolerance.relative;
  decoder->tree = &tree;
  decoder->name = name != nullptr ? name : "";
  decoder->carrier_hz = tree.carrier_hz;
  for (std::size_t n = 0; n < kIrpMaxNames; ++n) {
    decoder->parameter_min[n] = INT64_MIN;
    decoder->parameter_max[n] = INT64_MAX;
  }
  if (error_size > 0) error[0] = '\0';
  // Made once per thread: zeroing it for each of hundreds of rows is most of
  // what making them costs.
  static thread_local DecoderRoom room;
  Builder b{tree, decoder, error, error_size, room.codings, room.steps};
  if (!(tree.carrier_hz > 0)) return b.fail("no carrier");
  for (std::uint16_t i = 0; i < tree.item_count; ++i) {
    const IrpItemKind kind = tree.items[i].kind;
    if ((kind == IrpItemKind::kFlash || kind == IrpItemKind::kGap ||
         kind == IrpItemKind::kExtent) &&
        tree.items[i].value != kIrpNone) {
      return b.fail("a duration given by a name");
    }
  }
  if (tree.stream == kIrpNone || tree.stream >= tree.item_count ||
      tree.items[tree.stream].kind != IrpItemKind::kGroup) {
    return b.fail("no IR stream");
  }
  if (!b.group(tree.items[tree.stream], -1) || !b.finish()) return false;
  // A table keeps hundreds of decoders for the whole run: each keeps only
  // the steps and bit codings it has.
  decoder->coding_room.reset(new IrpDecodeBitCoding[decoder->coding_count + 1]);
  decoder->step_room.reset(new IrpDecodeStep[decoder->step_count + 1]);
  for (std::uint8_t n = 0; n < decoder->coding_count; ++n) {
    if (b.compiled[n]) decoder->coding_room[n] = room.codings[n];
  }
  for (std::uint16_t n = 0; n < decoder->step_count; ++n) decoder->step_room[n] = room.steps[n];
  decoder->codings = decoder->coding_room.get();
  decoder->steps = decoder->step_room.get();
  return true;
}

bool irp_decode_with(const IrpDecoder& decoder, const IrSignal& signal, IrpDecode* decode) {
  *decode = IrpDecode{};
  Signal s{};
  if (decoder.tree == nullptr || !valid_signal(signal, &s) ||
      !carrier_fits(decoder, signal.frequency_hz)) {
    return false;
  }
  Workspace ws;
  ws.caches.clear();
  const Attempt* best = decode_row(decoder, s, &ws);
  if (best == nullptr) return false;
  fill(decoder, *best, 0, decode);
  return true;
}

namespace {

// irp_decode of the signal `s` whose carrier is `hz`, or any carrier.
bool decode_table(const IrpDecodeTable& table, const Signal& s, double hz, bool any_carrier,
                  Workspace* ws, IrpDecode* decode) {
  *decode = IrpDecode{};
  ws->caches.clear();
  // A signal of one duration reads as nothing: no second to look at.
  const double second = s.total > 1 ? s.d[1] : 0;
  // The fits so far, best first; one more than `also` holds.
  Rank ranked[kIrpMaxAlso + 1];
  std::size_t ranked_count = 0;
  const std::uint64_t* candidates =
      table.index != nullptr ? table.index->rows[irp_index_bucket(s.d[0])] : nullptr;
  for (std::size_t row = 0; row < table.count; ++row) {
    if (candidates != nullptr) {
      // Straight to the next row the first duration may begin.
      std::uint64_t word = candidates[row / 64] >> (row % 64);
      while (word == 0 && row / 64 + 1 < kIrpIndexWords && row / 64 + 1 < (table.count + 63) / 64) {
        row = (row / 64 + 1) * 64;
        word = candidates[row / 64];
      }
      if (word == 0) break;
      row += static_cast<std::size_t>(popcount((word & (~word + 1)) - 1));
      if (row >= table.count) break;
    }
    const IrpDecoder& dec = table.rows[row];
    if (!(any_carrier || carrier_fits(dec, hz)) || dec.tree == nullptr ||
        !(may_start(dec, 0, s.d[0], second) || may_start(dec, 1, s.d[0], second))) {
      continue;
    }
    const Attempt* fit = decode_row(dec, s, ws);
    if (fit == nullptr || !facts_allow(dec, s, *fit)) continue;
    const std::size_t named = dec.names_row >= 0 ? static_cast<std::size_t>(dec.names_row) : row;
    const Rank next{named,        dec.added,      fit->unread,
                    fit->follows, fit->free_gaps, any_carrier ? 0 : std::fabs(hz - dec.carrier_hz),
                    fit->exact,   fit->parts_fit, fit->reading.constrained};
    if (!drop_other_form(table, next, ranked, &ranked_count)) continue;
    std::size_t at = ranked_count;
    while (at > 0 && ranks_before(table, next, ranked[at - 1])) --at;
    if (at > kIrpMaxAlso) continue;
    if (at == 0) fill(dec, *fit, static_cast<int>(named), decode);
    const std::size_t last = ranked_count < kIrpMaxAlso + 1 ? ranked_count : kIrpMaxAlso;
    for (std::size_t n = last; n > at; --n) ranked[n] = ranked[n - 1];
    ranked[at] = next;
    if (ranked_count < kIrpMaxAlso + 1) ++ranked_count;
  }
  if (ranked_count == 0) return false;
  decode->also_count = 0;
  for (std::size_t n = 1; n < ranked_count; ++n) {
    decode->also[decode->also_count++] = static_cast<int>(ranked[n].row);
  }
  return true;
}

// The signal from its duration `from` (a mark) on.
Signal rest_of(const Signal& s, std::size_t from) {
  return Signal{s.d + from, from < s.once ? s.once - from : 0, s.total - from};
}

// Noise a decode passes over before the first frame: a short burst, then
// silence as long as a device leaves between frames.
inline constexpr std::size_t kMaxNoise = 16;
inline constexpr double kNoiseGapUs = 15000;

// Whether the durations of `s` before `from` are noise before the frame a
// decode from `from` names: a burst of a few, shorter than the gap after
// them, which is clearly longer than anything the frame holds, and not
// begun with the lead mark the row's frames begin with (that is the row's
// own signal, read wrong or out of order).
// Noise that opens with a whole symbol of the row's first field, mark and
// space, is the row's own frame read wrong: a frame of variable length
// reads on from a later bit.
bool opens_with_own_symbol(const IrpDecoder& dec, const IrpDecodeStep& step, const Signal& s) {
  if (step.kind != IrpDecodeStepKind::kField || s.total < 2) return false;
  const IrpDecodeBitCoding& coding = dec.codings[step.coding];
  for (std::uint8_t k = 0; k < coding.symbol_count; ++k) {
    const IrpDecodeSymbol& symbol = coding.symbols[k];
    if (symbol.count < 2 || !symbol.first_on) continue;
    if (std::fabs(s.d[0] - symbol.us[0]) <= tolerance(dec, symbol.us[0]) &&
        std::fabs(s.d[1] - symbol.us[1]) <= tolerance(dec, symbol.us[1])) {
      return true;
    }
  }
  return false;
}

bool noise_before(const Signal& s, std::size_t from, const IrpDecode& decode) {
  const IrpDecoder& dec = *decode.decoder;
  const int first = decode.intro_frames > 0 || dec.repeat_count == 0 ? 0 : dec.intro_count;
  const double gap = s.d[from - 1];
  if (from > kMaxNoise || gap < kNoiseGapUs || gap < dec.pieces[first].free_gap) return false;
  for (std::size_t i = 0; i + 1 < from; ++i) {
    if (s.d[i] >= gap) return false;
  }
  for (int start = 0; start < 2; ++start) {
    // A lead mark tells alone; a bit needs its mark and space.
    if (!dec.starts[start]) continue;
    const IrpDecodePiece& piece = dec.pieces[start == 0 ? 0 : dec.intro_count];
    if (dec.steps[piece.first].kind == IrpDecodeStepKind::kMark) {
      if (s.d[0] >= dec.first_low[start] && s.d[0] <= dec.first_high[start]) return false;
    } else if (opens_with_own_symbol(dec, dec.steps[piece.first], s)) {
      return false;
    }
  }
  return true;
}

// decode_table, skipping what comes before the first frame when nothing
// reads from the signal's start.
bool decode_skipping(const IrpDecodeTable& table, const Signal& s, double hz, bool any_carrier,
                     Workspace* ws, IrpDecode* decode) {
  if (decode_table(table, s, hz, any_carrier, ws, decode)) return true;
  for (std::size_t from = 2; from <= kMaxNoise && from + 2 <= s.total; from += 2) {
    if (decode_table(table, rest_of(s, from), hz, any_carrier, ws, decode) &&
        noise_before(s, from, *decode)) {
      decode->skipped = from;
      return true;
    }
  }
  *decode = IrpDecode{};
  return false;
}

bool decode_signal(const IrpDecodeTable& table, const IrSignal& signal, bool any_carrier,
                   IrpDecode* decode) {
  Signal s{};
  if (!valid_signal(signal, &s, any_carrier)) {
    *decode = IrpDecode{};
    return false;
  }
  Workspace ws;
  return decode_skipping(table, s, signal.frequency_hz, any_carrier, &ws, decode);
}

}  // namespace

bool irp_decode(const IrpDecodeTable& table, const IrSignal& signal, IrpDecode* decode) {
  return decode_signal(table, signal, false, decode);
}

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

// A piece's body key, and the gaps that close it: their total, or the
// extent.
struct Body {
  std::uint64_t key;
  double gap;
  bool extent;
};

Body body_of(const IrpDecoder& dec, const IrpDecodePiece& piece) {
  Body body{piece.layout, 0, false};
  for (std::size_t j = static_cast<std::size_t>(piece.first) + piece.count; j > piece.closing;) {
    const IrpDecodeStep& step = dec.steps[--j];
    if (step.kind == IrpDecodeStepKind::kExtent) {
      body.extent = true;
      body.gap = step.us;
    } else if (step.kind == IrpDecodeStepKind::kSpace && !body.extent) {
      body.gap += step.us;
    }
  }
  return body;
}

// Whether the gap that closes one of the row's pieces is all that tells it
// from a piece of the same body, of this row or another: then its frames
// must close with their own gaps.
bool gap_tells_apart(const IrpDecoder* rows, std::size_t count, std::size_t row) {
  const IrpDecoder& dec = rows[row];
  const int pieces = dec.intro_count + dec.repeat_count + dec.ending_count;
  for (int p = 0; p < pieces; ++p) {
    const Body body = body_of(dec, dec.pieces[p]);
    if (body.key == 0) continue;
    for (std::size_t m = 0; m < count; ++m) {
      const IrpDecoder& other = rows[m];
      if (other.tree == nullptr) continue;
      const int others = other.intro_count + other.repeat_count + other.ending_count;
      for (int q = 0; q < others; ++q) {
        if (m == row && q == p) continue;
        const Body theirs = body_of(other, other.pieces[q]);
        if (theirs.key != body.key) continue;
        const double longer = body.gap > theirs.gap ? body.gap : theirs.gap;
        if (theirs.extent != body.extent ||
            std::fabs(theirs.gap - body.gap) > tolerance(dec, longer)) {
          return true;
        }
      }
    }
  }
  return false;
}

inline constexpr double kMinFreeGapUs = 10000;

static_assert(kDecoderRoom <= kIrpIndexWords * 64, "the index holds a bit per row");

// Marks in `index` the ranges of a first duration each row may begin with.
void make_index(const IrpDecoder* rows, std::size_t count, IrpDecodeIndex* index) {
  for (std::size_t row = 0; row < count; ++row) {
    const IrpDecoder& dec = rows[row];
    if (dec.tree == nullptr) continue;
    for (int start = 0; start < 2; ++start) {
      if (!dec.starts[start]) continue;
      const std::size_t last = irp_index_bucket(dec.first_high[start]);
      for (std::size_t b = irp_index_bucket(dec.first_low[start]); b <= last; ++b) {
        index->rows[b][row / 64] |= std::uint64_t{1} << (row % 64);
      }
    }
  }
}

struct BuiltTable {
  IrpDecoder rows[kDecoderRoom];
  IrpDecodeIndex index{};
  IrpDecodeTable table;

  BuiltTable() {
    std::size_t count = irp_protocol_count();
    if (count > kDecoderRoom) count = kDecoderRoom;
    for (std::size_t n = 0; n < count; ++n) {
      const IrpProtocol* row = irp_protocol_at(n);
      // A row this decoder cannot read stays empty and is never named.
      if (!made_with_facts(*row, row->tree, false, &rows[n])) rows[n] = IrpDecoder{};
    }
    for (std::size_t f = 0; f < irp_protocol_form_count() && count < kDecoderRoom; ++f) {
      const IrpProtocolForm* form = irp_protocol_form_at(f);
      if (!made_with_facts(*form->row, form->tree, true, &rows[count])) continue;
      rows[count++].names_row = form->row->index;
    }
    // Any row's frames may close with a gap of their own, unless that gap
    // is what tells them from another's. The database's rows and forms keep
    // the gaps it gives: a form read that freely takes its row's codes at
    // another unit.
    for (std::size_t n = 0; n < count; ++n) {
      IrpDecoder& dec = rows[n];
      if (dec.tree == nullptr || dec.free_frame_gaps || dec.added || dec.names_row >= 0 ||
          gap_tells_apart(rows, count, n)) {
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
    make_index(rows, count, &index);
    table.rows = rows;
    table.count = count;
    table.preferred = preferred_rows;
    table.index = &index;
  }
};

}  // namespace

std::size_t irp_index_bucket(double us) {
  // Sixteen a doubling, from 1 us to 65 ms and past.
  if (!(us > 1)) return 0;
  const double b = std::log2(us) * 16;
  return b >= static_cast<double>(kIrpIndexBuckets - 1) ? kIrpIndexBuckets - 1
                                                        : static_cast<std::size_t>(b);
}

const IrpDecodeTable& irp_decode_table() {
  static const BuiltTable built;
  return built.table;
}

bool irp_decode(const IrSignal& signal, IrpDecode* decode) {
  return irp_decode(irp_decode_table(), signal, decode);
}

bool irp_decode_any_carrier(const IrpDecodeTable& table, const IrSignal& signal,
                            IrpDecode* decode) {
  return decode_signal(table, signal, true, decode);
}

bool irp_decode_any_carrier(const IrSignal& signal, IrpDecode* decode) {
  return irp_decode_any_carrier(irp_decode_table(), signal, decode);
}

bool irp_decode_codes(const IrpDecodeTable& table, const IrSignal& signal, IrpDecodeCodes* codes) {
  codes->count = 0;
  codes->skipped = 0;
  codes->unread = 0;
  Signal s{};
  if (!valid_signal(signal, &s)) return false;
  Workspace ws;
  // Each code is decoded from where the one before it stopped reading.
  std::size_t from = 0;
  while (codes->count < kIrpMaxCodes && from < s.total && (from & 1) == 0) {
    IrpDecode& code = codes->codes[codes->count];
    if (!decode_skipping(table, rest_of(s, from), signal.frequency_hz, false, &ws, &code)) break;
    ++codes->count;
    from = s.total - code.unread;
  }
  if (codes->count == 0) return false;
  codes->skipped = codes->codes[0].skipped;
  codes->unread = s.total - from;
  return true;
}

bool irp_decode_codes(const IrSignal& signal, IrpDecodeCodes* codes) {
  return irp_decode_codes(irp_decode_table(), signal, codes);
}

std::size_t irp_format_decode(const IrpDecode& decode, char* text, std::size_t size) {
  if (size == 0) return 0;
  text[0] = '\0';
  std::size_t length = 0;
  const auto append = [&](const char* format, auto... values) {
    if (length + 1 >= size) return;
    const int n = std::snprintf(text + length, size - length, format, values...);
    if (n < 0) return;
    length += static_cast<std::size_t>(n) < size - length ? static_cast<std::size_t>(n)
                                                          : size - length - 1;
  };
  if (decode.decoder == nullptr || decode.decoder->tree == nullptr) {
    append("%s", "unknown");
    return length;
  }
  const IrpTree& tree = *decode.decoder->tree;
  append("%s", decode.decoder->name);
  for (std::uint8_t n = 0; n < decode.value_count && n < tree.parameter_count; ++n) {
    append(" %s=%lld", tree.names[tree.parameters[n].name],
           static_cast<long long>(decode.values[n]));
  }
  return length;
}
