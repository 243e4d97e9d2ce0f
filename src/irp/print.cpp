// SPDX-License-Identifier: MIT
#include "irp/print.h"
#include "ircode/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Turns a parsed tree back into IRP text. The irp_print functions each build a Writer over the
// caller's buffer and a temporary Printer, which walks the tree by index and sends each piece to
// the Writer. Items lead to expressions and to nested items, while expressions recurse with the
// precedence their surroundings demand, so parentheses appear where reading the text back needs
// them. Decimal numbers go through put_decimal, which looks for the shortest digits that read back
// to the same double. Most indexes are checked against the tree's counts, and one out of range
// usually prints as `?`.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

// Appends to a fixed buffer, counting what did not fit.
class Writer {
 public:
  Writer(char* text, std::size_t size) : text_(text), size_(size) {
    // Terminates at once, so a part that prints nothing still leaves an empty string; with size 0
    // the buffer is never touched.
    if (size_ > 0) text_[0] = '\0';
  }
  void put(char c) {
    // One byte is kept for the terminator: with size 4, three characters are stored and later ones
    // are only counted.
    if (length_ + 1 < size_) {
      text_[length_] = c;
      text_[length_ + 1] = '\0';
    } else if (size_ > 0) {
      text_[size_ - 1] = '\0';
    }
    // Counts even when the character was dropped, so length() is what the whole text needs,
    // without its terminator.
    ++length_;
  }
  void put(const char* s) {
    while (*s != '\0') put(*s++);
  }
  void put_integer(std::int64_t value) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    put(digits);
  }
  std::size_t length() const { return length_; }

 private:
  char* text_;
  std::size_t size_;
  std::size_t length_ = 0;
};

// The value as the parser would read it back: mantissa / 10^decimals, times 10^scale.
double read_back(std::int64_t mantissa, int decimals, int scale) {
  // With scale 0 to 3 and decimals 0 to 18, shift runs from -18 to 3, which keeps both lookups
  // inside the table. The power is applied in one multiplication or division, so there is a single
  // rounding to match.
  const int shift = scale - decimals;
  const double m = static_cast<double>(mantissa);
  return shift >= 0 ? m * kPowersOfTen[shift] : m / kPowersOfTen[-shift];
}

// Writes `value` / 10^`scale` with the fewest decimals that read back exactly. For 38400 at scale
// 3, no decimals gives 38, which reads back as 38000, and neither 39 nor 37 fits; one decimal
// gives 384, which reads back as 38400, and prints as `38.4`.
void put_decimal(Writer* out, double value, int scale) {
  // Written as a negated comparison so that NaN takes this path along with negative values.
  if (!(value >= 0) || scale < 0 || scale > 3) {
    char fallback[40];
    std::snprintf(fallback, sizeof fallback, "%.17g", value / kPowersOfTen[scale < 0 ? 0 : scale]);
    out->put(fallback);
    return;
  }
  for (int decimals = 0; decimals <= 18; ++decimals) {
    const int shift = scale - decimals;
    const double scaled = shift >= 0 ? value / kPowersOfTen[shift] : value * kPowersOfTen[-shift];
    // Up to 9e15, just below 2^53, every whole mantissa and its neighbours are exact as a double.
    // Beyond that the comparison proves nothing, so larger values, infinity included, go to the
    // fallback after the loop.
    if (scaled > 9e15) break;
    // The division rounds: the mantissa that reads back may be a neighbour.
    std::int64_t mantissa = round_to_int64(scaled);
    if (read_back(mantissa, decimals, scale) != value) ++mantissa;
    // The mantissa already stands one above the rounded value here, so taking off two tries the
    // neighbour below.
    if (read_back(mantissa, decimals, scale) != value) mantissa -= 2;
    // The neighbour below can be -1: for 0.3 without decimals the tries are 0, 1 and -1. Then one
    // more decimal is tried.
    if (mantissa < 0 || read_back(mantissa, decimals, scale) != value) continue;
    char digits[24];
    // Zero-padding to decimals + 1 digits guarantees a digit before the point: 0.5 has mantissa 5
    // with one decimal, becomes `05` and prints as `0.5`.
    std::snprintf(digits, sizeof digits, "%0*lld", decimals + 1, static_cast<long long>(mantissa));
    const std::size_t length = std::strlen(digits);
    for (std::size_t i = 0; i < length; ++i) {
      if (decimals > 0 && i == length - static_cast<std::size_t>(decimals)) out->put('.');
      out->put(digits[i]);
    }
    return;
  }
  char fallback[40];
  std::snprintf(fallback, sizeof fallback, "%.17g", value / kPowersOfTen[scale]);
  out->put(fallback);
}

