// SPDX-License-Identifier: MIT
// What a row's decoder works out once so that decodes cost less: the
// fewest durations a piece takes, its fields and assignments as a list,
// each plain field's inverse with its masks, each bit coding's shape, and
// checks and assignments as programs run without the tree.
#include <cstdint>

#include "irp/decode.h"
#include "irp/decode_reader.h"
#include "irp/expression.h"

namespace irp_decode_internal {
namespace {

// The fewest durations the steps [from, to) of `d` take of a signal: one
// for each change of sign a reading must close, counted only where the
// signs are known before reading.
std::uint16_t fewest_durations(const IrpDecoder& d, std::size_t from, std::size_t to) {
  // Example: mark, space, then eight bits of a mark-then-space coding. The space closes the mark
  // (1), the first bit closes the space (2), the bits' inner changes add 8 and the seven joins
  // between them 7: 17. The last space is still open and is not counted.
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
        // Steps of one sign in a row join into a single duration, so only a change of sign counts.
        if (sign != 0 && next != sign) ++count;
        sign = next;
        break;
      }
      case IrpDecodeStepKind::kField: {
        // A field of no width sends nothing, so the sign before it still holds for what follows.
        if (step.width == 0) break;
        const IrpDecodeBitCoding& coding = d.codings[step.coding];
        std::uint8_t least = 255;
        for (std::uint8_t k = 0; k < coding.symbol_count; ++k) {
          if (coding.symbols[k].count < least) least = coding.symbols[k].count;
        }
        // Nothing certain can be said of such a field: it adds no durations, and forgetting the
        // sign keeps the next step from adding one. The count may come out too low, never too
        // high.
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
  // Held at the type's largest value, since a wrapped count would be meaningless as a minimum.
  return static_cast<std::uint16_t>(count < 65535 ? count : 65535);
}

// The longest mark the steps [from, to) can begin with: marks, and the
// symbols a field may send, joined while they are marks; 1e300 where it
// cannot tell (a width known only once read, symbols of several bits).
// `stretches`: the mark may be read with the wider tolerance of an
// outlier (a mark step's, a pulse-distance bit's).
double first_most(const IrpDecoder& d, std::size_t from, std::size_t to, bool* stretches) {
  constexpr double kUntold = 1e300;
  // `most` is the longest mark that some choice of symbols has already ended; `run` is the longest
  // still open at this point.
  double most = 0, run = 0;
  *stretches = false;
  for (std::size_t j = from; j < to; ++j) {
    const IrpDecodeStep& step = d.steps[j];
    switch (step.kind) {
      case IrpDecodeStepKind::kAssignment: continue;
      case IrpDecodeStepKind::kMark:
        run += step.us;
        *stretches = true;
        continue;
      case IrpDecodeStepKind::kSpace:
      case IrpDecodeStepKind::kExtent: return most > run ? most : run;
      case IrpDecodeStepKind::kField: break;
    }
    const IrpDecodeBitCoding& coding = d.codings[step.coding];
    if (step.width < 0 || coding.bits_per_symbol != 1 || coding.symbol_count != 2) return kUntold;
    if (coding.pulse_distance && step.width > 0) *stretches = true;
    // The bits a fixed field sends, the first at bit 0.
    std::uint64_t sent = step.fixed_bits;
    // The loop below takes bit k of `sent` as the k-th bit sent, so a field sent from its highest
    // bit is turned round: width 4 with the value 1 becomes 8, which reads 0, 0, 0, 1.
    if (step.fixed && !step.lsb_first) {
      sent = 0;
      for (int k = 0; k < step.width; ++k)
        sent |= (step.fixed_bits >> k & 1u) << (step.width - 1 - k);
    }
    for (int k = 0; k < step.width; ++k) {
      // The longest mark a symbol here leaves open, and the longest one it ends; -1 while no
      // symbol does so. With a lead mark of 1000 and two free bits, each either a lone mark or a
      // lone space of 500, the first bit gives 1500 and 1000, the second 2000 and 1500, and the
      // result is 2000.
      double goes_on = -1, stops = -1;
      for (std::uint8_t n = 0; n < 2; ++n) {
        if (step.fixed && (k >= 64 || (sent >> k & 1u) != n)) continue;
        const IrpDecodeSymbol& symbol = coding.symbols[n];
        if (symbol.count == 0) return kUntold;
        const double joined = symbol.first_on ? run + symbol.us[0] : run;
        // A symbol that is one mark and nothing else runs into whatever comes next; any other
        // symbol ends the mark, either after its own first duration or by starting with a space.
        if (symbol.first_on && symbol.count == 1) {
          if (joined > goes_on) goes_on = joined;
        } else if (joined > stops) {
          stops = joined;
        }
      }
      if (stops > most) most = stops;
      // No symbol possible here carries the mark further, so later steps cannot lengthen it.
      if (goes_on < 0) return most;
      run = goes_on;
    }
  }
  // The steps ran out with the mark still open, so it counts at its present length.
  return most > run ? most : run;
}

// Expression programs: made from the tree once, run without it.
inline constexpr int kTapeRoom = 48;   // ops a program may have
// run() keeps its values in an array of this size and does not check it: push() must refuse
// whatever would need more.
inline constexpr int kTapeStack = 16;  // values it may hold at once

// Turns one expression into ops in operand-first order, counting as it goes the values run() will
// hold. After a false return the ops written so far are not a whole program and must be dropped.
struct Tape {
  const IrpTree& tree;
  IrpDecodeTapeOp* ops;
  int count;
  int stack;  // values held at this point
  int most;

