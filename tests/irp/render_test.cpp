// SPDX-License-Identifier: MIT
#include "irp/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "irp/expression.h"
#include "irp/parse.h"
#include "irp/protocols.h"
#include "irp/test_data.h"  // generated: tests/irp/irp-renders.tsv
#include "tsv.h"

namespace {

// "D=5 S=9 F=77" as values of a tree.
IrpValues values_of(const IrpTree& tree, const std::string& text) {
  IrpValues values;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::size_t equals = text.find('=', at);
    const int name = irp_name_index(tree, text.substr(at, equals - at));
    EXPECT_GE(name, 0) << text;
    if (name >= 0) {
      values.value[name] = std::stoll(text.substr(equals + 1, end - equals - 1));
      values.known[name] = true;
    }
    at = end + 1;
  }
  return values;
}

// ---- the renders of an independent implementation, word for word ----

struct RenderRow {
  std::string name;  // the test's name: the protocol's, letters, digits and '_'
  std::string protocol;
  std::string parameters;
  std::string ccf;
  std::string note;
};

void PrintTo(const RenderRow& row, std::ostream* os) { *os << row.protocol; }

std::vector<RenderRow> render_rows() {
  std::vector<RenderRow> rows;
  for (const TsvRow& columns : tsv_rows(kIrpRendersTsv)) {
    RenderRow row;
    row.protocol = columns.at(0);
    row.parameters = columns.at(1);
    row.ccf = columns.at(2);
    row.note = columns.size() > 3 ? columns[3] : "";
    for (char c : row.protocol) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      row.name += plain ? c : '_';
    }
    // Later renders of the same row get a number: test names are unique.
    int seen = 0;
    for (const RenderRow& earlier : rows) seen += earlier.protocol == row.protocol;
    if (seen > 0) row.name += "_" + std::to_string(seen + 1);
    rows.push_back(row);
  }
  return rows;
}

class IrpRenders : public testing::TestWithParam<RenderRow> {};

TEST_P(IrpRenders, MatchTheIndependentImplementationWordForWord) {
  const RenderRow& row = GetParam();
  const IrpProtocol* protocol = irp_find_protocol(row.protocol);
  ASSERT_NE(protocol, nullptr) << row.protocol;
  IrpValues values = values_of(protocol->tree, row.parameters);
  char error[160];
  ASSERT_TRUE(irp_complete_values(protocol->tree, protocol->name, &values, error, sizeof error))
      << error;
  char line[kMaxCcfText];
  bool dropped = true;
  const std::size_t length = irp_render_ccf(protocol->tree, protocol->name, values, line,
                                            sizeof line, &dropped, error, sizeof error);
  ASSERT_NE(length, 0u) << error;
  EXPECT_EQ(std::string(line, length), row.ccf);
  EXPECT_EQ(dropped, row.note == "ending left out") << row.note;
}

INSTANTIATE_TEST_SUITE_P(, IrpRenders, testing::ValuesIn(render_rows()),
                         [](const testing::TestParamInfo<RenderRow>& info) {
                           return info.param.name;
                         });

TEST(IrpRendersTable, HoldsTheSharedRows) { EXPECT_EQ(render_rows().size(), 68u); }

// ---- hand-worked definitions, one feature each ----

// A signal as "once | repeat" in microseconds, gaps negative, "+" after a
// dropped ending; or the error.
std::string rendered(const std::string& irp, const std::string& given) {
  auto tree = std::make_unique<IrpTree>();
  IrpError parse_error;
  if (!irp_parse(irp, tree.get(), &parse_error))
    return std::string("parse: ") + parse_error.message;
  IrpValues values = values_of(*tree, given);
  char error[160];
  if (!irp_complete_values(*tree, "X", &values, error, sizeof error)) return error;
  auto signal = std::make_unique<IrSignal>();
  bool dropped = false;
  if (!irp_render(*tree, "X", values, signal.get(), &dropped, error, sizeof error)) return error;
  std::string text;
  const std::size_t total = signal->once_length + signal->repeat_length;
  for (std::size_t i = 0; i < total; ++i) {
    if (i == signal->once_length) text += text.empty() ? "|" : " |";
    const double us = signal->durations[i];
    char number[32];
    std::snprintf(number, sizeof number, "%s%s%g", text.empty() ? "" : " ",
                  (i < signal->once_length ? i : i - signal->once_length) % 2 ? "-" : "", us);
    text += number;
  }
  if (signal->repeat_length == 0) text += " |";
  if (dropped) text += " +";
  EXPECT_EQ(signal->frequency_hz, tree->carrier_hz);
  return text;
}