// How tightly an expression binds, as the parser reads it.
enum Precedence : int {
  // Ordered from loosest to tightest with consecutive values: expression() compares them with `<`
  // and adds 1 to ask for the next tighter level. A new level must go in its proper place.
  kConditional = 0,
  kLogicalOr,
  kLogicalAnd,
  kOr,
  kXor,
  kAnd,
  kEquality,
  kRelation,
  kShifts,
  kSum,
  kProduct,
  kPowerLevel,
  kUnary,
  kFieldLevel,
  kAtom,
};

struct Binary {
  // Null marks an operator that is not binary.
  const char* text;
  int precedence;
};

Binary binary_of(IrpOp op) {
  switch (op) {
    // The text is not used from here, since expression() prints powers itself for their right
    // associativity, but precedence() takes the level from this row.
    case IrpOp::kPower: return {"**", kPowerLevel};
    case IrpOp::kMultiply: return {"*", kProduct};
    case IrpOp::kDivide: return {"/", kProduct};
    case IrpOp::kModulo: return {"%", kProduct};
    case IrpOp::kAdd: return {"+", kSum};
    case IrpOp::kSubtract: return {"-", kSum};
    case IrpOp::kShiftLeft: return {"<<", kShifts};
    case IrpOp::kShiftRight: return {">>", kShifts};
    case IrpOp::kLess: return {"<", kRelation};
    case IrpOp::kLessEqual: return {"<=", kRelation};
    case IrpOp::kGreater: return {">", kRelation};
    case IrpOp::kGreaterEqual: return {">=", kRelation};
    case IrpOp::kEqual: return {"==", kEquality};
    case IrpOp::kNotEqual: return {"!=", kEquality};
    case IrpOp::kAnd: return {"&", kAnd};
    case IrpOp::kXor: return {"^", kXor};
    case IrpOp::kOr: return {"|", kOr};
    case IrpOp::kLogicalAnd: return {"&&", kLogicalAnd};
    case IrpOp::kLogicalOr: return {"||", kLogicalOr};
    default: return {nullptr, kAtom};
  }
}

// Holds references only, so the tree and the Writer must outlive it. It keeps no position between
// calls, which lets each part be printed alone.
class Printer {
 public:
  Printer(const IrpTree& tree, Writer* out) : tree_(tree), out_(*out) {}

  void protocol() {
    general_part();
    if (tree_.stream != kIrpNone) item(tree_.stream);
    definitions();
    parameters();
  }

  void general_part() {
    out_.put('{');
    // Scale 3 turns hertz into the number before `k`: 38000 prints as `38k`.
    put_decimal(&out_, tree_.carrier_hz, 3);
    out_.put("k,");
    put_decimal(&out_, tree_.unit, 0);
    if (tree_.unit_in_periods) out_.put('p');
    if (tree_.msb) out_.put(",msb");
    if (tree_.duty_cycle > 0) {
      out_.put(',');
      put_decimal(&out_, tree_.duty_cycle, 0);
      out_.put('%');
    }
    out_.put('}');
  }

  void definitions() {
    // No definitions means no braces at all, not an empty pair.
    if (tree_.definition_count == 0) return;
    out_.put('{');
    for (std::uint8_t i = 0; i < tree_.definition_count; ++i) {
      if (i > 0) out_.put(',');
      name(tree_.definitions[i].name);
      out_.put('=');
      // The comma and the closing brace end the value, so the loosest precedence is enough and the
      // outermost operator gets no parentheses.
      expression(tree_.definitions[i].value, kConditional, false);
    }
    out_.put('}');
  }

