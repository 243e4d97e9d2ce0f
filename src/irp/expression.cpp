// SPDX-License-Identifier: MIT
#include "irp/expression.h"
#include "ircode/format_text.h"

#include <cstdio>
#include <limits>

namespace {

using Unsigned = std::uint64_t;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Two's complement wrap, without the undefined behaviour of signed overflow.
std::int64_t wrap(Unsigned value) {
  // The upper half is negated through its complement, so no step leaves the signed range: all ones
  // has complement 0 and gives -0 - 1 = -1, and 2^63 has complement 2^63 - 1 and gives the
  // smallest value.
  return value <= static_cast<Unsigned>(std::numeric_limits<std::int64_t>::max())
             ? static_cast<std::int64_t>(value)
             : -static_cast<std::int64_t>(~value) - 1;
}

// Arithmetic shift, rounding toward minus infinity; `count` must not be negative. A negative value
// is complemented so that only a non-negative number is ever shifted: for -5 by 1, ~(-5) = 4, 4 >>
// 1 = 2, ~2 = -3.
std::int64_t shift_right(std::int64_t value, std::int64_t count) {
  if (count >= 64) return value < 0 ? -1 : 0;
  return value >= 0 ? value >> count : ~(~value >> count);
}

std::int64_t shift_left(std::int64_t value, std::int64_t count) {
  // The language leaves a shift by the full width or more undefined, so the result with every bit
  // shifted out is given here.
  if (count >= 64) return 0;
  return wrap(static_cast<Unsigned>(value) << count);
}

// Repeated squaring, modulo 2^64. For 3 to the 5th, the exponent's bits 101 take the factors 3 and
// 81, giving 243. An exponent of 0 gives 1 whatever the base; a negative one would be read as a
// huge unsigned number, so irp_binary refuses it first.
std::int64_t power_of(std::int64_t base, std::int64_t exponent) {
  Unsigned result = 1, factor = static_cast<Unsigned>(base);
  for (Unsigned e = static_cast<Unsigned>(exponent); e != 0; e >>= 1) {
    if (e & 1) result *= factor;
    factor *= factor;
  }
  return wrap(result);
}

int bit_count(std::int64_t value) {
  int count = 0;
  // Each step clears the lowest set bit, so the loop runs once per set bit: -1 counts 64.
  for (Unsigned v = static_cast<Unsigned>(value); v != 0; v &= v - 1) ++count;
  return count;
}

struct Evaluator {
  const IrpTree& tree;
  const IrpValues& values;
  IrpEvaluationFailure* failure;

  // Returns false so that a caller can record the reason and give up in one statement. `name`
  // matters only for kNoValue, where it is the index of the name that could not be resolved.
  bool fail(IrpEvaluationError error, std::uint8_t name = 0) {
    failure->error = error;
    failure->name = name;
    return false;
  }

  // Recursion goes through here, so that each nested operand or definition adds one to the depth
  // that evaluate checks.
  bool operand(std::uint16_t index, int depth, std::int64_t* out) {
    return evaluate(index, depth + 1, out);
  }

