// SPDX-License-Identifier: MIT
// Whether two compiled trees say the same thing: the general part, the
// stream item by item, the bit codings, definitions and parameters, with
// names compared by their text (so the order names first appear in may
// differ). For checks such as parse(print(tree)) == tree.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "irp/parse.h"
#include "irp/print.h"
#include "irp/tree.h"

// A text compiled, failing the test when it does not parse.
inline std::unique_ptr<IrpTree> parsed(const std::string& text) {
  // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void: a
  // failed parse marks the test failed, yet the caller still gets a non-null tree.
  auto tree = std::make_unique<IrpTree>();
  IrpError error;
  EXPECT_TRUE(irp_parse(text, tree.get(), &error))
      << text << "\ncolumn " << error.column << ": " << error.message;
  return tree;
}

// A tree printed as IRP text.
inline std::string printed(const IrpTree& tree) {
  char text[4096];
  // The length must stay below the buffer size, so 4095 characters is the longest text that
  // passes.
  const std::size_t length = irp_print(tree, text, sizeof text);
  EXPECT_LT(length, sizeof text);
  return std::string(text, length);
}

// Walks both trees in step from their roots. Indexes of items, expressions and names may differ
// between equal trees, so they are followed in each tree's own arrays and never compared with each
// other. Holds references, so both trees must outlive it, and one object serves one comparison
// because where_ is not cleared.
class TreeCompare {
 public:
  TreeCompare(const IrpTree& a, const IrpTree& b) : a_(a), b_(b) {}

  // Each count is compared before the loop that indexes both arrays with it, so neither is read
  // past its end. Definitions and parameters are matched by position: {A=1,B=2} and {B=2,A=1}
  // differ at definition 0.
  testing::AssertionResult same() {
    if (a_.carrier_hz != b_.carrier_hz) return differ("carrier");
    if (a_.unit != b_.unit || a_.unit_in_periods != b_.unit_in_periods) return differ("unit");
    if (a_.msb != b_.msb) return differ("msb");
    if (a_.duty_cycle != b_.duty_cycle) return differ("duty cycle");
    if (a_.bit_coding_count != b_.bit_coding_count) return differ("bit coding count");
    for (std::uint8_t s = 0; s < a_.bit_coding_count; ++s) {
      const IrpBitCoding &x = a_.bit_codings[s], &y = b_.bit_codings[s];
      if (x.symbol_count != y.symbol_count) return differ("symbol count");
      for (std::uint8_t i = 0; i < x.symbol_count; ++i) {
        if (!item(x.symbols[i], y.symbols[i])) return differ("symbol " + std::to_string(i));
      }
    }
    if (!item(a_.stream, b_.stream)) return differ("stream");
    if (a_.definition_count != b_.definition_count) return differ("definition count");
    for (std::uint8_t i = 0; i < a_.definition_count; ++i) {
      if (!name(a_.definitions[i].name, b_.definitions[i].name) ||
          !expression(a_.definitions[i].value, b_.definitions[i].value)) {
        return differ("definition " + std::to_string(i));
      }
    }
    if (a_.parameter_count != b_.parameter_count) return differ("parameter count");
    for (std::uint8_t i = 0; i < a_.parameter_count; ++i) {
      const IrpParameter &x = a_.parameters[i], &y = b_.parameters[i];
      if (!name(x.name, y.name) || x.min != y.min || x.max != y.max || x.memory != y.memory ||
          !expression(x.default_value, y.default_value)) {
        return differ("parameter " + std::to_string(i));
      }
    }
    return testing::AssertionSuccess();
  }

 private:
  // The parentheses stay empty when the difference was found without a call to where(), as for a
  // carrier or a definition's name.
  testing::AssertionResult differ(const std::string& what) {
    return testing::AssertionFailure()
           << "the trees differ at the " << what << " (" << where_ << ")";
  }

  // An index past either table counts as a difference, even when both are. D may be name 0 in one
  // tree and name 2 in the other and still match.
  bool name(std::uint8_t x, std::uint8_t y) {
    return x < a_.name_count && y < b_.name_count && std::strcmp(a_.names[x], b_.names[y]) == 0;
  }

  // kIrpNone matches only kIrpNone, so an absent default or operand must be absent in both trees.
  // This check has to come before the range check, which would refuse two absent ones.
  bool expression(std::uint16_t x, std::uint16_t y) {
    if (x == kIrpNone || y == kIrpNone) return x == y;
    if (x >= a_.expression_count || y >= b_.expression_count) return false;
    const IrpExpression &e = a_.expressions[x], &f = b_.expressions[y];
    if (e.op != f.op) return where("expression op " + std::to_string(x));
    // where() returns false, so "equal || where(...)" is true on a match and otherwise records the
    // place and fails.
    if (e.op == IrpOp::kNumber) return e.number == f.number || where("number");
    if (e.op == IrpOp::kName) return name(e.name, f.name) || where("name");
    return expression(e.a, f.a) && expression(e.b, f.b) && expression(e.c, f.c);
  }

  bool item(std::uint16_t x, std::uint16_t y) {
    if (x == kIrpNone || y == kIrpNone) return x == y;
    if (x >= a_.item_count || y >= b_.item_count) return false;
    const IrpItem &i = a_.items[x], &j = b_.items[y];
    if (i.kind != j.kind) return where("item kind " + std::to_string(x));
    switch (i.kind) {
      case IrpItemKind::kFlash:
      case IrpItemKind::kGap:
      case IrpItemKind::kExtent:
        return (i.amount == j.amount && i.unit == j.unit) || where("duration " + std::to_string(x));
      case IrpItemKind::kField:
        return (i.complement == j.complement && i.reversed == j.reversed &&
                expression(i.value, j.value) && expression(i.width, j.width) &&
                expression(i.offset, j.offset)) ||
               where("field " + std::to_string(x));
      case IrpItemKind::kGroup:
        // The bit coding's index can be compared as it stands, since same() has already matched
        // the codings position by position. `first` is left out: the children may lie elsewhere in
        // the other tree's sequence.
        if (i.bit_coding != j.bit_coding || i.repeat != j.repeat ||
            i.repeat_count != j.repeat_count || i.count != j.count) {
          return where("group " + std::to_string(x));
        }
        for (std::uint16_t k = 0; k < i.count; ++k) {
          if (!item(a_.sequence[i.first + k], b_.sequence[j.first + k])) return false;
        }
        return true;
      case IrpItemKind::kVariation:
        if (i.alternative_count != j.alternative_count) return where("variation");
        // Goes over every slot, not just alternative_count of them, so slots beyond the count must
        // match too.
        for (std::uint8_t k = 0; k < kIrpMaxAlternatives; ++k) {
          if (!item(i.alternatives[k], j.alternatives[k])) return false;
        }
        return true;
      case IrpItemKind::kAssignment:
        return (name(i.target, j.target) && expression(i.value, j.value)) || where("assignment");
    }
    return false;
  }

  bool where(const std::string& what) {
    // The first place recorded wins, and the recursion reaches the innermost first: with widths 8
    // and 7 "number" is kept, and the "field" noted on the way back up is dropped.
    if (where_.empty()) where_ = what;
    return false;
  }

  const IrpTree& a_;
  const IrpTree& b_;
  std::string where_;
};

inline testing::AssertionResult same_tree(const IrpTree& a, const IrpTree& b) {
  return TreeCompare(a, b).same();
}
