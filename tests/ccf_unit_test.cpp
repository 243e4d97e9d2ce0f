// SPDX-License-Identifier: MIT
// quillet-ccf's writers on their own: the JSON writer's commas and nesting,
// the message builder's places and escaping, text formatted into a fixed
// buffer. Exact bytes, in memory.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "ccf_error.h"
#include "ccf_json.h"
#include "ccf_tool.h"
#include "gateway/platform.h"
#include "ircode/format_text.h"

namespace {

// Outputs are large: off the stack, no sink, so the text stays.
std::unique_ptr<Output> memory_output() { return std::make_unique<Output>(); }

// Built from the counted length, not up to a terminator, so a stray zero byte in the output would
// make a comparison fail.
std::string text_of(const Output& out) { return std::string(out.text, out.length); }

// Each case drives its own writer over its own output, then both the text and the broken flag are
// compared. The misuse cases fix one rule: what was written before the first wrong call stays, and
// nothing is added after it, not even by json_end.
TEST(CcfJson, PlacesCommasAndNests) {
  struct Case {
    const char* name;
    void (*write)(JsonWriter*);
    std::string json;
    bool broken;
  };
  const Case cases[] = {
      {"empty object", [](JsonWriter* j) { json_begin_object(j), json_end(j); }, "{}", false},
      {"empty array", [](JsonWriter* j) { json_begin_array(j), json_end(j); }, "[]", false},
      {"one key",
       [](JsonWriter* j) {
         json_begin_object(j);
         json_key(j, "a");
         json_unsigned(j, 1);
         json_end(j);
       },
       R"({"a":1})", false},
      {"every kind of value in an object",
       [](JsonWriter* j) {
         json_begin_object(j);
         json_key(j, "u");
         // 2^32 - 1, the largest value that fits an unsigned long where that type has 32 bits.
         json_unsigned(j, 4294967295UL);
         json_key(j, "s");
         json_signed(j, -42);
         json_key(j, "f");
         // Rounds to two places and keeps the trailing zeros: 1.004 becomes 1.00, not 1.
         json_fixed(j, 1.004, 2);
         json_key(j, "t");
         json_bool(j, true);
         json_key(j, "b");
         json_bool(j, false);
         json_key(j, "n");
         json_null(j);
         json_key(j, "x");
         json_string(j, "text");
         json_end(j);
       },
       R"({"u":4294967295,"s":-42,"f":1.00,"t":true,"b":false,"n":null,"x":"text"})", false},
      {"values in an array",
       [](JsonWriter* j) {
         json_begin_array(j);
         json_signed(j, 1);
         json_signed(j, -2);
         json_null(j);
         // An empty string is still a value: it gets its quotes and the comma before it.
         json_string(j, "");
         json_end(j);
       },
       R"([1,-2,null,""])", false},
      {"nested: commas after a closed level, none after its opener",
       [](JsonWriter* j) {
         json_begin_object(j);
         json_key(j, "a");
         json_begin_object(j);
         json_key(j, "b");
         json_begin_array(j);
         json_unsigned(j, 1);
         // The array already holds 1, so a comma goes before this brace, but none before the key
         // "c" just inside it.
         json_begin_object(j);
         json_key(j, "c");
         json_null(j);
         json_end(j);
         json_end(j);
         // Two levels have closed since "b" was written. The object must still know that it has a
         // member, or the comma before "d" would be missing.
         json_key(j, "d");
         json_begin_array(j);
         json_end(j);
         json_end(j);
         json_key(j, "e");
         json_unsigned(j, 2);
         json_end(j);
       },
       R"({"a":{"b":[1,{"c":null}],"d":[]},"e":2})", false},
      {"arrays of arrays",
       [](JsonWriter* j) {
         json_begin_array(j);
         // An array left empty counts as an element of the outer one, so the next opening bracket
         // follows a comma: [[],[1].
         json_begin_array(j);
         json_end(j);
         json_begin_array(j);
         json_unsigned(j, 1);
         json_end(j);
         json_begin_array(j);
         json_begin_array(j);
         json_unsigned(j, 2);
         json_unsigned(j, 3);
         json_end(j);
         json_end(j);
         json_end(j);
       },
       "[[],[1],[[2,3]]]", false},
      {"strings escaped, length given",
       [](JsonWriter* j) {
         json_begin_array(j);
         json_string(j, "a\"b\\c\x01\xff", 7);
         // The zero byte in the middle would end a C string after "z"; the given length of 3
         // carries the text past it.
         json_string(j, "z\0y", 3);
         json_end(j);
       },
       R"(["a\"b\\c\u0001\u00ff","z\u0000y"])", false},
      {"a number that is not finite is 0",
       [](JsonWriter* j) {
         json_begin_array(j);
         // JSON has no form for infinity. A bare 0 is written, without the one decimal place asked
         // for, and the writer is not broken by it.
         json_fixed(j, std::numeric_limits<double>::infinity(), 1);
         json_fixed(j, 0.26, 1);
         json_end(j);
       },
       "[0,0.3]", false},
      {"as deep as allowed",
       [](JsonWriter* j) {
         for (int i = 0; i < kJsonDepth; ++i) json_begin_array(j);
         for (int i = 0; i < kJsonDepth; ++i) json_end(j);
       },
       std::string(kJsonDepth, '[') + std::string(kJsonDepth, ']'), false},
      {"one level too deep writes nothing more",
       [](JsonWriter* j) {
         // The <= opens one level more than kJsonDepth. That last opening writes nothing and
         // breaks the writer, so neither the number nor the closings appear and exactly kJsonDepth
         // brackets remain.
         for (int i = 0; i <= kJsonDepth; ++i) json_begin_array(j);
         json_unsigned(j, 1);
         for (int i = 0; i <= kJsonDepth; ++i) json_end(j);
       },
       std::string(kJsonDepth, '['), true},
      {"closed once too often",
       [](JsonWriter* j) {
         json_begin_array(j);
         json_end(j);
         // No level is open any more, so this call breaks the writer; the array begun next must
         // leave no text.
         json_end(j);
         json_begin_array(j);
       },
       "[]", true},
      {"a value in an object without its key",
       [](JsonWriter* j) {
         json_begin_object(j);
         // Refused before any of it is written. The closing brace is held back too, so the output
         // stays visibly incomplete instead of looking like a valid empty object.
         json_unsigned(j, 1);
         json_end(j);
       },
       "{", true},
      {"a key in an array",
       [](JsonWriter* j) {
         json_begin_array(j);
         json_key(j, "a");
         json_end(j);
       },
       "[", true},
      {"two keys in a row",
       [](JsonWriter* j) {
         json_begin_object(j);
         json_key(j, "a");
         // The first key still waits for its value, so neither a comma nor "b" is written and the
         // text ends at the colon.
         json_key(j, "b");
         json_end(j);
       },
       R"({"a":)", true},
      {"closed after a key",
       [](JsonWriter* j) {
         json_begin_object(j);
         json_key(j, "a");
         json_end(j);
       },
       R"({"a":)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = memory_output();
    JsonWriter json;
    // Must come before the case's calls: it ties the writer to this case's output.
    json_start(&json, out.get());
    c.write(&json);
    EXPECT_EQ(text_of(*out), c.json);
    EXPECT_EQ(json.broken, c.broken);
  }
}

// One writer and one output serve both records. json_start has to forget the record before, or the
// second would not begin cleanly, while the output keeps its text so that the records follow each
// other.
TEST(CcfJson, StartsOverForEachRecord) {
  auto out = memory_output();
  JsonWriter json;
  for (int record = 0; record < 2; ++record) {
    json_start(&json, out.get());
    json_begin_object(&json);
    json_key(&json, "n");
    json_signed(&json, record);
    json_end(&json);
    // Written straight to the output, past the writer: json_end adds no line end of its own.
    out_char(out.get(), '\n');
  }
  EXPECT_EQ(text_of(*out), "{\"n\":0}\n{\"n\":1}\n");
  EXPECT_FALSE(json.broken);
}

TEST(CcfError, SaysWhereInOneForm) {
  struct Case {
    const char* name;
    const char* file;
    long line;
    const char* message;
    std::string err;
  };
  // The longest message that is kept whole; anything added behind it must be dropped.
  const std::string cut(kErrorText - 1, 'x');
  const Case cases[] = {
    {"a line of a named file", "tv.ir", 12, "no protocol matches",
     "quillet-ccf: tv.ir:12: no protocol matches\n"},
    {"a line of standard input", nullptr, 3, "no protocol matches",
     "quillet-ccf: line 3: no protocol matches\n"},
    {"the operands", nullptr, 0, "no code to plot", "quillet-ccf: no code to plot\n"},
    {"a file as a whole", "tv.ir", 0, "cannot open it", "quillet-ccf: tv.ir: cannot open it\n"},
    {"bytes in the message escaped", nullptr, 1, "a\x01\\b\x7f\xff\x1b[31m",
     "quillet-ccf: line 1: a\\x01\\\\b\\x7f\\xff\\x1b[31m\n"},
    {"bytes in the file name escaped", "t\x1b]0;\xc3\xa9.ir", 2, "m",
     "quillet-ccf: t\\x1b]0;\\xc3\\xa9.ir:2: m\n"},
    // A separator where a backslash is one, else a byte to escape.
    {"a backslash in the file name", "a\\b.ir", 2, "m",
     backslash_separates_paths() ? "quillet-ccf: a\\b.ir:2: m\n" : "quillet-ccf: a\\\\b.ir:2: m\n"},
#if LONG_MAX > 0x7FFFFFFF  // line numbers are longs: 32 bits on Windows and armhf
    {"a line past 2^31", nullptr, 3000000000L, "m", "quillet-ccf: line 3000000000: m\n"},
#endif
    {"an empty message", nullptr, 0, "", "quillet-ccf: \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto err = memory_output();
    // The message goes in as an argument, so a percent sign in it would not be taken for a format.
    out_error(err.get(), c.file, c.line, "%s", c.message);
    EXPECT_EQ(text_of(*err), c.err);
  }
  // A message longer than the room is cut, the line still ended.
  auto err = memory_output();
  // The arguments make kErrorText + 3 characters, of which the first kErrorText - 1 stay, so all
  // four y's go. The program name in front and the line end take nothing from that room.
  out_error(err.get(), nullptr, 0, "%s%s", cut.c_str(), "yyyy");
  EXPECT_EQ(text_of(*err), "quillet-ccf: " + cut + "\n");
}

// Sends a bad line through a whole run, to show that the file name held by the run and the number
// held by the line both reach the report.
TEST(CcfError, ARunReportsWithItsFile) {
  struct Case {
    const char* name;
    const char* file;
    long line;
    std::string err;
  };
  const Case cases[] = {
      {"named file", "tv.ir", 12,
       "quillet-ccf: tv.ir:12: not a CCF code: word 1 is not four hex "
       "digits\n"},
      {"standard input", nullptr, 12,
       "quillet-ccf: line 12: not a CCF code: word 1 is not four hex digits\n"},
      {"operands", nullptr, 0, "quillet-ccf: not a CCF code: word 1 is not four hex digits\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = memory_output();
    auto err = memory_output();
    auto run = std::make_unique<CcfRun>();
    ToolOptions options;
    options.command = ToolCommand::kInfo;
    start_run(run.get(), &options, out.get(), err.get());
    // Has to be set before handle_line, whose report takes the name from the run.
    run->file = c.file;
    // Words are counted from 0, so 06Dx is word 1: four characters long, but x is no hex digit.
    const char text[] = "0000 06Dx 0001 0000 0155 00AA";
    // The length leaves out the literal's terminating zero.
    handle_line(run.get(), Line{text, sizeof text - 1, c.line, false});
    EXPECT_EQ(text_of(*err), c.err);
    EXPECT_EQ(text_of(*out), "");
    EXPECT_TRUE(run->failed);
  }
}

TEST(FormatText, CutsToFitAndTerminates) {
  struct Case {
    const char* name;
    // Counts the terminator: "12345" needs 6, and a size of 5 leaves room for four characters.
    std::size_t size;
    std::string text;  // what the buffer holds after
  };
  // "12345" formatted into `size` bytes of a buffer filled with '#'.
  const Case cases[] = {
      {"room to spare", 16, "12345"},
      {"exact fit", 6, "12345"},
      {"one byte short", 5, "1234"},
      {"room for the terminator only", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[16];
    // The filler makes a write past the given size visible in the loop below.
    std::memset(buffer, '#', sizeof buffer);
    // The result is the length kept, not the length wanted as with snprintf: for size 5 it is 4,
    // not 5.
    const std::size_t length = format_text(buffer, c.size, "%d%s", 123, "45");
    EXPECT_EQ(std::string(buffer), c.text);
    EXPECT_EQ(length, c.text.size());
    for (std::size_t i = c.size; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << i;
  }
  char untouched = '#';
  // With size 0 there is no room even for a terminator, so nothing may be written and the length
  // is 0.
  EXPECT_EQ(format_text(&untouched, 0, "%s", "x"), 0u);
  EXPECT_EQ(untouched, '#');
}

}  // namespace
