// SPDX-License-Identifier: MIT
#include "irp/inverse.h"

#include "irp/expression.h"

namespace {

// Works out which parameter bits a bit field carries, and reads them back from received bits.
// irp_invert walks an expression down to a single parameter name and, on the way back up, adjusts
// one IrpInverse for complements, shifts and masks, refusing a step the mapping cannot describe.
// irp_inverse_bits then applies that mapping to a field's bits: it puts them at their value
// positions, checks those that must be constant and moves the others to their parameter positions.
// Call irp_invert first, as an inverse not marked invertible is refused.
std::uint64_t mask_of(int width) {
  if (width <= 0) return 0;
  return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
}

// Bits [from, to) set.
std::uint64_t span(int from, int to) {
  // Both ends are clamped, since shifted_left can push `low` past 64; an empty or reversed range
  // gives 0. span(4, 8) is 0xFF & ~0x0F = 0xF0.
  if (from < 0) from = 0;
  if (to > 64) to = 64;
  return to <= from ? 0 : mask_of(to) & ~mask_of(from);
}

// Accepts a literal or negations of one, so `-3` counts but `1+2` does not. `number` is meaningful
// only when this returns true.
bool constant(const IrpTree& tree, std::uint16_t index, std::int64_t* number) {
  if (index == kIrpNone || index >= tree.expression_count) return false;
  const IrpExpression& e = tree.expressions[index];
  if (e.op == IrpOp::kNumber) {
    *number = e.number;
    return true;
  }
  if (e.op == IrpOp::kNegate && constant(tree, e.a, number)) {
    *number = -*number;
    return true;
  }
  return false;
}

// log2 of a power of two up to 2^62, or -1.
int power_of_two(std::int64_t n) {
  // n & (n - 1) clears the lowest set bit, so only a power of two leaves 0. 256 gives 8; 3 gives
  // -1, which shifted_left refuses.
  if (n <= 0 || (n & (n - 1)) != 0) return -1;
  int k = 0;
  while ((std::int64_t{1} << k) != n) ++k;
  return k;
}

// V << k: the bits shifted in are 0, so what was below `low` must be too.
bool shifted_left(IrpInverse* v, int k) {
  if (k < 0 || k > 63 || (v->low > 0 && v->fill_low)) return false;
  v->shift -= k;
  v->low += k;
  // A `high` of 64 means that no constant bits lie above, and a left shift cannot bring any in.
  if (v->high < 64) v->high = v->high + k > 64 ? 64 : v->high + k;
  v->fill_low = false;
  return true;
}

// V >> k, sign kept: the top bits stay what they were.
bool shifted_right(IrpInverse* v, int k) {
  if (k < 0 || k > 63) return false;
  v->shift += k;
  v->low = v->low > k ? v->low - k : 0;
  if (v->high < 64) v->high = v->high > k ? v->high - k : 0;
  return true;
}

// V & (2^w - 1): the bits from w up become 0.
bool masked(IrpInverse* v, int w) {
  if (w < 0 || w > 64) return false;
  if (w == 64) return true;
  if (w > v->high && v->fill_high) return false;  // bits [high, w) stay 1, those above go 0
  if (w < v->high) v->high = w;
  // When the cut falls below `low`, only constant bits were left: the carried range becomes empty
  // instead of reversed.
  if (v->low > v->high) v->low = v->high;
  v->fill_high = false;
  return true;
}

bool solve(const IrpTree& tree, std::uint16_t index, int depth, IrpInverse* v) {
  if (index == kIrpNone || index >= tree.expression_count || depth > 32) return false;
  const IrpExpression& e = tree.expressions[index];
  std::int64_t n = 0;
  switch (e.op) {
    case IrpOp::kName:
      // A definition is checked, not solved: its value is not sent for itself.
      if (irp_parameter_index(tree, e.name) < 0 || irp_definition_index(tree, e.name) >= 0) {
        return false;
      }
      *v = IrpInverse{};
      v->name = e.name;
      return true;
    case IrpOp::kComplement:
      if (!solve(tree, e.a, depth + 1, v)) return false;
      v->complement = !v->complement;
      v->fill_low = !v->fill_low;
      v->fill_high = !v->fill_high;
      return true;
    case IrpOp::kMultiply: {
      std::uint16_t other = e.a;
      if (constant(tree, e.b, &n)) {
        other = e.a;
      } else if (constant(tree, e.a, &n)) {
        other = e.b;
      } else {
        return false;
      }
      // `F*256` is F << 8, so it gives shift -8 and low 8.
      return solve(tree, other, depth + 1, v) && shifted_left(v, power_of_two(n));
    }
    case IrpOp::kShiftLeft:
      return constant(tree, e.b, &n) && n <= 63 && solve(tree, e.a, depth + 1, v) &&
             shifted_left(v, static_cast<int>(n));
    case IrpOp::kShiftRight:
      return constant(tree, e.b, &n) && n <= 63 && solve(tree, e.a, depth + 1, v) &&
             shifted_right(v, static_cast<int>(n));
    case IrpOp::kShift:
      return constant(tree, e.c, &n) && n <= 63 && solve(tree, e.a, depth + 1, v) &&
             shifted_right(v, static_cast<int>(n));
    case IrpOp::kField: {
      std::int64_t width = 0;
      std::int64_t offset = 0;
      // A negative width reverses the bits: no plain mapping.
      if (!constant(tree, e.b, &width) || width < 0 || width > 64) return false;
      if (e.c != kIrpNone && !constant(tree, e.c, &offset)) return false;
      // The offset is applied before the mask: for `F:4:4` the shift makes value bit 0 F's bit 4,
      // and the mask then ends the carried range at 4.
      return offset <= 63 && solve(tree, e.a, depth + 1, v) &&
             shifted_right(v, static_cast<int>(offset)) && masked(v, static_cast<int>(width));
    }
    default: return false;
  }
}

}  // namespace