TEST(IrpRender, HandWorkedDurations) {
  struct Case {
    const char* irp;
    const char* values;
    const char* durations;  // once | repeat, microseconds
  };
  const Case cases[] = {
      // lsb: A=2 is 0 then 1; the extent fills 2000 us since the start: 2000-1600 = 400 more off.
      {"{38k,100}<1,-1|1,-3>(5,-5,A:2,^2000u)[A:0..3]", "A=2", "500 -500 100 -100 100 -700 |"},
      // msb: 1 then 0; the last -1 joins the -10.
      {"{38k,100,msb}<1,-1|1,-3>(5,-5,A:2,-10)[A:0..3]", "A=2", "500 -500 100 -300 100 -1100 |"},
      // Joining: 1, then A=6 lsb 0,1,1 as -1,1 | 1,-1 | 1,-1, then -5.
      {"{38k,100}<-1,1|1,-1>(1,A:3,-5)[A:0..7]", "A=6", "100 -100 200 -100 100 -600 |"},
      // ~A:2:1 with A=5: ~5 >> 1 is ...101, low 2 bits 01, lsb 1 then 0.
      {"{38k,100}<1,-1|1,-3>(~A:2:1,-10)[A:0..15]", "A=5", "100 -300 100 -1100 |"},
      // A:-3 reverses the lsb order: A=1 goes 0,0,1.
      {"{38k,100}<1,-1|1,-3>(A:-3,-10)[A:0..7]", "A=1", "100 -100 100 -100 100 -1300 |"},
      // The width from B=3: A=3 as 1,1,0.
      {"{38k,100}<1,-1|1,-3>(A:B,-10)[A:0..255,B:1..8]", "A=3 B=3",
       "100 -300 100 -300 100 -1100 |"},
      // A definition: C = A+B*2 = 5, lsb 1,0,1,0.
      {"{38k,100}<1,-1|1,-3>(C:4,-10){C=A+B*2}[A:0..9,B:0..9]", "A=1 B=2",
       "100 -300 100 -100 100 -300 100 -1100 |"},
      // A default of another parameter: B = A+1 = 2, sent 0,1.
      {"{38k,100}<1,-1|1,-3>(B:2,-10)[A:0..9,B:0..3=A+1]", "A=1", "100 -100 100 -1300 |"},
      // 4 symbols, msb: A=6 is chunks 01 and 10, symbols 1 and 2.
      {"{38k,100,msb}<1,-1|1,-2|1,-3|1,-4>(A:4,-10)[A:0..15]", "A=6", "100 -200 100 -1300 |"},
      // Chunks cross fields: A=1 (1), B=2 (010) is 1,0,1,0: symbols 2 and 2.
      {"{38k,100,msb}<1,-1|1,-2|1,-3|1,-4>(A:1,B:3,-10)[A:0..1,B:0..7]", "A=1 B=2",
       "100 -300 100 -1300 |"},
      // 16 symbols: A=0x3A is symbols 3 and 10.
      {"{38k,100,msb}<1,-1|1,-2|1,-3|1,-4|1,-5|1,-6|1,-7|1,-8|1,-9|1,-10|1,-11|1,-12|1,-13|1,-14|"
       "1,-15|1,-16>(A:8,-20)[A:0..255]",
       "A=58", "100 -400 100 -3100 |"},
      // A symbol made of fields, sent with the bit coding around: A=1 is 2:2, msb 1,0.
      {"{38k,100,msb}<1,-1|1,-3>(<1:1,2:2|2:2>(A:1),-10)[A:0..1]", "A=1", "100 -300 100 -1100 |"},
      {"{38k,100,msb}<1,-1|1,-3>(<1:1,2:2|2:2>(A:1),-10)[A:0..1]", "A=0",
       "100 -300 100 -300 100 -1100 |"},
      // A memory parameter: the assignment comes after the repeats, in the ending.
      {"{38k,100}<1,-1|1,-3>((T:1,-10)*,T=1-T)[T@:0..1=0]", "T=1", "| 100 -1300"},
      {"{38k,100}<1,-1|1,-3>((T:1,-10)*,T=1-T)[T@:0..1=0]", "", "| 100 -1100"},
      // An assignment in the stream, used after it.
      {"{38k,100}<1,-1|1,-3>(B=3,B:2,-10)", "", "100 -300 100 -1300 |"},
      // Variations: the first pass, then the repeats; [] ends its pass there.
      {"{38k,100}<1,-1|1,-3>([5][2],-5)+", "", "500 -500 | 200 -500"},
      {"{38k,100}<1,-1|1,-3>([][3],1,-5)+", "", "| 400 -500"},
      {"{38k,100}<1,-1|1,-3>([][3][4],1,-5)+", "", "| 400 -500 +"},
      {"{38k,100}<1,-1|1,-3>([A=1][A=2],A:2,-10)+", "", "100 -300 100 -1100 | 100 -100 100 -1300"},
      // An extent in the repeat: since the part began.
      {"{38k,100}<1,-1|1,-3>(1,-1,(2,^1000u)*)", "", "100 -100 | 200 -800"},
      // m, u, p and fractions of units.
      {"{40k,100}<1,-1|1,-3>(1m,-250u,4p,-2.5)", "", "1000 -250 100 -250 |"},
      {"{40k,2p}<1,-1|1,-3>(3,-1)", "", "150 -50 |"},
      {"{38k,100}<1,-1|1,-3>(4.5,-4.5)", "", "450 -450 |"},
      // Copies, nesting, and an ending that CCF cannot hold.
      {"{38k,100}<1,-1|1,-3>((1,-1)3)", "", "100 -100 100 -100 100 -100 |"},
      {"{38k,100}<1,-1|1,-3>(1,-1,(2,-2)2+,3,-3)", "", "100 -100 200 -200 200 -200 | 200 -200 +"},
      {"{38k,100}<1,-1|1,-3>((1,-2)2)*", "", "| 100 -200 100 -200"},
      // Names as durations, set by the symbols themselves (B&O): A=2 lsb is
      // 0 then 1; g is 1 from its definition, then 3 after the first symbol.
      {"{38k,100}<1,-g,g=3|1,-g,g=1>(A:2,-10){g=1}[A:0..3]", "A=2", "100 -100 100 -1300 |"},
      // 64-bit fields and complements of wide values.
      {"{38k,100,msb}<1,-1|1,-3>(~A:4:60,-10)[A:0..15]", "A=0",
       "100 -300 100 -300 100 -300 100 -1300 |"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.irp) + " " + c.values);
    EXPECT_EQ(rendered(c.irp, c.values), c.durations);
  }
}

