// SPDX-License-Identifier: MIT
#include "irp/irp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Renders a protocol by name with values as the user writes them; the CCF
// line, or the first error; " (ending left out)" when it is.
std::string render(const std::string& name, const std::vector<std::string>& values) {
  IrpCode code;
  // An unknown name ends here, before any value is tried, so the result doesn't depend on values.
  if (!irp_code_for_protocol(name, &code)) return "unknown protocol";
  char error[160];
  for (const std::string& value : values) {
    // Values go in one at a time and the first refused one ends the call. A parameter that is
    // still missing is not noticed here; the render below reports it, as in "NEC1 needs F".
    if (!irp_code_value(&code, value, error, sizeof error)) return error;
  }
  char line[kMaxCcfText];
  bool dropped = false;
  // A length of 0 means failure, and only then is error the text to return.
  const std::size_t length =
      irp_code_render_ccf(code, line, sizeof line, &dropped, error, sizeof error);
  if (length == 0) return error;
  return std::string(line, length) + (dropped ? " (ending left out)" : "");
}

// Each case gives a name, the values and the exact text render returns. An empty result stands for
// a case that has to succeed.
TEST(IrpCode, TheToolsErrorTexts) {
  struct Case {
    const char* name;
    std::vector<std::string> values;
    const char* result;
  };
  // Out of range is reported with the digits as typed, even for 99999999999999999999, which no
  // 64-bit integer holds, so a huge number must neither wrap round into the range nor be called
  // malformed. Names match without regard to case, yet messages use the table's spelling, as nec1
  // becomes NEC1.
  const Case cases[] = {
      {"NEC1", {"D=300", "F=1"}, "D=300 is out of range 0..255 for NEC1"},
      {"nec1", {"D=4"}, "NEC1 needs F"},
      {"RC5", {"D=1", "S=2", "F=3"}, "RC5 takes no S"},
      {"NEC1", {"D=4", "d=5", "F=1"}, "D is given twice"},
      {"NEC1", {"Q=1"}, "NEC1 takes no Q"},
      {"NEC1", {"D4"}, "'D4' is not a parameter such as D=4"},
      {"NEC1", {"=4"}, "'=4' is not a parameter such as D=4"},
      {"NEC1", {"D=0x10", "F=1"}, "D=0x10: the value is not a decimal number"},
      {"NEC1", {"D=", "F=1"}, "D=: the value is not a decimal number"},
      {"NEC1", {"D=+1", "F=1"}, "D=+1: the value is not a decimal number"},
      {"NEC1", {"D=4 ", "F=1"}, "D=4 : the value is not a decimal number"},
      {"NEC1", {"D=99999999999", "F=1"}, "D=99999999999 is out of range 0..255 for NEC1"},
      {"NEC1",
       {"D=99999999999999999999", "F=1"},
       "D=99999999999999999999 is out of range 0..255 for NEC1"},
      {"NEC1", {"D=-1", "F=1"}, "D=-1 is out of range 0..255 for NEC1"},
      {"Sony12", {"D=32", "F=1"}, "D=32 is out of range 0..31 for Sony12"},
      {"RC5", {"D=1", "F=1", "T=2"}, "T=2 is out of range 0..1 for RC5"},
      {"Apple", {"S=1"}, "Apple takes no S"},  // a definition, not a parameter
      {"apple", {"pairid=3", "F=1"}, ""},
      {"NEC1-y2", {"D=1", "F=2", "Y=3"}, "NEC1-y2 sets Y=2"},
      {"Tivo unit=99", {"F=1"}, "U=99 is out of range 0..15 for Tivo"},
      {"Tivo", {"F=1"}, "Tivo needs U"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string result = render(c.name, c.values);
    // For a success only the start is checked: rfind with position 0 can match nowhere else, and
    // 0000 is the first word of a CCF line of this kind.
    if (c.result[0] == '\0') {
      EXPECT_EQ(result.rfind("0000 ", 0), 0u) << result;
    } else {
      EXPECT_EQ(result, c.result);
    }
  }
}

// In the NEC1 line the third and fourth words count mark and space pairs: 0022 is 34 sent once
// (lead-in, 32 bits, last mark) and 0002 is 2 repeated. Durations are rounded to whole carrier
// periods: the lead-in mark of 16 * 564 = 9024 us is 346.5 periods at 38.4 kHz, so 347 or 015B.
// The repeat's last gap is 108000 - 9024 - 2256 - 564 = 96156 us, 3692 periods or 0E6C.
TEST(IrpCode, RendersWithTheSpellingsValues) {
  // NEC1-y2 is NEC1-Yamaha with Y=2; Tivo unit=3 is Tivo with U=3.
  EXPECT_EQ(render("NEC1-y2", {"D=9", "F=77"}), render("NEC1-Yamaha", {"D=9", "F=77", "Y=2"}));
  EXPECT_EQ(render("tivo unit=3", {"F=77"}), render("Tivo", {"F=77", "U=3"}));
  // The equalities above would also hold if Y were ignored; this one fails in that case.
  EXPECT_NE(render("NEC1-y1", {"D=9", "F=77"}), render("NEC1-y2", {"D=9", "F=77"}));
  // The table's NEC row is NEC1's IRP.
  EXPECT_EQ(render("NEC", {"D=4", "F=8"}), render("NEC1", {"D=4", "F=8"}));
  // Worked by hand: lead-in, D=4, S=251, F=8, ~F=247 (lsb), the last mark, then off until
  // 108 ms: the frame lasts 68244 us, so 39756 us off, 1527 (05F7) periods of 38.4 kHz.
  EXPECT_EQ(render("NEC1", {"D=4", "F=8"}),
            "0000 006C 0022 0002 015B 00AD "
            "0016 0016 0016 0016 0016 0041 0016 0016 0016 0016 0016 0016 0016 0016 0016 0016 "
            "0016 0041 0016 0041 0016 0016 0016 0041 0016 0041 0016 0041 0016 0041 0016 0041 "
            "0016 0016 0016 0016 0016 0016 0016 0041 0016 0016 0016 0016 0016 0016 0016 0016 "
            "0016 0041 0016 0041 0016 0041 0016 0016 0016 0041 0016 0041 0016 0041 0016 0041 "
            "0016 05F7 015B 0057 0016 0E6C");
  // Twenty characters are the four header words with their blanks: 0014 is 20 pairs sent once and
  // 0009 is 9 repeated.
  EXPECT_EQ(render("Blaupunkt", {"D=5", "F=33"}).substr(0, 20), "0000 0089 0014 0009 ");
  EXPECT_NE(render("Blaupunkt", {"D=5", "F=33"}).find(" (ending left out)"), std::string::npos);
  // NEC3 must not fall back to a name it merely begins like. With no values given, the lookup
  // alone decides.
  EXPECT_EQ(render("NEC3", {}), "unknown protocol");
}

TEST(IrpCode, ParametersForHelp) {
  IrpCode code;
  ASSERT_TRUE(irp_code_for_protocol("NEC1-y3", &code));
  // The name is the table's and the spelling is what was asked for; both are kept, since the
  // spelling also fixes Y.
  EXPECT_STREQ(code.name, "NEC1-Yamaha");
  EXPECT_STREQ(code.spelling, "NEC1-y3");
  ASSERT_EQ(irp_code_parameter_count(code), 4u);
  struct Expected {
    const char* name;
    std::int64_t min, max;
    bool required, fixed;
    const char* default_text;
  };
  // A default is shown as its source text, 255-D, not as a number, because it depends on another
  // value. Y is fixed by the spelling and still counts as required.
  const Expected expected[] = {
      {"D", 0, 255, true, false, ""},
      {"S", 0, 255, false, false, "255-D"},
      {"F", 0, 255, true, false, ""},
      {"Y", 1, 3, true, true, ""},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    IrpParameterInfo info;
    ASSERT_TRUE(irp_code_parameter(code, i, &info));
    EXPECT_STREQ(info.name, expected[i].name);
    EXPECT_EQ(info.min, expected[i].min);
    EXPECT_EQ(info.max, expected[i].max);
    EXPECT_EQ(info.required, expected[i].required);
    EXPECT_EQ(info.fixed, expected[i].fixed);
    EXPECT_FALSE(info.memory);
    EXPECT_STREQ(info.default_text, expected[i].default_text);
  }
  IrpParameterInfo info;
  // Index 4 is one past the last parameter and is refused, not read.
  EXPECT_FALSE(irp_code_parameter(code, 4, &info));
  ASSERT_TRUE(irp_code_for_protocol("RC5", &code));
  ASSERT_TRUE(irp_code_parameter(code, 2, &info));
  EXPECT_STREQ(info.name, "T");
  EXPECT_TRUE(info.memory);
  EXPECT_STREQ(info.default_text, "0");
}

// One tree serves the refused text, the NEC1 text and the last one in turn, so each parse has to
// start afresh whatever the one before left in it.
TEST(IrpCode, TheUsersOwnIrp) {
  auto storage = std::make_unique<IrpTree>();
  IrpCode code;
  char error[160];
  EXPECT_FALSE(irp_code_for_irp("{38.4k,564}<1,-1|1,-3>(16,-8,D:8 F:8)", "IRP", storage.get(),
                                &code, error, sizeof error));
  EXPECT_STREQ(error, "IRP column 34: expected ',' or ')'");

  const char* nec1 =
      "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*) "
      "[D:0..255,S:0..255=255-D,F:0..255]";
  ASSERT_TRUE(irp_code_for_irp(nec1, "IRP", storage.get(), &code, error, sizeof error)) << error;
  // A typed IRP has no table row, so the label passed in, here IRP, takes the protocol's place in
  // messages.
  EXPECT_EQ(code.protocol, nullptr);
  ASSERT_TRUE(irp_code_value(&code, "D=4", error, sizeof error));
  char line[kMaxCcfText];
  // A failed render leaves the code usable: D=4 is kept, and after F=8 the same code renders.
  EXPECT_EQ(irp_code_render_ccf(code, line, sizeof line, nullptr, error, sizeof error), 0u);
  EXPECT_STREQ(error, "IRP needs F");
  ASSERT_TRUE(irp_code_value(&code, "F=8", error, sizeof error));
  ASSERT_NE(irp_code_render_ccf(code, line, sizeof line, nullptr, error, sizeof error), 0u);
  EXPECT_EQ(line, render("NEC1", {"D=4", "F=8"}));
  EXPECT_FALSE(irp_code_value(&code, "X=1", error, sizeof error));
  EXPECT_STREQ(error, "IRP takes no X");

  // Without a parameter list any name the stream uses takes a value.
  ASSERT_TRUE(irp_code_for_irp("{38k,500}<1,-1|1,-3>(8,-8,A:4,B:4,C:4,1,-20){C=A^B}", "mine",
                               storage.get(), &code, error, sizeof error));
  ASSERT_TRUE(irp_code_value(&code, "a=1", error, sizeof error)) << error;
  EXPECT_EQ(irp_code_render_ccf(code, line, sizeof line, nullptr, error, sizeof error), 0u);
  EXPECT_STREQ(error, "mine: B has no value");
  ASSERT_TRUE(irp_code_value(&code, "B=2", error, sizeof error));
  // C is used by the stream but computed by the definition, 1^2 = 3 here, so the user may not set
  // it.
  EXPECT_FALSE(irp_code_value(&code, "C=2", error, sizeof error));
  EXPECT_STREQ(error, "mine takes no C");
  EXPECT_NE(irp_code_render_ccf(code, line, sizeof line, nullptr, error, sizeof error), 0u)
      << error;
}

TEST(IrpCode, EndingWarning) {
  IrpCode code;
  // Asked for as motorola, the row is Blaupunkt, and the warning has to use that name.
  ASSERT_TRUE(irp_code_for_protocol("motorola", &code));
  char text[128];
  irp_ending_warning(code, text, sizeof text);
  EXPECT_STREQ(text, "Blaupunkt: the ending is left out; CCF has no part for it");
}

}  // namespace