  bool evaluate(std::uint16_t index, int depth, std::int64_t* out) {
    // Definitions that refer to each other would recurse without end; this limit stops them.
    // Nested operators count toward it as well as definitions.
    if (depth > kIrpMaxEvaluationDepth) return fail(IrpEvaluationError::kTooDeep);
    if (index >= tree.expression_count) return fail(IrpEvaluationError::kBadExpression);
    const IrpExpression& e = tree.expressions[index];
    std::int64_t a = 0, b = 0;
    switch (e.op) {
      case IrpOp::kNumber: *out = e.number; return true;
      case IrpOp::kName: {
        if (e.name >= kIrpMaxNames) return fail(IrpEvaluationError::kBadExpression);
        // A given value wins over a definition of the same name. Otherwise the definition's
        // expression is evaluated afresh at each use, with the values known now.
        if (values.known[e.name]) {
          *out = values.value[e.name];
          return true;
        }
        const int definition = irp_definition_index(tree, e.name);
        if (definition < 0) return fail(IrpEvaluationError::kNoValue, e.name);
        return operand(tree.definitions[definition].value, depth, out);
      }
      case IrpOp::kNegate:
        if (!operand(e.a, depth, &a)) return false;
        *out = wrap(0 - static_cast<Unsigned>(a));
        return true;
      case IrpOp::kComplement:
        if (!operand(e.a, depth, &a)) return false;
        *out = ~a;
        return true;
      case IrpOp::kNot:
        if (!operand(e.a, depth, &a)) return false;
        *out = a == 0;
        return true;
      case IrpOp::kBitCount:
        if (!operand(e.a, depth, &a)) return false;
        *out = bit_count(a);
        return true;
      case IrpOp::kLogicalAnd:
        if (!operand(e.a, depth, &a)) return false;
        // The right side is not evaluated once the left decides, so a failure in it, such as a
        // division by zero, does not count. The comma expression stores the result and then
        // returns true.
        if (a == 0) return *out = 0, true;
        if (!operand(e.b, depth, &b)) return false;
        *out = b != 0;
        return true;
      case IrpOp::kLogicalOr:
        if (!operand(e.a, depth, &a)) return false;
        if (a != 0) return *out = 1, true;
        if (!operand(e.b, depth, &b)) return false;
        *out = b != 0;
        return true;
      case IrpOp::kConditional:
        if (!operand(e.a, depth, &a)) return false;
        // Only the chosen branch is evaluated; the other may hold something that would fail.
        return operand(a != 0 ? e.b : e.c, depth, out);
      case IrpOp::kShift:
        // The count sits in operand `c` here, not in `b` as for the binary operators.
        if (!operand(e.a, depth, &a) || !operand(e.c, depth, &b)) return false;
        if (b < 0) return fail(IrpEvaluationError::kNegativeShift);
        *out = shift_right(a, b);
        return true;
      // Takes `b` bits of `a`, starting at bit `c`, or at bit 0 when there is no `c`; a negative
      // width reverses them. With a = 12, b = -3 and c = 1: 12 >> 1 = 6, its low three bits are
      // 110, and reversed they are 011, so 3.
      case IrpOp::kField: {
        std::int64_t offset = 0;
        if (!operand(e.a, depth, &a) || !operand(e.b, depth, &b)) return false;
        if (e.c != kIrpNone && !operand(e.c, depth, &offset)) return false;
        if (offset < 0) return fail(IrpEvaluationError::kNegativeShift);
        const bool reversed = b < 0;
        // The width is limited to 64 before it is negated, so even the smallest 64-bit value
        // cannot overflow, and the result fits an int.
        const int width = b < -64 || b > 64 ? 64 : static_cast<int>(reversed ? -b : b);
        Unsigned bits = irp_low_bits(shift_right(a, offset), width);
        if (reversed) bits = irp_reverse_bits(bits, width);
        *out = wrap(bits);
        return true;
      }
      default: break;
    }
    // The binary operators.
    if (!operand(e.a, depth, &a) || !operand(e.b, depth, &b)) return false;
    IrpEvaluationError error = IrpEvaluationError::kNone;
    // irp_binary reports its reason in a local, which fail then copies into the evaluator's
    // failure; fail returns false, so the whole expression is false exactly when the operator
    // failed.
    return irp_binary(e.op, a, b, out, &error) || fail(error);
  }
};

// Both ends belong to the range.
bool in_range(const IrpParameter& param, std::int64_t value) {
  return value >= param.min && value <= param.max;
}

}  // namespace

std::int64_t irp_wrap(std::uint64_t value) { return wrap(value); }

std::int64_t irp_shift_right(std::int64_t value, std::int64_t count) {
  return shift_right(value, count);
}

int irp_bit_count(std::int64_t value) { return bit_count(value); }