TEST(IrpRender, FailuresNameTheProtocol) {
  std::string wide = "{38k,100}<1,-1|1,-3>(";
  for (int i = 0; i < 40; ++i) wide += "A:64,";
  wide += "-1)[A:0..1]";
  struct Case {
    const char* irp;
    const char* values;
    const char* error;
  };
  const Case cases[] = {
      {"{0k,100}<1,-1|1,-3>(1,-1)", "", "X has no carrier (0k), which CCF cannot send"},
      {"{38k,100}<1,-1|1,-3>(1,-1,1)", "", "X: the intro ends with a flash"},
      {"{38k,100}<1,-1|1,-3>(-1,1,-1)", "", "X: the intro starts with a gap"},
      {"{38k,100}<1,-1|1,-3>(1,-1,(-1,1)*)", "", "X: the repeat part starts with a gap"},
      {"{38k,100}<1,-1|1,-3>(10,^500u)", "", "X: the frame is longer than its extent ^500u"},
      {"{38k,100}<1,-1|1,-3>(A:8,-1)", "", "X: A has no value"},
      {"{38k,100}<1,-1|1,-3>(A:B,-1)[A:0..1,B:0..100]", "A=1 B=70",
       "X: the field width 70 is more than 64"},
      {"{38k,100}<1,-1|1,-3>(A:B,-1){B=-9223372036854775807-1}[A:0..1]", "A=1",
       "X: the field width -9223372036854775808 is less than -64"},
      {"{38k,100}<1,-g|1,-3>(A:1,-10){g=-2}[A:0..1]", "A=0", "X: a duration of -2 units"},
      {"{38k,100}<1,-1|1,-3>(A:2:B,-1)[A:0..1,B:-5..0]", "A=1 B=-1",
       "X: the field offset -1 is less than 0"},
      {"{38k,100}<1,-1|1,-3>(A:(8/B),-1)[A:0..1,B:0..1]", "A=1 B=0", "X: division by zero"},
      {"{38k,100,msb}<1,-1|1,-2|1,-3|1,-4>(A:3,-10)[A:0..7]", "A=1",
       "X: 1 bit left over: a 4-symbol bit coding sends 2 bits at a time"},
      {"{38k,100}<1,A:1|1,-3>(A:1,-10)[A:0..1]", "A=0",
       "X: a field has no bit coding to be sent with"},
      {"{38k,100}<1,-1|1,-3>((1,-1)300)", "", "X: the intro has more than 512 steps"},
      {"{38k,100}<1,-1|1,-3>()", "", "X renders no durations"},
      {"{38k,100}<1,-1|1,-3>((2,-2)0)", "", "X renders no durations"},
      {wide.c_str(), "A=1", "X renders to more than 4096 durations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.irp);
    EXPECT_EQ(rendered(c.irp, c.values), c.error);
  }
}

TEST(IrpRender, MemoryParametersAfterThePress) {
  const IrpProtocol* rc5 = irp_find_protocol("RC5");
  ASSERT_NE(rc5, nullptr);
  IrpValues values = values_of(rc5->tree, "D=5 F=70");
  char error[160];
  ASSERT_TRUE(irp_complete_values(rc5->tree, rc5->name, &values, error, sizeof error)) << error;
  auto signal = std::make_unique<IrSignal>();
  IrpValues after;
  bool dropped = true;
  ASSERT_TRUE(irp_render(rc5->tree, rc5->name, values, signal.get(), &dropped, error, sizeof error,
                         &after));
  EXPECT_FALSE(dropped);  // the ending only assigns
  const int t = irp_name_index(rc5->tree, "T");
  EXPECT_EQ(values.value[t], 0);
  EXPECT_TRUE(after.known[t]);
  EXPECT_EQ(after.value[t], 1);
}

// Every row renders with every parameter at its lowest and at its highest
// (or default) value, and fits a CCF line.
TEST(IrpRender, EveryRowRendersAtTheEndsOfItsRanges) {
  for (std::size_t i = 0; i < irp_protocol_count(); ++i) {
    const IrpProtocol& row = *irp_protocol_at(i);
    // CCF cannot send an unmodulated row; a row never decoded may leave a
    // name of its stream in no parameter list.
    if (row.unmodulated || row.facts.never_decoded) continue;
    for (bool highest : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (highest ? " highest" : " lowest"));
      IrpValues values;
      for (std::uint8_t p = 0; p < row.tree.parameter_count; ++p) {
        const IrpParameter& param = row.tree.parameters[p];
        if (param.default_value != kIrpNone && !param.memory) continue;
        values.value[param.name] = highest ? param.max : param.min;
        values.known[param.name] = true;
      }
      char error[160];
      ASSERT_TRUE(irp_complete_values(row.tree, row.name, &values, error, sizeof error)) << error;
      char line[kMaxCcfText];
      bool dropped = false;
      EXPECT_NE(irp_render_ccf(row.tree, row.name, values, line, sizeof line, &dropped, error,
                               sizeof error),
                0u)
          << error;
    }
  }
}

}  // namespace