  void parameters() {
    if (tree_.parameter_count == 0) return;
    out_.put('[');
    for (std::uint8_t i = 0; i < tree_.parameter_count; ++i) {
      const IrpParameter& param = tree_.parameters[i];
      if (i > 0) out_.put(',');
      name(param.name);
      if (param.memory) out_.put('@');
      out_.put(':');
      out_.put_integer(param.min);
      out_.put("..");
      out_.put_integer(param.max);
      if (param.default_value != kIrpNone) {
        out_.put('=');
        expression(param.default_value, kConditional, false);
      }
    }
    out_.put(']');
  }

  void item(std::uint16_t index) {
    if (index >= tree_.item_count) {
      out_.put('?');
      return;
    }
    const IrpItem& it = tree_.items[index];
    switch (it.kind) {
      case IrpItemKind::kFlash:
      case IrpItemKind::kGap:
      case IrpItemKind::kExtent:
        if (it.kind == IrpItemKind::kGap) out_.put('-');
        if (it.kind == IrpItemKind::kExtent) out_.put('^');
        // An expression takes the place of the written number, and then neither `amount` nor a
        // unit suffix is printed. Anything beyond a name or a plain number gets parentheses from
        // atom().
        if (it.value != kIrpNone) {
          atom(it.value);  // a name in units
          break;
        }
        // The sign comes from the item's kind, printed above, because `amount` itself is positive.
        // Scale 0 keeps the number in its own unit, so 2.5 with milliseconds prints as `2.5m`.
        put_decimal(&out_, it.amount, 0);
        switch (it.unit) {
          case IrpUnit::kUnits: break;
          case IrpUnit::kMicroseconds: out_.put('u'); break;
          case IrpUnit::kMilliseconds: out_.put('m'); break;
          case IrpUnit::kPeriods: out_.put('p'); break;
        }
        break;
      case IrpItemKind::kField:
        if (it.complement) out_.put('~');
        atom(it.value);
        out_.put(':');
        // The minus stands for the reversed flag, not for part of the width expression. A compound
        // width follows it in parentheses, as in `F:-(n+1)`.
        if (it.reversed) out_.put('-');
        atom(it.width);
        if (it.offset != kIrpNone) {
          out_.put(':');
          atom(it.offset);
        }
        break;
      case IrpItemKind::kGroup:
        // The coding must come before the parenthesis, as in `<1,-1|1,-3>(...)`; a group with
        // kIrpNone prints only its parentheses.
        if (it.bit_coding != kIrpNone) bit_coding(it.bit_coding);
        out_.put('(');
        items(it);
        out_.put(')');
        switch (it.repeat) {
          case IrpRepeat::kOnce: break;
          case IrpRepeat::kStar: out_.put('*'); break;
          case IrpRepeat::kPlus: out_.put('+'); break;
          // The count follows the parenthesis directly: 3 prints as `(...)3`, and as `(...)3+`
          // when more copies may follow.
          case IrpRepeat::kCount: out_.put_integer(it.repeat_count); break;
          case IrpRepeat::kCountOrMore:
            out_.put_integer(it.repeat_count);
            out_.put('+');
            break;
        }
        break;
      case IrpItemKind::kVariation:
        for (std::uint8_t a = 0; a < it.alternative_count && a < kIrpMaxAlternatives; ++a) {
          out_.put('[');
          if (it.alternatives[a] != kIrpNone && it.alternatives[a] < tree_.item_count) {
            // Goes through items(), not item(), because an alternative is stored as a group whose
            // own parentheses must not show inside the brackets. kIrpNone leaves `[]`.
            items(tree_.items[it.alternatives[a]]);
          }
          out_.put(']');
        }
        break;
      case IrpItemKind::kAssignment:
        name(it.target);
        out_.put('=');
        expression(it.value, kConditional, false);
        break;
    }
  }

