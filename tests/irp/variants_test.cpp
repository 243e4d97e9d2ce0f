// SPDX-License-Identifier: MIT
#include "irp/variants.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "irp/parse.h"
#include "irp/protocols.h"

namespace {

// A part holds indexes into the tree it was split from, so it has to be printed with that same
// tree.
std::string text_of(const IrpTree& tree, const IrpPart& part) {
  char text[4096];
  const std::size_t length = irp_print_part(tree, part, text, sizeof text);
  EXPECT_LT(length, sizeof text);
  return text;
}

// Holds texts rather than parts, so it stays valid after the variants it was printed from are
// freed.
struct Split {
  std::string intro, repeat, ending;
};

// A refused tree fails the test with irp_variants' own message, but the caller still gets a
// non-null result.
std::unique_ptr<IrpVariants> split(const IrpTree& tree) {
  auto variants = std::make_unique<IrpVariants>();
  char error[128];
  EXPECT_TRUE(irp_variants(tree, variants.get(), error, sizeof error)) << error;
  return variants;
}

Split split_text(const IrpTree& tree) {
  const auto variants = split(tree);
  return {text_of(tree, variants->intro), text_of(tree, variants->repeat),
          text_of(tree, variants->ending)};
}

// An unknown name fails the test and gives an empty tree, so callers need no null check. The tree
// is static because a reference to it is returned.
const IrpTree& row(const char* name) {
  const IrpProtocol* found = irp_find_protocol(name);
  EXPECT_NE(found, nullptr) << name;
  static const IrpTree empty{};
  return found != nullptr ? found->tree : empty;
}

std::unique_ptr<IrpTree> parsed(const std::string& text) {
  auto tree = std::make_unique<IrpTree>();
  IrpError error;
  EXPECT_TRUE(irp_parse(text, tree.get(), &error)) << text << ": " << error.message;
  return tree;
}

TEST(IrpVariants, TableRowsSplitIntoIntroRepeatAndEnding) {
  struct Case {
    const char* name;
    const char* intro;
    const char* repeat;
    const char* ending;
  };
  // An ending need not send anything: RC5 and RC6 end in the assignment T=1-T alone, which flips
  // the toggle. Zaptor-56 does send there, its frame once more with T=1 where the repeat had T=0.
  const Case cases[] = {
      {"NEC1", "16,-8,D:8,S:8,F:8,~F:8,1,^108m", "16,-4,1,^108m", ""},
      {"NEC2", "", "16,-8,D:8,S:8,F:8,~F:8,1,^108m", ""},
      {"NECx1", "8,-8,D:8,S:8,F:8,~F:8,1,^108m", "8,-8,~D:1,1,^108m", ""},
      {"NECx-f16", "8,-8,D:8,S:8,F:8,E:8,1,^108m", "", ""},
      {"Sony8", "4,-1,F:8,^45m", "", ""},
      {"Sony12", "", "4,-1,F:7,D:5,^45m", ""},
      {"JVC", "16,-8,D:8,F:8,1,-45", "D:8,F:8,1,-45", ""},
      {"RC5", "", "1,~F:1:6,T:1,D:5,F:6,^114m", "T=1-T"},
      {"RC6", "", "6,-2,1:1,0:3,T:1,D:8,F:8,^107m", "T=1-T"},
      {"Denon", "D:5,F:8,0:2,1,^67m", "D:5,~F:8,3:2,1,^67m,D:5,F:8,0:2,1,^67m", ""},
      {"DirecTV_P3", "10,-2,D:4,F:8,C:4,1,-50", "5,-2,D:4,F:8,C:4,1,-50", ""},
      {"RCA(Old)", "40,-8,D:4,F:8,~D:4,~F:8,2,-16", "8,-8,D:4,F:8,~D:4,~F:8,2,-16", ""},
      {"F12", "", "D:3,S:1,F:8,-80,D:3,S:1,F:8,-80", ""},
      {"Blaupunkt", "1,-5,1023:10,-44,1,-5,1:1,F:6,D:3,-236", "1,-5,1:1,F:6,D:3,-236",
       "1,-5,1023:10,-44"},
      {"Dish_Network", "1,-15,F:-6,S:5,D:5,1,-15", "F:-6,S:5,D:5,1,-15", ""},
      {"Kathrein", "16,-8,D:4,~D:4,F:8,~F:8,1,^105m,16,-8,F:8,1,^105m", "16,-8,F:8,1,^105m", ""},
      {"Samsung36", "9,-9,D:8,S:8,1,-9,E:4,F:8,~F:8,1,-118",
       "9,-9,D:8,S:8,1,-9,E:4,F:8,~F:8,1,-118", ""},
      {"Zenith", "", "S:1,F:D,-90m", ""},
      {"XMP", "T=0,S:4:4,C1:4,S:4,15:4,OEM:8,D:8,210u,-13.8m,S:4:4,C2:4,T:4,S:4,F:16,210u,-80.4m",
       "T=8,S:4:4,C1:4,S:4,15:4,OEM:8,D:8,210u,-13.8m,S:4:4,C2:4,T:4,S:4,F:16,210u,-80.4m", ""},
      {"NRC17", "1,-5,1:1,254:8,255:8,-28", "1,-5,1:1,F:8,D:8,-220", "1,-5,1:1,254:8,255:8,-200"},
      {"Dishplayer", "1,-11,F:6,S:5,D:2,1,-11", "F:6,S:5,D:2,1,-11", ""},
      {"Sejin-1-56", "", "3,3:2,D:8,F:8,S:8,E:4,C:4,-77", ""},
      {"Zaptor-56", "", "T=0,8,-6,2,D:8,T:1,S:7,F:8,E:4,C:4,-74m",
       "T=1,8,-6,2,D:8,T:1,S:7,F:8,E:4,C:4,-74m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Split parts = split_text(row(c.name));
    EXPECT_EQ(parts.intro, c.intro);
    EXPECT_EQ(parts.repeat, c.repeat);
    EXPECT_EQ(parts.ending, c.ending);
  }
}

TEST(IrpVariants, EveryRowSplits) {
  for (std::size_t i = 0; i < irp_protocol_count(); ++i) {
    const IrpProtocol& protocol = *irp_protocol_at(i);
    // The list of names below holds for the remaining rows only.
    if (protocol.from_database) continue;  // the table's rows
    SCOPED_TRACE(protocol.name);
    const auto variants = split(protocol.tree);
    EXPECT_GT(variants->intro.count + variants->repeat.count, 0);
    // Only these send anything after the repeat.
    const std::string name = protocol.name;
    const bool ending =
        name == "Blaupunkt" || name == "NRC16" || name == "NRC17" || name == "Zaptor-56";
    // Counting the ending's steps would not do: RC5's has one, T=1-T, but it is an assignment and
    // sends nothing. One step of any other kind is enough to set this.
    bool sends_after = false;
    for (std::uint16_t s = 0; s < variants->ending.count; ++s) {
      sends_after |=
          protocol.tree.items[variants->ending.steps[s].item].kind != IrpItemKind::kAssignment;
    }
    EXPECT_EQ(sends_after, ending);
  }
}

TEST(IrpVariants, StepsCarryTheBitCodingInForce) {
  const IrpTree& rc6 = row("RC6");
  const auto variants = split(rc6);
  // ASSERT, so that the loop below runs only over the eight steps it expects: 6, -2, 1:1, 0:3,
  // T:1, D:8, F:8 and ^107m. Step 4 is T:1, the one field under the inner bit coding 1; the others
  // are under coding 0.
  ASSERT_EQ(variants->repeat.count, 8);
  for (std::uint16_t s = 0; s < variants->repeat.count; ++s) {
    EXPECT_EQ(variants->repeat.steps[s].bit_coding, s == 4 ? 1 : 0) << s;
  }
  // Coding 0 is the outermost and has no parent; coding 1 is nested in it.
  EXPECT_EQ(variants->bit_coding_parent[0], kIrpNone);
  EXPECT_EQ(variants->bit_coding_parent[1], 0);
  // repeat_group is an item index. RC6's repeat is the first child of the stream's group, while
  // for Zenith below it is the stream itself.
  EXPECT_EQ(variants->repeat_group, rc6.sequence[rc6.items[rc6.stream].first]);

  const IrpTree& zenith = row("Zenith");
  const auto z = split(zenith);
  // Zenith's repeat is S:1, F:D, -90m: S is under the outer coding, F under the inner one.
  EXPECT_EQ(z->repeat.steps[0].bit_coding, 0);
  EXPECT_EQ(z->repeat.steps[1].bit_coding, 1);
  EXPECT_EQ(z->bit_coding_parent[1], 0);
  EXPECT_EQ(z->repeat_group, zenith.stream);

  // Sony8 has no repeat part, hence no group to name.
  EXPECT_EQ(split(row("Sony8"))->repeat_group, kIrpNone);
}

TEST(IrpVariants, CopiesVariationsAndNesting) {
  struct Case {
    const char* stream;
    const char* intro;
    const char* repeat;
    const char* ending;
  };
  // In (1,(2)3+,3) the three required copies go to the intro and one more is the repeat. In
  // [1][2][3] the intro takes the first alternative, the repeat the second and the ending the
  // third, so without a third the ending is empty. In (1,((2)+,-3)2,4) the outer count of 2 adds
  // no second pass, as the group holds the repeat; a count inside the repeat, as in
  // (((1,-1)2,(2)3)*), is written out.
  const Case cases[] = {
      {"(1,(2)3+,3)", "1,2,2,2", "2", "3"},
      {"(1,(2)3,3)", "1,2,2,2,3", "", ""},
      {"(1,(2)0,3)", "1,3", "", ""},
      {"([1][2][3],(4)*,[5][6][7])", "1", "4", "7"},
      {"([1][2],(4)*,[5][6])", "1", "4", ""},
      // A written [] ends its pass there; a third alternative in the
      // repeat group sends the group again as the ending.
      {"([][2],(4,[5][][7])+,8)", "", "4", "4,7,8"},
      {"([][2][3],-1)+", "", "2,-1", "3,-1"},
      {"(1,([2][3][4],-1)+)", "1,2,-1", "3,-1", "4,-1"},
      {"(1,((2)+,-3)2,4)", "1,2", "2", "-3,4"},
      {"(((1,-1)2,(2)3)*)", "", "1,-1,1,-1,2,2,2", ""},
      {"(1,[(2)*][5],6)", "1", "2", "6"},
      {"((1,-1)*)", "", "1,-1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    // The streams hold durations and groups but no fields, so any valid bit coding would do in
    // front of them.
    const auto tree = parsed(std::string("{}<1,-1|1,-3>") + c.stream);
    const Split parts = split_text(*tree);
    EXPECT_EQ(parts.intro, c.intro);
    EXPECT_EQ(parts.repeat, c.repeat);
    EXPECT_EQ(parts.ending, c.ending);
  }
}

TEST(IrpVariants, TooManyStepsIsAnError) {
  auto variants = std::make_unique<IrpVariants>();
  char error[128];
  // 300 copies of two durations make 600 steps, over the limit of 512. The (2)* after them is the
  // repeat, which puts the copies in the intro; below, the star is around the copies themselves,
  // so they overflow the repeat instead.
  const auto intro = parsed("{}<1,-1|1,-3>((1,-1)300,(2)*)");
  EXPECT_FALSE(irp_variants(*intro, variants.get(), error, sizeof error));
  EXPECT_STREQ(error, "the intro has more than 512 steps");
  const auto repeat = parsed("{}<1,-1|1,-3>((1,-1)300)*");
  EXPECT_FALSE(irp_variants(*repeat, variants.get(), error, sizeof error));
  EXPECT_STREQ(error, "the repeat part has more than 512 steps");
  // An empty tree is refused with a message of its own, in the same buffer the earlier errors were
  // written to.
  EXPECT_FALSE(irp_variants(IrpTree{}, variants.get(), error, sizeof error));
  EXPECT_STREQ(error, "the protocol has no IR stream");
}

}  // namespace
