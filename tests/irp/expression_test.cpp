// SPDX-License-Identifier: MIT
#include "irp/expression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "irp/parse.h"

namespace {

// A tree whose one definition X is `text`, with definitions `more`.
std::unique_ptr<IrpTree> with_definition(const std::string& text, const std::string& more = "",
                                         const std::string& parameters = "") {
  // X goes first in the braces, so it becomes definitions[0], the entry that x_of and the failure
  // test evaluate. Anything in `more` has to stay behind it.
  auto tree = std::make_unique<IrpTree>();
  IrpError error;
  const std::string irp =
      "{}<1,-1|1,-3>(1,-1){X=" + text + (more.empty() ? "" : "," + more) + "}" + parameters;
  // ASSERT macros cannot be used in a function that returns a value, so a failed parse is recorded
  // and the tree is still returned.
  EXPECT_TRUE(irp_parse(irp, tree.get(), &error)) << irp << ": " << error.message;
  return tree;
}

// Values by name: "D=4 F=8".
IrpValues values_of(const IrpTree& tree, const std::string& text) {
  IrpValues values;
  std::size_t at = 0;
  while (at < text.size()) {
    // Each turn reads one name up to '=' and one value up to the next space, so pairs must be
    // separated by exactly one space. Empty text runs no turn and leaves nothing marked as known.
    const std::size_t equals = text.find('=', at);
    std::size_t end = text.find(' ', equals);
    if (end == std::string::npos) end = text.size();
    const int name = irp_name_index(tree, text.substr(at, equals - at));
    EXPECT_GE(name, 0) << text;
    // A negative index means the tree has no such name. The test has already failed by then, and
    // skipping the pair avoids writing before the start of the arrays.
    if (name >= 0) {
      values.value[name] = std::stoll(text.substr(equals + 1, end - equals - 1));
      values.known[name] = true;
    }
    // After the last pair, end is the text's size, so this moves one past it and the loop stops.
    at = end + 1;
  }
  return values;
}

// Evaluates X, the first definition. A failure prints the error's number, and the caller's
// comparison still runs on whatever result holds.
std::int64_t x_of(const IrpTree& tree, const IrpValues& values) {
  std::int64_t result = 0;
  IrpEvaluationFailure failure;
  EXPECT_TRUE(irp_evaluate(tree, tree.definitions[0].value, values, &result, &failure))
      << static_cast<int>(failure.error);
  return result;
}

// Pins down precedence, associativity and the 64-bit edge cases. Overflow wraps, shifts by 64 or
// more give 0 or the sign, and && and || skip a right side that would divide by zero.
TEST(IrpEvaluate, OperatorsAndFields) {
  struct Case {
    const char* text;
    const char* values;
    std::int64_t result;
  };
  // F=171 is 10101011 in binary, so F:4 is 1011 = 11 and F:4:4 skips four bits to give 1010 = 10.
  // A negative width reverses the bits: F:-6 turns 000001 into 100000 = 32. The ~ applies before
  // the field is cut, so ~F:4:4 is 0101 = 5, while unary minus applies after it: with S=77 and
  // F=100 the long sum is -13-4-4-6+15 = -12.
  const Case cases[] = {
      {"1+2*3", "", 7},
      {"7/2", "", 3},
      {"-7/2", "", -3},
      {"-7%3", "", -1},
      {"2**10", "", 1024},
      {"2**3**2", "", 512},
      {"3**0", "", 1},
      {"2**64", "", 0},
      {"1<<4", "", 16},
      {"1<<64", "", 0},
      {"-16>>2", "", -4},
      {"-1>>70", "", -1},
      {"5&3", "", 1},
      {"5|3", "", 7},
      {"5^3", "", 6},
      {"~0", "", -1},
      {"!0", "", 1},
      {"!7", "", 0},
      {"#255", "", 8},
      {"#(0-1)", "", 64},
      {"#D+#S", "D=7 S=1", 4},
      {"3<4", "", 1},
      {"4<=3", "", 0},
      {"4>=4", "", 1},
      {"4>5", "", 0},
      {"2==2", "", 1},
      {"2!=2", "", 0},
      {"0&&1/0", "", 0},
      {"1||1/0", "", 1},
      {"2&&3", "", 1},
      {"0||0", "", 0},
      {"1?2:3", "", 2},
      {"0?2:3", "", 3},
      {"F:4", "F=171", 11},
      {"F:4:4", "F=171", 10},
      {"F:2:6", "F=171", 2},
      {"F::4", "F=171", 10},
      {"F:-6", "F=1", 32},
      {"F:-3:1", "F=2", 4},
      {"~F:4:4", "F=171", 5},
      {"~Y:1", "Y=2", 1},
      {"(~Y:1:1)^(F:1)", "Y=2 F=1", 1},
      {"~(Y:1:1)", "Y=2", -2},
      {"F:64", "F=-1", -1},
      {"F:0", "F=-1", 0},
      {"-(D+F:4+F:4:4)", "D=9 F=77", -26},
      {"(-(D+F:4+F:4:4)):4", "D=9 F=77", 6},
      {"-S:4:0-S:4:4-F:4:0-F:4:4+15", "S=77 F=100", -12},
      {"9223372036854775807+1", "", std::numeric_limits<std::int64_t>::min()},
      {"-(0-9223372036854775807-1)", "", std::numeric_limits<std::int64_t>::min()},
      {"(0-9223372036854775807-1)/(0-1)", "", std::numeric_limits<std::int64_t>::min()},
      {"(0-9223372036854775807-1)%(0-1)", "", 0},
      {"C", "", 5},
      {"C*C", "", 25},
      {"E", "D=2", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Every case gets C and E as well. E needs D, but that matters only to the case that uses E,
    // where D=2 gives 5+2 = 7.
    const auto tree = with_definition(c.text, "C=5,E=C+D");
    EXPECT_EQ(x_of(*tree, values_of(*tree, c.values)), c.result);
  }
}

TEST(IrpEvaluate, ValuesComeBeforeDefinitions) {
  // S has both a definition and, in the second check, a given value; the given value wins.
  const auto tree = with_definition("S", "S=135");
  EXPECT_EQ(x_of(*tree, values_of(*tree, "")), 135);
  EXPECT_EQ(x_of(*tree, values_of(*tree, "S=4")), 4);
}

TEST(IrpEvaluate, NoValueSaysWhy) {
  struct Case {
    const char* text;
    const char* more;
    IrpEvaluationError error;
    const char* why;
  };
  // The reason names the innermost missing name: X is C, C is B+1, and the text blames B. D=1 is
  // defined in the 1/(D-D) case so that the zero divisor is what fails, not a missing D. The last
  // case defines X by itself, the shortest cycle.
  const Case cases[] = {
      {"D+1", "", IrpEvaluationError::kNoValue, "D has no value"},
      {"C", "C=B+1", IrpEvaluationError::kNoValue, "B has no value"},
      {"1/(D-D)", "D=1", IrpEvaluationError::kDivisionByZero, "division by zero"},
      {"5%0", "", IrpEvaluationError::kDivisionByZero, "division by zero"},
      {"1<<(0-1)", "", IrpEvaluationError::kNegativeShift, "a shift by less than 0"},
      {"F:4:(0-1)", "F=1", IrpEvaluationError::kNegativeShift, "a shift by less than 0"},
      {"2**(0-1)", "", IrpEvaluationError::kNegativePower, "a power less than 0"},
      {"A", "A=B,B=A", IrpEvaluationError::kTooDeep,
       "definitions nest more than 200 deep (a cycle?)"},
      {"X+1", "", IrpEvaluationError::kTooDeep, "definitions nest more than 200 deep (a cycle?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto tree = with_definition(c.text, c.more);
    // 42 is a marker: a failed evaluation must leave the result alone.
    std::int64_t result = 42;
    IrpEvaluationFailure failure;
    EXPECT_FALSE(irp_evaluate(*tree, tree->definitions[0].value, IrpValues{}, &result, &failure));
    // The failure argument may be left out, and the outcome must be the same.
    EXPECT_FALSE(irp_evaluate(*tree, tree->definitions[0].value, IrpValues{}, &result));
    EXPECT_EQ(result, 42);
    EXPECT_EQ(failure.error, c.error);
    char why[80];
    irp_describe_failure(*tree, failure, why, sizeof why);
    EXPECT_STREQ(why, c.why);
  }
  // Here the expression itself is valid, so the failures come from the index: kIrpNone, and the
  // count, which is one past the last expression.
  std::int64_t result = 0;
  const auto tree = with_definition("1");
  EXPECT_FALSE(irp_evaluate(*tree, kIrpNone, IrpValues{}, &result));
  EXPECT_FALSE(irp_evaluate(*tree, tree->expression_count, IrpValues{}, &result));
}

TEST(IrpEvaluate, BitHelpers) {
  EXPECT_EQ(irp_low_bits(-1, 0), 0u);
  EXPECT_EQ(irp_low_bits(-1, 3), 7u);
  // Width 64 needs its own check because shifting a 64-bit value by 64 is undefined in C++.
  EXPECT_EQ(irp_low_bits(-1, 64), ~std::uint64_t{0});
  EXPECT_EQ(irp_reverse_bits(1, 6), 32u);
  EXPECT_EQ(irp_reverse_bits(0b110, 3), 0b011u);
  EXPECT_EQ(irp_reverse_bits(1, 64), std::uint64_t{1} << 63);
}

// Completes "D=4 F=8" for an IRP's parameter list; the error or the values
// of every parameter as "D=4 S=251 F=8".
std::string completed(const std::string& irp, const std::string& given) {
  auto tree = std::make_unique<IrpTree>();
  IrpError parse_error;
  EXPECT_TRUE(irp_parse(irp, tree.get(), &parse_error)) << parse_error.message;
  IrpValues values = values_of(*tree, given);
  // The marker shows that success empties the buffer, not merely that it leaves it alone.
  char error[128] = "untouched";
  if (!irp_complete_values(*tree, "NEC1", &values, error, sizeof error)) return error;
  EXPECT_STREQ(error, "");
  std::string text;
  // Lists declared parameters in their declared order, so names that are only definitions, such as
  // C and S in `apple`, don't appear.
  for (std::uint8_t p = 0; p < tree->parameter_count; ++p) {
    const std::uint8_t name = tree->parameters[p].name;
    EXPECT_TRUE(values.known[name]);
    if (!text.empty()) text += ' ';
    text += std::string(tree->names[name]) + "=" + std::to_string(values.value[name]);
  }
  return text;
}

TEST(IrpCompleteValues, DefaultsRangesAndTheToolsTexts) {
  // S defaults to 255-D, so D=4 gives 251. D and F have no default and must be given.
  const std::string nec1 =
      "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*) "
      "[D:0..255,S:0..255=255-D,F:0..255]";
  const std::string rc5 =
      "{36k,msb,889}<1,-1|-1,1>((1,~F:1:6,T:1,D:5,F:6,^114m)*,T=1-T)[D:0..31,F:0..127,T@:0..1=0]";
  // Defaults that use parameters written after them, and a chain.
  const std::string chain =
      "{}<1,-1|1,-3>(A:8,B:8,C:8,D:8)[A:0..255=B+1,B:0..255=C*2,C:0..9,D:0..255=3]";
  // A=0 makes the default of B -1, which shows that defaults are range-checked like given values.
  const std::string wrong_default = "{}<1,-1|1,-3>(A:8,B:8)[A:0..255,B:0..255=A-1]";
  const std::string cycle = "{}<1,-1|1,-3>(A:8,B:8)[A:0..255=B,B:0..255=A]";
  const std::string negative = "{}<1,-1|1,-3>(A:8)[A:-5..-1=-3]";
  // S and C are definitions here, not parameters, so giving either one is refused.
  const std::string apple =
      "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,C:1,F:7,PairID:8,1,^108m,(16,-4,1,^108m)*)"
      "{C=1-(#D+#S+#F+#PairID)%2,S=135}[D:0..255=238,F:0..127,PairID:0..255]";
  // With no parameter list there are no ranges to check, so B=1000 passes and the resulting text
  // is empty.
  const std::string free = "{}<1,-1|1,-3>(A:8,B:8)";
  struct Case {
    const std::string& irp;
    const char* given;
    const char* result;
  };
  // The cases hold references to the strings above, which must outlive them. In `chain`, C=4 gives
  // B=8 and then A=9, although A is declared first.
  const Case cases[] = {
      {nec1, "D=4 F=8", "D=4 S=251 F=8"},
      {nec1, "D=4 S=5 F=8", "D=4 S=5 F=8"},
      {nec1, "D=4", "NEC1 needs F"},
      {nec1, "F=1", "NEC1 needs D"},
      {nec1, "D=300 F=1", "D=300 is out of range 0..255 for NEC1"},
      {nec1, "D=99999999999 F=1", "D=99999999999 is out of range 0..255 for NEC1"},
      {nec1, "D=1 F=-1", "F=-1 is out of range 0..255 for NEC1"},
      {rc5, "D=1 F=1", "D=1 F=1 T=0"},
      {rc5, "D=1 F=1 T=1", "D=1 F=1 T=1"},
      {rc5, "D=1 F=1 T=2", "T=2 is out of range 0..1 for NEC1"},
      {chain, "C=4", "A=9 B=8 C=4 D=3"},
      {chain, "A=1 C=4", "A=1 B=8 C=4 D=3"},
      {wrong_default, "A=0", "the default B=-1 is out of range 0..255 for NEC1"},
      {cycle, "", "NEC1: the default of A has no value (a cycle?)"},
      {negative, "", "A=-3"},
      {negative, "A=0", "A=0 is out of range -5..-1 for NEC1"},
      {apple, "F=1 PairID=2", "D=238 F=1 PairID=2"},
      {apple, "S=1 F=1 PairID=2", "NEC1 takes no S"},
      {apple, "C=1 F=1 PairID=2", "NEC1 takes no C"},
      {free, "A=1 B=1000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.irp + " " + c.given);
    EXPECT_EQ(completed(c.irp, c.given), c.result);
  }
}

}  // namespace