  // `held` is by how many values the op changes the stack: 1 for a number, 0 for an op on one
  // value, -1 for one that takes two and leaves one.
  bool push(const IrpDecodeTapeOp& op, int held) {
    if (count == kTapeRoom) return false;
    ops[count++] = op;
    stack += held;
    if (stack > most) most = stack;
    return most <= kTapeStack;
  }

  // As Evaluator::evaluate, at the same depth; false for what it would
  // refuse or short-cut, which irp_evaluate is left to.
  bool compile(std::uint16_t index, int depth) {
    // The depth also ends the descent into a definition that leads back to itself.
    if (depth > kIrpMaxEvaluationDepth || index >= tree.expression_count) return false;
    const IrpExpression& e = tree.expressions[index];
    IrpDecodeTapeOp op;
    op.op = e.op;
    switch (e.op) {
      case IrpOp::kNumber: op.number = e.number; return push(op, 1);
      case IrpOp::kName: {
        // run() indexes the known values by this name without a check of its own.
        if (e.name >= kIrpMaxNames) return false;
        op.name = e.name;
        const int definition = irp_definition_index(tree, e.name);
        if (definition < 0) return push(op, 1);
        op.definition = true;
        // The definition's ops follow the name's op, and `skip` is how many there are to jump when
        // the name's value is known. With the name at 5 and two ops after it, count is 8 and skip
        // 8 - 5 - 1 = 2. The name's op holds no value in the count, because the definition's ops
        // already account for the one that either way leaves.
        const int at = count;
        if (!push(op, 0) || !compile(tree.definitions[definition].value, depth + 1)) return false;
        ops[at].skip = static_cast<std::uint16_t>(count - at - 1);
        return true;
      }
      case IrpOp::kNegate:
      case IrpOp::kComplement:
      case IrpOp::kNot:
      case IrpOp::kBitCount: return compile(e.a, depth + 1) && push(op, 0);
      // A program runs its operands straight through, while these may leave one unevaluated;
      // refusing them here refuses the whole expression.
      case IrpOp::kLogicalAnd:
      case IrpOp::kLogicalOr:
      case IrpOp::kConditional: return false;
      case IrpOp::kShift:
        // A number as operand goes into the op itself, which saves an op and a place on the stack.
        if (number(e.c, depth + 1, &op.number)) {
          op.immediate = true;
          return compile(e.a, depth + 1) && push(op, 0);
        }
        return compile(e.a, depth + 1) && compile(e.c, depth + 1) && push(op, -1);
      case IrpOp::kField:
        op.offset = e.c != kIrpNone;
        // One flag covers both operands, so both must be numbers. If only the first is, op.number
        // stays set but is not read, as `immediate` is false.
        if (number(e.b, depth + 1, &op.number) &&
            (!op.offset || number(e.c, depth + 1, &op.operand))) {
          op.immediate = true;
          return compile(e.a, depth + 1) && push(op, 0);
        }
        // Pushed as value, width, offset; run() must pop them in the reverse order.
        return compile(e.a, depth + 1) && compile(e.b, depth + 1) &&
               (!op.offset || compile(e.c, depth + 1)) && push(op, op.offset ? -2 : -1);
      default:
        if (number(e.b, depth + 1, &op.number)) {
          op.immediate = true;
          return compile(e.a, depth + 1) && push(op, 0);
        }
        return compile(e.a, depth + 1) && compile(e.b, depth + 1) && push(op, -1);
    }
  }