  // An expression with the parentheses it needs at `least` precedence;
  // `middle`: inside `a ? ... :`, where a single-colon field needs them.
  void expression(std::uint16_t index, int least, bool middle) {
    if (index >= tree_.expression_count) {
      out_.put('?');
      return;
    }
    const IrpExpression& e = tree_.expressions[index];
    const int own = precedence(e);
    // In `(a+b)*c` the product asks for at least kProduct and the sum is looser, so it is wrapped.
    // In `a?(b:2):c` precedence alone would allow the bare field, but its colon would be taken for
    // the one that ends the middle part.
    const bool wrap = own < least || (middle && e.op == IrpOp::kField);
    if (wrap) {
      out_.put('(');
      // The new parentheses already shield everything inside, so fields further down need none of
      // their own on this account.
      middle = false;
    }
    switch (e.op) {
      case IrpOp::kNumber: out_.put_integer(e.number); break;
      case IrpOp::kName: name(e.name); break;
      case IrpOp::kNegate:
      case IrpOp::kComplement:
      case IrpOp::kNot:
      case IrpOp::kBitCount: {
        out_.put(e.op == IrpOp::kNegate       ? '-'
                 : e.op == IrpOp::kComplement ? '~'
                 : e.op == IrpOp::kNot        ? '!'
                                              : '#');
        // ~ before a field would make the field's value the complement.
        const bool field_below = e.op == IrpOp::kComplement && e.a < tree_.expression_count &&
                                 (tree_.expressions[e.a].op == IrpOp::kField ||
                                  tree_.expressions[e.a].op == IrpOp::kShift);
        // kAtom forces `~(x:4)` for the complement of a field, while `~x:4` is the field of a
        // complement. Other operands need only kUnary, so `-x:4` stays bare.
        expression(e.a, field_below ? kAtom : kUnary, middle);
        break;
      }
      case IrpOp::kField:
      case IrpOp::kShift:
        // Value first for both forms; a shift has no width and goes straight to `::` and the
        // offset in `c`.
        field_value(e.a);
        if (e.op == IrpOp::kShift) {
          out_.put("::");
          atom(e.c);
          break;
        }
        out_.put(':');
        // A negated width is printed as `x:-w`, with the minus outside the atom. Passing the
        // kNegate node to atom() would give `x:(-w)`.
        if (e.b < tree_.expression_count && tree_.expressions[e.b].op == IrpOp::kNegate) {
          out_.put('-');
          atom(tree_.expressions[e.b].a);
        } else {
          atom(e.b);
        }
        if (e.c != kIrpNone) {
          out_.put(':');
          atom(e.c);
        }
        break;
      case IrpOp::kConditional:
        // A conditional used as the condition is wrapped, `(a?b:c)?d:e`, while one in the last
        // branch is not, since `a?b:c?d:e` already groups to the right.
        expression(e.a, kLogicalOr, middle);
        out_.put('?');
        expression(e.b, kConditional, true);
        out_.put(':');
        // The last branch inherits `middle`: when this conditional sits between another's `?` and
        // `:`, a field at its end would still run into the outer colon.
        expression(e.c, kConditional, middle);
        break;
      case IrpOp::kPower:
        // The left side must bind tighter than `**` and the right side need not: `(a**b)**c` keeps
        // its parentheses and `a**(b**c)` prints as `a**b**c`. A negative base stays bare, as in
        // `-2**2`, because unary minus binds first.
        expression(e.a, kUnary, middle);
        out_.put("**");
        expression(e.b, kPowerLevel, middle);
        break;
      default: {
        const Binary binary = binary_of(e.op);
        if (binary.text == nullptr) {
          out_.put('?');
          break;
        }
        expression(e.a, binary.precedence, middle);
        out_.put(binary.text);
        // One level tighter on the right keeps left-associative grouping: `9-(4-2)`, which is 7,
        // must not become `9-4-2`, which is 3. The left side may have equal precedence, so
        // `(a-b)-c` loses its parentheses.
        expression(e.b, binary.precedence + 1, middle);
        break;
      }
    }
    if (wrap) out_.put(')');
  }