// Applies an operator to two values already worked out. `*out` is written only on success and
// `*error` only on failure. Arithmetic is done unsigned and wrapped, so overflow is defined;
// comparisons give 0 or 1.
bool irp_binary(IrpOp op, std::int64_t a, std::int64_t b, std::int64_t* out,
                IrpEvaluationError* error) {
  const Unsigned ua = static_cast<Unsigned>(a), ub = static_cast<Unsigned>(b);
  const auto fail = [error](IrpEvaluationError why) {
    *error = why;
    return false;
  };
  switch (op) {
    case IrpOp::kPower:
      if (b < 0) return fail(IrpEvaluationError::kNegativePower);
      *out = power_of(a, b);
      return true;
    case IrpOp::kMultiply: *out = wrap(ua * ub); return true;
    case IrpOp::kDivide:
    case IrpOp::kModulo:
      if (b == 0) return fail(IrpEvaluationError::kDivisionByZero);
      // The true quotient, 2^63, does not fit and the built-in operators are undefined for this
      // pair, so the wrapped quotient and the remainder 0 are given directly. Other pairs truncate
      // toward zero: -7 / 2 is -3 and -7 % 2 is -1.
      if (a == kMin && b == -1) {
        *out = op == IrpOp::kDivide ? kMin : 0;
      } else {
        *out = op == IrpOp::kDivide ? a / b : a % b;
      }
      return true;
    case IrpOp::kAdd: *out = wrap(ua + ub); return true;
    case IrpOp::kSubtract: *out = wrap(ua - ub); return true;
    case IrpOp::kShiftLeft:
    case IrpOp::kShiftRight:
      if (b < 0) return fail(IrpEvaluationError::kNegativeShift);
      *out = op == IrpOp::kShiftLeft ? shift_left(a, b) : shift_right(a, b);
      return true;
    case IrpOp::kLess: *out = a < b; return true;
    case IrpOp::kLessEqual: *out = a <= b; return true;
    case IrpOp::kGreater: *out = a > b; return true;
    case IrpOp::kGreaterEqual: *out = a >= b; return true;
    case IrpOp::kEqual: *out = a == b; return true;
    case IrpOp::kNotEqual: *out = a != b; return true;
    case IrpOp::kAnd: *out = a & b; return true;
    case IrpOp::kXor: *out = a ^ b; return true;
    case IrpOp::kOr: *out = a | b; return true;
    // Operators that are not plain functions of two values, such as the short-circuit and unary
    // ones, are refused here.
    default: return fail(IrpEvaluationError::kBadExpression);
  }
}

// `*result` keeps its old value on failure. `failure` may be null when the caller does not need
// the reason; a local one then takes its place, so the evaluator can write without checking.
bool irp_evaluate(const IrpTree& tree, std::uint16_t expression, const IrpValues& values,
                  std::int64_t* result, IrpEvaluationFailure* failure) {
  IrpEvaluationFailure ignored;
  Evaluator evaluator{tree, values, failure != nullptr ? failure : &ignored};
  evaluator.failure->error = IrpEvaluationError::kNone;
  std::int64_t value = 0;
  if (!evaluator.evaluate(expression, 0, &value)) return false;
  *result = value;
  return true;
}

bool irp_evaluate(const IrpTree& tree, std::uint16_t expression, const IrpValues& values,
                  std::int64_t* result) {
  return irp_evaluate(tree, expression, values, result, nullptr);
}

// Returns the length of the text as it stands in the buffer, at most size - 1, so a message that
// was cut short is counted as cut. A size of 0 writes nothing.
std::size_t irp_describe_failure(const IrpTree& tree, const IrpEvaluationFailure& failure,
                                 char* text, std::size_t size) {
  if (size == 0) return 0;
  switch (failure.error) {
    case IrpEvaluationError::kNone: format_text(text, size, "no failure"); break;
    case IrpEvaluationError::kNoValue:
      format_text(text, size, "%s has no value",
                  failure.name < tree.name_count ? tree.names[failure.name] : "a name");
      break;
    case IrpEvaluationError::kDivisionByZero: format_text(text, size, "division by zero"); break;
    case IrpEvaluationError::kNegativeShift:
      format_text(text, size, "a shift by less than 0");
      break;
    case IrpEvaluationError::kNegativePower: format_text(text, size, "a power less than 0"); break;
    case IrpEvaluationError::kTooDeep:
      format_text(text, size, "definitions nest more than %d deep (a cycle?)",
                  kIrpMaxEvaluationDepth);
      break;
    case IrpEvaluationError::kBadExpression: format_text(text, size, "a broken expression"); break;
  }
  std::size_t length = 0;
  while (length + 1 < size && text[length] != '\0') ++length;
  return length;
}

std::uint64_t irp_low_bits(std::int64_t value, int width) {
  if (width <= 0) return 0;
  const Unsigned bits = static_cast<Unsigned>(value);
  // A shift by 64 would be undefined, so full width returns every bit. Below that the mask is
  // 2^width - 1: width 3 gives 7.
  return width >= 64 ? bits : bits & ((Unsigned{1} << width) - 1);
}