  // A number operand, at the depth the evaluator would reach it.
  bool number(std::uint16_t index, int depth, std::int64_t* value) const {
    // The depth is checked even for a number, so that folding an operand does not accept an
    // expression that compile() would refuse as too deep.
    if (depth > kIrpMaxEvaluationDepth || index >= tree.expression_count) return false;
    const IrpExpression& e = tree.expressions[index];
    if (e.op != IrpOp::kNumber) return false;
    *value = e.number;
    return true;
  }
};

using Unsigned = std::uint64_t;

// Relies on compile() for the stack's depth, the names' range and the order of operands. Returns
// false, with `value` not written, when a name has neither value nor definition or an op refuses
// its operands.
bool run(const IrpDecodeTapeOp* ops, int count, const IrpValues& values, std::int64_t* value) {
  std::int64_t stack[kTapeStack];
  int top = 0;
  for (int pc = 0; pc < count; ++pc) {
    const IrpDecodeTapeOp& op = ops[pc];
    switch (op.op) {
      case IrpOp::kNumber: stack[top++] = op.number; break;
      case IrpOp::kName:
        // A known value wins over the definition, whose ops are jumped. If it is not known, the
        // loop simply goes on into those ops, which leave the value in its place.
        if (values.known[op.name]) {
          stack[top++] = values.value[op.name];
          pc += op.skip;
        } else if (!op.definition) {
          return false;
        }
        break;
      case IrpOp::kNegate:
        // Negated as unsigned, because negating the least int64 would overflow.
        stack[top - 1] = irp_wrap(0 - static_cast<Unsigned>(stack[top - 1]));
        break;
      case IrpOp::kComplement: stack[top - 1] = ~stack[top - 1]; break;
      case IrpOp::kNot: stack[top - 1] = stack[top - 1] == 0; break;
      case IrpOp::kBitCount: stack[top - 1] = irp_bit_count(stack[top - 1]); break;
      case IrpOp::kShift: {
        const std::int64_t count_ = op.immediate ? op.number : stack[--top];
        if (count_ < 0) return false;
        stack[top - 1] = irp_shift_right(stack[top - 1], count_);
        break;
      }
      case IrpOp::kField: {
        // The offset was pushed last, so it comes off first.
        const std::int64_t offset = op.immediate ? op.operand : op.offset ? stack[--top] : 0;
        const std::int64_t b = op.immediate ? op.number : stack[--top];
        if (offset < 0) return false;
        // A negative width asks for the bits in reverse order: -8 takes the low 8 bits and turns
        // them round. The range is tested before the sign is changed, so the least int64 is never
        // negated.
        const bool reversed = b < 0;
        const int width = b < -64 || b > 64 ? 64 : static_cast<int>(reversed ? -b : b);
        // irp_low_bits, here.
        Unsigned bits = static_cast<Unsigned>(irp_shift_right(stack[top - 1], offset));
        // A full width needs no mask, and shifting by 64 would be undefined.
        if (width < 64) bits &= (Unsigned{1} << width) - 1;
        if (reversed) bits = irp_reverse_bits(bits, width);
        stack[top - 1] = irp_wrap(bits);
        break;
      }
      default: {
        const std::int64_t b = op.immediate ? op.number : stack[--top];
        IrpEvaluationError error = IrpEvaluationError::kNone;
        if (!irp_binary(op.op, stack[top - 1], b, &stack[top - 1], &error)) return false;
        break;
      }
    }
  }
  if (top != 1) return false;
  *value = stack[0];
  return true;
}

// Compiles everything twice: the first pass only adds up the ops, the second copies them into a
// block of that size. Both passes must accept the same steps, or the copies would not fit the
// count.
void make_tapes(IrpDecoder* d) {
  IrpDecodeShortcuts& cut = d->shortcuts;
  // Zeroed, since a length of 0 is what marks a step without a program.
  cut.tape_first.reset(new std::uint16_t[d->step_count + 1]());
  cut.tape_length.reset(new std::uint8_t[d->step_count + 1]());
  IrpDecodeTapeOp room[kTapeRoom];
  std::size_t total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    total = 0;
    for (std::uint16_t j = 0; j < d->step_count; ++j) {
      const IrpDecodeStep& step = d->steps[j];
      // Checks and assignments: what a field that is learnt or fixed holds is not worked out.
      const bool check =
          step.kind == IrpDecodeStepKind::kField && !step.fixed && !step.inverse.invertible;
      if ((!check && step.kind != IrpDecodeStepKind::kAssignment) || step.value == kIrpNone) {
        continue;
      }
      Tape tape{*d->tree, room, 0, 0, 0};
      // The running total must fit the 16 bits of tape_first. A step turned down here keeps length
      // 0, and later, shorter ones may still fit.
      if (!tape.compile(step.value, 0) || tape.stack != 1 || total + tape.count > 65535) continue;
      if (pass == 1) {
        for (int n = 0; n < tape.count; ++n) cut.tape_room[total + n] = room[n];
        cut.tape_first[j] = static_cast<std::uint16_t>(total);
        cut.tape_length[j] = static_cast<std::uint8_t>(tape.count);
      }
      total += static_cast<std::size_t>(tape.count);
    }
    if (pass == 0) cut.tape_room.reset(new IrpDecodeTapeOp[total + 1]);
  }
}

}  // namespace