bool irp_invert(const IrpTree& tree, std::uint16_t expression, IrpInverse* inverse) {
  IrpInverse v;
  if (!solve(tree, expression, 0, &v)) {
    *inverse = IrpInverse{};
    return false;
  }
  v.invertible = true;
  *inverse = v;
  return true;
}

bool irp_inverse_bits(const IrpInverse& inverse, std::uint64_t bits, int width, int offset,
                      bool complemented, std::uint64_t* value, std::uint64_t* mask) {
  *value = 0;
  *mask = 0;
  if (!inverse.invertible || width < 0 || width > 64 || offset < 0 || offset > 63) return false;
  // The value's bits, at their own places.
  std::uint64_t v = bits & mask_of(width);
  if (complemented) v = ~v & mask_of(width);
  const int top = offset + width > 64 ? 64 : offset + width;
  v = offset == 0 ? v : v << offset;
  const std::uint64_t sent = span(offset, top);

  const std::uint64_t below = sent & span(0, inverse.low);
  const std::uint64_t above = sent & span(inverse.high, 64);
  // For `(F*256):16`, low is 8, so the lower 8 bits must be 0. Bits 0x1200 pass and yield value
  // 0x12 under mask 0xFF, while 0x1234 is refused.
  if ((v & below) != (inverse.fill_low ? below : 0)) return false;
  if ((v & above) != (inverse.fill_high ? above : 0)) return false;

  const std::uint64_t carried = sent & span(inverse.low, inverse.high);
  std::uint64_t p = inverse.complement ? ~v & carried : v & carried;
  std::uint64_t m = carried;
  if (inverse.shift > 0) {
    // Shifting a 64-bit value by 64 or more is undefined in C++, and the parameter has no such
    // bits, so nothing is carried.
    p = inverse.shift > 63 ? 0 : p << inverse.shift;
    m = inverse.shift > 63 ? 0 : m << inverse.shift;
  } else if (inverse.shift < 0) {
    // Value bits below -shift carry nothing: `low` keeps them out.
    p >>= -inverse.shift;
    m >>= -inverse.shift;
  }
  *value = p;
  *mask = m;
  return true;
}
