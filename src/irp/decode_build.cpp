// SPDX-License-Identifier: MIT
// Making a row's decoder: its stream walked into steps, cut into pieces
// at its extents and repeats, its bit codings compiled into symbols, the
// fields' inverses solved; then only what the row uses is kept.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "ircode/numbers.h"
#include "irp/decode.h"
#include "irp/decode_reader.h"
#include "irp/expression.h"

namespace irp_decode_internal {
namespace {

// Counts the bits up to the highest one set: 0 gives 0, 5 (binary 101) gives 3, 8 gives 4. For a
// power of two the result less one is its logarithm, which compile_coding relies on.
int bit_width(std::uint64_t value) {
  int width = 0;
  while (value != 0) {
    ++width;
    value >>= 1;
  }
  return width;
}

// Bits [from, to) set.
std::uint64_t span(int from, int to) {
  // Callers may pass ends outside 0..64 or in the wrong order; an empty range gives no bits
  // instead of an ill-formed mask.
  if (from < 0) from = 0;
  if (to > 64) to = 64;
  return to <= from ? 0 : mask_of(to) & ~mask_of(from);
}

// Room a decoder is made in, before what it uses is kept.
struct DecoderRoom {
  // Row n of `symbols` belongs to codings[n], whose `symbols` pointer leads into this room while
  // the decoder is being made. The next row made on the thread overwrites it all.
  IrpDecodeBitCoding codings[kIrpMaxBitCodings];
  IrpDecodeSymbol symbols[kIrpMaxBitCodings][kIrpMaxSymbols];
  IrpDecodeStep steps[kIrpMaxDecodeSteps];
  IrpDecodeName names[kIrpMaxNames];
  IrpDecodePiece pieces[kIrpMaxDecodePieces];
};

}  // namespace

// Its result is false on every path, so a caller can report and give up with one `return
// fail(...)`. With an error_size of 0 the buffer is not touched.
bool Builder::fail(const char* why) {
  if (error_size > 0) std::snprintf(error, error_size, "%s: %s", d->name, why);
  return false;
}

// Rounds the absolute tolerance to thousandths and the relative one to millionths before mixing
// them, so tiny floating point differences do not split keys. For 100 and 0.25 the key is 100000 *
// 1000003 + 250000.
std::uint64_t Builder::tolerance_key() const {
  return static_cast<std::uint64_t>(round_to_int64(d->absolute_tolerance * 1000)) * 1000003u +
         static_cast<std::uint64_t>(round_to_int64(d->relative_tolerance * 1e6));
}

// A unit given in carrier periods is turned into microseconds: 16 periods at 40000 Hz are 400 us.
// make_decoder has refused a carrier that is not above zero before this divides by it.
double Builder::unit_us() const {
  return tree.unit_in_periods ? tree.unit * 1e6 / tree.carrier_hz : tree.unit;
}

double Builder::duration_us(const IrpItem& item) const {
  switch (item.unit) {
    case IrpUnit::kUnits: return item.amount * unit_us();
    case IrpUnit::kMicroseconds: return item.amount;
    case IrpUnit::kMilliseconds: return item.amount * 1000;
    case IrpUnit::kPeriods: return item.amount * 1e6 / tree.carrier_hz;
  }
  return 0;
}

// Evaluates with no parameter values supplied, so it tells which expressions can be settled while
// the decoder is made. An absent expression counts as not constant; callers with an optional one,
// such as an offset, test for kIrpNone first.
bool Builder::constant(std::uint16_t expression, std::int64_t* value) const {
  if (expression == kIrpNone) return false;
  const IrpValues none;
  return irp_evaluate(tree, expression, none, value);
}

// Appends a signed duration to a symbol, joining it to one of its sign.
bool Builder::symbol_add(IrpDecodeSymbol* symbol, bool on, double us) {
  // A duration of zero or less takes no slot and does not break a run of one sign.
  if (us <= 0) return true;
  // Durations alternate in sign from first_on, so an odd count means the last one has the sign of
  // the first. With a mark of 500 and a space of 500 held, another space of 500 makes the space
  // 1000 rather than adding a third entry.
  if (symbol->count > 0 && ((symbol->count & 1) == 1) == (on == symbol->first_on)) {
    symbol->us[symbol->count - 1] += us;
    return true;
  }
  if (symbol->count == 0) symbol->first_on = on;
  // Tested after the joining above, so a full symbol can still have its last duration lengthened.
  if (symbol->count == kIrpMaxDecodeSymbolDurations)
    return fail("a symbol with too many durations");
  symbol->us[symbol->count++] = us;
  return true;
}

// A symbol's items: durations, and constant fields sent with `outer`.
bool Builder::symbol_items(const IrpItem& group, int outer, IrpDecodeSymbol* symbol) {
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
        // Symbol durations are worked out once, here, so a field inside a symbol must have a
        // value, width and offset that need no parameter. The ranges are checked before the casts
        // to int below; an absent offset stays 0.
        if (outer < 0 || !constant(item.value, &value) || !constant(item.width, &width) ||
            (item.offset != kIrpNone && !constant(item.offset, &offset)) || width < 0 ||
            width > 64 || offset < 0 || offset > 63) {
          return fail("a symbol holds a field that is not constant");
        }
        // group() compiles a group's coding before it walks the group's items, so the enclosing
        // coding is already complete when an inner symbol borrows its symbols.
        const IrpDecodeBitCoding& coding = codings[outer];
        // The loop below sends one bit per symbol, which only a two-symbol coding can do.
        if (coding.symbol_count != 2) return fail("a symbol holds a field of a multi-bit coding");
        const std::uint64_t bits =
            field_bits(value, item.complement, static_cast<int>(width), static_cast<int>(offset));
        // A reversed field flips the order the tree sets for all its fields. For a width of 4,
        // most significant first takes bits 3, 2, 1, 0.
        const bool msb_first = tree.msb != item.reversed;
        for (int k = 0; k < width; ++k) {
          const int at = msb_first ? static_cast<int>(width) - 1 - k : k;
          const IrpDecodeSymbol& bit = coding.symbols[(bits >> at) & 1];
          // The sign flips with each duration of the bit's symbol. Where one bit ends with the
          // sign the next begins with, symbol_add merges the two, as on the wire, where no edge
          // lies between them.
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
bool Builder::compile_coding(std::uint16_t index, int outer) {
  if (index >= kIrpMaxBitCodings || index >= tree.bit_coding_count)
    return fail("no such bit coding");
  // group() asks again each time it comes to the group, as when an enclosing repeat is unrolled;
  // the first compilation serves them all.
  if (compiled[index]) return true;
  const IrpBitCoding& source = tree.bit_codings[index];
  IrpDecodeBitCoding& coding = codings[index];
  coding = IrpDecodeBitCoding{};
  const int count = source.symbol_count;
  // Each symbol must stand for a whole number of bits, so the count has to be a power of two:
  // count & (count - 1) is 0 for 8 but 4 for 6.
  if (count < 2 || count > static_cast<int>(kIrpMaxSymbols) || (count & (count - 1)) != 0) {
    return fail("a bit coding of other than 2, 4, 8 or 16 symbols");
  }
  IrpDecodeSymbol* own = symbols[index];
  for (int s = 0; s < count; ++s) own[s] = IrpDecodeSymbol{};
  coding.symbols = own;
  coding.symbol_count = source.symbol_count;
  // Four symbols: bit_width(4) is 3, less one is 2 bits a symbol.
  coding.bits_per_symbol =
      static_cast<std::uint8_t>(bit_width(static_cast<std::uint64_t>(count)) - 1);
  for (int s = 0; s < count; ++s) {
    if (source.symbols[s] >= tree.item_count) return fail("a symbol out of the tree");
    if (!symbol_items(tree.items[source.symbols[s]], outer, &own[s])) return false;
    // From here on every symbol has at least one duration, which the reads of us[0] below depend
    // on.
    if (coding.symbols[s].count == 0) return fail("an empty symbol");
  }
  const auto sign = [](bool on) { return static_cast<std::int8_t>(on ? 1 : -1); };
  const auto last_on = [](const IrpDecodeSymbol& s) { return ((s.count & 1) == 1) == s.first_on; };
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
  // The tolerances are part of the key because two rows with the same symbols but other tolerances
  // may read the same field differently.
  mix(tolerance_key());
  for (int s = 0; s < count; ++s) {
    // The durations are stored without sign, so the starting sign has to be mixed in too, or a
    // symbol and its inverse would share a key.
    mix(coding.symbols[s].first_on ? 1 : 2);
    for (std::uint8_t n = 0; n < coding.symbols[s].count; ++n) {
      mix(static_cast<std::uint64_t>(round_to_int64(coding.symbols[s].us[n] * 100)));
    }
  }
  coding.key = key;
  for (int s = 0; s < count; ++s) {
    const IrpDecodeSymbol& symbol = coding.symbols[s];
    // The signs began as those of symbol 0; one symbol that disagrees makes the sign 0, meaning it
    // depends on the data, and it stays 0 for the rest of the loop.
    if (sign(symbol.first_on) != coding.first_sign) coding.first_sign = 0;
    if (sign(last_on(symbol)) != coding.last_sign) coding.last_sign = 0;
    // Pulse distance holds only if every symbol is one mark then one space, with marks within half
    // a microsecond of symbol 0's. One exception clears it for the whole coding.
    if (symbol.count != 2 || !symbol.first_on ||
        std::fabs(symbol.us[0] - coding.symbols[0].us[0]) > 0.5) {
      coding.pulse_distance = false;
    }
  }
  const IrpDecodeSymbol& a = coding.symbols[0];
  const IrpDecodeSymbol& b = coding.symbols[count > 1 ? 1 : 0];
  // Biphase needs two symbols of opposite starting sign with all four durations alike, such as
  // +889 -889 and -889 +889; `half` is then 889.
  coding.biphase = count == 2 && a.count == 2 && b.count == 2 && a.first_on != b.first_on &&
                   std::fabs(a.us[0] - a.us[1]) < 0.5 && std::fabs(b.us[0] - b.us[1]) < 0.5 &&
                   std::fabs(a.us[0] - b.us[0]) < 0.5;
  coding.half = a.us[0];
  compiled[index] = true;
  // This is the highest index compiled plus one, not how many were compiled: with only coding 2
  // made it is 3. Users of the range must therefore test `compiled`.
  if (index >= d->coding_count) d->coding_count = static_cast<std::uint8_t>(index + 1);
  return true;
}

IrpDecodeStep* Builder::add_step(IrpDecodeStepKind kind, const IrpItem& item) {
  if (d->step_count == kIrpMaxDecodeSteps) {
    fail("too many steps");
    return nullptr;
  }
  IrpDecodeStep* step = &steps[d->step_count++];
  *step = IrpDecodeStep{};
  step->kind = kind;
  // The index comes from pointer subtraction, so `item` must be an element of tree.items, not a
  // copy.
  step->item = static_cast<std::uint16_t>(&item - tree.items);
  return step;
}

// Ends the open piece, if it has anything to read.
bool Builder::close_piece() {
  bool reads = false;
  for (std::uint16_t j = piece_first; j < d->step_count; ++j) {
    reads = reads || steps[j].kind != IrpDecodeStepKind::kAssignment;
  }
  // Assignments alone make no piece, but their steps stay open because piece_first does not move:
  // they become the start of the next piece. With nothing open this is a harmless call, so groups
  // and extents can both close at the same place.
  if (!reads) return true;
  // `pass` only grows from 0 to 2, so the total so far is also the next free index, and the pieces
  // lie in the order intro, repeat, ending.
  const std::size_t count =
      static_cast<std::size_t>(d->intro_count) + d->repeat_count + d->ending_count;
  if (count == kIrpMaxDecodePieces) return fail("too many pieces");
  IrpDecodePiece& piece = pieces[count];
  piece = IrpDecodePiece{};
  piece.first = piece_first;
  piece.count = static_cast<std::uint16_t>(d->step_count - piece_first);
  piece.pass = pass;
  if (pass == 0) ++d->intro_count;
  if (pass == 1) ++d->repeat_count;
  if (pass == 2) ++d->ending_count;
  piece_first = d->step_count;
  return true;
}

bool Builder::field(const IrpItem& item, std::uint16_t coding) {
  IrpDecodeStep* step = add_step(IrpDecodeStepKind::kField, item);
  if (step == nullptr) return false;
  step->coding = static_cast<std::uint8_t>(coding);
  step->value = item.value;
  step->complement = item.complement;
  // The opposite of msb_first in symbol_items: an unreversed field is least significant first when
  // the tree's msb is off.
  step->lsb_first = tree.msb == item.reversed;
  std::int64_t width = 0, offset = 0;
  if (constant(item.width, &width)) {
    if (width < 0 || width > 64) return fail("a field wider than 64 bits");
    step->width = static_cast<std::int16_t>(width);
  } else {
    // A width of -1 marks one that hangs on parameters; its expression is kept in place of a
    // number, and the masks below are left unset.
    step->width = -1;
    step->width_expression = item.width;
  }
  if (item.offset != kIrpNone && (!constant(item.offset, &offset) || offset < 0 || offset > 63)) {
    return fail("a field whose offset is not a constant 0..63");
  }
  step->offset = static_cast<std::uint8_t>(offset);
  std::int64_t value = 0;
  // A field that needs no parameter has its bits worked out now, with complement and offset
  // applied.
  if (step->width >= 0 && constant(item.value, &value)) {
    step->fixed = true;
    step->fixed_bits = field_bits(value, item.complement, step->width, step->offset);
  }
  irp_invert(tree, item.value, &step->inverse);
  // Splits the value's sent bits by the range the inverse covers. With offset 0, width 8, low 2
  // and high 6, `sent` is 0xFF, `below` 0x03, `carried` 0x3C and `above` 0xC0. The top is capped
  // at 64, so offset 60 with width 8 ends at 64.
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

bool Builder::walk(const IrpItem& parent, std::uint16_t coding) {
  // `ended` is kept per pass and tested by every nested walk, so once set it stops the enclosing
  // groups as well, yet the next pass starts unhindered.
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
        // The pass picks the alternative: the intro takes the first, the repeat the second, the
        // ending the third.
        const std::uint16_t alternative =
            pass < item.alternative_count ? item.alternatives[pass] : kIrpNone;
        if (alternative != kIrpNone && !walk(tree.items[alternative], coding)) return false;
        // An alternative that is present but empty ends the pass here. One missing from the list,
        // such as the third of two, merely sends nothing and the walk goes on.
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
bool Builder::group(const IrpItem& item, int enclosing) {
  int inner = enclosing;
  if (item.bit_coding != kIrpNone) {
    if (!compile_coding(item.bit_coding, enclosing)) return false;
    inner = item.bit_coding;
  }
  // Reached when neither this group nor one around it names a bit coding; fields would have
  // nothing to be read with.
  if (inner < 0) return fail("no bit coding");
  const auto coding = static_cast<std::uint16_t>(inner);
  if (item.repeat == IrpRepeat::kOnce) return walk(item, coding);
  // What came before a repeated group becomes a piece of its own, so that the copies start at a
  // piece boundary.
  if (!close_piece()) return false;
  if (item.repeat == IrpRepeat::kCount) {
    // A counted repeat is unrolled: each copy is walked anew and closed, so a count of 3 over a
    // group without extents gives three pieces of the same pass.
    for (std::uint16_t copy = 0; copy < item.repeat_count; ++copy) {
      if (!walk(item, coding) || !close_piece()) return false;
    }
    return true;
  }
  // Only one endless repeat fits the intro, repeat, ending layout. It has to be met while still in
  // the intro pass.
  if (repeat_found || pass != 0) return fail("more than one endless repeat");
  repeat_found = true;
  // The copies a `+` or `3+` needs belong to the intro.
  for (std::uint16_t copy = 0; copy < item.repeat_count; ++copy) {
    if (!walk(item, coding) || !close_piece()) return false;
  }
  pass = 1;
  if (!walk(item, coding) || !close_piece()) return false;
  // Left at 2 on return, so whatever the stream holds after the endless repeat is filed under the
  // ending.
  pass = 2;
  // A third alternative in the group sends it once more as the ending.
  if (has_ending_alternative(item, 0) && (!walk(item, coding) || !close_piece())) return false;
  return true;
}

bool Builder::has_ending_alternative(const IrpItem& group, int depth) const {
  // The depth limit ends the search in a tree whose groups lead back to themselves; it then
  // answers false.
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
std::int8_t Builder::first_sign(std::size_t j, std::size_t end) const {
  for (; j < end; ++j) {
    const IrpDecodeStep& step = steps[j];
    switch (step.kind) {
      case IrpDecodeStepKind::kMark: return 1;
      case IrpDecodeStepKind::kSpace:
      case IrpDecodeStepKind::kExtent: return -1;
      case IrpDecodeStepKind::kField:
        // A field of zero width sends nothing, so the search looks past it, as it does past
        // assignments. A width of -1 is not skipped.
        if (step.width == 0) continue;
        return codings[step.coding].first_sign;
      case IrpDecodeStepKind::kAssignment: continue;
    }
  }
  return 0;
}

// The names an expression needs known, definitions followed.
std::uint32_t Builder::uses(std::uint16_t index, int depth) const {
  // Returns a bit set by name: an expression over names 0 and 2 gives binary 101. Names from 32 up
  // have no bit, and the depth limit stops definitions that refer to each other in a circle.
  if (index == kIrpNone || index >= tree.expression_count || depth > 32) return 0;
  const IrpExpression& e = tree.expressions[index];
  if (e.op == IrpOp::kName) {
    const int definition = irp_definition_index(tree, e.name);
    if (definition >= 0) return uses(tree.definitions[definition].value, depth + 1);
    return e.name < 32 ? std::uint32_t{1} << e.name : 0;
  }
  return uses(e.a, depth + 1) | uses(e.b, depth + 1) | uses(e.c, depth + 1);
}

bool Builder::finish() {
  if (!close_piece()) return false;
  const std::size_t piece_count =
      static_cast<std::size_t>(d->intro_count) + d->repeat_count + d->ending_count;
  if (piece_count == 0) return fail("nothing to read");
  for (std::size_t p = 0; p < piece_count; ++p) {
    IrpDecodePiece& piece = pieces[p];
    const std::size_t end = static_cast<std::size_t>(piece.first) + piece.count;
    bool fields = false;
    double longest = 0;
    // The gaps that close the piece are not what it holds.
    std::size_t closing = end;
    // Steps back over trailing spaces, extents and assignments. For mark, field, mark, extent,
    // `closing` is the index of the extent, so a long final gap does not raise `longest`.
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
      // True only when both signs are certain and opposite: the field's last duration then ends at
      // its own edge. If they were alike, that duration would run on into the next step's.
      step.closes_after = tail != 0 && next != 0 && next != tail;
    }
    // An intro piece without fields that another intro piece follows. attempt() reads it but does
    // not count it as a frame.
    piece.lead_in = piece.pass == 0 && !fields && p + 1 < d->intro_count;
    piece.free_gap = longest + tolerance(*d, longest);
    piece.free_close = piece.free_gap;
    piece.closing = static_cast<std::uint16_t>(closing);
    bool last_closes = false;
    piece.layout = layout_key(piece, &last_closes);
    piece.fixed_in_body = fixed_in_body(piece);
    piece.body = body_key(piece);
  }
  for (int start = 0; start < 2; ++start) {
    const bool exists = start == 0 ? d->intro_count > 0 : d->repeat_count > 0;
    d->starts[start] = exists;
    // The windows start wide open, so a start whose first or second duration cannot be bounded
    // rules out no signal.
    d->first_low[start] = 0;
    d->first_high[start] = 1e300;
    d->second_low[start] = 0;
    d->second_high[start] = 1e300;
    if (!exists) continue;
    // Repeat pieces follow the intro's, so the first of them is at index intro_count.
    const IrpDecodePiece& piece = pieces[start == 0 ? 0 : d->intro_count];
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
    // Filled in once all steps exist; it covers the value expression only. The solving of unknown
    // parameters compares these bits to see which checks hang on which names.
    if (step.kind == IrpDecodeStepKind::kField) step.uses = uses(step.value, 0);
  }
  // Eight percent either side: a carrier of 40000 Hz gives 36800 to 43200.
  d->carrier_low = d->carrier_hz * 0.92;
  d->carrier_high = d->carrier_hz * 1.08;
  for (std::uint8_t p = 0; p < tree.parameter_count; ++p) {
    const IrpParameter& parameter = tree.parameters[p];
    // The name indexes `names` just below, so it is checked first.
    if (parameter.name >= kIrpMaxNames) return fail("a parameter out of the tree");
    if (parameter.memory) d->toggles[d->toggle_count++] = parameter.name;
    // The bits needed for the largest value: a max of 5 gives 0x7, a max of 0 gives none.
    names[parameter.name].mask =
        parameter.max > 0 ? mask_of(bit_width(static_cast<std::uint64_t>(parameter.max))) : 0;
    if (parameter.min < 0) {
      // Sent as two's complement: the bits that hold the range and its sign.
      const std::uint64_t low = ~static_cast<std::uint64_t>(parameter.min);
      const std::uint64_t high = parameter.max > 0 ? static_cast<std::uint64_t>(parameter.max) : 0;
      // For -8..7, ~min is 7 and max is 7: three bits, plus one for the sign, make a mask of 0xF.
      names[parameter.name].mask = mask_of(bit_width(low > high ? low : high) + 1);
    }
    names[parameter.name].min = parameter.min;
    // Measures how many values there are, not how large they are: 4..7 spans 3, so 2 bits, though
    // its mask has 3. The subtraction is unsigned because a range may fill all 64 bits.
    names[parameter.name].range_bits = static_cast<std::uint8_t>(bit_width(
        static_cast<std::uint64_t>(parameter.max) - static_cast<std::uint64_t>(parameter.min)));
    names[parameter.name].max = parameter.max;
  }
  return true;
}

}  // namespace irp_decode_internal

using irp_decode_internal::Builder;
using irp_decode_internal::DecoderRoom;

bool irp_make_decoder(const IrpTree& tree, const char* name, IrpDecoder* decoder, char* error,
                      std::size_t error_size) {
  return irp_make_decoder(tree, name, IrpDecodeTolerance{}, decoder, error, error_size);
}

namespace {

bool make_decoder(const IrpTree& tree, const char* name, const IrpDecodeTolerance& tolerance,
                  IrpDecoder* decoder, char* error, std::size_t error_size) {
  *decoder = IrpDecoder{};
  decoder->absolute_tolerance = tolerance.absolute;
  decoder->relative_tolerance = tolerance.relative;
  // The decoder keeps pointers to the tree and to the name, so both must outlive it.
  decoder->tree = &tree;
  decoder->name = name != nullptr ? name : "";
  decoder->carrier_hz = tree.carrier_hz;
  if (error_size > 0) error[0] = '\0';
  // Made once per thread: zeroing it for each of hundreds of rows is most of
  // what making them costs.
  static thread_local DecoderRoom room;
  // Codings, symbols, steps and pieces are reset as each slot is taken; the names are not, and
  // would otherwise keep facts of the row made before.
  for (IrpDecodeName& facts : room.names) facts = IrpDecodeName{};
  Builder b{tree,         decoder,    error,      error_size, room.codings,
            room.symbols, room.steps, room.names, room.pieces};
  // Written as a negation so that a NaN is refused too. It comes before any duration is worked
  // out, since periods are divided by the carrier.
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
  // the steps, bit codings, symbols and names it has.
  std::size_t symbol_count = 0;
  // Indices that were passed over hold leftovers of earlier rows in the room, so only compiled
  // codings are counted and copied.
  for (std::uint8_t n = 0; n < decoder->coding_count; ++n) {
    if (b.compiled[n]) symbol_count += room.codings[n].symbol_count;
  }
  decoder->coding_room.reset(new IrpDecodeBitCoding[decoder->coding_count + 1]);
  decoder->symbol_room.reset(new IrpDecodeSymbol[symbol_count + 1]);
  decoder->step_room.reset(new IrpDecodeStep[decoder->step_count + 1]);
  decoder->name_count = tree.name_count;
  decoder->name_room.reset(new IrpDecodeName[decoder->name_count + 1]);
  const std::size_t piece_count = static_cast<std::size_t>(decoder->intro_count) +
                                  decoder->repeat_count + decoder->ending_count;
  decoder->piece_room.reset(new IrpDecodePiece[piece_count + 1]);
  for (std::size_t n = 0; n < piece_count; ++n) decoder->piece_room[n] = room.pieces[n];
  decoder->pieces = decoder->piece_room.get();
  IrpDecodeSymbol* symbol = decoder->symbol_room.get();
  for (std::uint8_t n = 0; n < decoder->coding_count; ++n) {
    if (!b.compiled[n]) continue;
    IrpDecodeBitCoding& coding = decoder->coding_room[n];
    coding = room.codings[n];
    // The copied coding still points into the shared room, which the next row overwrites; it is
    // turned to the decoder's own symbols, packed one coding after another.
    coding.symbols = symbol;
    for (std::uint8_t k = 0; k < coding.symbol_count; ++k) *symbol++ = room.symbols[n][k];
  }
  // Steps and pieces refer to each other by index, not by address, so plain copies stay valid.
  for (std::uint16_t n = 0; n < decoder->step_count; ++n) decoder->step_room[n] = room.steps[n];
  for (std::uint8_t n = 0; n < decoder->name_count; ++n) decoder->name_room[n] = room.names[n];
  decoder->codings = decoder->coding_room.get();
  decoder->names = decoder->name_room.get();
  decoder->steps = decoder->step_room.get();
  // Comes last, as it is given only the decoder and the pointers above must already lead to its
  // own arrays.
  irp_decode_internal::make_shortcuts(decoder);
  return true;
}

}  // namespace

bool irp_make_decoder(const IrpTree& tree, const char* name, const IrpDecodeTolerance& tolerance,
                      IrpDecoder* decoder, char* error, std::size_t error_size) {
  if (make_decoder(tree, name, tolerance, decoder, error, error_size)) return true;
  // Half made: nothing may read it.
  *decoder = IrpDecoder{};
  return false;
}
