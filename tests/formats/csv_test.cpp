// SPDX-License-Identifier: MIT
#include "formats/csv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/format_test_support.h"

namespace {

// Checks the CSV reader and writer by passing text through them and comparing the result as short
// strings. read_csv hands the text line by line to a static CsvReader whose sink fills the
// returned Collected, and the row table, the file tests and the write test go through it. The
// reader outlives the call, so csv_begin must run before the first line to point it at the new
// sink. The write test closes the loop: it writes codes into a string, compares that string whole,
// then reads it back.
Collected read_csv(const std::string& text, std::size_t chunk = 0) {
  static CsvReader reader;
  Collected seen;
  csv_begin(&reader, seen.sink());
  feed_lines(&reader, csv_line, text, chunk);
  return seen;
}

struct RowCase {
  const char* label;
  const char* row;
  const char* name;
  const char* expected;  // describe(), or a fragment of the reason
  // Decides how expected is compared: as the whole describe() string when true, as a part of the
  // single problem's reason when false.
  bool converts;
};

// A subdevice of -1 and an empty one both mean that no S is given, while -2 is refused; a function
// cannot be left out this way, so -1 is an error there. Blanks around a field are dropped, and a
// tab inside a name becomes a space.
const RowCase kRowCases[] = {
    {"plain", "POWER,NEC1,4,-1,8", "POWER", "NEC1 D=4 F=8", true},
    {"subdevice_given", "POWER,NEC1,4,251,8", "POWER", "NEC1 D=4 S=251 F=8", true},
    {"subdevice_empty", "POWER,NEC1,4,,8", "POWER", "NEC1 D=4 F=8", true},
    {"quoted_name_with_comma", "\"SP-A, FRONT\",Denon,2,-1,238", "SP-A, FRONT", "Denon D=2 F=238",
     true},
    {"quoted_name_with_quotes", "\"say \"\"hi\"\"\",RC5,0,-1,12", "say \"hi\"", "RC5 D=0 F=12",
     true},
    {"empty_name", ",NEC1,4,-1,8", "", "NEC1 D=4 F=8", true},
    {"protocol_as_written", "MENU,Tivo unit=3,133,48,10", "MENU", "Tivo unit=3 D=133 S=48 F=10",
     true},
    {"yamaha_spelling", "A,NEC1-y1,122,-1,3", "A", "NEC1-y1 D=122 F=3", true},
    {"blanks_and_tabs", " Vol + \t, nec1 ,\t4 , -1 , 9 ", "Vol +", "nec1 D=4 F=9", true},
    {"tab_in_name", "a\tb,NEC1,4,-1,8", "a b", "NEC1 D=4 F=8", true},
    {"extra_column_refused", "X,NEC1,4,-1,8,extra", "X", "more than 5 fields", false},
    {"too_few_fields", "POWER,NEC1,4", "POWER", "3 fields", false},
    {"no_protocol", "POWER,,4,-1,8", "POWER", "no protocol", false},
    {"device_not_a_number", "POWER,NEC1,x,-1,8", "POWER", "device 'x'", false},
    {"function_negative", "POWER,NEC1,4,-1,-1", "POWER", "function '-1'", false},
    {"subdevice_below_minus_one", "POWER,NEC1,4,-2,8", "POWER", "subdevice '-2'", false},
    {"unclosed_quote", "\"POWER,NEC1,4,-1,8", "", "quote is not closed", false},
};

class CsvRow : public testing::TestWithParam<RowCase> {};

TEST_P(CsvRow, GivesTheCodeOrTheReason) {
  const RowCase& c = GetParam();
  const Collected seen = read_csv(c.row);
  if (c.converts) {
    // Stops here on a wrong count, since codes[0] below would be out of range.
    ASSERT_EQ(seen.codes.size(), 1u) << describe(seen.problems);
    EXPECT_EQ(describe(*seen.codes[0]), c.expected);
    EXPECT_STREQ(seen.codes[0]->name, c.name);
  } else {
    ASSERT_EQ(seen.problems.size(), 1u);
    EXPECT_TRUE(seen.codes.empty());
    EXPECT_NE(seen.problems[0].reason.find(c.expected), std::string::npos)
        << seen.problems[0].reason;
    EXPECT_EQ(seen.problems[0].name, c.name);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CsvRow, testing::ValuesIn(kRowCases),
                         [](const testing::TestParamInfo<RowCase>& info) {
                           return std::string(info.param.label);
                         });

TEST(CsvFile, HeadersOfEveryShapeArePassedOverAndLinesCounted) {
  for (const char* header : {"functionname,protocol,device,subdevice,function\n",
                             "functionname,protocol,device,subdevice,function\t\r\n",
                             "FunctionName\tprotocol\tdevice\tsubdevice\tfunction\n", ""}) {
    for (std::size_t chunk : {0, 1, 5}) {
      const std::string text =
          std::string(header) +
          "POWER,NEC1,4,-1,8\r\n\nbad row\nMUTE,NEC1,4,-1,9";  // no final newline
      const Collected seen = read_csv(text, chunk);
      ASSERT_EQ(seen.codes.size(), 2u) << header << describe(seen.problems);
      // Lines count from 1, header and blank line included: with a header POWER is on 2, the blank
      // on 3, the bad row on 4 and MUTE on 5; without one they are on 1 to 4.
      const long first = header[0] ? 2 : 1;
      EXPECT_EQ(seen.codes[0]->line, first);
      EXPECT_EQ(seen.codes[1]->line, first + 3);
      EXPECT_STREQ(seen.codes[1]->name, "MUTE");
      ASSERT_EQ(seen.problems.size(), 1u);
      EXPECT_EQ(seen.problems[0].line, first + 2);
    }
  }
}

TEST(CsvFile, RepeatedNamesAreKeptEach) {
  const Collected seen = read_csv("A,NEC1,1,-1,1\nA,NEC1,1,-1,2\n");
  ASSERT_EQ(seen.codes.size(), 2u);
  EXPECT_EQ(describe(*seen.codes[1]), "NEC1 D=1 F=2");
}

TEST(CsvWrite, WritesRowsItsReaderTakesBackAndRefusesWhatItCannotHold) {
  std::string text;
  // The lambda captures nothing and gets the string through the context pointer, so text must live
  // as long as the writer uses the sink.
  TextSink sink{[](void* context, const char* bytes, std::size_t length) {
                  static_cast<std::string*>(context)->append(bytes, length);
                },
                &text};
  static CsvWriter writer;
  csv_write_begin(&writer, sink);
  static NamedCode code;
  char why[kCodeReasonRoom];
  struct Row {
    const char* name;
    const char* protocol;
    std::initializer_list<std::pair<const char*, int>> parameters;
    bool writes;
  };
  const Row rows[] = {
      {"Power", "NEC1", {{"D", 4}, {"S", 251}, {"F", 8}}, true},
      {"SP-A, FRONT", "Denon", {{"D", 2}, {"F", 238}}, true},
      {"say \"hi\"", "RC5", {{"D", 0}, {"F", 12}, {"T", 1}}, true},
      {" padded ", "RC6", {{"D", 0}, {"F", 1}}, true},
      {"", "Sony12", {{"D", 1}, {"F", 21}}, true},
      {"Ext", "NEC1-f16", {{"D", 1}, {"S", 2}, {"F", 3}, {"E", 4}}, false},
      {"Raw", "", {}, false},
  };
  for (const Row& row : rows) {
    // The one code object is reused for the whole table, so it is cleared first; otherwise
    // parameters of the row before could remain in it.
    code_clear(&code, 1);
    code_set_name(&code, row.name, std::strlen(row.name));
    code_set_protocol(&code, row.protocol);
    for (const auto& p : row.parameters) code_add_parameter(&code, p.first, p.second);
    EXPECT_EQ(csv_write_code(&writer, code, why, sizeof why), row.writes) << row.name;
  }
  csv_write_end(&writer);
  // The two refused rows leave no trace in the text. A missing S is written as -1, and the T of
  // RC5 is dropped without refusing the row, whereas E refuses it.
  EXPECT_EQ(text,
            "functionname,protocol,device,subdevice,function\n"
            "Power,NEC1,4,251,8\n"
            "\"SP-A, FRONT\",Denon,2,-1,238\n"
            "\"say \"\"hi\"\"\",RC5,0,-1,12\n"
            "\" padded \",RC6,0,-1,1\n"
            ",Sony12,1,-1,21\n");
  const Collected seen = read_csv(text);
  ASSERT_EQ(seen.codes.size(), 5u) << describe(seen.problems);
  EXPECT_STREQ(seen.codes[2]->name, "say \"hi\"");
  EXPECT_EQ(describe(*seen.codes[2]), "RC5 D=0 F=12");
  // These blanks survive because the writer quoted the name; unquoted ones are trimmed by the
  // reader.
  EXPECT_STREQ(seen.codes[3]->name, " padded ");
  EXPECT_EQ(describe(*seen.codes[4]), "Sony12 D=1 F=21");
}

}  // namespace
