// SPDX-License-Identifier: MIT
// What a row's decoder works out once so that decodes cost less: the
// fewest durations a piece takes, its fields and assignments as a list,
// each plain field's inverse with its masks, each bit coding's shape, and
// checks and assignments as programs run without the tree.
#include <cstdint>

#include "irp/decode.h"
#include "irp/decode_reader.h"

namespace irp_decode_internal {
namespace {

// The fewest durations the steps [from, to) of `d` take of a signal: one
// for each change of sign a reading must close, counted only where the
// signs are known before reading.
std::uint16_t fewest_durations(const IrpDecoder& d, std::size_t from, std::size_t to) {
  std::size_t count = 0;
  int sign = 0;  // of the last duration, 0 when not known
  for (std::size_t j = from; j < to; ++j) {
    const IrpDecodeStep& step = d.steps[j];
    switch (step.kind) {
      case IrpDecodeStepKind::kAssignment: break;
      case IrpDecodeStepKind::kMark:
      case IrpDecodeStepKind::kSpace:
      case IrpDecodeStepKind::kExtent: {
        const int next = step.kind == IrpDecodeStepKind::kMark ? 1 : -1;
        if (sign != 0 && next != sign) ++count;
        sign = next;
        break;
      }
      case IrpDecodeStepKind::kField: {
        if (step.width == 0) break;
        const IrpDecodeBitCoding& coding = d.codings[step.coding];
        std::uint8_t least = 255;
        for (std::uint8_t k = 0; k < coding.symbol_count; ++k) {
          if (coding.symbols[k].count < least) least = coding.symbols[k].count;
        }
        if (step.width < 0 || coding.bits_per_symbol != 1 || coding.symbol_count == 0 ||
            least == 0) {
          sign = 0;
          break;
        }
        const auto symbols = static_cast<std::size_t>(step.width);
        if (sign != 0 && coding.first_sign != 0 && coding.first_sign != sign) ++count;
        // Inside a symbol each change of sign is closed; between two, when
        // every symbol ends with the other sign than it starts with.
        count += symbols * (least - 1u);
        const bool inside = coding.first_sign != 0 && coding.last_sign != 0 &&
                            coding.first_sign != coding.last_sign;
        if (inside) count += symbols - 1;
        sign = coding.last_sign;
        break;
      }
    }
  }
  return static_cast<std::uint16_t>(count < 65535 ? count : 65535);
}

}  // namespace

void make_shortcuts(IrpDecoder* d) {
  IrpDecodeShortcuts& cut = d->shortcuts;
  cut.step_room.reset(new IrpDecodeStepShortcut[d->step_count + 1]);
  cut.steps = cut.step_room.get();
  for (std::uint16_t j = 0; j < d->step_count; ++j) {
    const IrpDecodeStep& step = d->steps[j];
    IrpDecodeStepShortcut& fast = cut.step_room[j];
    fast.step = j;
    fast.assignment = step.kind == IrpDecodeStepKind::kAssignment;
    if (step.kind == IrpDecodeStepKind::kField && step.width >= 0 && step.width <= 64) {
      fast.width = static_cast<std::uint8_t>(step.width);
    }
    if (step.kind != IrpDecodeStepKind::kField || !step.inverse.invertible || step.width < 0) {
      continue;
    }
    fast.offset = step.offset;
    fast.name = step.inverse.name;
    fast.lsb_first = step.lsb_first;
    fast.sent = step.sent;
    fast.below_bits = step.below;
    fast.above_bits = step.above;
    fast.carried = step.carried;
    if (step.inverse.name < d->name_count) fast.need = d->names[step.inverse.name].mask;
    const IrpInverse& v = step.inverse;
    fast.plain = !step.fixed;
    // Shifted out of reach: no bits carried, and the value does not matter.
    if (v.shift > -64 && v.shift < 64) {
      fast.mask = v.shift >= 0 ? step.carried << v.shift : step.carried >> -v.shift;
      fast.left = static_cast<std::uint8_t>(v.shift >= 0 ? v.shift : 0);
      fast.right = static_cast<std::uint8_t>(v.shift >= 0 ? 0 : -v.shift);
    }
    fast.mask_bits = static_cast<std::uint8_t>(popcount(fast.mask));
    fast.flip_sent = step.complement ? ~std::uint64_t{0} : 0;
    fast.flip_value = v.complement ? ~std::uint64_t{0} : 0;
    fast.below = v.fill_low ? step.below : 0;
    fast.above = v.fill_high ? step.above : 0;
  }
  for (std::uint8_t n = 0; n < d->coding_count && n < kIrpMaxBitCodings; ++n) {
    const IrpDecodeBitCoding& coding = d->codings[n];
    bool single = coding.symbol_count > 0, pairs = coding.symbol_count > 0;
    for (std::uint8_t k = 0; k < coding.symbol_count; ++k) {
      single = single && coding.symbols[k].count == 1;
      pairs = pairs && coding.symbols[k].count == 2 && coding.symbols[k].first_on;
    }
    cut.shapes[n] = single ? kIrpSingleDurations : pairs ? kIrpMarkSpacePairs : kIrpOtherSymbols;
  }
  const int pieces = d->intro_count + d->repeat_count + d->ending_count;
  cut.op_room.reset(new IrpDecodeStepShortcut[d->step_count + 1]);
  cut.ops = cut.op_room.get();
  std::uint16_t ops = 0;
  for (int p = 0; p < pieces; ++p) {
    const IrpDecodePiece& piece = d->pieces[p];
    cut.op_first[p] = ops;
    int at = 0;
    for (std::size_t j = piece.first; j < static_cast<std::size_t>(piece.first) + piece.count;
         ++j) {
      const IrpDecodeStep& step = d->steps[j];
      if (step.kind != IrpDecodeStepKind::kField && step.kind != IrpDecodeStepKind::kAssignment) {
        continue;
      }
      IrpDecodeStepShortcut& op = cut.op_room[ops++];
      op = cut.step_room[j];
      op.at = static_cast<std::uint16_t>(at);
      if (step.kind == IrpDecodeStepKind::kField && step.width > 0) at += step.width;
    }
    cut.op_count[p] = static_cast<std::uint16_t>(ops - cut.op_first[p]);
    cut.min_durations[p] = fewest_durations(*d, piece.first, piece.closing);
    std::size_t j = piece.first;
    const std::size_t end = static_cast<std::size_t>(piece.first) + piece.count;
    while (j < end && d->steps[j].kind == IrpDecodeStepKind::kAssignment) ++j;
    cut.lead[p] = static_cast<std::uint16_t>(j);
  }
}

}  // namespace irp_decode_internal