std::uint64_t irp_reverse_bits(std::uint64_t value, int width) {
  Unsigned reversed = 0;
  // Bits leave `value` from the lowest and enter `reversed` from the right, so the first one read
  // ends highest: 6 (110) at width 3 becomes 3 (011). Bits at or above `width` are dropped.
  for (int i = 0; i < width && i < 64; ++i) reversed = reversed << 1 | (value >> i & 1);
  return reversed;
}

int irp_parameter_index(const IrpTree& tree, std::uint8_t name) {
  for (std::uint8_t i = 0; i < tree.parameter_count; ++i) {
    if (tree.parameters[i].name == name) return i;
  }
  return -1;
}

int irp_definition_index(const IrpTree& tree, std::uint8_t name) {
  for (std::uint8_t i = 0; i < tree.definition_count; ++i) {
    if (tree.definitions[i].name == name) return i;
  }
  return -1;
}

// Checks the given values, then fills in the missing ones from the parameters' defaults. `values`
// is changed in place, so defaults filled before a failure stay in it.
bool irp_complete_values(const IrpTree& tree, std::string_view protocol, IrpValues* values,
                         char* error, std::size_t error_size) {
  if (error_size > 0) error[0] = '\0';
  // The view need not end in a null, so the messages print it with an explicit length.
  const int name_length = static_cast<int>(protocol.size());
  const char* name = protocol.data();
  if (tree.parameter_count == 0) return true;
  for (std::uint8_t n = 0; n < kIrpMaxNames; ++n) {
    // The index is tested against name_count first, since a known value may sit at an index the
    // tree has no name for.
    if (values->known[n] && (n >= tree.name_count || irp_parameter_index(tree, n) < 0)) {
      format_text(error, error_size, "%.*s takes no %s", name_length, name,
                  n < tree.name_count ? tree.names[n] : "such value");
      return false;
    }
  }
  for (std::uint8_t p = 0; p < tree.parameter_count; ++p) {
    const IrpParameter& param = tree.parameters[p];
    const char* parameter = tree.names[param.name];
    if (values->known[param.name] && !in_range(param, values->value[param.name])) {
      format_text(error, error_size, "%s=%lld is out of range %lld..%lld for %.*s", parameter,
                  static_cast<long long>(values->value[param.name]),
                  static_cast<long long>(param.min), static_cast<long long>(param.max), name_length,
                  name);
      return false;
    }
    // A parameter with neither a value nor a default can never be filled, so this is settled
    // before any default is evaluated.
    if (!values->known[param.name] && param.default_value == kIrpNone) {
      format_text(error, error_size, "%.*s needs %s", name_length, name, parameter);
      return false;
    }
  }
  // Defaults, in as many rounds as it takes: each round fills at least one
  // whose own inputs are known, or the rest are stuck.
  for (std::uint8_t round = 0; round < tree.parameter_count; ++round) {
    // With A defaulting to B + 1 and B to 4, in that order, the first round misses A and fills B,
    // and the second gives A = 5.
    bool filled = false, missing = false;
    for (std::uint8_t p = 0; p < tree.parameter_count; ++p) {
      const IrpParameter& param = tree.parameters[p];
      if (values->known[param.name]) continue;
      std::int64_t value = 0;
      // A failure here is not final: the default may read a parameter that a later step fills, so
      // it is tried again next round.
      if (!irp_evaluate(tree, param.default_value, *values, &value)) {
        missing = true;
        continue;
      }
      if (!in_range(param, value)) {
        format_text(error, error_size, "the default %s=%lld is out of range %lld..%lld for %.*s",
                    tree.names[param.name], static_cast<long long>(value),
                    static_cast<long long>(param.min), static_cast<long long>(param.max),
                    name_length, name);
        return false;
      }
      // Stored at once, so defaults later in this same round can already use it.
      values->value[param.name] = value;
      values->known[param.name] = true;
      filled = true;
    }
    if (!missing) return true;
    // Nothing changed in this round, so another would fail in the same way.
    if (!filled) break;
  }
  // Names the first parameter still without a value, in the tree's order.
  for (std::uint8_t p = 0; p < tree.parameter_count; ++p) {
    const IrpParameter& param = tree.parameters[p];
    if (!values->known[param.name]) {
      format_text(error, error_size, "%.*s: the default of %s has no value (a cycle?)", name_length,
                  name, tree.names[param.name]);
      return false;
    }
  }
  return true;
}