namespace {

// Every prefix of every row, and every row with one byte changed, either
// fails to parse with a column inside the text or parses; what parses
// either renders or fails with a message. Under the sanitizers this is
// the engine's fuzz test.
TEST(IrpRobustness, PrefixesAndOneByteChangesOfEveryRow) {
  auto tree = std::make_unique<IrpTree>();
  auto signal = std::make_unique<IrSignal>();
  std::size_t parsed = 0, rendered = 0, tried = 0;
  const auto attempt = [&](const std::string& text) {
    ++tried;
    IrpError error;
    if (!irp_parse(text, tree.get(), &error)) {
      EXPECT_GE(error.column, 1u) << text;
      EXPECT_LE(error.column, text.size() + 1) << text;
      EXPECT_NE(error.message[0], '\0') << text;
      return;
    }
    ++parsed;
    IrpValues values;
    for (std::uint8_t p = 0; p < tree->parameter_count; ++p) {
      values.value[tree->parameters[p].name] = tree->parameters[p].max;
      values.known[tree->parameters[p].name] = true;
    }
    char message[160] = "";
    bool dropped = false;
    if (irp_render(*tree, "X", values, signal.get(), &dropped, message, sizeof message)) {
      ++rendered;
      EXPECT_LE(signal->once_length + signal->repeat_length, kMaxCcfBursts);
    } else {
      EXPECT_NE(message[0], '\0') << text;
    }
  };
  const char kChanges[] = {'(', ')', ':', '-', '9', 'x', '*', '[', '<', '|', ',', '~', '\0'};
  for (std::size_t i = 0; i < irp_protocol_count(); ++i) {
    const std::string irp = irp_protocol_at(i)->irp;
    for (std::size_t length = 0; length < irp.size(); ++length) attempt(irp.substr(0, length));
    for (std::size_t at = 0; at < irp.size(); ++at) {
      for (char change : kChanges) {
        if (irp[at] == change) continue;
        std::string changed = irp;
        changed[at] = change;
        attempt(changed);
      }
    }
  }
  EXPECT_GT(parsed, irp_protocol_count());
  EXPECT_GT(rendered, irp_protocol_count());
  std::printf("%zu texts: %zu parse, %zu render\n", tried, parsed, rendered);
}

}  // namespace
