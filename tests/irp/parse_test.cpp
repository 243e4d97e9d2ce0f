// SPDX-License-Identifier: MIT
#include "irp/parse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "irp/protocol_data.h"  // generated: the data files
#include "tsv.h"

namespace {

// Gives back a tree even when the parse fails, so callers can use the result without a null check;
// the failure is recorded with the text and the formatted error.
std::unique_ptr<IrpTree> parsed(const std::string& text) {
  auto tree = std::make_unique<IrpTree>();
  IrpError error;
  const bool ok = irp_parse(text, tree.get(), &error);
  char message[160];
  irp_format_error(error, message, sizeof message);
  // An ASSERT would not compile here, since it returns nothing from a function that has to return
  // a tree.
  EXPECT_TRUE(ok) << text << "\n" << message;
  return tree;
}

// Finds the i-th child of a group in two steps: g.first + i is a place in sequence, and the entry
// there is the child's index in items. Children therefore need not lie side by side in items, and
// first must not be used as an index into items. The group is given by its index, so bit coding
// symbols, which are groups too, can be read the same way.
const IrpItem& item(const IrpTree& tree, std::uint16_t group, std::size_t i) {
  const IrpItem& g = tree.items[group];
  EXPECT_LT(i, g.count);
  return tree.items[tree.sequence[g.first + i]];
}

// Parts that may be absent hold kIrpNone instead of an index, so a test checks for that itself and
// comes here only for a part it expects.
const IrpExpression& expression(const IrpTree& tree, std::uint16_t index) {
  EXPECT_LT(index, tree.expression_count);
  return tree.expressions[index];
}

// A name is an expression node that holds an index into names. Returning a std::string makes the
// callers' comparisons go by text and not by pointer.
std::string name_of(const IrpTree& tree, std::uint16_t index) {
  const IrpExpression& e = expression(tree, index);
  EXPECT_EQ(e.op, IrpOp::kName);
  return tree.names[e.name];
}

// Plain numbers such as the 8 in D:8 are nodes as well, since a width or offset may be any
// expression. The kind is checked first because number means something only for kNumber.
std::int64_t number_of(const IrpTree& tree, std::uint16_t index) {
  const IrpExpression& e = expression(tree, index);
  EXPECT_EQ(e.op, IrpOp::kNumber);
  return e.number;
}

TEST(IrpParse, EveryRowOfTheTableParses) {
  // The table as the library has it built in.
  const std::vector<TsvRow> rows = tsv_rows(kIrpProtocolsTsv);
  for (const TsvRow& row : rows) {
    // Column 0 is the protocol's name and column 2 its IRP, so a shorter row has to stop the test
    // before row[2] is read.
    ASSERT_GE(row.size(), 3u) << row[0];
    SCOPED_TRACE(row[0]);
    parsed(row[2]);
  }
  EXPECT_EQ(rows.size(), kIrpProtocolsTsvRows);
  // The comparison above would also pass for an empty table with a count of 0; this floor does
  // not.
  EXPECT_GE(rows.size(), 60u);
}

TEST(IrpParse, Nec1) {
  const auto tree = parsed(
      "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*) "
      "[D:0..255,S:0..255=255-D,F:0..255]");
  const IrpTree& t = *tree;
  EXPECT_EQ(t.carrier_hz, 38400);
  EXPECT_EQ(t.unit, 564);
  EXPECT_FALSE(t.unit_in_periods);
  EXPECT_FALSE(t.msb);
  // No duty cycle in the text is kept as 0.
  EXPECT_EQ(t.duty_cycle, 0);
  ASSERT_EQ(t.bit_coding_count, 1);
  ASSERT_EQ(t.bit_codings[0].symbol_count, 2);
  // Each symbol of a bit coding is stored as a group, even one as plain as 1,-1.
  const IrpItem& zero = t.items[t.bit_codings[0].symbols[0]];
  ASSERT_EQ(zero.kind, IrpItemKind::kGroup);
  ASSERT_EQ(zero.count, 2);
  EXPECT_EQ(item(t, t.bit_codings[0].symbols[0], 0).kind, IrpItemKind::kFlash);
  // The minus sign only chooses the kind: -3 is a gap with the amount 3, never a negative amount.
  EXPECT_EQ(item(t, t.bit_codings[0].symbols[1], 1).kind, IrpItemKind::kGap);
  EXPECT_EQ(item(t, t.bit_codings[0].symbols[1], 1).amount, 3);

  ASSERT_NE(t.stream, kIrpNone);
  const IrpItem& stream = t.items[t.stream];
  EXPECT_EQ(stream.kind, IrpItemKind::kGroup);
  EXPECT_EQ(stream.bit_coding, 0);
  EXPECT_EQ(stream.repeat, IrpRepeat::kOnce);
  EXPECT_EQ(stream.repeat_count, 1);
  // The nested repeat group counts as one item: 16, -8, D, S, F, ~F, 1, ^108m and the group make
  // 9.
  ASSERT_EQ(stream.count, 9);
  EXPECT_EQ(item(t, t.stream, 0).kind, IrpItemKind::kFlash);
  EXPECT_EQ(item(t, t.stream, 0).amount, 16);
  EXPECT_EQ(item(t, t.stream, 0).unit, IrpUnit::kUnits);
  EXPECT_EQ(item(t, t.stream, 1).kind, IrpItemKind::kGap);
  EXPECT_EQ(item(t, t.stream, 1).amount, 8);
  const IrpItem& d = item(t, t.stream, 2);
  EXPECT_EQ(d.kind, IrpItemKind::kField);
  EXPECT_EQ(name_of(t, d.value), "D");
  EXPECT_EQ(number_of(t, d.width), 8);
  // An offset left out is kIrpNone, which keeps D:8 distinct from D:8:0.
  EXPECT_EQ(d.offset, kIrpNone);
  EXPECT_FALSE(d.complement);
  // The tilde becomes a flag on the field, so the value is still the bare name F and not a
  // complement expression.
  const IrpItem& not_f = item(t, t.stream, 5);
  EXPECT_TRUE(not_f.complement);
  EXPECT_EQ(name_of(t, not_f.value), "F");
  const IrpItem& extent = item(t, t.stream, 7);
  EXPECT_EQ(extent.kind, IrpItemKind::kExtent);
  EXPECT_EQ(extent.amount, 108);
  EXPECT_EQ(extent.unit, IrpUnit::kMilliseconds);
  const IrpItem& ditto = item(t, t.stream, 8);
  EXPECT_EQ(ditto.kind, IrpItemKind::kGroup);
  // For a group marked * the count is 0, the fewest passes it may have; a plain group such as the
  // stream has 1.
  EXPECT_EQ(ditto.repeat, IrpRepeat::kStar);
  EXPECT_EQ(ditto.repeat_count, 0);
  // A group without a bit coding of its own says so with kIrpNone; the enclosing coding's index is
  // not copied into it.
  EXPECT_EQ(ditto.bit_coding, kIrpNone);
  EXPECT_EQ(ditto.count, 4);

  // Names are numbered in order of first use and stored once: F is used by two fields and the
  // parameter list, yet the count stays 3.
  ASSERT_EQ(t.name_count, 3);
  EXPECT_STREQ(t.names[0], "D");
  EXPECT_STREQ(t.names[1], "S");
  EXPECT_STREQ(t.names[2], "F");
  EXPECT_EQ(irp_name_index(t, "F"), 2);
  EXPECT_EQ(irp_name_index(t, "T"), -1);
  ASSERT_EQ(t.parameter_count, 3);
  // A parameter refers to its name by index, so 1 is S.
  EXPECT_EQ(t.parameters[1].name, 1);
  EXPECT_EQ(t.parameters[1].min, 0);
  EXPECT_EQ(t.parameters[1].max, 255);
  EXPECT_FALSE(t.parameters[1].memory);
  // The default is kept as an expression, not worked out, because 255-D has no value until D is
  // known.
  const IrpExpression& s_default = expression(t, t.parameters[1].default_value);
  EXPECT_EQ(s_default.op, IrpOp::kSubtract);
  EXPECT_EQ(number_of(t, s_default.a), 255);
  EXPECT_EQ(name_of(t, s_default.b), "D");
  EXPECT_EQ(t.parameters[0].default_value, kIrpNone);
  EXPECT_EQ(t.definition_count, 0);
}

TEST(IrpParse, GeneralPartItemsInAnyOrder) {
  struct Case {
    const char* general;
    double carrier, unit;
    bool periods, msb;
    double duty;
  };
  // An empty general part gives the defaults: 38000 Hz, a unit of 1 us, lsb first and no duty
  // cycle. A written 0k has to stay 0 and not be taken for a missing carrier. In 1p the unit is 1
  // carrier period, so the number is kept and the flag tells it from 1 us.
  const Case cases[] = {
      {"{36k,msb,889}", 36000, 889, false, true, 0},
      {"{msb, 36k, 889}", 36000, 889, false, true, 0},
      {"{36k,1p,msb}", 36000, 1, true, true, 0},
      {"{38k,msb}", 38000, 1, false, true, 0},
      {"{}", 38000, 1, false, false, 0},
      {"{33%,lsb,0k,10u}", 0, 10, false, false, 33},
      {"{38.123k,550}", 38123, 550, false, false, 0},
      {"{57.6k,406.5}", 57600, 406.5, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.general);
    const auto tree = parsed(std::string(c.general) + "<1,-1|1,-3>(1,-1)");
    // These are exact comparisons of doubles, so 38.123k has to become 38123 with no rounding
    // error left.
    EXPECT_EQ(tree->carrier_hz, c.carrier);
    EXPECT_EQ(tree->unit, c.unit);
    EXPECT_EQ(tree->unit_in_periods, c.periods);
    EXPECT_EQ(tree->msb, c.msb);
    EXPECT_EQ(tree->duty_cycle, c.duty);
  }
}

TEST(IrpParse, DurationsAndTheirUnits) {
  const auto tree = parsed("{38k,100}<1,-1|1,-3>(4.5,-4.5,210u,-13.8m,1p,^25.3m,-0.5p)");
  const IrpTree& t = *tree;
  struct Expected {
    IrpItemKind kind;
    double amount;
    IrpUnit unit;
  };
  // The amount stays as written and the suffix goes into unit: -13.8m is a gap of 13.8
  // milliseconds, not 13800 of anything. Without a suffix it counts in the general part's unit. A
  // caret makes an extent, the total length up to that point, instead of a gap.
  const Expected expected[] = {
      {IrpItemKind::kFlash, 4.5, IrpUnit::kUnits},
      {IrpItemKind::kGap, 4.5, IrpUnit::kUnits},
      {IrpItemKind::kFlash, 210, IrpUnit::kMicroseconds},
      {IrpItemKind::kGap, 13.8, IrpUnit::kMilliseconds},
      {IrpItemKind::kFlash, 1, IrpUnit::kPeriods},
      {IrpItemKind::kExtent, 25.3, IrpUnit::kMilliseconds},
      {IrpItemKind::kGap, 0.5, IrpUnit::kPeriods},
  };
  // The loop runs over the expected list, so without this check an extra item at the end would go
  // unseen, and a missing one would be read past the group.
  ASSERT_EQ(t.items[t.stream].count, std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(item(t, t.stream, i).kind, expected[i].kind);
    EXPECT_EQ(item(t, t.stream, i).amount, expected[i].amount);
    EXPECT_EQ(item(t, t.stream, i).unit, expected[i].unit);
  }
}

TEST(IrpParse, BitFieldsInTheStream) {
  const auto tree = parsed(
      "{38k,1}<1,-1|1,-3>(~F:1:6,F:-6,F:D,(D^S^F):8,1023:10,(F*256):16,~D:4,S:4:4)"
      "[D:0..255,S:0..255,F:0..255]");
  const IrpTree& t = *tree;
  // The parts are value:width:offset, so ~F:1:6 is one bit of F, taken from bit 6 and
  // complemented.
  const IrpItem& a = item(t, t.stream, 0);
  EXPECT_TRUE(a.complement);
  EXPECT_FALSE(a.reversed);
  EXPECT_EQ(name_of(t, a.value), "F");
  EXPECT_EQ(number_of(t, a.width), 1);
  EXPECT_EQ(number_of(t, a.offset), 6);
  // A minus before the width means reversed bit order. It is taken off into the flag, and the
  // width itself stays 6.
  const IrpItem& b = item(t, t.stream, 1);
  EXPECT_TRUE(b.reversed);
  EXPECT_FALSE(b.complement);
  EXPECT_EQ(number_of(t, b.width), 6);
  const IrpItem& c = item(t, t.stream, 2);
  EXPECT_EQ(name_of(t, c.width), "D");
  // An opening bracket in a stream can begin a group or a field's value; what follows the closing
  // one decides. (D^S^F):8 must come out as one field and not as a nested group.
  const IrpItem& d = item(t, t.stream, 3);
  ASSERT_EQ(d.kind, IrpItemKind::kField);
  const IrpExpression& x = expression(t, d.value);
  EXPECT_EQ(x.op, IrpOp::kXor);  // (D^S)^F
  EXPECT_EQ(expression(t, x.a).op, IrpOp::kXor);
  EXPECT_EQ(name_of(t, x.b), "F");
  // The colon after 1023 makes it a field; a bare number there would be a flash.
  const IrpItem& e = item(t, t.stream, 4);
  EXPECT_EQ(number_of(t, e.value), 1023);
  EXPECT_EQ(number_of(t, e.width), 10);
  const IrpItem& f = item(t, t.stream, 5);
  EXPECT_EQ(expression(t, f.value).op, IrpOp::kMultiply);
  EXPECT_TRUE(item(t, t.stream, 6).complement);
  EXPECT_EQ(number_of(t, item(t, t.stream, 7).offset), 4);
}

TEST(IrpParse, HexAndBinaryNumbersWhereverANumberStands) {
  const auto tree = parsed(
      "{0x26k,0b1010}<1,-1|1,-3>(0x5:4,0xE60396FFFFF:44,0b101:0x3:0b1,0x10,-0b11,^0x64m)"
      "[D:0x0..0xFF=0b1,E:0..UINT32_MAX]");
  const IrpTree& t = *tree;
  // 0x26 is 38, and the k still multiplies it by 1000. The unit 0b1010 is 10.
  EXPECT_EQ(t.carrier_hz, 38000);
  EXPECT_EQ(t.unit, 10);
  const IrpItem& a = item(t, t.stream, 0);
  ASSERT_EQ(a.kind, IrpItemKind::kField);
  EXPECT_EQ(number_of(t, a.value), 5);
  EXPECT_EQ(number_of(t, a.width), 4);
  // This value takes 44 bits, so it would be cut if numbers were held in 32.
  EXPECT_EQ(number_of(t, item(t, t.stream, 1).value), 0xE60396FFFFF);
  const IrpItem& c = item(t, t.stream, 2);
  EXPECT_EQ(number_of(t, c.value), 5);
  EXPECT_EQ(number_of(t, c.width), 3);
  EXPECT_EQ(number_of(t, c.offset), 1);
  EXPECT_EQ(item(t, t.stream, 3).kind, IrpItemKind::kFlash);
  EXPECT_EQ(item(t, t.stream, 3).amount, 16);
  EXPECT_EQ(item(t, t.stream, 4).kind, IrpItemKind::kGap);
  EXPECT_EQ(item(t, t.stream, 4).amount, 3);
  // The unit suffix still works after hex digits: 0x64m is 100 milliseconds, since m is no hex
  // digit.
  EXPECT_EQ(item(t, t.stream, 5).amount, 100);
  EXPECT_EQ(item(t, t.stream, 5).unit, IrpUnit::kMilliseconds);
  ASSERT_EQ(t.parameter_count, 2);
  EXPECT_EQ(t.parameters[0].max, 255);
  EXPECT_EQ(number_of(t, t.parameters[0].default_value), 1);
  // UINT32_MAX stands for a number in a range's end too, and the end has to be held in more than
  // 32 bits signed.
  EXPECT_EQ(t.parameters[1].max, 4294967295);
}

TEST(IrpParse, NamesAsDurationsAndAssignmentsInABitCoding) {
  // B&O: a symbol's gap is a name that the symbols themselves set.
  const auto tree = parsed(
      "{455k,3125,msb}<200u,-zeroGap,zeroGap=2,oneGap=3|200u,-oneGap,zeroGap=1,oneGap=2>"
      "(200u,-1,D:9,200u,-100m){zeroGap=1,oneGap=3}[D:0..511]");
  const IrpTree& t = *tree;
  const std::uint16_t zero = t.bit_codings[0].symbols[0];
  const IrpItem& gap = item(t, zero, 1);
  // When a duration is a name, the item's value refers to its expression; amount serves only for
  // durations written as numbers.
  EXPECT_EQ(gap.kind, IrpItemKind::kGap);
  EXPECT_EQ(name_of(t, gap.value), "zeroGap");
  // An assignment is an ordinary item of the symbol, third here after the flash and the gap, and
  // its target is an index into names.
  EXPECT_EQ(item(t, zero, 2).kind, IrpItemKind::kAssignment);
  EXPECT_EQ(t.names[item(t, zero, 2).target], std::string("zeroGap"));
  // Without a minus a name is a flash, so on,-3 starts with one just as 1,-3 does.
  const auto flash = parsed("{38k,1}<on,-1|on,-3>(D:8)[D:0..255]");
  EXPECT_EQ(name_of(*flash, item(*flash, flash->bit_codings[0].symbols[1], 0).value), "on");
}

TEST(IrpParse, RepeatMarkersAndNestedGroups) {
  // One group may repeat without limit: the others are marked one text each.
  const auto tree = parsed("{38k,1}<1,-1|1,-3>(((1,-1)2)*,(3,-3)3,(5,-5)0)");
  const IrpTree& t = *tree;
  // In ((1,-1)2)* the two markers belong to two groups: the star to the outer one, the 2 to the
  // one inside it.
  const IrpItem& outer = item(t, t.stream, 0);
  EXPECT_EQ(outer.repeat, IrpRepeat::kStar);
  EXPECT_EQ(outer.repeat_count, 0);
  // The helper takes a group's index and outer is already the item itself, so the step through
  // sequence is written out here.
  const IrpItem& two = t.items[t.sequence[outer.first]];
  EXPECT_EQ(two.kind, IrpItemKind::kGroup);
  EXPECT_EQ(two.repeat, IrpRepeat::kCount);
  EXPECT_EQ(two.repeat_count, 2);
  EXPECT_EQ(item(t, t.stream, 1).repeat, IrpRepeat::kCount);
  EXPECT_EQ(item(t, t.stream, 1).repeat_count, 3);
  // A count of 0 is accepted and kept; it is not turned into 1.
  EXPECT_EQ(item(t, t.stream, 2).repeat_count, 0);
  const auto plus = parsed("{38k,1}<1,-1|1,-3>(1,(2,-2)+)");
  EXPECT_EQ(item(*plus, plus->stream, 1).repeat, IrpRepeat::kPlus);
  // The count is the fewest passes: 1 for +, and 3 for 3+, whose kind says more may follow.
  EXPECT_EQ(item(*plus, plus->stream, 1).repeat_count, 1);
  const auto more = parsed("{38k,1}<1,-1|1,-3>(1,(4,-4)3+)");
  EXPECT_EQ(item(*more, more->stream, 1).repeat, IrpRepeat::kCountOrMore);
  EXPECT_EQ(item(*more, more->stream, 1).repeat_count, 3);
}

TEST(IrpParse, GroupLocalBitCodingsAndSymbolsOfAnyShape) {
  const auto rc6 = parsed(
      "{36k,444,msb}<-1,1|1,-1>((6,-2,1:1,0:3,<-2,2|2,-2>(T:1),D:8,F:8,^107m)*,T=1-T)"
      "[D:0..255,F:0..255,T@:0..1=0]");
  // Codings are numbered as they are met: the one before the stream is 0, the one written inside
  // the frame is 1.
  ASSERT_EQ(rc6->bit_coding_count, 2);
  EXPECT_EQ(rc6->items[rc6->stream].bit_coding, 0);
  const IrpItem& frame = item(*rc6, rc6->stream, 0);
  // Entry 4 follows 6, -2, 1:1 and 0:3. The group <-2,2|2,-2>(T:1) carries its coding's index, so
  // only T is sent with the doubled halves.
  const IrpItem& toggle = rc6->items[rc6->sequence[frame.first + 4]];
  EXPECT_EQ(toggle.kind, IrpItemKind::kGroup);
  EXPECT_EQ(toggle.bit_coding, 1);
  EXPECT_EQ(item(*rc6, rc6->bit_codings[1].symbols[0], 0).kind, IrpItemKind::kGap);
  EXPECT_EQ(item(*rc6, rc6->bit_codings[1].symbols[0], 0).amount, 2);
  // T=1-T stands outside the starred frame as the stream's second item, so it must not be counted
  // among the frame's.
  const IrpItem& assignment = item(*rc6, rc6->stream, 1);
  ASSERT_EQ(assignment.kind, IrpItemKind::kAssignment);
  EXPECT_STREQ(rc6->names[assignment.target], "T");
  EXPECT_EQ(expression(*rc6, assignment.value).op, IrpOp::kSubtract);
  // The @ after T marks a parameter whose value is remembered. It belongs to the parameter, not to
  // the name.
  EXPECT_TRUE(rc6->parameters[2].memory);
  EXPECT_EQ(number_of(*rc6, rc6->parameters[2].default_value), 0);

  const auto zenith =
      parsed("{40k,520,msb}<1,-10|1,-1,1,-8>(S:1,<1:2|2:2>(F:D),-90m)*[S:0..1,F:0..255,D:5..8]");
  ASSERT_EQ(zenith->bit_coding_count, 2);
  // Symbols need not be one flash and one gap: the second here is 1,-1,1,-8, four items.
  EXPECT_EQ(zenith->items[zenith->bit_codings[0].symbols[1]].count, 4);
  // A symbol may hold a bit field: 1:2 is the value 1 in two bits.
  const IrpItem& one_two = item(*zenith, zenith->bit_codings[1].symbols[0], 0);
  EXPECT_EQ(one_two.kind, IrpItemKind::kField);
  EXPECT_EQ(number_of(*zenith, one_two.value), 1);
  EXPECT_EQ(number_of(*zenith, one_two.width), 2);
  EXPECT_EQ(zenith->parameters[2].min, 5);

  const auto nokia = parsed(
      "{36k,1p,msb}<6,-10|6,-16|6,-22|6,-28>(15,-10,D:8,S:8,F:8,6,^100m)* "
      "[D:0..255,S:0..255,F:0..255]");
  EXPECT_EQ(nokia->bit_codings[0].symbol_count, 4);
  // A marker after the stream's closing bracket goes on the stream group itself; no outer group is
  // made to carry it.
  EXPECT_EQ(nokia->items[nokia->stream].repeat, IrpRepeat::kStar);
}

TEST(IrpParse, VariationsWithEmptyAlternativesAndAssignments) {
  const auto tree = parsed("{38k,600,msb}<1,-1|1,-2>([10][5],-2,[T=0][T=8],[][1,-1][2,-2],D:4)+");
  const IrpTree& t = *tree;
  const IrpItem& lead = item(t, t.stream, 0);
  ASSERT_EQ(lead.kind, IrpItemKind::kVariation);
  // The array has three slots; with two alternatives the last stays kIrpNone.
  EXPECT_EQ(lead.alternative_count, 2);
  EXPECT_EQ(lead.alternatives[2], kIrpNone);
  // An alternative is a group even when it holds a single duration, and it has no bit coding of
  // its own.
  const IrpItem& ten = t.items[lead.alternatives[0]];
  EXPECT_EQ(ten.kind, IrpItemKind::kGroup);
  EXPECT_EQ(ten.bit_coding, kIrpNone);
  ASSERT_EQ(ten.count, 1);
  EXPECT_EQ(item(t, lead.alternatives[1], 0).amount, 5);
  const IrpItem& toggle = item(t, t.stream, 2);
  EXPECT_EQ(item(t, toggle.alternatives[1], 0).kind, IrpItemKind::kAssignment);
  EXPECT_EQ(number_of(t, item(t, toggle.alternatives[1], 0).value), 8);
  // An empty [] is kIrpNone in its slot but still counts. Here slot 0 is empty and the count is 3,
  // so alternative_count, not the first kIrpNone, tells where the list ends.
  const IrpItem& three = item(t, t.stream, 3);
  EXPECT_EQ(three.alternative_count, 3);
  EXPECT_EQ(three.alternatives[0], kIrpNone);
  EXPECT_EQ(t.items[three.alternatives[2]].count, 2);
}

TEST(IrpParse, DefinitionsCommentsAndBlanks) {
  const auto tree = parsed(
      " { 38.4k , 564 } /* general */ < 1 , -1 | 1 , -3 > ( 16 , -8 , D : 8 , C : 1 , -100m "
      "/*???*/ ) { C = 1-(#D+#S)%2 , S = 135 } { } [ D : 0 .. 255 = 238 ] ");
  const IrpTree& t = *tree;
  // The empty second pair of braces is accepted and adds nothing: C and S make 2.
  ASSERT_EQ(t.definition_count, 2);
  EXPECT_STREQ(t.names[t.definitions[0].name], "C");
  EXPECT_STREQ(t.names[t.definitions[1].name], "S");
  EXPECT_EQ(number_of(t, t.definitions[1].value), 135);
  // The % binds tighter than the minus, so this is 1 - ((#D + #S) % 2): the subtraction is on top
  // and its right side is the modulo.
  const IrpExpression& c = expression(t, t.definitions[0].value);
  EXPECT_EQ(c.op, IrpOp::kSubtract);
  const IrpExpression& modulo = expression(t, c.b);
  EXPECT_EQ(modulo.op, IrpOp::kModulo);
  EXPECT_EQ(expression(t, modulo.a).op, IrpOp::kAdd);
  EXPECT_EQ(expression(t, expression(t, modulo.a).a).op, IrpOp::kBitCount);
  EXPECT_EQ(number_of(t, t.parameters[0].default_value), 238);
  EXPECT_EQ(item(t, t.stream, 4).amount, 100);
}

// The shape of an expression as a Lisp-like text, from the tree.
std::string shape(const IrpTree& t, std::uint16_t index) {
  // An absent operand prints as an underscore.
  if (index == kIrpNone) return "_";
  const IrpExpression& e = t.expressions[index];
  switch (e.op) {
    case IrpOp::kNumber: return std::to_string(e.number);
    case IrpOp::kName: return t.names[e.name];
    default: break;
  }
  // Indexed by the operator's numeric value, so the order has to follow IrpOp exactly; an operator
  // added in the middle of the enum needs its text at the same place here. The first two are empty
  // because numbers and names have returned above.
  static const char* const kOps[] = {
      "",  "",   "neg", "~",  "!",  "#",  "**", "*", "/", "%",  "+",  "-",  "<<", ">>",
      "<", "<=", ">",   ">=", "==", "!=", "&",  "^", "|", "&&", "||", "?:", ":",  "::"};
  std::string text = "(";
  text += kOps[static_cast<int>(e.op)];
  for (std::uint16_t operand : {e.a, e.b, e.c}) {
    // Unused operands are skipped, except a field's missing offset: F:4 gives (: F 4 _) and F:4:4
    // gives (: F 4 4), so the two can be told apart.
    if (operand == kIrpNone && (e.op != IrpOp::kField || operand != e.c)) continue;
    text += " " + shape(t, operand);
  }
  return text + ")";
}

TEST(IrpParse, ExpressionsTakeCPrecedence) {
  struct Case {
    const char* text;
    const char* shape;
  };
  // Some results differ from what one may expect. Power groups from the right but takes a negated
  // left side whole, so -2**2 is (-2)**2. A tilde binds before a field's colon, ~Y:1:1 being a
  // field of ~Y, while a minus comes after it: -S:4:0 negates the field. In a?(b:1):c the brackets
  // keep the first colon from being the conditional's. UINT64_MAX prints as -1, as numbers are
  // signed 64-bit, and UINT8_MAXX is an ordinary name, so constants match only as whole words.
  const Case cases[] = {
      {"1+2*3", "(+ 1 (* 2 3))"},
      {"1-2-3", "(- (- 1 2) 3)"},
      {"2**3**2", "(** 2 (** 3 2))"},
      {"2*3**2", "(* 2 (** 3 2))"},
      {"-2**2", "(** (neg 2) 2)"},
      {"a|b^c&d", "(| a (^ b (& c d)))"},
      {"a<<1+b", "(<< a (+ 1 b))"},
      {"a<b==c>=d", "(== (< a b) (>= c d))"},
      {"a||b&&c", "(|| a (&& b c))"},
      {"a?b:c?d:e", "(?: a b (?: c d e))"},
      {"a?(b:1):c", "(?: a (: b 1 _) c)"},
      {"-(D+F:4+F:4:4)", "(neg (+ (+ D (: F 4 _)) (: F 4 4)))"},
      {"-S:4:0-S:4:4", "(- (neg (: S 4 0)) (: S 4 4))"},
      {"((M^N)::4)^(M^N)", "(^ (:: (^ M N) 4) (^ M N))"},
      {"chksum::4 ^ chksum", "(^ (:: chksum 4) chksum)"},
      {"(~Y:1:1)^(F:1)", "(^ (: (~ Y) 1 1) (: F 1 _))"},
      {"~(Y:1:1)", "(~ (: Y 1 1))"},
      {"~~Y", "(~ (~ Y))"},
      {"F:-6", "(: F (neg 6) _)"},
      {"!a!=b", "(!= (! a) b)"},
      {"#D+#S", "(+ (# D) (# S))"},
      {"0x1F%3/2", "(/ (% 31 3) 2)"},
      {"#(F&0b11111000)%2", "(% (# (& F 248)) 2)"},
      {"UINT8_MAX+UINT16_MAX-UINT32_MAX", "(- (+ 255 65535) 4294967295)"},
      {"UINT64_MAX^UINT8_MAXX", "(^ -1 UINT8_MAXX)"},
      {"7*(F:2:6)+5*(F:2:4)", "(+ (* 7 (: F 2 6)) (* 5 (: F 2 4)))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The expression is put in a definition because that takes any expression and leaves its tree
    // directly reachable; the rest is about the smallest IRP that parses.
    const auto tree = parsed(std::string("{}<1,-1|1,-3>(1,-1){X=") + c.text + "}");
    ASSERT_EQ(tree->definition_count, 1);
    EXPECT_EQ(shape(*tree, tree->definitions[0].value), c.shape);
  }
}

TEST(IrpParse, BrokenTextsSayWhereAndWhat) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Columns count from 1. A missing token is reported where it should stand, after any blanks: the
  // F in "D:8 F:8" is column 32, and for a text that just ends it is one past the last character,
  // 9 for the eight of "{38k,564". An error about a whole construct points to its start: three
  // symbols are blamed on the opening < at column 10, an empty range on its first number at 30.
  const Case cases[] = {
      {"", "IRP column 1: expected '{'"},
      {"<1,-1|1,-3>(1,-1)", "IRP column 1: expected '{'"},
      {"{38k,564", "IRP column 9: expected ',' or '}'"},
      {"{38k;564}", "IRP column 5: expected ',' or '}'"},
      {"{38k,564,fast}", "IRP column 10: expected a carrier, unit, msb, lsb or duty cycle"},
      {"{38k,36k}<1,-1|1,-3>(1,-1)", "IRP column 6: the carrier is given twice"},
      {"{38k,msb,lsb}<1,-1|1,-3>(1,-1)", "IRP column 10: msb or lsb is given twice"},
      {"{38k,0}<1,-1|1,-3>(1,-1)", "IRP column 6: the unit is 0"},
      {"{38k,564}(1,-1)", "IRP column 10: expected '<'"},
      {"{38k,564}<1,-1|1,-3(1,-1)", "IRP column 20: expected ',', '|' or '>'"},
      {"{38k,564}<1,-1|1,-3|2,-2>(1,-1)", "IRP column 10: a bit coding has 2, 4 or 16 symbols"},
      {"{38k,564}<1,-1|>(1,-1)",
       "IRP column 16: expected a duration, bit field, group, variation or assignment"},
      {"{38k,564}<1,-1|1,-3>", "IRP column 21: expected '('"},
      {"{38k,564}<1,-1|1,-3>(16,-8,D:8 F:8)", "IRP column 32: expected ',' or ')'"},
      {"{38k,564}<1,-1|1,-3>(16,-8,D:8,F:8", "IRP column 35: expected ',' or ')'"},
      {"{38k,564}<1,-1|1,-3>(16,-8,D)", "IRP column 29: expected ':' or '='"},
      {"{38k,564}<1,-1|1,-3>(16,-8,D:)", "IRP column 30: expected a name, a number or '('"},
      {"{38k,564}<1,-1|1,-3>(16,-8,D::2)", "IRP column 30: expected a width"},
      {"{38k,564}<1,-1|1,-3>(16,-x)", "IRP column 26: expected a number"},
      {"{38k,564}<1,-1|1,-3>(16,^)", "IRP column 26: expected a number"},
      {"{38k,564}<1,-1|1,-3>(16,*)",
       "IRP column 25: expected a duration, bit field, group, variation or assignment"},
      {"{38k,564}<1,-1|1,-3>(16,-8,T=)", "IRP column 30: expected a name, a number or '('"},
      {"{38k,564}<1,-1|1,-3>(16,-8,T=(1+2)", "IRP column 35: expected ',' or ')'"},
      {"{38k,564}<1,-1|1,-3>(16,-8,T=(1+2,1)", "IRP column 34: expected ')'"},
      {"{38k,564}<1,-1|1,-3>([1][2][3][4])",
       "IRP column 31: a variation has at most 3 alternatives"},
      {"{38k,564}<1,-1|1,-3>([1])", "IRP column 22: a variation has 2 or 3 alternatives"},
      {"{38k,564}<1,-1|1,-3>([1,2)", "IRP column 26: expected ',' or ']'"},
      {"{38k,564}<1,-1|1,-3>(<1|2>D:1)", "IRP column 27: expected '(' after a bit coding"},
      {"{38k,564}<1,-1|1,-3>(1,-1)70000", "IRP column 27: the repeat count is more than 65535"},
      {"{38k,564}<1,-1|1,-3>(1,-1) x", "IRP column 28: expected '{', '[' or the end"},
      {"{38k,564}<1,-1|1,-3>(1,-1)[D:0..255][F:0..1]",
       "IRP column 37: the parameter list is given twice"},
      {"{38k,564}<1,-1|1,-3>(1,-1)[D:0..255", "IRP column 36: expected ',' or ']'"},
      {"{38k,564}<1,-1|1,-3>(1,-1)[D:0.255]", "IRP column 31: expected '..'"},
      {"{38k,564}<1,-1|1,-3>(1,-1)[D0..255]", "IRP column 30: expected ':'"},
      {"{38k,564}<1,-1|1,-3>(1,-1)[D:255..0]", "IRP column 30: the range 255..0 is empty"},
      {"{38k,564}<1,-1|1,-3>(1,-1)[D:0..255,D:0..1]",
       "IRP column 37: D is in the parameter list twice"},
      {"{38k,564}<1,-1|1,-3>(1,-1)[D:0..255=]", "IRP column 37: expected a name, a number or '('"},
      {"{38k,564}<1,-1|1,-3>(1,-1){C=1,C=2}", "IRP column 32: C is defined twice"},
      {"{38k,564}<1,-1|1,-3>(1,-1){C 1}", "IRP column 30: expected '='"},
      {"{38k,564}<1,-1|1,-3>(1,-1){C=1;}", "IRP column 31: expected ',' or '}'"},
      {"{38k,564}<1,-1|1,-3>(1,-1){C=(1}", "IRP column 32: expected ')'"},
      {"{38k,564}<1,-1|1,-3>(1,-1){C=1?2}", "IRP column 33: expected ':'"},
      {"{38k,564}<1,-1|1,-3>(1,-1){C=99999999999999999999}",
       "IRP column 30: the number is too large"},
      {"{38k,564}<1,-1|1,-3>(1,-1){C=0x}", "IRP column 30: expected hex digits after 0x"},
      {"{38k,564}<1,-1|1,-3>(1,-1){C=0b2}", "IRP column 30: expected binary digits after 0b"},
      {"{38k,564}<1,-1|1,-3>(0xG:4)", "IRP column 22: expected hex digits after 0x"},
      {"{38k,564}<1,-1|1,-3>(1,-1)[D:0..UINT64_MAX]",
       "IRP column 33: UINT64_MAX is past a range's largest end"},
      {"{38k,10}<1|-2>([10][20][30],-100)*",
       "IRP column 16: a variation's first alternative is "
       "never used: its group repeats with * (write [] first)"},
      {"{38k,10}<1|-2>((1,[10][20],-100)2)*",
       "IRP column 19: a variation's first alternative is "
       "never used: its group repeats with * (write [] first)"},
      {"{38k,10}<1|-2>(1,[10][20],-100)3",
       "IRP column 18: a variation, but no group repeats without limit: it has no repeat pass"},
      {"{38k,10}<1|-2>((1,-1)+,(2,-2)*)",
       "IRP column 24: a second group repeats without limit (the first is at column 16)"},
      {"{38k,10}<1|-2>(((1,-1)2,(2,-2)*)*)",
       "IRP column 16: a second group repeats without limit (the first is at column 25)"},
      {"{38k,10}<1|-2>(1,[(2,-2)+][5],(6,-6)*)",
       "IRP column 31: a second group repeats without limit (the first is at column 19)"},
      {"{38k,564}<1,-1|1,-3>(1,-1){ABCDEFGHIJKLMNOPQ=1}",
       "IRP column 28: the name ABCDEFGH... is longer than 15 characters"},
      {"{38k,564}<1,-1|1,-3>(1,-1) /* open", "IRP column 28: the comment has no end"},
  };
  // Of two groups that repeat without limit, the second is the one whose marker is read later, not
  // the one opened later. In (((1,-1)2,(2,-2)*)*) the inner star at column 25 is met first, so the
  // outer group at column 16 is reported.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case gets a new tree, so nothing left by a parse that stopped halfway reaches the next.
    auto tree = std::make_unique<IrpTree>();
    IrpError error;
    EXPECT_FALSE(irp_parse(c.text, tree.get(), &error));
    char text[160];
    irp_format_error(error, text, sizeof text);
    EXPECT_STREQ(text, c.error);
  }
}

