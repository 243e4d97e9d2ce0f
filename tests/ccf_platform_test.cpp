// SPDX-License-Identifier: MIT
// quillet-ccf is the same program on every platform: one table, run against
// the native build and, with QUILLET_CCF naming another ("wine|quillet-ccf.exe",
// QUILLET_CCF_KIND=windows), against that one too, which must then give the
// native build's bytes and exit status for each row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run_tool.h"

namespace {

struct Tool {
  std::string program;
  std::vector<std::string> first;  // arguments before the tool's own, e.g. the .exe for wine
  bool native = true;
  bool windows = false;
};

Tool tool_under_test() {
  Tool tool{QUILLET_CCF_PATH, {}, true, false};
  const char* command = std::getenv("QUILLET_CCF");
  if (command == nullptr || *command == '\0') return tool;
  const std::string text = command;
  const std::size_t bar = text.find('|');
  tool.program = text.substr(0, bar);
  if (bar != std::string::npos) tool.first = {text.substr(bar + 1)};
  tool.native = false;
  const char* kind = std::getenv("QUILLET_CCF_KIND");
  tool.windows = kind != nullptr && std::string(kind) == "windows";
  return tool;
}

ToolRun run(const Tool& tool, const std::vector<std::string>& args, const std::string& input,
            std::size_t keep = std::string::npos) {
  std::vector<std::string> all = tool.first;
  all.insert(all.end(), args.begin(), args.end());
  return keep == std::string::npos ? run_tool(tool.program, all, input, 60000)
                                   : run_tool_closing_early(tool.program, all, input, keep, 60000);
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

std::size_t line_count(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += c == '\n' ? 1 : 0;
  return count;
}

class ToolkitOnEveryPlatform : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/quillet-platform-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    const std::string formats = QUILLET_SOURCE_DIR "/tests/formats/";
    const std::string remote = read_file(formats + "flipper/remote.ir");
    for (const char* name : {"remote.ir", "Пульт.ir", "遥控.ir", "Télé.ir", "sub\\my codes.ir"}) {
      write_file(dir + "/" + name, remote);
    }
    ::mkdir((dir + "/sub").c_str(), 0700);
    write_file(dir + "/sub/my codes.ir", remote);
    write_file(dir + "/device.csv", read_file(formats + "csv/device.csv"));
    write_file(dir + "/several.conf", read_file(formats + "lirc/several.conf"));
    write_file(dir + "/device.json", read_file(formats + "broadlink/device.json"));
    write_file(dir + "/dump.txt", read_file(formats + "raw/dump.txt"));
    write_file(dir + "/codes.ccf", read_file(QUILLET_SOURCE_DIR "/samples/codes.ccf"));
    // More output than any pipe holds, so that writes go on after the reader has gone.
    std::string big = "functionname,protocol,device,subdevice,function\n";
    for (int i = 0; i < 2000; ++i) {
      big += "k" + std::to_string(i) + ",NEC1,4,-1," + std::to_string(i % 256) + "\n";
    }
    write_file(dir + "/big.csv", big);
    // The native build's lines from four formats, for export and decode.
    const Tool native{QUILLET_CCF_PATH, {}, true, false};
    const ToolRun imported = run(native,
                                 {"import", dir + "/device.csv", dir + "/remote.ir",
                                  dir + "/dump.txt", dir + "/device.json"},
                                 "");
    ASSERT_EQ(line_count(imported.out), 14u) << imported.err;
    named_lines = imported.out;
    std::istringstream lines(imported.out);
    for (std::string line; std::getline(lines, line);) {
      code_lines += line.substr(line.find('\t') + 1) + "\n";
    }
  }

