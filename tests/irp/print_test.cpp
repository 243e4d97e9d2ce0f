// SPDX-License-Identifier: MIT
#include "irp/print.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "irp/parse.h"
#include "irp/protocols.h"
#include "tree_compare.h"

namespace {

// parse(print(tree)) is the tree, and printing that again gives the same text.
TEST(IrpPrint, EveryRowPrintsToTextThatParsesBackToTheSameTree) {
  // Each row's own tree is the reference here, so the first check catches a print that loses
  // something, while the second catches a text that only settles after a further pass.
  for (std::size_t i = 0; i < irp_protocol_count(); ++i) {
    const IrpProtocol& row = *irp_protocol_at(i);
    SCOPED_TRACE(row.name);
    const std::string text = printed(row.tree);
    const auto again = parsed(text);
    EXPECT_TRUE(same_tree(row.tree, *again)) << text;
    EXPECT_EQ(printed(*again), text);
  }
}

// Pairs a loosely written protocol with the one text its tree prints as. Spaces and comments go,
// numbers come out in decimal (0x10 as 16, UINT8_MAX as 255), and the general part gets a fixed
// order with its defaults filled in, so {} prints as {38k,1} and {36k,msb,889} as {36k,889,msb}.
TEST(IrpPrint, CanonicalTexts) {
  struct Case {
    const char* irp;
    const char* canonical;
  };
  const Case cases[] = {
      {"{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*) "
       "[D:0..255,S:0..255=255-D,F:0..255]",
       "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*)"
       "[D:0..255,S:0..255=255-D,F:0..255]"},
      {"{36k,msb,889}<1,-1|-1,1>((1,~F:1:6,T:1,D:5,F:6,^114m)*,T=1-T)[D:0..31,F:0..127,T@:0..1=0]",
       "{36k,889,msb}<1,-1|-1,1>((1,~F:1:6,T:1,D:5,F:6,^114m)*,T=1-T)"
       "[D:0..31,F:0..127,T@:0..1=0]"},
      {"{ 38k , msb } <700,-5060|700,-7590>(1:1,T:1,D:3,F:6,700,-55m)* [D:0..7,F:0..63,T@:0..1=0]",
       "{38k,1,msb}<700,-5060|700,-7590>(1:1,T:1,D:3,F:6,700,-55m)*[D:0..7,F:0..63,T@:0..1=0]"},
      {"{36k,1p,msb,33%}<6,-10|6,-16|6,-22|6,-28>(15,-10,D:8,6,^100m)3+",
       "{36k,1p,msb,33%}<6,-10|6,-16|6,-22|6,-28>(15,-10,D:8,6,^100m)3+"},
      {"{}<1,-1|1,-3>(806u,-2960u,-13.8m,4.5,0.5p,<1:2|2:2>(F:-D:2),[T=0][T=8],[][1][2])2+",
       "{38k,1}<1,-1|1,-3>(806u,-2960u,-13.8m,4.5,0.5p,<1:2|2:2>(F:-D:2),[T=0][T=8],[][1][2])2+"},
      {"{38k,564}<1,-1|1,-3>((D^S^F):8,(F*256):16,~(D+1):4,(~D):4)/*x*/{ C1 = -(S+S::4+15) , "
       "E0=(~Y:1:1)^(F:1) }[D:0..255,S:0..255=D,F:0..255,Y:1..3]",
       "{38k,564}<1,-1|1,-3>((D^S^F):8,(F*256):16,~(D+1):4,(~D):4){C1=-(S+S::4+15),"
       "E0=~Y:1:1^F:1}[D:0..255,S:0..255=D,F:0..255,Y:1..3]"},
      {"{0k,10}<1,-1|1,-3>()[A:-5..-1=-3]", "{0k,10}<1,-1|1,-3>()[A:-5..-1=-3]"},
      // Numbers near the parser's largest, which a print must not round past.
      {"{306666666666666.3k,512}<1,-1|1,-3>(1,-1)", "{306666666666666.3k,512}<1,-1|1,-3>(1,-1)"},
      {"{388888888888884k,264}<1,-1|1,-3>(1,-1)", "{388888888888884k,264}<1,-1|1,-3>(1,-1)"},
      {"{38k,0x10}<a,-b|1,-3>(0x5:4,0b11:UINT8_MAX)+[D:0..UINT16_MAX]",
       "{38k,16}<a,-b|1,-3>(5:4,3:255)+[D:0..65535]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.irp);
    const auto tree = parsed(c.irp);
    EXPECT_EQ(printed(*tree), c.canonical);
    // The canonical text must also mean the same as the loose one, not merely match what the
    // printer wrote.
    EXPECT_TRUE(same_tree(*tree, *parsed(c.canonical)));
  }
}

// The rows come in pairs that pin down precedence and grouping: ** groups to the right, so
// 2**(3**2) loses its parentheses and (2**3)**2 keeps them, while minus groups to the left, so
// 1-(2-3) keeps them. A bit field inside the middle of a conditional stays wrapped, because its
// colon would compete with the conditional's own.
TEST(IrpPrint, ExpressionsKeepOnlyTheParenthesesTheyNeed) {
  struct Case {
    const char* text;
    const char* printed;
  };
  const Case cases[] = {
      {"(1+2)*3", "(1+2)*3"},
      {"1+(2*3)", "1+2*3"},
      {"(1-2)-3", "1-2-3"},
      {"1-(2-3)", "1-(2-3)"},
      {"(2**3)**2", "(2**3)**2"},
      {"2**(3**2)", "2**3**2"},
      {"(-2)**2", "-2**2"},
      {"-(2**2)", "-(2**2)"},
      {"a|(b^(c&d))", "a|b^c&d"},
      {"((a|b)^c)&d", "((a|b)^c)&d"},
      {"a?b:(c?d:e)", "a?b:c?d:e"},
      {"(a?b:c)?d:e", "(a?b:c)?d:e"},
      {"a?(b:1):c", "a?(b:1):c"},
      {"a?b+(F:4):c", "a?b+(F:4):c"},
      {"a?(b?c:d):e", "a?b?c:d:e"},
      {"a?F::4:c", "a?F::4:c"},
      {"-(D+F:4+F:4:4)", "-(D+F:4+F:4:4)"},
      {"-S:4:0-S:4:4", "-S:4:0-S:4:4"},
      {"((M^N)::4)^(M^N)", "(M^N)::4^(M^N)"},
      {"(~Y:1:1)^(F:1)", "~Y:1:1^F:1"},
      {"~(Y:1:1)", "~(Y:1:1)"},
      {"~(~Y):1", "~(~Y):1"},
      {"~~Y", "~~Y"},
      {"-(-Y)", "--Y"},
      {"F:-6", "F:-6"},
      {"F:(0-6)", "F:(0-6)"},
      {"F:-(D+1):(2*3)", "F:-(D+1):(2*3)"},
      {"(F:4):4", "(F:4):4"},
      {"#(D+S)", "#(D+S)"},
      {"!(a!=b)", "!(a!=b)"},
      {"0x1F", "31"},
      {"a<<(b+1)", "a<<b+1"},
      {"(a<<b)+1", "(a<<b)+1"},
      {"(a<b)==(c>=d)", "a<b==c>=d"},
      {"a||(b&&c)", "a||b&&c"},
      {"(a||b)&&c", "(a||b)&&c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // An expression is parsed only as part of a protocol, so it becomes the single definition X of
    // a small one and is reached as definitions[0].value.
    const auto tree = parsed(std::string("{}<1,-1|1,-3>(1,-1){X=") + c.text + "}");
    char text[256];
    irp_print_expression(*tree, tree->definitions[0].value, text, sizeof text);
    EXPECT_STREQ(text, c.printed);
    // Parsing the printed form again shows that no needed parentheses were dropped: 1-(2-3)
    // printed as 1-2-3 would come back as (1-2)-3, a different tree.
    const auto again = parsed(std::string("{}<1,-1|1,-3>(1,-1){X=") + text + "}");
    EXPECT_TRUE(same_tree(*tree, *again));
  }
}

TEST(IrpPrint, PiecesAndDecimals) {
  const auto tree = parsed(
      "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*){C=1}"
      "[D:0..255,S:0..255=255-D,F:0..255]");
  char text[256];
  irp_print_general_part(*tree, text, sizeof text);
  EXPECT_STREQ(text, "{38.4k,564}");
  irp_print_definitions(*tree, text, sizeof text);
  EXPECT_STREQ(text, "{C=1}");
  irp_print_parameters(*tree, text, sizeof text);
  EXPECT_STREQ(text, "[D:0..255,S:0..255=255-D,F:0..255]");
  // The stream is an item whose first is an offset into sequence, and sequence holds the item
  // numbers in order. Counting from 0, 16 is at offset 0, ~F:8 at 5 and the repeated inner group
  // at 8.
  const IrpItem& stream = tree->items[tree->stream];
  irp_print_item(*tree, tree->sequence[stream.first + 5], text, sizeof text);
  EXPECT_STREQ(text, "~F:8");
  irp_print_item(*tree, tree->sequence[stream.first + 8], text, sizeof text);
  EXPECT_STREQ(text, "(16,-4,1,^108m)*");
  // The buffer still holds the group printed above, so these checks also show that an absent part
  // writes an empty string and does not leave the buffer alone.
  const auto bare = parsed("{}<1,-1|1,-3>(1)");
  irp_print_definitions(*bare, text, sizeof text);
  EXPECT_STREQ(text, "");
  irp_print_parameters(*bare, text, sizeof text);
  EXPECT_STREQ(text, "");

  struct Case {
    double value;
    int scale;
    const char* text;
  };
  // The value is divided by ten to the power of scale before printing: 38400 with scale 3 gives
  // 38.4, and 38.7 gives 0.0387. Trailing zeros are dropped, and 1e6 is written out without an
  // exponent.
  const Case cases[] = {
      {38400, 3, "38.4"},  {36000, 3, "36"},  {38123, 3, "38.123"}, {57600, 3, "57.6"},
      {0, 3, "0"},         {4.5, 0, "4.5"},   {13.8, 0, "13.8"},    {0.1, 0, "0.1"},
      {1e6, 0, "1000000"}, {25.3, 0, "25.3"}, {1449, 0, "1449"},    {38.7, 3, "0.0387"},
  };
  for (const Case& c : cases) {
    irp_print_decimal(c.value, c.scale, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.value;
  }
}

TEST(IrpPrint, CutsToFitAndSaysHowLongTheTextIs) {
  const auto tree = parsed("{38.4k,564}<1,-1|1,-3>(16,-8)");
  char text[8];
  // The result is the length of the whole text without its terminator, 11 + 11 + 7 = 29, whatever
  // the buffer holds. Eight bytes leave room for seven characters and the terminator.
  EXPECT_EQ(irp_print(*tree, text, sizeof text), 29u);
  EXPECT_STREQ(text, "{38.4k,");
  // A null buffer of size 0 is accepted, so a caller can measure the text before allocating for
  // it.
  EXPECT_EQ(irp_print(*tree, nullptr, 0), 29u);
}

}  // namespace