TEST(IrpParse, RoomRunsOutWithAMessage) {
  std::string names = "{}<1,-1|1,-3>(1,-1){";
  // The loop runs up to and including the limit, which makes one name too many.
  for (std::size_t i = 0; i <= kIrpMaxNames; ++i)
    names += (i ? ",N" : "N") + std::to_string(i) + "=1";
  names += "}";
  std::string items = "{}<1,-1|1,-3>(";
  // This is one duration over the limit by itself; the stream and the symbols take items as well,
  // so room runs out somewhat earlier in the text.
  for (std::size_t i = 0; i <= kIrpMaxItems; ++i) items += i ? ",1" : "1";
  items += ")";
  // A hundred nested brackets have to end in an error message and not in unbounded recursion.
  std::string deep =
      "{}<1,-1|1,-3>(1){C=" + std::string(100, '(') + "1" + std::string(100, ')') + "}";
  // Four local codings and the general one make five, one more than there is room for.
  std::string codings = "{}<1,-1|1,-3>(<1|2>(1),<1|2>(1),<1|2>(1),<1|2>(1))";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {names, "more than " + std::to_string(kIrpMaxNames) + " names"},
      {items, "more than " + std::to_string(kIrpMaxItems) + " items"},
      {deep, "nested too deep"},
      {codings, "more than 4 bit codings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto tree = std::make_unique<IrpTree>();
    IrpError error;
    EXPECT_FALSE(irp_parse(c.text, tree.get(), &error));
    EXPECT_EQ(error.message, c.error);
    // Where the room runs out depends on the limits, so the test asks only that a column was set.
    EXPECT_GT(error.column, 0u);
  }
}

TEST(IrpParse, FormatsErrorsCutToFit) {
  IrpError error;
  // The error is filled in by hand, so this checks the formatting apart from the parser.
  error.column = 17;
  std::snprintf(error.message, sizeof error.message, "expected ',' or ')'");
  char text[64];
  // "IRP column 17: " is 15 characters and the message 19, together 34, with the closing zero not
  // counted.
  EXPECT_EQ(irp_format_error(error, text, sizeof text), 34u);
  EXPECT_STREQ(text, "IRP column 17: expected ',' or ')'");
  char small[8];
  // Eight bytes hold seven characters and the closing zero. The result is the length written, 7,
  // not the 34 that snprintf would return for the same text, so a caller may use it as the
  // string's length.
  EXPECT_EQ(irp_format_error(error, small, sizeof small), 7u);
  EXPECT_STREQ(small, "IRP col");
}

}  // namespace
