// SPDX-License-Identifier: MIT
#include "irp/inverse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "irp/expression.h"
#include "irp/parse.h"

namespace {

// A one-field protocol: `field` alone in the stream, with the parameters
// D, S, F (or `parameters`) and `definitions`.
struct OneField {
  std::unique_ptr<IrpTree> tree = std::make_unique<IrpTree>();
  // Points into `tree`, so it is valid only as long as this object owns that tree.
  const IrpItem* field = nullptr;

  explicit OneField(const std::string& field_text, const std::string& definitions = "",
                    const std::string& parameters = "[D:0..255,S:0..255,F:0..255]") {
    const std::string text = "{38k,500}<1,-1|1,-3>(" + field_text + ")" + definitions + parameters;
    IrpError error;
    EXPECT_TRUE(irp_parse(text, tree.get(), &error)) << text << ": " << error.message;
    // Two steps of indexing: the stream's `first` is a place in `sequence`, and the number found
    // there is the place in `items`.
    const IrpItem& stream = tree->items[tree->stream];
    field = &tree->items[tree->sequence[stream.first]];
    EXPECT_EQ(field->kind, IrpItemKind::kField) << text;
  }

  // Evaluates with no values known, so only a constant expression succeeds. A failed evaluation
  // leaves `value` as it was, and `otherwise` comes back both for an absent expression and for one
  // that needs a parameter, such as the D in F:D.
  int constant(std::uint16_t expression, int otherwise) const {
    std::int64_t value = otherwise;
    if (expression != kIrpNone) irp_evaluate(*tree, expression, IrpValues{}, &value);
    return static_cast<int>(value);
  }
  int width(int otherwise = 0) const { return constant(field->width, otherwise); }
  int offset() const { return constant(field->offset, 0); }
  std::string name(const IrpInverse& inverse) const { return tree->names[inverse.name]; }
};

TEST(Inverse, SolvesFieldsForTheParameterTheyCarry) {
  struct Case {
    const char* field;
    int width;  // for a width that is no constant (`F:D`)
    std::uint64_t bits;
    const char* name;
    std::uint64_t value;
    std::uint64_t mask;
  };
  // The mask marks the parameter bits the field carries. F:6:1 with 0x2B moves back up by one to
  // 0x56, under six mask bits also moved by one, 0x7E. ~F:4:4 with 0x3 is flipped within four bits
  // to 0xC and lands at 0xC0. For (F>>2):4 the shift is undone, so 0x9 becomes 0x24 and the mask
  // 0x3C.
  const Case cases[] = {
      {"D:8", 0, 0xA5, "D", 0xA5, 0xFF},
      {"~F:8", 0, 0x5A, "F", 0xA5, 0xFF},
      {"F:6:1", 0, 0x2B, "F", 0x56, 0x7E},
      {"~F:4:4", 0, 0x3, "F", 0xC0, 0xF0},
      {"~F:1:6", 0, 0x0, "F", 0x40, 0x40},
      // The order bits are sent in is the reader's business: the same bits.
      {"F:-6", 0, 0x21, "F", 0x21, 0x3F},
      {"(F*256):16", 0, 0x1200, "F", 0x12, 0xFF},
      {"(256*F):16", 0, 0x3400, "F", 0x34, 0xFF},
      {"(F<<4):8", 0, 0x50, "F", 0x5, 0xF},
      {"(F::4):4", 0, 0x3, "F", 0x30, 0xF0},
      {"(F>>2):4", 0, 0x9, "F", 0x24, 0x3C},
      {"(F:4:4):8", 0, 0x0C, "F", 0xC0, 0xF0},
      {"(~F):8", 0, 0x5A, "F", 0xA5, 0xFF},
      {"(~F*256):16", 0, 0xED00, "F", 0x12, 0xFF},
      {"~(F*256):16", 0, 0xEDFF, "F", 0x12, 0xFF},
      {"F:D", 5, 0x15, "F", 0x15, 0x1F},
      {"S:4:4", 0, 0xB, "S", 0xB0, 0xF0},
  };
  for (const Case& c : cases) {
    const OneField one(c.field);
    IrpInverse inverse;
    ASSERT_TRUE(irp_invert(*one.tree, one.field->value, &inverse)) << c.field;
    EXPECT_EQ(one.name(inverse), c.name) << c.field;
    std::uint64_t value = 0, mask = 0;
    // The inverse covers only the field's value expression. Width, offset and the outer ~ belong
    // to the field and are passed separately; a constant width wins over the row's number.
    ASSERT_TRUE(irp_inverse_bits(inverse, c.bits, one.width(c.width), one.offset(),
                                 one.field->complement, &value, &mask))
        << c.field;
    EXPECT_EQ(value, c.value) << c.field;
    EXPECT_EQ(mask, c.mask) << c.field;
  }
}

// Bits of a field that carry no bit of the parameter are what the value
// makes them, or the field does not fit.
TEST(Inverse, BitsThatCarryNothingMustBeWhatTheValueMakesThem) {
  struct Case {
    const char* field;
    std::uint64_t bits;
    bool fits;
  };
  // F*256 has eight zero bits at the bottom, so 0x1201 cannot come from any F; with ~ outside the
  // product those bits must be ones, and 0xED00 fails. With ~ inside, as in (~F*256), they are
  // zero again. F:4:4 is at most 15, so in eight bits 0x1C has a bit too many.
  const Case cases[] = {
      {"(F*256):16", 0x1200, true},   {"(F*256):16", 0x1201, false},  {"(F*256):16", 0x1280, false},
      {"~(F*256):16", 0xEDFF, true},  {"~(F*256):16", 0xED00, false}, {"(F:4:4):8", 0x0C, true},
      {"(F:4:4):8", 0x1C, false},     {"(F:4:4):8", 0x8C, false},     {"(F<<4):8", 0x51, false},
      {"(~F*256):16", 0xED01, false},
  };
  for (const Case& c : cases) {
    const OneField one(c.field);
    IrpInverse inverse;
    ASSERT_TRUE(irp_invert(*one.tree, one.field->value, &inverse)) << c.field;
    std::uint64_t value = 0, mask = 0;
    EXPECT_EQ(irp_inverse_bits(inverse, c.bits, one.width(), one.offset(), one.field->complement,
                               &value, &mask),
              c.fits)
        << c.field << " " << std::hex << c.bits;
  }
}

// Whatever a field sends for a value, its inverse gives that value back.
TEST(Inverse, UndoesWhatAFieldSends) {
  const char* const fields[] = {"F:8",       "~F:8",       "F:6:1",       "~F:6:1",    "F:4:4",
                                "~F:4:4",    "(F*256):16", "~(F*256):16", "(F<<3):11", "(F::3):5",
                                "(F:5:2):7", "(~F):8",     "(F*16):12:2", "F:1:7",     "~F:1:0"};
  // Zero, single low bits, alternating patterns and the edges of eight bits, so that a shift or
  // flip that is off by one shows up.
  const std::int64_t values[] = {0, 1, 2, 0x55, 0xAA, 0x7F, 0x80, 0xFE, 0xFF};
  for (const char* text : fields) {
    const OneField one(text);
    IrpInverse inverse;
    ASSERT_TRUE(irp_invert(*one.tree, one.field->value, &inverse)) << text;
    const int width = one.width(), offset = one.offset();
    const std::uint8_t f = static_cast<std::uint8_t>(irp_name_index(*one.tree, "F"));
    for (std::int64_t v : values) {
      IrpValues values;
      values.value[f] = v;
      values.known[f] = true;
      std::int64_t sent = 0;
      ASSERT_TRUE(irp_evaluate(*one.tree, one.field->value, values, &sent));
      // Builds the sent bits as a sender would: flip the whole number, shift by the offset, then
      // cut to the width. For ~F:4:4 and F=1 that gives 0xF, which inverts to 0 under the mask
      // 0xF0.
      if (one.field->complement) sent = ~sent;
      const std::uint64_t bits = irp_low_bits(sent >> offset, width);
      std::uint64_t value = 0, mask = 0;
      ASSERT_TRUE(
          irp_inverse_bits(inverse, bits, width, offset, one.field->complement, &value, &mask))
          << text << " F=" << v;
      // With an empty mask the comparison below would hold for a value of 0 and prove nothing.
      EXPECT_NE(mask, 0u) << text;
      // A field may carry only part of F, so just the bits under the mask can be compared.
      EXPECT_EQ(value, static_cast<std::uint64_t>(v) & mask) << text << " F=" << v;
    }
  }
}

// Constants, checksums, definitions and sums are checked, not solved.
TEST(Inverse, LeavesChecksToTheDecoder) {
  struct Case {
    const char* field;
    const char* definitions;
    const char* parameters;
  };
  const char* const dsf = "[D:0..255,S:0..255,F:0..255]";
  // A factor must be a constant power of two: F*3 mixes bits, and F*D or F<<D depends on another
  // parameter. The reversed (F:-4) is refused inside an expression, whereas F:-6 as the field
  // itself is solved above.
  const Case cases[] = {
      {"(D^S^F):8", "", dsf},
      {"1023:10", "", dsf},
      {"C:4", "{C=D+S}", dsf},
      {"S:8", "{S=135}", "[D:0..255,F:0..255]"},  // a definition, not a parameter
      {"T:4", "", dsf},                           // not a parameter at all
      {"(F+1):8", "", dsf},
      {"(F*3):8", "", dsf},
      {"(-F):8", "", dsf},
      {"(F:-4):4", "", dsf},
      {"(F*D):8", "", dsf},
      {"(F<<D):8", "", dsf},
  };
  for (const Case& c : cases) {
    const OneField one(c.field, c.definitions, c.parameters);
    IrpInverse inverse;
    // Set beforehand so that the check below proves a refusal clears it.
    inverse.invertible = true;
    EXPECT_FALSE(irp_invert(*one.tree, one.field->value, &inverse)) << c.field;
    EXPECT_FALSE(inverse.invertible) << c.field;
    // Start as 1 so that the zero mask after the refused call must come from the call itself. A
    // caller merging bits by mask then takes nothing from it.
    std::uint64_t value = 1, mask = 1;
    EXPECT_FALSE(irp_inverse_bits(inverse, 0, 8, 0, false, &value, &mask)) << c.field;
    EXPECT_EQ(mask, 0u) << c.field;
  }
}

}  // namespace