// Works out a step's expression by its program if it has one, by the tree otherwise; callers need
// not know which.
bool evaluate_step(const IrpDecoder& dec, std::size_t step, const IrpValues& values,
                   std::int64_t* value) {
  const IrpDecodeShortcuts& cut = dec.shortcuts;
  if (cut.tape_length[step] == 0)
    return irp_evaluate(*dec.tree, dec.steps[step].value, values, value);
  return run(cut.tape_room.get() + cut.tape_first[step], cut.tape_length[step], values, value);
}

// Needs the row's steps, inverses, names, codings and pieces filled in already, as everything here
// is derived from them.
void make_shortcuts(IrpDecoder* d) {
  make_tapes(d);
  IrpDecodeShortcuts& cut = d->shortcuts;
  // Every step's worked out in full, then kept by step in short and in
  // full as the ops of pieces.
  std::unique_ptr<IrpDecodeFieldOp[]> full(new IrpDecodeFieldOp[d->step_count + 1]);
  for (std::uint16_t j = 0; j < d->step_count; ++j) {
    const IrpDecodeStep& step = d->steps[j];
    IrpDecodeFieldOp& fast = full[j];
    fast.step = j;
    fast.assignment = step.kind == IrpDecodeStepKind::kAssignment;
    if (step.kind == IrpDecodeStepKind::kField && step.width >= 0 && step.width <= 64) {
      fast.width = static_cast<std::uint8_t>(step.width);
    }
    // Assignments, and fields that cannot be inverted or whose width is not known yet, keep the
    // op's defaults from here on.
    if (step.kind != IrpDecodeStepKind::kField || !step.inverse.invertible || step.width < 0) {
      continue;
    }
    fast.offset = step.offset;
    fast.name = step.inverse.name;
    fast.lsb_first = step.lsb_first;
    if (step.inverse.name < d->name_count) fast.need = d->names[step.inverse.name].mask;
    const IrpInverse& v = step.inverse;
    fast.plain = !step.fixed;
    // Shifted out of reach: no bits carried, and the value does not matter.
    if (v.shift > -64 && v.shift < 64) {
      // At most one of `left` and `right` is not 0, and both stay below 64. Shift 4 with 0x0F
      // carried gives mask 0xF0 and left 4; shift -2 gives mask 0x03 and right 2.
      fast.mask = v.shift >= 0 ? step.carried << v.shift : step.carried >> -v.shift;
      fast.left = static_cast<std::uint8_t>(v.shift >= 0 ? v.shift : 0);
      fast.right = static_cast<std::uint8_t>(v.shift >= 0 ? 0 : -v.shift);
    }
    fast.mask_bits = static_cast<std::uint8_t>(popcount(fast.mask));
    // All ones or all zeros, so that an exclusive or with it either complements a value or leaves
    // it alone.
    fast.flip_sent = step.complement ? ~std::uint64_t{0} : 0;
    fast.flip_value = v.complement ? ~std::uint64_t{0} : 0;
    fast.below = v.fill_low ? step.below : 0;
    fast.above = v.fill_high ? step.above : 0;
  }
  for (std::uint8_t n = 0; n < d->coding_count && n < kIrpMaxBitCodings; ++n) {
    const IrpDecodeBitCoding& coding = d->codings[n];
    const bool single = one_duration_symbols(coding);
    // A coding without symbols must not pass as pairs merely because the loop finds nothing
    // against it.
    bool pairs = coding.symbol_count > 0;
    for (std::uint8_t k = 0; k < coding.symbol_count; ++k) {
      pairs = pairs && coding.symbols[k].count == 2 && coding.symbols[k].first_on;
    }
    cut.shapes[n] = single ? kIrpSingleDurations : pairs ? kIrpMarkSpacePairs : kIrpOtherSymbols;
    cut.single_durations = cut.single_durations || single;
  }
  // Runs of fields the fast pulse-distance reading reads alike whole or in parts.
  for (std::uint16_t j = 0; j < d->step_count; ++j) {
    const auto plain_distance = [d](const IrpDecodeStep& step) {
      if (step.kind != IrpDecodeStepKind::kField || step.width < 0 || !step.closes_after) {
        return false;
      }
      const IrpDecodeBitCoding& coding = d->codings[step.coding];
      return coding.pulse_distance && coding.bits_per_symbol == 1 && coding.first_sign != 0 &&
             coding.last_sign != 0 && coding.first_sign != coding.last_sign;
    };
    const IrpDecodeStep& first = d->steps[j];
    if (!plain_distance(first)) continue;
    // Each field starts a run of its own, so a reading can also begin midway. Widths 32, 16, 16
    // and 8 of one coding give 64 bits over 3 steps from the first, and 40 bits over 3 steps from
    // the second.
    int width = 0;
    std::uint16_t end = j;
    for (std::uint16_t k = j; k < d->step_count; ++k) {
      const IrpDecodeStep& step = d->steps[k];
      if (step.kind == IrpDecodeStepKind::kAssignment) continue;
      if (!plain_distance(step) || step.coding != first.coding || width + step.width > 64) break;
      width += step.width;
      // Moved only by a field, so assignments between fields count among the run's steps but those
      // after the last one do not.
      end = static_cast<std::uint16_t>(k + 1);
    }
    full[j].run_width = static_cast<std::uint8_t>(width);
    full[j].run_steps = static_cast<std::uint16_t>(end - j);
  }
  cut.step_room.reset(new IrpDecodeStepShortcut[d->step_count + 1]);
  cut.steps = cut.step_room.get();
  for (std::uint16_t j = 0; j < d->step_count; ++j) {
    const IrpDecodeFieldOp& op = full[j];
    const IrpInverse& v = d->steps[j].inverse;
    // Filled by position: the order must match the members of IrpDecodeStepShortcut.
    cut.step_room[j] = {op.mask,     op.mask_bits,      op.left,      op.right,
                        op.plain,    op.flip_sent != 0, v.complement, v.fill_low,
                        v.fill_high, op.run_width,      op.run_steps};
  }
  const int pieces = d->intro_count + d->repeat_count + d->ending_count;
  // Counted with the same test as the loop that fills op_room below; the two must change together.
  std::size_t op_total = 0;
  for (int p = 0; p < pieces; ++p) {
    const IrpDecodePiece& piece = d->pieces[p];
    for (std::size_t j = piece.first; j < static_cast<std::size_t>(piece.first) + piece.count;
         ++j) {
      const IrpDecodeStepKind kind = d->steps[j].kind;
      if (kind == IrpDecodeStepKind::kField || kind == IrpDecodeStepKind::kAssignment) ++op_total;
    }
  }
  cut.op_room.reset(new IrpDecodeFieldOp[op_total + 1]);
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
      IrpDecodeFieldOp& op = cut.op_room[ops++];
      op = full[j];
      // The known bits before this field in its piece: widths 8, 8 and 16 give 0, 8 and 16. It
      // belongs to the piece, so it is set on the copy and not in `full`.
      op.at = static_cast<std::uint16_t>(at);
      if (step.kind == IrpDecodeStepKind::kField && step.width > 0) at += step.width;
    }
    cut.op_count[p] = static_cast<std::uint16_t>(ops - cut.op_first[p]);
    // Only up to `closing`: the gaps that close the piece are not asked for.
    cut.min_durations[p] = fewest_durations(*d, piece.first, piece.closing);
    std::size_t j = piece.first;
    const std::size_t end = static_cast<std::size_t>(piece.first) + piece.count;
    while (j < end && d->steps[j].kind == IrpDecodeStepKind::kAssignment) ++j;
    // The first step that is not an assignment, or the piece's end if there is none.
    cut.lead[p] = static_cast<std::uint16_t>(j);
    bool stretches = false;
    const double most = first_most(*d, piece.first, end, &stretches);
    // The longest first mark with its tolerance, half as much again where an outlier may be read,
    // and 1 to spare. With 9000 and a tolerance of 1000 that is 15001, or 10001 without
    // stretching. Where the mark cannot be told, 1e300 sets no practical limit.
    cut.first_limit[p] =
        most >= 1e300 ? 1e300 : (stretches ? 1.5 : 1.0) * (most + tolerance(*d, most)) + 1;
  }
}

}  // namespace irp_decode_internal