  static void TearDownTestSuite() {
    if (!dir.empty()) {
      EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
  }

  static std::string dir;
  static std::string named_lines;  // NAME<TAB>CCF
  static std::string code_lines;   // CCF alone
};

std::string ToolkitOnEveryPlatform::dir;
std::string ToolkitOnEveryPlatform::named_lines;
std::string ToolkitOnEveryPlatform::code_lines;

// What a row's standard input is when it is not given whole.
const char kNamedLines[] = "{named lines}";
const char kCodeLines[] = "{code lines}";

TEST_F(ToolkitOnEveryPlatform, SameBytesAndStatusAsTheNativeBuild) {
  const std::string samples = read_file(dir + "/codes.ccf");
  const std::string first_sample = samples.substr(0, samples.find('\n'));
  const std::string five_rows =
      "functionname,protocol,device,subdevice,function\n"
      "a,NEC1,4,-1,1\nb,NEC1,4,-1,2\nc,NEC1,4,-1,3\nd,NEC1,4,-1,4\ne,NEC1,4,-1,5\n";
  const std::vector<std::string> remote = {"import", "{dir}/remote.ir"};
  struct Row {
    const char* name;
    std::vector<std::string> args;  // {dir} is the fixture directory
    std::string input;
    int status;
    long lines;  // standard output's lines; -1: not counted
    // Exact standard error ({dir}, {sep}, {no such name}); nullptr: the native build's.
    const char* err = nullptr;
    std::vector<std::string> same_out_as = {};  // standard output as for these arguments
    std::size_t keep = std::string::npos;       // the reader stops after this many bytes
  };
  const Row rows[] = {
      // One file of each format in, each format out, and the lines decoded.
      {"import flipper", remote, "", 1, 3},
      {"import csv", {"import", "{dir}/device.csv"}, "", 1, 4},
      {"import lirc", {"import", "{dir}/several.conf"}, "", 1, 2},
      {"import broadlink", {"import", "{dir}/device.json"}, "", 1, 3},
      {"import raw", {"import", "{dir}/dump.txt"}, "", 1, 4},
      {"import pronto", {"import", "--format", "pronto", "{dir}/codes.ccf"}, "", 0, 5, ""},
      // The dump's NEC2 capture has no short form or parsed signal that sends it.
      {"export pronto",
       {"export", "--format", "pronto"},
       kNamedLines,
       0,
       14,
       "quillet-ccf: line 8: note: 'rawData' is NEC2 D=2 S=251 F=8, and no Pronto short form "
       "sends the same code: it and any other such are written as durations\n"},
      {"export flipper",
       {"export", "--format", "flipper"},
       kNamedLines,
       0,
       86,
       "quillet-ccf: line 8: note: 'rawData' is NEC2 D=2 S=251 F=8, and no Flipper signal sends "
       "the same code: it and any other such are written as durations\n"},
      {"export csv", {"export", "--format", "csv"}, kNamedLines, 1, 8},
      {"export lirc", {"export", "--format", "lirc"}, kNamedLines, 0, 214},
      {"export broadlink", {"export", "--format", "broadlink"}, kNamedLines, 0, 18, ""},
      {"export raw",
       {"export", "--format", "raw"},
       kNamedLines,
       0,
       14,
       "quillet-ccf: line 2: note: 'SP-A, FRONT' is not its array's name: bytes a C name may not "
       "hold become '_'\n"
       "quillet-ccf: line 10: note: 'Vol up' is not its array's name: a name an earlier array has "
       "gets _2, _3 and so on\n"},
      {"decode", {"decode"}, kCodeLines, 1, 14},
      // Standard input is bytes: a Ctrl-Z is one, and a CR before the LF is the line's.
      {"a Ctrl-Z byte in a CSV list",
       {"import", "--format", "csv"},
       five_rows + "\x1a\nf,NEC1,4,-1,6\n",
       1,
       6,
       "quillet-ccf: line 7: 1 fields; a row has 5\n"},
      {"a code ending in CR CR LF",
       {"decode"},
       first_sample + "\r\r\n",
       1,
       1,
       "quillet-ccf: line 1: the client refuses it: the line ends with a carriage return\n"},
      // A reader that stops early wanted no more.
      {"the reader stops after a few bytes", {"import", "{dir}/big.csv"}, "", 0, -1, "", {}, 16},
      // Names beyond any one code page, and paths as they were typed.
      {"a Cyrillic name", {"import", "{dir}/Пульт.ir"}, "", 1, 3, nullptr, remote},
      {"a Chinese name", {"import", "{dir}/遥控.ir"}, "", 1, 3, nullptr, remote},
      {"a Latin-1 name", {"import", "{dir}/Télé.ir"}, "", 1, 3, nullptr, remote},
      {"a backslash in the path",
       {"import", "{dir}/sub\\my codes.ir"},
       "",
       1,
       3,
       "quillet-ccf: {dir}/sub{sep}my codes.ir:17: note: the signal ends on a mark: it and any "
       "other that does get a 100 ms final gap\n"
       "quillet-ccf: {dir}/sub{sep}my codes.ir:23: Flipper protocol 'Unknown42' is not one this "
       "reads\n",
       remote},
      {"a control character in the path",
       {"import", "{dir}/sub\\tab\there.ir"},
       "",
       1,
       0,
       "quillet-ccf: {dir}/sub{sep}tab\\x09here.ir: cannot open it: {no such name}\n"},
  };
  const Tool tool = tool_under_test();
  const Tool native{QUILLET_CCF_PATH, {}, true, false};
  const auto expand = [&](const std::vector<std::string>& args) {
    std::vector<std::string> expanded;
    for (const std::string& arg : args) expanded.push_back(replaced(arg, "{dir}", dir));
    return expanded;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string input = row.input == kNamedLines  ? named_lines
                              : row.input == kCodeLines ? code_lines
                                                        : row.input;
    const std::vector<std::string> args = expand(row.args);
    const ToolRun got = run(tool, args, input, row.keep);
    EXPECT_FALSE(got.timed_out);
    EXPECT_EQ(got.signal, 0);
    EXPECT_EQ(got.status, row.status) << got.err;
    if (row.lines >= 0) {
      EXPECT_EQ(line_count(got.out), static_cast<std::size_t>(row.lines));
    }
    if (row.err != nullptr) {
      // Windows refuses a control character in a name outright.
      const char* no_such_name = tool.windows ? "Invalid argument" : "No such file or directory";
      std::string err = replaced(row.err, "{dir}", dir);
      err = replaced(err, "{sep}", tool.windows ? "\\" : "\\\\");
      EXPECT_EQ(got.err, replaced(err, "{no such name}", no_such_name));
    }
    if (!row.same_out_as.empty()) {
      EXPECT_EQ(got.out, run(native, expand(row.same_out_as), "").out);
    }
    if (tool.native) continue;
    const ToolRun expected = run(native, args, input, row.keep);
    EXPECT_EQ(got.status, expected.status);
    EXPECT_EQ(got.out, expected.out);
    if (row.err == nullptr) {
      EXPECT_EQ(got.err, expected.err);
    }
  }
}

}  // namespace