 private:
  int precedence(const IrpExpression& e) const {
    switch (e.op) {
      // A negative number prints with a minus and so binds like a unary operator: where an atom is
      // required it becomes `(-5)`.
      case IrpOp::kNumber: return e.number < 0 ? kUnary : kAtom;
      case IrpOp::kName: return kAtom;
      case IrpOp::kNegate:
      case IrpOp::kComplement:
      case IrpOp::kNot:
      case IrpOp::kBitCount: return kUnary;
      case IrpOp::kField:
      case IrpOp::kShift: return kFieldLevel;
      case IrpOp::kConditional: return kConditional;
      default: return binary_of(e.op).precedence;
    }
  }

  // A name, a number or a parenthesised expression.
  void atom(std::uint16_t index) { expression(index, kAtom, false); }

  // A field's value: an atom, or ~ and an atom (the field of the complement).
  void field_value(std::uint16_t index) {
    // Keeps `~x:4` in that form; atom() on the complement node would print `(~x):4`.
    if (index < tree_.expression_count && tree_.expressions[index].op == IrpOp::kComplement) {
      out_.put('~');
      atom(tree_.expressions[index].a);
    } else {
      atom(index);
    }
  }

  void name(std::uint8_t index) {
    out_.put(index < tree_.name_count && index < kIrpMaxNames ? tree_.names[index] : "?");
  }

  void items(const IrpItem& group) {
    for (std::uint16_t i = 0; i < group.count; ++i) {
      if (i > 0) out_.put(',');
      // A group owns a run of `count` entries in `sequence`, starting at `first`, and each entry
      // is the index of an item. The position is checked before it is read.
      const std::size_t at = static_cast<std::size_t>(group.first) + i;
      item(at < tree_.sequence_count ? tree_.sequence[at] : kIrpNone);
    }
  }

  void bit_coding(std::uint16_t index) {
    out_.put('<');
    if (index < tree_.bit_coding_count) {
      const IrpBitCoding& coding = tree_.bit_codings[index];
      for (std::uint8_t s = 0; s < coding.symbol_count && s < kIrpMaxSymbols; ++s) {
        if (s > 0) out_.put('|');
        // A symbol is stored as an item whose list is printed bare, with `|` between symbols. An
        // index out of range leaves its place empty rather than printing `?`.
        if (coding.symbols[s] < tree_.item_count) items(tree_.items[coding.symbols[s]]);
      }
    }
    out_.put('>');
  }

  const IrpTree& tree_;
  Writer& out_;
};

}  // namespace

std::size_t irp_print(const IrpTree& tree, char* text, std::size_t size) {
  Writer out(text, size);
  Printer(tree, &out).protocol();
  // A result of `size` or more means the text was cut: a 10-character text in a 10-byte buffer
  // keeps 9 characters and returns 10.
  return out.length();
}

std::size_t irp_print_expression(const IrpTree& tree, std::uint16_t expression, char* text,
                                 std::size_t size) {
  Writer out(text, size);
  // Starting at the loosest precedence and outside any conditional, the outermost operator is
  // never wrapped.
  Printer(tree, &out).expression(expression, kConditional, false);
  return out.length();
}

std::size_t irp_print_item(const IrpTree& tree, std::uint16_t item, char* text, std::size_t size) {
  Writer out(text, size);
  Printer(tree, &out).item(item);
  return out.length();
}

std::size_t irp_print_general_part(const IrpTree& tree, char* text, std::size_t size) {
  Writer out(text, size);
  Printer(tree, &out).general_part();
  return out.length();
}

std::size_t irp_print_definitions(const IrpTree& tree, char* text, std::size_t size) {
  Writer out(text, size);
  Printer(tree, &out).definitions();
  // With no definitions the text is empty and the result is 0; the parameters below behave the
  // same way.
  return out.length();
}

std::size_t irp_print_parameters(const IrpTree& tree, char* text, std::size_t size) {
  Writer out(text, size);
  Printer(tree, &out).parameters();
  return out.length();
}

std::size_t irp_print_decimal(double value, int scale, char* text, std::size_t size) {
  Writer out(text, size);
  // Only the number is written: 38400 at scale 3 gives `38.4`, and a suffix such as `k` is left to
  // the caller.
  put_decimal(&out, value, scale);
  return out.length();
}
