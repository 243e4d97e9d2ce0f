// SPDX-License-Identifier: MIT
// quillet-ccf run as a user's shell runs it: real pipes, default signal
// dispositions, bounded in time. Exact outputs for the main paths, the
// client's own builder for to-sendir, and input that must not break it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "child_process.h"
#include "ircode/sendir.h"
#include "run_tool.h"

namespace {

ToolRun ccf(const std::vector<std::string>& args, const std::string& input = "") {
  return run_tool(QUILLET_CCF_PATH, args, input);
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

const std::string kSamples = read_file(QUILLET_SOURCE_DIR "/samples/codes.ccf");
const std::vector<std::string> kSampleLines = lines_of(kSamples);
const std::string kShort = "0000 006D 0001 0000 0155 00AA";

// The run ended by itself, with no signal.
void expect_clean_end(const ToolRun& run) {
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, 0);
}

TEST(CcfCommandLine, WrongUsesAreOneLineErrors) {
  const std::string long_module(kMaxAddressLength, '1');
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, "no command given; try 'quillet-ccf help'"},
      {{"bogus"}, "unknown command 'bogus'; 'quillet-ccf help' lists them"},
      {{"info", "--frequency", "36000"}, "info takes no option --frequency"},
      {{"decode", "--module", "1"}, "decode takes no option --module"},
      {{"from-raw", "--frequency", "999"}, "--frequency 999 is not a carrier of 1000..1000000 Hz"},
      {{"from-raw", "--frequency", "38k"}, "--frequency 38k is not a carrier of 1000..1000000 Hz"},
      {{"from-raw", "--repeat-from"}, "--repeat-from needs a value"},
      {{"from-raw", "--repeat-from", "-1"}, "--repeat-from -1 is not a burst pair number 0..65535"},
      {{"to-sendir", "--number", "0"}, "--number 0 is not a command number 1..2147483647"},
      {{"to-sendir", "-m", long_module, "-c", "1"},
       "module and connector texts may have at most 474 characters together"},
      {{"to-sendir", "-m", "1:1,1,38000,1,1,1,1\rsendir,9", "-c", "1"},
       "the --module text may not contain a carriage return (CR)"},
      {{"to-sendir", "--connector", "3\n"},
       "the --connector text may not contain a line feed (LF)"},
      {{"help", "me"}, "help takes no operands"},
      {{"--version", "me"}, "--version takes no operands"},
      {{"render"}, "render needs a protocol, e.g. render NEC1 D=4 F=8"},
      {{"render", "NEC3", "D=1"}, "unknown protocol 'NEC3'; 'quillet-ccf protocols' lists them"},
      {{"protocols", "NEC1", "NEC3"},
       "unknown protocol 'NEC3'; 'quillet-ccf protocols' lists them"},
      {{"render", "NEC1", "D=300", "F=1"}, "D=300 is out of range 0..255 for NEC1"},
      {{"render", "nec1", "D=4"}, "NEC1 needs F"},
      {{"render", "RC5", "D=1", "S=2", "F=3"}, "RC5 takes no S"},
      {{"render", "NEC1", "D=4", "d=5", "F=1"}, "D is given twice"},
      {{"render", "NEC1", "Q=1"}, "NEC1 takes no Q"},
      {{"render", "Kaseikyo", "D=1", "S=2", "F=3", "E=4", "M=5"}, "Kaseikyo needs N"},
      {{"render", "Kaseikyo", "D=1", "S=2", "F=3", "E=4", "m=300", "N=1"},
       "M=300 is out of range 0..255 for Kaseikyo"},
      {{"render", "nec1-y2", "Y=1"}, "nec1-y2 sets Y=2"},
      {{"render", "Tivo unit=3", "D=1"}, "D=1 is out of range 133..133 for Tivo"},
      {{"render", "--irp"}, "--irp needs a value"},
      {{"render", "--irp", "{38k,500}<1,-1|1,-3>(16,-8,D:8,F:8,1,-50m"},
       "IRP column 42: expected ',' or ')'"},
      {{"render", "--irp", "{38k,500}<1,-1|1,-3>(16,-8,D:8,F:8,1,-50m)[D:0..255,F:0..15]", "D=1"},
       "IRP needs F"},
      {{"render", "--irp", "{38k,500}<1,-1|1,-3>(16,-8,D:8,1,-50m)[D:0..255]", "D=256"},
       "D=256 is out of range 0..255 for IRP"},
      {{"decode", "--irp", "x"}, "IRP column 1: expected '{'"},
      {{"info", "--irp", "{0k,1}<1,-1|1,-3>(16,-8,D:8,1,-100)"}, "IRP: no carrier"},
      {{"to-raw", "--irp", "x"}, "to-raw takes no option --irp"},
      {{"protocols", "--irp", "x"}, "protocols takes no option --irp"},
      {{"render", "NEC1", "D4"}, "'D4' is not a parameter such as D=4"},
      {{"render", "NEC1", "D=0x10", "F=1"}, "D=0x10: the value is not a decimal number"},
      {{"render", "NEC1", "D=99999999999", "F=1"}, "D=99999999999 is out of range 0..255 for NEC1"},
      {{"render", "Sony12", "D=32", "F=1"}, "D=32 is out of range 0..31 for Sony12"},
      {{"render", "RC5", "D=1", "F=1", "T=2"}, "T=2 is out of range 0..1 for RC5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const ToolRun run = ccf(c.args);
    expect_clean_end(run);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quillet-ccf: " + c.err + "\n");
  }
}

// Input echoed in a message could steer the terminal (\e[2J clears it):
// every byte outside printable ASCII shows as \xNN, a backslash as \\, so
// the message is plain text and each byte can still be told.
TEST(CcfMessages, ShowUnprintableInputBytesEscaped) {
  const std::string known = "; 'quillet-ccf protocols' lists them";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;  // after "quillet-ccf: "
    int status;
  };
  const std::vector<Case> cases = {
      {{"render", "NEC\x1b[2J"}, "", "unknown protocol 'NEC\\x1b[2J'" + known, 2},
      {{"render", "NEC1", "D=4\a", "F=1"}, "", "D=4\\x07: the value is not a decimal number", 2},
      {{"render", "NEC1", "\xff=1"}, "", "NEC1 takes no \\xff", 2},
      {{"protocols", "NEC\x1b[2J"}, "", "unknown protocol 'NEC\\x1b[2J'" + known, 2},
      {{"render", "a\\x1b"}, "", "unknown protocol 'a\\\\x1b'" + known, 2},
      {{"b\x1b]0;title\a"},
       "",
       "unknown command 'b\\x1b]0;title\\x07'; 'quillet-ccf help' lists them",
       2},
      {{"from-raw", "--frequency", "38\x9bk"},
       "",
       "--frequency 38\\x9bk is not a carrier of 1000..1000000 Hz",
       2},
      {{"from-raw", "100", "1\x7f"}, "", "'1\\x7f' is not a duration in microseconds", 1},
      {{"from-raw"},
       "100 100\n+\xc3\xa9\x1b[0m\n",
       "line 2: '+\\xc3\\xa9\\x1b[0m' is not a duration in microseconds",
       1},
      {{"from-raw"},
       "frequency=\r5 100 100\n",
       "line 1: 'frequency=\\x0d5' is not a carrier of 1000..1000000 Hz or a pair number",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const ToolRun run = ccf(c.args, c.input);
    expect_clean_end(run);
    EXPECT_EQ(run.err, "quillet-ccf: " + c.err + "\n");
    EXPECT_EQ(run.status, c.status);
  }
}

// The names `protocols` lists, in its order.
std::vector<std::string> listed_protocols() {
  std::vector<std::string> names;
  for (const std::string& line : lines_of(ccf({"protocols"}).out)) {
    if (line.rfind("protocol  ", 0) == 0) names.push_back(line.substr(10));
  }
  return names;
}

// Help lists the table's names, wrapped to a terminal's width, and points
// to `protocols` for the rest.
TEST(CcfCommandLine, HelpListsTheProtocols) {
  const ToolRun run = ccf({"help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage: quillet-ccf COMMAND", 0), 0u) << run.out;
  const std::size_t at = run.out.find("\nProtocols: ");
  ASSERT_NE(at, std::string::npos) << run.out;
  // The names blank apart, as wrapped (some names hold a blank themselves).
  std::string rest = run.out.substr(at + 1);
  std::istringstream in(rest.substr(0, rest.find("\n'quillet-ccf protocols' shows")));
  std::string shown;
  for (std::string word; in >> word;) {
    if (word != "Protocols:") shown += (shown.empty() ? "" : " ") + word;
  }
  std::string listed;
  for (const std::string& name : listed_protocols()) listed += (listed.empty() ? "" : " ") + name;
  EXPECT_EQ(shown, listed);
  EXPECT_GE(listed_protocols().size(), 200u);
  for (const std::string& line : lines_of(rest)) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_NE(run.out.find("\n'quillet-ccf protocols' shows each one's parameters, carrier and "
                         "IRP.\n"),
            std::string::npos);
  EXPECT_EQ(run.err, "");
  for (const char* spelling : {"--help", "-h"}) {
    SCOPED_TRACE(spelling);
    const ToolRun other = ccf({spelling});
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.out, run.out);
    EXPECT_EQ(other.err, "");
  }
}

// "COMMAND --help" is that command's entry of the usage, at any place
// among its options, and not an operand after "--".
TEST(CcfCommandLine, CommandHelpIsItsUsage) {
  const std::string usage = ccf({"help"}).out;
  for (const char* command : {"info", "decode", "render", "protocols", "from-raw", "to-raw",
                              "to-sendir", "from-sendir", "plot", "import", "export"}) {
    SCOPED_TRACE(command);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{command, "--help"}, {command, "--bad", "x", "-h"}}) {
      const ToolRun run = ccf(args);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      const std::vector<std::string> lines = lines_of(run.out);
      ASSERT_GE(lines.size(), 3u) << run.out;
      EXPECT_EQ(lines[0], std::string("Usage: quillet-ccf ") + command + " [OPTIONS] [OPERANDS]");
      EXPECT_EQ(lines[1].rfind(std::string("  ") + command + " ", 0), 0u) << run.out;
      for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        EXPECT_NE(usage.find("\n" + lines[i] + "\n"), std::string::npos) << lines[i];
      }
    }
  }
  const ToolRun render = ccf({"render", "--help"});
  EXPECT_NE(render.out.find("  render --irp IRP"), std::string::npos) << render.out;
  EXPECT_EQ(render.out.find("  info "), std::string::npos) << render.out;
  const ToolRun operand = ccf({"to-raw", "--", "--help"});
  EXPECT_EQ(operand.status, 1);
  EXPECT_EQ(operand.out, "");
}

TEST(CcfCommandLine, VersionIsTheProjectsOnOneLine) {
  const ToolRun run = ccf({"--version"});
  expect_clean_end(run);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "quillet-ccf " QUILLET_PROJECT_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

// What the client's builder makes of `line` as command `number`, echoed.
std::string client_echo(const std::string& line, const char* module, const char* connector,
                        std::int32_t number) {
  char command[kMaxCommandLength + 1];
  if (!is_valid_ccf(line.c_str()) ||
      build_sendir_command(line.c_str(), module, connector, number, command, sizeof command) == 0) {
    return "";
  }
  return std::string(command) + "\n";
}

TEST(CcfSendir, ToSendirIsTheClientsBuilder) {
  std::string expected;
  std::int32_t number = 1;
  for (const std::string& line : kSampleLines) expected += client_echo(line, "2", "1", number++);
  const ToolRun run = ccf({"to-sendir"}, kSamples);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);

  // The client's numbering goes on past a refused line and wraps to 1.
  const std::string refused = "0000 0000 0001 0000 0155 00AA";
  const ToolRun wrapped = ccf({"to-sendir", "--module", "1", "-c", "3", "--number", "2147483646"},
                              kShort + "\n" + refused + "\n" + kShort + "\r\n" + kShort + "\n");
  EXPECT_EQ(wrapped.out, client_echo(kShort, "1", "3", 2147483646) +
                             client_echo(kShort, "1", "3", 2147483647) +
                             client_echo(kShort, "1", "3", 1));
  EXPECT_EQ(wrapped.err, "quillet-ccf: line 2: the client refuses it: frequency word is 0000\n");
  EXPECT_EQ(wrapped.status, 1);

  const ToolRun operands = ccf({"to-sendir", "0000", "006D", "0001", "0000", "0155", "00AA"});
  EXPECT_EQ(operands.out, "sendir,2:1,1,38000,3,3,341,170\r\n");
  EXPECT_EQ(operands.status, 0);

  // A zero byte ends the line's text for the client, which sends what
  // stands before it.
  const ToolRun cut = ccf({"to-sendir"}, kShort + std::string("\0 junk\n", 7) + kShort + "\n");
  EXPECT_EQ(cut.out, client_echo(kShort, "2", "1", 1) + client_echo(kShort, "2", "1", 2));
  EXPECT_EQ(cut.status, 0);
}

// The client's line rules, as its own tests pin them: a zero byte ends the
// text and what follows it on the line is dropped, however long; only a
// carriage return right before the line feed goes. to-sendir and info must
// read every line as the client does.
TEST(CcfSendir, LinesAreReadByTheClientsRules) {
  const std::string zero("\0", 1);
  const std::string tail(70000, 'x');
  const std::string command = client_echo(kShort, "2", "1", 1);
  const std::string ends_in_cr = "the client refuses it: the line ends with a carriage return";
  struct Case {
    std::string name;
    std::string input;
    std::string out;  // of to-sendir
    std::string err;  // after "quillet-ccf: ", the same for info
  };
  const std::vector<Case> cases = {
      {"a zero byte then more than 64 KiB", kShort + zero + tail + "\n" + kShort + "\n",
       command + client_echo(kShort, "2", "1", 2), ""},
      {"the same without a line feed", kShort + zero + tail, command, ""},
      {"zero bytes in what is dropped", kShort + zero + tail + zero + tail + "\r\n", command, ""},
      {"a carriage return before the zero byte", kShort + "\r" + zero + " 0016\n", "",
       "line 1: " + ends_in_cr},
      {"a carriage return at the end of input", kShort + "\r", "", "line 1: " + ends_in_cr},
      {"more than 64 KiB before the zero byte", std::string(70000, '0') + zero + "\n", "",
       "line 1: longer than 65536 bytes; skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun sent = ccf({"to-sendir"}, c.input);
    expect_clean_end(sent);
    EXPECT_EQ(sent.out, c.out);
    EXPECT_EQ(sent.err, c.err.empty() ? "" : "quillet-ccf: " + c.err + "\n");
    EXPECT_EQ(sent.status, c.err.empty() ? 0 : 1);
    const ToolRun info = ccf({"info"}, c.input);
    expect_clean_end(info);
    if (c.err.find("refuses") != std::string::npos) {
      EXPECT_NE(info.out.find("client    refuses it: the line ends with a carriage return\n"),
                std::string::npos)
          << info.out;
    } else if (c.err.empty()) {
      EXPECT_EQ(info.out.rfind("line 1\ncarrier   38028.9 Hz", 0), 0u) << info.out;
      EXPECT_NE(info.out.find("\nclient    sends it\n"), std::string::npos) << info.out;
    }
    EXPECT_EQ(info.err, sent.err);
  }
}

TEST(CcfSendir, FromSendirReadsTheCommandBack) {
  const ToolRun commands = ccf({"to-sendir"}, kSamples);
  const ToolRun back = ccf({"from-sendir"}, commands.out);
  EXPECT_EQ(back.out, kSamples);
  EXPECT_EQ(back.err, "");
  EXPECT_EQ(back.status, 0);

  struct Case {
    std::string command;
    std::string result;  // the CCF line, or the error after "line 1: "
  };
  const std::vector<Case> cases = {
      {"sendir,1:3,7,38000,3,3,341,170\r", "0000 006D 0001 0000 0155 00AA"},
      {"sendir,1:3,7,36000,3,1,32,32,64,3264", "0000 0073 0000 0002 0020 0020 0040 0CC0"},
      {"sendir,1:3,7,40000,1,5,1,2,3,4", "0000 0068 0002 0000 0001 0002 0003 0004"},
      {"completeir,1:3,7", "not a sendir command"},
      {"sendir,13,7,38000,3,1,341,170", "the address is not <module>:<connector>"},
      {"sendir,1:3,x,38000,3,1,341,170", "the command number is not a number"},
      {"sendir,1:3,7,,3,1,341,170", "the frequency is not a number of Hz"},
      {"sendir,1:3,7,0,3,1,341,170", "frequency 0 Hz gives no frequency word 0001..FFFF"},
      {"sendir,1:3,7,38000,three,1,341,170", "the repeat count is not a number"},
      {"sendir,1:3,7,38000,3,2,341,170", "the offset is not an odd number"},
      {"sendir,1:3,7,38000,3,5,341,170", "offset 5 is past the last of 2 bursts"},
      {"sendir,1:3,7,38000,3,1,341", "1 bursts; on and off durations come in pairs"},
      {"sendir,1:3,7,38000,3,1", "no bursts; a command has at least one on and off pair"},
      {"sendir,1:3,7,38000,3,1\r", "no bursts; a command has at least one on and off pair"},
      {"sendir,1:3,7,38000,3,1,341,0", "burst 2 is not a number 1..65535"},
      {"sendir,1:3,7,38000,3,1,341,65536", "burst 2 is not a number 1..65535"},
      {"sendir,1:3,7,38000,3,1,341,170,", "burst 3 is not a number 1..65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const ToolRun run = ccf({"from-sendir"}, c.command + "\n");
    expect_clean_end(run);
    const bool ok = c.result.rfind("0000 ", 0) == 0;
    EXPECT_EQ(run.out, ok ? c.result + "\n" : "");
    EXPECT_EQ(run.err, ok ? "" : "quillet-ccf: line 1: " + c.result + "\n");
    EXPECT_EQ(run.status, ok ? 0 : 1);
  }
}

// python3 is how these tests read XML and JSON; without it those checks
// are skipped.
bool have_python() {
  static const bool have = run_tool("/usr/bin/env", {"python3", "-c", "pass"}).status == 0;
  return have;
}

ToolRun python(const std::string& script, const std::string& input) {
  return run_tool("/usr/bin/env", {"python3", "-c", script}, input);
}

const std::string kShortInfo =
    "carrier   38028.9 Hz (frequency word 006D); the gateway command carries 38000 Hz\n"
    "once      1 pair, 13.44 ms: +8967 -4470\n"
    "repeat    0 pairs, 0.00 ms\n"
    "protocol  unknown\n"
    "client    sends it\n";

TEST(CcfInfo, ShowsCarrierPartsAndProtocol) {
  const ToolRun operands = ccf({"info", "0000", "006D", "0001", "0000", "0155", "00AA"});
  EXPECT_EQ(operands.out, kShortInfo);
  EXPECT_EQ(operands.err, "");
  EXPECT_EQ(operands.status, 0);

  // A 38 kHz period is 26.2958 us: 0156 is 8993 us, 0E48 96137 us.
  const ToolRun run = ccf({"info"}, kSampleLines[0] + "\n# a comment\n\n" + kSampleLines[2] + "\n");
  const std::string nec_start =
      "line 1\n"
      "carrier   38028.9 Hz (frequency word 006D); the gateway command carries 38000 Hz\n"
      "once      34 pairs, 107.92 ms: +8993 -4497 +552 -552 +552 -552 +552 -1683 ";
  const std::string nec_end =
      " +552 -40443\n"
      "repeat    2 pairs, 107.92 ms: +8993 -2235 +552 -96137\n"
      "protocol  NEC1 D=4 S=251 F=8\n"
      "frames    1 intro, 1 repeat\n"
      "unread    none\n"
      "also      NEC, NEC1-f16, NEC2, NEC2-f16\n"
      "client    sends it\n"
      "\n";
  const std::string rc5 =
      "line 4\n"
      "carrier   36044.8 Hz (frequency word 0073); the gateway command carries 36000 Hz\n"
      "once      0 pairs, 0.00 ms\n"
      "repeat    12 pairs, 113.64 ms: +888 -888 +1776 -888 +888 -888 +888 -888 +888 -888 +888 "
      "-888 +888 -888 +888 -888 +888 -1776 +888 -888 +1776 -888 +888 -90554\n"
      "protocol  RC5 D=0 F=12 T=0\n"
      "frames    0 intro, 1 repeat\n"
      "unread    none\n"
      "client    sends it\n";
  EXPECT_EQ(run.out.rfind(nec_start, 0), 0u) << run.out;
  const std::size_t rc5_at = run.out.find("line 4\n");
  ASSERT_NE(rc5_at, std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(rc5_at - nec_end.size()), nec_end + rc5);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// Lines the client refuses, or odd ones it sends, as info shows them.
const std::string kOddLines =
    "0000 006D 0022 0002 0155 00AA\n"       // counts announce more bursts than follow
    "0000 0000 0001 0000 0155 00AA\n"       // no carrier
    "0000 006D 0001 0000 0155\n"            // five words, an odd burst count
    "0000 006D 0001 0000 0155 00AA 0015\n"  // an odd burst count the client sends
    "0123 006D 0001 0000 0155 00AA\n"       // not a learned code, nor a Pronto form
    "0000 006D 0001 0000 0155 00AG\n"       // not a code at all
    "0000  006D 0001 0000 0155 00AA\n";     // two blanks

TEST(CcfInfo, SaysWhyTheClientRefusesALine) {
  const ToolRun run = ccf({"info"}, kOddLines);
  EXPECT_EQ(run.err,
            "quillet-ccf: line 1: the gateway refuses it: word 2 counts 34 once pairs, so the "
            "command's offset 69 is past its 2 bursts\n"
            "quillet-ccf: line 2: the client refuses it: frequency word is 0000\n"
            "quillet-ccf: line 3: the client refuses it: 5 words; a code has at least 6\n"
            "quillet-ccf: line 6: not a CCF code: word 5 is not four hex digits\n"
            "quillet-ccf: line 7: the client refuses it: more than one blank between words 0 "
            "and 1; the client takes one blank\n");
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> expected_lines = {
      "once      1 pair, 13.44 ms: +8967 -4470",
      "note      words 2 and 3 announce 72 bursts but 2 follow",
      "carrier   none (frequency word 0000)",
      "once      1 pair announced; no durations without a carrier",
      "client    refuses it: frequency word is 0000",
      "once      0 pairs and a mark, 8.97 ms: +8967",
      "repeat    0 pairs and a mark, 0.55 ms: +552",
      "note      format word 0123 is not a learned code",
  };
  for (const std::string& line : expected_lines) {
    EXPECT_NE(run.out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << run.out;
  }
  EXPECT_EQ(run.out.find("line 6\n"), std::string::npos) << "no block for a line that is no code";
}

// Lines the client sends and the gateway answers with an error, by the
// rules the simulator applies; and the short forms, sent as their words.
TEST(CcfInfo, SaysWhatTheGatewayRefuses) {
  struct Row {
    const char* code;
    std::string client;  // info's "client" line, after "client    "
    int status;
  };
  const std::vector<Row> rows = {
      {"0000 FFFF 0001 0000 0155 00AA",
       "sends it, and the gateway refuses it: frequency word FFFF makes the command carry 0 Hz, "
       "outside the gateway's 15000..500000 Hz",
       1},
      {"0000 0008 0001 0000 0155 00AA",
       "sends it, and the gateway refuses it: frequency word 0008 makes the command carry "
       "518000 Hz, outside the gateway's 15000..500000 Hz",
       1},
      {"0000 0009 0001 0000 0155 00AA", "sends it", 0},  // 461 kHz
      {"0000 0113 0001 0000 0155 00AA", "sends it", 0},  // 15 kHz
      {"0000 006D 0002 0000 0155 00AA",
       "sends it, and the gateway refuses it: word 2 counts 2 once pairs, so the command's offset "
       "5 is past its 2 bursts",
       1},
      {"0000 006D 0001 0001 0155 00AA", "sends it", 0},  // offset 3, one past the last burst
      {"5000 0073 0000 0001 0003 0004",
       "sends the words as they stand, not the code they stand for; to send the code, convert "
       "it: echo '5000 0073 0000 0001 0003 0004' | quillet-ccf import | cut -f 2",
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    const ToolRun run = ccf({"info", row.code});
    EXPECT_NE(run.out.find("\nclient    " + row.client + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.status, row.status);
    const std::string refusal = row.client.substr(row.client.find(": ") + 2);
    EXPECT_EQ(run.err,
              row.status == 0 ? "" : "quillet-ccf: the gateway refuses it: " + refusal + "\n");
    const ToolRun json = ccf({"info", "--json", row.code});
    EXPECT_NE(json.out.find(row.status == 0 ? "\"gateway_refusal\":null"
                                            : "\"gateway_refusal\":\"" + refusal + "\""),
              std::string::npos)
        << json.out;
  }
}

TEST(CcfInfo, JsonIsOneObjectPerCode) {
  const ToolRun run = ccf({"info", "--json", kShort});
  EXPECT_EQ(run.out,
            "{\"line\":null,\"accepted\":true,\"refusal\":null,\"gateway_refusal\":null,"
            "\"warning\":null,\"format\":"
            "\"0000\",\"frequency_word\":\"006D\",\"carrier_hz\":38028.9,\"command_hz\":38000,"
            "\"once\":{\"pairs\":1,\"ms\":13.44,\"durations\":[8967,-4470]},\"repeat\":{"
            "\"pairs\":0,\"ms\":0.00,\"durations\":[]},\"protocol\":null,\"parameters\":{},"
            "\"decode\":\"unknown\",\"frames\":null,\"unread\":null,\"also\":[],\"skipped\":null,"
            "\"codes\":[]}\n");
  EXPECT_EQ(run.status, 0);

  const ToolRun nec = ccf({"info", "--json"}, kSampleLines[0] + "\n");
  EXPECT_NE(
      nec.out.find(",\"protocol\":\"NEC1\",\"parameters\":{\"D\":4,\"S\":251,\"F\":8},"
                   "\"decode\":\"NEC1 D=4 S=251 F=8\",\"frames\":{\"intro\":1,\"repeat\":1,"
                   "\"ending\":0},\"unread\":0,\"also\":[\"NEC\",\"NEC1-f16\",\"NEC2\","
                   "\"NEC2-f16\"],\"skipped\":0,\"codes\":[{\"protocol\":\"NEC1\",\"parameters\":"
                   "{\"D\":4,\"S\":251,\"F\":8},\"decode\":\"NEC1 D=4 S=251 F=8\"}]}\n"),
      std::string::npos)
      << nec.out;

  if (!have_python()) GTEST_SKIP() << "python3 is not installed";
  // Every kind of line at once; each output line must be a JSON object
  // whose fields are there and typed as documented.
  const ToolRun mixed = ccf({"info", "--json"}, kSamples + kOddLines + "\x01\xff\"\\\n");
  const ToolRun check = python(
      "import json, sys\n"
      "n = 0\n"
      "for line in sys.stdin:\n"
      "    o = json.loads(line)\n"
      "    assert isinstance(o['line'], int) and isinstance(o['accepted'], bool)\n"
      "    for k in ('refusal', 'warning', 'protocol', 'carrier_hz', 'command_hz'):\n"
      "        assert k in o\n"
      "    assert len(o['format']) == 4 and len(o['frequency_word']) == 4\n"
      "    for part in ('once', 'repeat'):\n"
      "        p = o[part]\n"
      "        assert p is None or (isinstance(p['pairs'], int) and isinstance(p['ms'], float)\n"
      "                             and all(isinstance(d, int) for d in p['durations']))\n"
      "    assert isinstance(o['parameters'], dict) and isinstance(o['decode'], str)\n"
      "    known = o['protocol'] is not None\n"
      "    f = o['frames']\n"
      "    assert (f is None) != known and (o['unread'] is None) != known\n"
      "    assert not known or all(isinstance(f[k], int) for k in ('intro', 'repeat', 'ending'))\n"
      "    assert isinstance(o['also'], list) and all(isinstance(a, str) for a in o['also'])\n"
      "    assert (o['skipped'] is None) != known and len(o['codes']) == (1 if known else 0)\n"
      "    assert all(c['decode'] == o['decode'] for c in o['codes'])\n"
      "    n += 1\n"
      "print(n)\n",
      mixed.out);
  EXPECT_EQ(check.out, "11\n") << check.err << mixed.out;
}

// A capture of two keys one after the other, and one with noise before
// its frame: decode names the first, info and JSON every code in order.
TEST(CcfInfo, EveryCodeOfACaptureInOrder) {
  const std::string a = ccf({"render", "NEC1", "D=4", "F=8"}).out;
  const std::string b = ccf({"render", "NEC1", "D=4", "F=9"}).out;
  ASSERT_GT(a.size(), 19u + 68 * 5);
  ASSERT_GT(b.size(), 19u + 68 * 5);
  // Each render's once part: its frame of 34 pairs.
  const std::string two = "0000 006D 0044 0000" + a.substr(19, 68 * 5) + b.substr(19, 68 * 5);
  // Noise: 300 us on, 1.9 ms off, 4.1 ms on, then 30 ms of silence.
  const std::string noisy = "0000 006D 0024 0000 000B 0048 009C 0473" + a.substr(19, 68 * 5);

  EXPECT_EQ(ccf({"decode"}, two + "\n" + noisy + "\n").out,
            "NEC1 D=4 S=251 F=8\nNEC1 D=4 S=251 F=8\n");
  const ToolRun info = ccf({"info"}, two + "\n" + noisy + "\n");
  EXPECT_NE(info.out.find("protocol  NEC1 D=4 S=251 F=8\n"
                          "frames    1 intro, 0 repeat\n"
                          "unread    68 durations after the last frame\n"
                          "then      NEC1 D=4 S=251 F=9\n"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("protocol  NEC1 D=4 S=251 F=8\n"
                          "frames    1 intro, 0 repeat\n"
                          "unread    none\n"
                          "skipped   4 durations of noise before the first frame\n"),
            std::string::npos)
      << info.out;
  const ToolRun json = ccf({"decode", "--json"}, two + "\n" + noisy + "\n");
  const std::size_t second_line = json.out.find("\n{");
  ASSERT_NE(second_line, std::string::npos) << json.out;
  const std::string first = json.out.substr(0, second_line), second = json.out.substr(second_line);
  EXPECT_NE(first.find("\"unread\":68,"), std::string::npos) << first;
  EXPECT_NE(first.find("\"skipped\":0,\"codes\":[{\"protocol\":\"NEC1\",\"parameters\":{\"D\":4,"
                       "\"S\":251,\"F\":8},\"decode\":\"NEC1 D=4 S=251 F=8\"},{\"protocol\":"
                       "\"NEC1\",\"parameters\":{\"D\":4,\"S\":251,\"F\":9},\"decode\":\"NEC1 "
                       "D=4 S=251 F=9\"}],"),
            std::string::npos)
      << first;
  EXPECT_NE(second.find("\"unread\":0,"), std::string::npos) << second;
  EXPECT_NE(second.find("\"skipped\":4,\"codes\":[{\"protocol\":\"NEC1\",\"parameters\":{\"D\":"
                        "4,\"S\":251,\"F\":8},\"decode\":\"NEC1 D=4 S=251 F=8\"}],"),
            std::string::npos)
      << second;
}

TEST(CcfDecode, OneLinePerCode) {
  const ToolRun run = ccf({"decode"}, kSamples);
  EXPECT_EQ(run.out,
            "NEC1 D=4 S=251 F=8\nNEC1 D=4 S=251 F=2\nRC5 D=0 F=12 T=0\nRC5 D=0 F=16 T=1\n"
            "NEC1 D=32 S=223 F=21\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);

  const ToolRun json = ccf({"decode", "--json"}, kSampleLines[0] + "\n0000 0000 0000\n");
  EXPECT_EQ(json.out,
            "{\"line\":1,\"protocol\":\"NEC1\",\"parameters\":{\"D\":4,\"S\":251,\"F\":8},"
            "\"decode\":\"NEC1 D=4 S=251 F=8\",\"frames\":{\"intro\":1,\"repeat\":1,\"ending\":0},"
            "\"unread\":0,\"also\":[\"NEC\",\"NEC1-f16\",\"NEC2\",\"NEC2-f16\"],\"skipped\":0,"
            "\"codes\":[{\"protocol\":\"NEC1\",\"parameters\":{\"D\":4,\"S\":251,\"F\":8},"
            "\"decode\":\"NEC1 D=4 S=251 F=8\"}],\"refusal\":null,"
            "\"warning\":null}\n"
            "{\"line\":2,\"protocol\":null,\"parameters\":{},\"decode\":\"unknown\",\"frames\":"
            "null,\"unread\":null,\"also\":[],\"skipped\":null,\"codes\":[],\"refusal\":\"3 words; "
            "a code has at least 6\","
            "\"warning\":null,\"error\":\"3 words; a code has at least 6\"}\n");
  EXPECT_EQ(json.status, 1);

  // A line too long to read still gets its line, in text and in JSON.
  const std::string too_long(70000, '0');
  const ToolRun skipped =
      ccf({"decode"}, kSampleLines[0] + "\n" + too_long + "\n" + kSampleLines[2]);
  EXPECT_EQ(skipped.out, "NEC1 D=4 S=251 F=8\nunknown\nRC5 D=0 F=12 T=0\n");
  EXPECT_EQ(skipped.err, "quillet-ccf: line 2: longer than 65536 bytes; skipped\n");
  EXPECT_EQ(skipped.status, 1);
  const ToolRun skipped_json = ccf({"decode", "--json"}, too_long + "\n");
  EXPECT_EQ(skipped_json.out,
            "{\"line\":1,\"protocol\":null,\"parameters\":{},\"decode\":\"unknown\",\"frames\":"
            "null,\"unread\":null,\"also\":[],\"skipped\":null,\"codes\":[],"
            "\"refusal\":\"longer than 65536 bytes; skipped\","
            "\"warning\":null,\"error\":\"longer than 65536 bytes; skipped\"}\n");

  // Every line gets its line of output, so that a script can pair them up.
  const ToolRun odd = ccf({"decode"}, kOddLines);
  EXPECT_EQ(odd.out, "unknown\nunknown\nunknown\nunknown\nunknown\nunknown\nunknown\n");
  // What is odd about a line is a note; why the client would refuse it a
  // failure.
  EXPECT_EQ(odd.err,
            "quillet-ccf: line 1: no protocol matches\n"
            "quillet-ccf: line 1: note: words 2 and 3 announce 72 bursts but 2 follow\n"
            "quillet-ccf: line 2: no carrier (frequency word 0000): nothing to decode\n"
            "quillet-ccf: line 3: no protocol matches\n"
            "quillet-ccf: line 3: the client refuses it: 5 words; a code has at least 6\n"
            "quillet-ccf: line 3: note: words 2 and 3 announce 2 bursts but 1 follows\n"
            "quillet-ccf: line 4: no protocol matches\n"
            "quillet-ccf: line 4: note: words 2 and 3 announce 2 bursts but 3 follow\n"
            "quillet-ccf: line 5: no protocol matches\n"
            "quillet-ccf: line 5: note: format word 0123 is not a learned code\n"
            "quillet-ccf: line 6: not a CCF code: word 5 is not four hex digits\n"
            "quillet-ccf: line 7: no protocol matches\n"
            "quillet-ccf: line 7: the client refuses it: more than one blank between words 0 "
            "and 1; the client takes one blank\n");
  EXPECT_EQ(odd.status, 1);
}

// A line the client would refuse is no success even when it decodes; one
// whose counts disagree with its bursts decodes, with a note, and is one.
TEST(CcfDecode, SaysWhatTheClientMakesOfALineThatDecodes) {
  const std::string nec = kSampleLines[0];
  struct Case {
    std::string line;
    std::string err;  // after "quillet-ccf: "
    int status;
  };
  const std::vector<Case> cases = {
      {nec, "", 0},
      {"0000  " + nec.substr(5),
       "the client refuses it: more than one blank between words 0 and 1; the client takes one "
       "blank",
       1},
      {nec + " ", "the client refuses it: the line ends with a blank", 1},
      {nec.substr(0, 10) + "0022 0000" + nec.substr(19),
       "note: words 2 and 3 announce 68 bursts but 72 follow", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 30));
    const ToolRun run = ccf({"decode"}, c.line + "\n");
    expect_clean_end(run);
    EXPECT_EQ(run.out, "NEC1 D=4 S=251 F=8\n");
    EXPECT_EQ(run.err, c.err.empty() ? "" : "quillet-ccf: line 1: " + c.err + "\n");
    EXPECT_EQ(run.status, c.status);
  }
  const ToolRun json = ccf({"decode", "--json"}, "0000  " + nec.substr(5) + "\n");
  EXPECT_NE(json.out.find(",\"refusal\":\"more than one blank between words 0 and 1; the client "
                          "takes one blank\",\"warning\":null}\n"),
            std::string::npos)
      << json.out;
  EXPECT_EQ(json.status, 1);
}

// One parameter set per protocol, off the defaults where there are any.
const std::vector<std::vector<std::string>> kRenders = {
    {"NEC1", "D=4", "F=8"},
    {"NEC2", "D=4", "S=1", "F=8"},
    {"NECx1", "D=7", "F=9"},
    {"NECx2", "D=7", "S=3", "F=255"},
    {"RC5", "D=31", "F=127", "T=1"},
    {"RC6", "D=0", "F=12", "T=1"},
    {"Sony12", "D=1", "F=21"},
    {"Sony15", "D=84", "F=46"},
    {"Sony20", "D=26", "S=73", "F=50"},
    {"JVC", "D=3", "F=23"},
    {"Panasonic", "D=2", "S=32", "F=61"},
};

std::string rendered_codes() {
  std::string codes;
  for (const auto& r : kRenders) {
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), r.begin(), r.end());
    codes += ccf(args).out;
  }
  return codes;
}

TEST(CcfRender, EveryProtocolDecodesBack) {
  std::string expected;
  for (const auto& r : kRenders) {
    std::string text = r[0];
    if (r[0] == "NEC1")
      text += " D=4 S=251 F=8";
    else if (r[0] == "NECx1")
      text += " D=7 S=7 F=9";
    else if (r[0] == "RC6")
      text += " D=0 F=12 T=1";
    else
      for (std::size_t i = 1; i < r.size(); ++i) text += " " + r[i];
    expected += text + "\n";
  }
  const std::string codes = rendered_codes();
  EXPECT_EQ(lines_of(codes).size(), kRenders.size()) << codes;
  const ToolRun run = ccf({"decode"}, codes);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
  // Each is a code the client takes.
  const ToolRun sent = ccf({"to-sendir"}, codes);
  EXPECT_EQ(sent.err, "");
  EXPECT_EQ(sent.status, 0);
}

// Rows the old table did not have, named as code lists spell them (any
// case, the also-called names, spellings that fix a value), with
// parameters by the IRP's own names: each renders a code the client sends,
// and decode names its row, values in the row's order.
TEST(CcfRender, AnyRowByAnySpellingDecodesBack) {
  struct Case {
    std::vector<std::string> args;
    std::string decoded;
  };
  const std::vector<Case> cases = {
      {{"Pioneer", "D=4", "F=8"}, "Pioneer D=4 S=251 F=8"},
      {{"kaseikyo", "M=3", "N=1", "D=5", "S=7", "F=200", "E=1"},
       "Kaseikyo D=5 S=7 F=200 E=1 M=3 N=1"},
      {{"nec1-y2", "D=4", "F=8"}, "NEC1-Yamaha D=4 S=251 F=8 Y=2"},
      {{"RC6A", "D=1", "S=2", "F=3"}, "Replay D=1 S=2 F=3 T=0"},
      {{"Tivo unit=3", "F=7"}, "Tivo D=133 S=48 F=7 U=3"},
      {{"apple", "F=77", "PairID=9"}, "Apple D=238 F=77 PairID=9"},
      {{"Nokia32", "D=1", "S=2", "F=3", "x=4"}, "Nokia32 D=1 S=2 F=3 T=0 X=4"},
      {{"GI Cable", "D=1", "F=2"}, "G.I.Cable D=1 F=2"},
      {{"Denon", "D=9", "F=77"}, "Denon D=9 F=77"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun render = ccf(args);
    expect_clean_end(render);
    EXPECT_EQ(render.err, "");
    EXPECT_EQ(render.status, 0);
    EXPECT_EQ(client_echo(render.out.substr(0, render.out.size() - 1), "2", "1", 1).empty(), false)
        << render.out;
    const ToolRun decode = ccf({"decode"}, render.out);
    EXPECT_EQ(decode.out, c.decoded + "\n");
    EXPECT_EQ(decode.status, 0) << decode.err;
  }
}

// CCF has no part for an ending: the code is written without it, and
// standard error says so; the render is still a success.
TEST(CcfRender, AnEndingLeftOutIsSaid) {
  for (const char* name : {"Blaupunkt", "motorola"}) {
    const ToolRun run = ccf({"render", name, "D=1", "F=2"});
    expect_clean_end(run);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "quillet-ccf: Blaupunkt: the ending is left out; CCF has no part for it\n");
    EXPECT_EQ(ccf({"decode"}, run.out).out, "Blaupunkt F=2 D=1\n");
  }
  EXPECT_EQ(ccf({"render", "NEC1", "D=1", "F=2"}).err, "");
}

// A protocol of the user's own, in IRP: rendered, then decoded by the same
// text, named IRP; the table's NEC1 text renders NEC1's very line.
TEST(CcfRender, TheUsersOwnIrp) {
  const std::string nec1 =
      "{38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,1,^108m)*) "
      "[D:0..255,S:0..255=255-D,F:0..255]";
  const ToolRun own = ccf({"render", "--irp", nec1, "D=4", "f=8"});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(own.out, ccf({"render", "NEC1", "D=4", "F=8"}).out);
  const ToolRun decode = ccf({"decode", "--irp", nec1}, kSamples);
  EXPECT_EQ(decode.out,
            "IRP D=4 S=251 F=8\nIRP D=4 S=251 F=2\nunknown\nunknown\nIRP D=32 S=223 F=21\n");
  EXPECT_EQ(decode.status, 1);
  const ToolRun info = ccf({"info", "--json", "--irp", nec1}, kSampleLines[0] + "\n");
  EXPECT_NE(info.out.find("\"protocol\":\"IRP\",\"parameters\":{\"D\":4,\"S\":251,\"F\":8},"
                          "\"decode\":\"IRP D=4 S=251 F=8\",\"frames\":{\"intro\":1,\"repeat\":1,"
                          "\"ending\":0},\"unread\":0,\"also\":[],\"skipped\":0,\"codes\":["),
            std::string::npos)
      << info.out;
  // Without a parameter list every name it uses may be given.
  const ToolRun bare =
      ccf({"render", "--irp", "{40k,600}<1,-1|2,-1>(4,-1,F:7,D:5,^45m)*", "F=21", "D=1"});
  EXPECT_EQ(bare.out, ccf({"render", "Sony12", "D=1", "F=21"}).out) << bare.err;
}

// A learned code whose learner stopped soon after the last mark: its last
// gap cut short carries no data, and the decode reads it whole.
TEST(CcfDecode, ALastGapCutShortStillDecodes) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"Sony12", "D=1", "F=21"}, {"NEC1", "D=4", "F=8"}}) {
    std::string code = ccf({"render", args[0], args[1], args[2]}).out;
    code = code.substr(0, code.rfind(' ')) + " 0017\n";  // about 0.6 ms
    const ToolRun run = ccf({"info"}, code);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nunread    none\n"), std::string::npos) << run.out;
    EXPECT_EQ(ccf({"decode"}, code).out.substr(0, args[0].size()), args[0]);
  }
}

// Each row as a block: its names, carrier, parameters (range, default,
// memory) and its IRP text; a name given shows that row, as spelled.
TEST(CcfProtocols, ShowEachRowsDefinition) {
  const ToolRun run = ccf({"protocols"});
  expect_clean_end(run);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("protocol  NEC1\n"
                          "carrier   38400 Hz\n"
                          "parameter D 0..255\n"
                          "parameter S 0..255, default 255-D\n"
                          "parameter F 0..255\n"
                          "irp       {38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,~F:8,1,^108m,(16,-4,"
                          "1,^108m)*) [D:0..255,S:0..255=255-D,F:0..255]\n"
                          "\n"
                          "protocol  NEC2\n",
                          0),
            0u)
      << run.out.substr(0, 600);
  const ToolRun named = ccf({"protocols", "rc6a", "nec1-y2"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out,
            "protocol  Replay\n"
            "also      RC6-6-24, RC6A\n"
            "carrier   36000 Hz\n"
            "parameter D 0..255\n"
            "parameter S 0..255\n"
            "parameter F 0..255\n"
            "parameter T 0..1, default 0, memory\n"
            "irp       {36k,444,msb}<-1,1|1,-1>(6,-2,1:1,6:3,<-2,2|2,-2>(T:1),D:8,S:8,F:8,-100m/*"
            "???*/)*[D:0..255,S:0..255,F:0..255,T@:0..1=0]\n"
            "note      also RC6-6-24 and RC6A\n"
            "\n"
            "protocol  NEC1-Yamaha\n"
            "carrier   38400 Hz\n"
            "parameter D 0..255\n"
            "parameter S 0..255, default 255-D\n"
            "parameter F 0..255\n"
            "parameter Y 1..3, set to 2 by the name nec1-y2\n"
            "irp       {38.4k,564}<1,-1|1,-3>(16,-8,D:8,S:8,F:8,E0:1,~F:6:1,E7:1,1,^108m,(16,-4,"
            "1,^108m)*) {E0=(~Y:1:1)^(F:1),E7=(~Y:1)^(F:1:7)}[D:0..255,S:0..255=255-D,F:0..255,"
            "Y:1..3]\n");
}

// The JSON form, one object per row, typed as documented; and the IRP text
// it shows is the definition render uses: rendered as --irp it gives the
// row's own code, every parameter at its lowest.
TEST(CcfProtocols, JsonIsEachRowsDefinitionAsRenderUsesIt) {
  if (!have_python()) GTEST_SKIP() << "python3 is not installed";
  const ToolRun json = ccf({"protocols", "--json"});
  EXPECT_EQ(json.status, 0);
  const ToolRun rows = python(
      "import json, sys\n"
      "for line in sys.stdin:\n"
      "    o = json.loads(line)\n"
      "    assert isinstance(o['name'], str) and isinstance(o['irp'], str)\n"
      "    assert all(isinstance(a, str) for a in o['also'])\n"
      "    assert o['carrier_hz'] is None or not o['unmodulated']\n"
      "    if o['unmodulated'] or (o['facts'] and not o['facts']['decodable']):\n"
      "        print(o['name'])\n"
      "        continue\n"
      "    assert isinstance(o['carrier_hz'], (int, float)) and o['carrier_hz'] > 0\n"
      "    assert o['source'] in ('table', 'database')\n"
      "    assert o['facts'] is None or isinstance(o['facts']['decodable'], bool)\n"
      "    assert o['note'] is None or isinstance(o['note'], str)\n"
      "    values = []\n"
      "    for p in o['parameters']:\n"
      "        assert isinstance(p['min'], int) and isinstance(p['max'], int)\n"
      "        assert p['min'] <= p['max'] and isinstance(p['memory'], bool)\n"
      "        assert p['default'] is None or isinstance(p['default'], str)\n"
      "        assert p['fixed'] is None\n"
      "        values.append('%s=%d' % (p['name'], p['min']))\n"
      "    print('\\t'.join([o['name'], o['irp']] + values))\n",
      json.out);
  ASSERT_EQ(rows.err, "");
  const std::vector<std::string> lines = lines_of(rows.out);
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    ASSERT_GE(fields.size(), 1u) << line;
    names.push_back(fields[0]);
    SCOPED_TRACE(fields[0]);
    // Unmodulated, or a decoder's row only: no code to compare.
    if (fields.size() == 1) continue;
    std::vector<std::string> by_name = {"render", fields[0]};
    std::vector<std::string> by_irp = {"render", "--irp", fields[1]};
    by_name.insert(by_name.end(), fields.begin() + 2, fields.end());
    by_irp.insert(by_irp.end(), fields.begin() + 2, fields.end());
    const ToolRun row = ccf(by_name);
    // A code longer than the client sends is refused either way.
    const bool too_long = row.err.find("more than the 260 the client sends") != std::string::npos;
    EXPECT_EQ(row.status, too_long ? 1 : 0) << row.err;
    const ToolRun irp = ccf(by_irp);
    EXPECT_EQ(irp.out, row.out);
    EXPECT_EQ(irp.status, row.status) << irp.err;
  }
  EXPECT_EQ(names, listed_protocols());
}

TEST(CcfRaw, ToRawReadsBackWithFromRaw) {
  EXPECT_EQ(ccf({"to-raw", kShort}).out, "frequency=38028.87 repeat-from=1 +8967 -4470\n");
  // Also the longest bursts, at the ends of the carriers it claims.
  const std::string codes = kSamples + rendered_codes() +
                            "0000 0073 0001 0001 FFFF FFFF 0001 0001\n"
                            "0000 0008 0000 0001 0001 FFFF\n"
                            "0000 019E 0000 0001 FFFF 0001\n";
  const ToolRun raw = ccf({"to-raw"}, codes);
  EXPECT_EQ(raw.err, "");
  const ToolRun back = ccf({"from-raw"}, raw.out);
  EXPECT_EQ(back.out, codes);
  EXPECT_EQ(back.err, "");
  EXPECT_EQ(back.status, 0);
}

// Every frequency word, the shortest and longest bursts among others: what
// to-raw writes reads back as the same code, and what it refuses is only
// what from-raw could not read (a carrier out of its range).
TEST(CcfRaw, ToRawReadsBackAtEveryCarrierOrSaysWhyNot) {
  std::vector<std::string> codes;
  for (unsigned word = 1; word <= 0x1100; ++word) {
    char line[80];
    std::snprintf(line, sizeof line, "0000 %04X 0001 0002 0001 FFFF 7FFF 0001 8000 1234", word);
    codes.push_back(line);
  }
  const ToolRun raw = ccf({"to-raw"}, joined(codes));
  const ToolRun back = ccf({"from-raw"}, raw.out);
  EXPECT_EQ(back.err, "");
  std::string readable;  // the codes to-raw wrote, in order
  const std::regex refusal(
      "quillet-ccf: line ([0-9]+): its carrier, [0-9.]+ Hz, is outside "
      "1000..1000000 Hz; from-raw could not read it back as this code");
  std::vector<bool> refused(codes.size(), false);
  for (const std::string& line : lines_of(raw.err)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, refusal)) << line;
    refused[std::stoul(m[1]) - 1] = true;
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // From 0005 (829 kHz) to 1031 (1000.06 Hz) the carrier is in range.
    EXPECT_EQ(refused[i], i + 1 < 5 || i + 1 > 0x1031) << codes[i];
    if (!refused[i]) readable += codes[i] + "\n";
  }
  EXPECT_EQ(back.out, readable);
}

// What would read back as another code, or not at all, is refused with the
// reason; a zero burst first of all, as no duration of 0 us exists.
TEST(CcfRaw, ToRawRefusesWhatWouldNotReadBack) {
  struct Case {
    std::string code;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"0000 006D 0000 0001 0155 0000", "burst 2 (word 5) is 0000, and no duration is 0 us"},
      {"0000 006D 0001 0001 0000 00AA 0015 0000",
       "burst 1 (word 4) is 0000, and no duration is 0 us"},
      {"0000 006D 0000 0000", "it has no bursts"},
      {"0000 FFFF 0000 0001 0155 00AA", "its carrier, 63.25 Hz, is outside 1000..1000000 Hz"},
      {"0000 0004 0000 0001 0155 00AA", "its carrier, 1036286.61 Hz, is outside 1000..1000000 Hz"},
      {"0000 006D 0001 0000 0155 00AA 0015",
       "the repeat part has 1 burst, not whole on and off pairs"},
      {"0000 006D 0001 0000 0155", "the once part has 1 burst, not whole on and off pairs"},
      {"0123 006D 0001 0000 0155 00AA", "format word 0123 is not 0000"},
      {"0000 006D 0022 0002 0155 00AA", "words 2 and 3 announce 72 bursts but 2 follow"},
      {"0000 006D 0000 0000 0155 00AA", "words 2 and 3 announce 0 bursts but 2 follow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const ToolRun run = ccf({"to-raw"}, c.code + "\n");
    expect_clean_end(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "quillet-ccf: line 1: " + c.why + "; from-raw could not read it back as this code\n");
    EXPECT_EQ(run.status, 1);
  }
}

TEST(CcfRaw, FromRawReadsDurationLists) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"from-raw", "+9024", "-4512", "+564", "-564"},
       "0000 006D 0000 0002 0157 00AB 0015 0015\n",
       ""},
      // No signs: marks and spaces alternate; commas work as blanks.
      {{"from-raw", "9024,4512,564,564"}, "0000 006D 0000 0002 0157 00AB 0015 0015\n", ""},
      // Marks in a row join, and so do spaces.
      {{"from-raw", "+9000", "+24", "-4500", "-12", "+564", "-564"},
       "0000 006D 0000 0002 0157 00AB 0015 0015\n",
       ""},
      {{"from-raw", "--frequency", "36000", "--repeat-from", "1", "889", "889", "1778", "889"},
       "0000 0073 0001 0001 0020 0020 0040 0020\n",
       ""},
      {{"from-raw", "frequency=36000", "repeat-from=1", "889", "889", "1778", "889"},
       "0000 0073 0001 0001 0020 0020 0040 0020\n",
       ""},
      {{"from-raw", "--", "-100", "+100"},
       "",
       "the first duration is a space; a code starts with a mark"},
      {{"from-raw", "100", "100", "100"},
       "",
       "the repeat part has 3 durations; a part is whole mark and space pairs"},
      {{"from-raw", "100", "x100"}, "", "'x100' is not a duration in microseconds"},
      {{"from-raw", "100", "0"}, "", "'0' is not a duration in microseconds"},
      {{"from-raw", "--repeat-from", "2", "100", "100"},
       "",
       "the repeat part cannot start at pair 2 of 1"},
      // A burst word holds at most FFFF periods: 1724605 us at 38 kHz. What
      // rounds to FFFF is taken, anything longer refused, not cut short.
      {{"from-raw", "100", "1724618"}, "0000 006D 0000 0001 0004 FFFF\n", ""},
      {{"from-raw", "100", "1724619"},
       "",
       "duration 2 (-1724619 us) is longer than a burst can hold: at most 65535 periods, 1724605 "
       "us at 38000 Hz"},
      {{"from-raw", "+99999999", "-100"},
       "",
       "duration 1 (+99999999 us) is longer than a burst can hold: at most 65535 periods, "
       "1724605 us at 38000 Hz"},
      {{"from-raw", "--frequency", "36000", "+1000000", "+1000000", "-100"},
       "",
       "duration 1 (+2000000 us) is longer than a burst can hold: at most 65535 periods, "
       "1820416 us at 36000 Hz"},
      {{"from-raw", "100", "1724605", "frequency=40000"},
       "",
       "duration 2 (-1724605 us) is longer than a burst can hold: at most 65535 periods, "
       "1638375 us at 40000 Hz"},
      {{"from-raw", "frequency=38028.87", "100", "1e300"},
       "",
       "duration 2 (-1e+300 us) is longer than a burst can hold: at most 65535 periods, "
       "1723296 us at 38028.87 Hz"},
      {{"from-raw", "100", "inf"}, "", "'inf' is not a duration in microseconds"},
      {{"from-raw", "frequency=12", "100", "100"},
       "",
       "'frequency=12' is not a carrier of 1000..1000000 Hz or a pair number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const ToolRun run = ccf(c.args);
    expect_clean_end(run);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err.empty() ? "" : "quillet-ccf: " + c.err + "\n");
    EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
  }
}

TEST(CcfPlot, IsASmallWellFormedSvg) {
  const ToolRun run = ccf({"plot"}, kSampleLines[0] + "\n" + kSampleLines[2] + "\n");
  EXPECT_EQ(run.err, "quillet-ccf: line 2: plot draws one code; this one is left out\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_LT(run.out.size(), 16u * 1024);
  const ToolRun nothing = ccf({"plot"}, "\n");
  EXPECT_EQ(nothing.out, "");
  EXPECT_EQ(nothing.err, "quillet-ccf: no code to plot\n");
  EXPECT_EQ(nothing.status, 1);

  if (!have_python()) GTEST_SKIP() << "python3 is not installed";
  // Parsed as XML: the root, its size, the title, one bar per mark (34
  // once, 2 repeated), no script.
  const ToolRun check = python(
      "import sys, xml.dom.minidom\n"
      "d = xml.dom.minidom.parseString(sys.stdin.buffer.read())\n"
      "svg = d.documentElement\n"
      "assert svg.tagName == 'svg' and svg.getAttribute('xmlns') == 'http://www.w3.org/2000/svg'\n"
      "assert svg.getAttribute('width') == '1000'\n"
      "assert not d.getElementsByTagName('script')\n"
      "bars = sum(len(g.getElementsByTagName('rect')) for g in d.getElementsByTagName('g'))\n"
      "texts = [t.firstChild.data for t in d.getElementsByTagName('text')]\n"
      "print(bars, texts[0], texts[1], texts[2], texts[-1], sep='|')\n",
      run.out);
  EXPECT_EQ(
      check.out,
      "36|NEC1 D=4 S=251 F=8, carrier 38000 Hz (exactly 38028.9 Hz)|once: 34 pairs, 107.92 ms|"
      "repeat: 2 pairs, 107.92 ms|time (ms)\n")
      << check.err << run.out;
}

// A long once part leaves the repeat part a sliver at the right edge: its
// label must end there rather than run off the picture.
TEST(CcfPlot, LabelsStayOnThePicture) {
  if (!have_python()) GTEST_SKIP() << "python3 is not installed";
  std::string code = ccf({"render", "NEC1", "D=4", "F=8"}).out;
  code = code.substr(0, code.rfind(' ')) + " 0080\n";  // the ditto's gap cut short
  const ToolRun run = ccf({"plot"}, code);
  ASSERT_FALSE(run.out.empty()) << run.err;
  // A label starting at x needs about 200 px for "repeat: 2 pairs, 15.22 ms".
  const ToolRun check = python(
      "import sys, xml.dom.minidom\n"
      "d = xml.dom.minidom.parseString(sys.stdin.buffer.read())\n"
      "for t in d.getElementsByTagName('text'):\n"
      "  x = float(t.getAttribute('x'))\n"
      "  end = x if t.getAttribute('text-anchor') == 'end' else x + 200\n"
      "  if t.firstChild.data.startswith(('once', 'repeat')): print(t.firstChild.data, end <= "
      "1000)\n",
      run.out);
  EXPECT_EQ(check.out, "once: 34 pairs, 108.52 ms True\nrepeat: 2 pairs, 15.22 ms True\n")
      << check.err << run.out;
}

// The picture of a code read back as a person reads it: the axis is
// stretches of time, each labelled with its start and ticks; the stretches
// of a row are parted by cut gaps that have their length written.
struct PlotAxis {
  double x1 = 0, x2 = 0, y = 0;
  std::vector<std::pair<double, double>> ticks;  // ms, x; the first at the start
};

std::vector<PlotAxis> plot_axes(const std::string& svg) {
  const std::regex line(
      "<line x1=\"([0-9.]+)\" y1=\"([0-9.]+)\" x2=\"([0-9.]+)\" y2=\"([0-9.]+)\" "
      "stroke=\"#444\"/>(\n<text x=\"[0-9.]+\" y=\"[0-9.]+\" "
      "text-anchor=\"middle\">([0-9.]+)</text>)?");
  std::vector<PlotAxis> axes;
  for (std::sregex_iterator m(svg.begin(), svg.end(), line), end; m != end; ++m) {
    if ((*m)[2] == (*m)[4]) {
      axes.push_back({std::stod((*m)[1]), std::stod((*m)[3]), std::stod((*m)[2]), {}});
    } else if ((*m)[5].matched && !axes.empty()) {
      axes.back().ticks.emplace_back(std::stod((*m)[6]), std::stod((*m)[1]));
    }
  }
  return axes;
}

// Every bar starts where its mark starts on the time axis and is as wide as
// the mark lasts, the axis read from its own ticks: a bar drawn without the
// left margin, on another scale, or past a cut without the gap's time,
// stands apart from the times below it. The axis leaves out only the long
// gaps, each with its true length written, and ends at the code's end.
TEST(CcfPlot, BarsLineUpWithTheTimeAxis) {
  const std::string rc5 = ccf({"render", "RC5", "D=0", "F=12"}).out;
  const std::string nec = ccf({"render", "NEC1", "D=4", "F=8"}).out;
  std::string two_frames = "0000 006D 0000 0048";  // NEC1 twice, with dittos, as learned
  for (int i = 0; i < 2; ++i) two_frames += nec.substr(19, nec.size() - 20);
  std::string long_code = "0000 006D 0000 0800";  // 4,096 bursts
  for (int i = 1; i <= 2048; ++i) long_code += i % 64 == 0 ? " 0015 0040" : " 0015 0015";
  struct Case {
    const char* name;
    std::string code;
    std::vector<double> cuts_ms;  // the gaps written, in order
    std::size_t rows;
    double narrowest_mark_px;  // at least
  };
  const std::vector<Case> cases = {
      {"NEC1 once and repeat", kSampleLines[0], {40.44, 96.14}, 1, 5},
      {"RC5", rc5, {90.78}, 1, 30},
      {"RC5 sample", kSampleLines[2], {90.55}, 1, 30},
      {"two NEC1 frames", two_frames, {40.15, 97.08, 40.15, 97.08}, 2, 4},
      {"4,096 bursts", long_code, {}, 18, 3.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = ccf({"plot"}, c.code + "\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<PlotAxis> axes = plot_axes(run.out);
    ASSERT_FALSE(axes.empty()) << run.out;
    // One scale for the whole picture, from the stretch with the most ticks.
    const PlotAxis& widest = *std::max_element(
        axes.begin(), axes.end(),
        [](const PlotAxis& a, const PlotAxis& b) { return a.ticks.size() < b.ticks.size(); });
    ASSERT_GE(widest.ticks.size(), 3u) << run.out;
    const double px_per_ms = (widest.ticks.back().second - widest.ticks.front().second) /
                             (widest.ticks.back().first - widest.ticks.front().first);
    std::vector<double> rows;  // each row's axis y
    for (const PlotAxis& axis : axes) {
      ASSERT_FALSE(axis.ticks.empty());
      EXPECT_NEAR(axis.ticks.front().second, axis.x1, 0.005);
      if (rows.empty() || rows.back() != axis.y) rows.push_back(axis.y);
    }
    EXPECT_EQ(rows.size(), c.rows);
    EXPECT_EQ(rows.front(), 135.0);
    // Where time t (ms) is drawn: by the tick nearest in time on the stretch
    // that holds it, with what the labels' rounding allows.
    const auto expect_at = [&](double x, double y, double t) {
      for (const PlotAxis& axis : axes) {
        if (axis.y != y || x < axis.x1 - 0.05 || x > axis.x2 + 0.05) continue;
        const auto tick = *std::min_element(
            axis.ticks.begin(), axis.ticks.end(), [&](const auto& a, const auto& b) {
              return std::fabs(a.first - t) < std::fabs(b.first - t);
            });
        EXPECT_NEAR(x, tick.second + (t - tick.first) * px_per_ms, 0.05 + 0.005 * px_per_ms)
            << "at " << t << " ms";
        return;
      }
      ADD_FAILURE() << "no axis under x=" << x << " in the row at y=" << y << ", " << t << " ms";
    };
    std::vector<std::pair<double, double>> bars;  // x, width
    std::vector<double> bar_rows;
    const std::regex bar("<rect x=\"([0-9.]+)\" y=\"([0-9.]+)\" width=\"([0-9.]+)\"");
    for (std::size_t at = run.out.find("<g "); at != std::string::npos;
         at = run.out.find("<g ", at + 1)) {
      const std::string group = run.out.substr(at, run.out.find("</g>", at) - at);
      for (std::sregex_iterator m(group.begin(), group.end(), bar), end; m != end; ++m) {
        bars.emplace_back(std::stod((*m)[1]), std::stod((*m)[3]));
        bar_rows.push_back(std::stod((*m)[2]) + 65);  // the band lies 65 px above its axis
      }
    }
    // The durations from the words: bursts of word-1 x 0.241246 us periods.
    std::vector<std::string> words;
    std::istringstream in(c.code);
    for (std::string word; in >> word;) words.push_back(word);
    const double period_us = std::stoul(words[1], nullptr, 16) * 0.241246;
    ASSERT_EQ(bars.size(), (words.size() - 4) / 2);
    double start_ms = 0;
    std::vector<double> gaps_ms;  // the spaces that no stretch of axis holds
    for (std::size_t i = 4; i + 1 < words.size(); i += 2) {
      const double mark_ms = std::stoul(words[i], nullptr, 16) * period_us / 1000;
      const double space_ms = std::stoul(words[i + 1], nullptr, 16) * period_us / 1000;
      const std::size_t n = (i - 4) / 2;
      SCOPED_TRACE("mark " + std::to_string(n));
      expect_at(bars[n].first, bar_rows[n], start_ms);
      EXPECT_NEAR(bars[n].second, std::max(mark_ms * px_per_ms, 0.5), 0.05);
      EXPECT_GE(bars[n].second, c.narrowest_mark_px);
      const double end_x = bars[n].first + (mark_ms + space_ms) * px_per_ms;
      const bool held = std::any_of(axes.begin(), axes.end(), [&](const PlotAxis& axis) {
        return axis.y == bar_rows[n] && bars[n].first >= axis.x1 - 0.05 && end_x <= axis.x2 + 0.05;
      });
      if (!held) gaps_ms.push_back(space_ms);
      start_ms += mark_ms + space_ms;
    }
    // The gaps left out are those written in the cuts.
    const std::regex cut("fill=\"#444\">([0-9.]+) ms</text>");
    std::vector<double> cuts_ms;
    for (std::sregex_iterator m(run.out.begin(), run.out.end(), cut), end; m != end; ++m) {
      cuts_ms.push_back(std::stod((*m)[1]));
    }
    EXPECT_EQ(cuts_ms, c.cuts_ms);
    ASSERT_EQ(gaps_ms.size(), cuts_ms.size());
    for (std::size_t i = 0; i < gaps_ms.size(); ++i) EXPECT_NEAR(gaps_ms[i], cuts_ms[i], 0.005);
    // The axis ends at the code's end.
    expect_at(axes.back().x2, axes.back().y, start_ms);
  }
}

// Input that is no code, or far too much of one: every line is reported
// with its number, and the run ends by itself with 0 or 1.
TEST(CcfBadInput, NeverBreaksTheProgram) {
  std::string garbage;
  for (int i = 0; i < 200000; ++i) garbage.push_back(static_cast<char>((i * 7919 + i / 256) % 256));
  std::string ten_thousand = "0000 006D 0001 0000";
  for (int i = 4; i < 10000; ++i) ten_thousand += " 0015";
  const std::string mib(1 << 20, '0');
  struct Case {
    const char* name;
    std::string input;
    std::string error;  // in what standard error says
  };
  const std::vector<Case> cases = {
      // Its first byte is a zero, which makes the first line empty.
      {"binary garbage", garbage, "quillet-ccf: line 2: "},
      {"a 1 MiB line", mib + "\n" + kShort + "\n",
       "quillet-ccf: line 1: longer than 65536 bytes; skipped\n"},
      {"a 1 MiB line without an end", kShort + "\n" + mib,
       "quillet-ccf: line 2: longer than 65536 bytes; skipped\n"},
      {"10,000 words", ten_thousand + "\n", "quillet-ccf: line 1: "},
      {"zero bytes in a code", std::string("0000 006D\0 0001 0000 0155 00AA\n", 31),
       "quillet-ccf: line 1: "},
      {"blanks only", std::string(70000, ' ') + "\n" + std::string(100, '\t') + "\n",
       "quillet-ccf: line 1: "},
  };
  for (const Case& c : cases) {
    for (const char* command :
         {"info", "decode", "to-raw", "to-sendir", "from-raw", "from-sendir", "plot"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + command);
      const ToolRun run = ccf({command}, c.input);
      expect_clean_end(run);
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err.substr(0, 200);
      for (const std::string& line : lines_of(run.err)) {
        EXPECT_EQ(line.rfind("quillet-ccf: line ", 0), 0u) << line;
      }
    }
  }
  // A long line costs nothing afterwards: the code after it is read whole.
  const ToolRun after = ccf({"info"}, mib + "\n" + kShort + "\n");
  EXPECT_EQ(after.out, "line 2\n" + kShortInfo);
}

TEST(CcfMemcheck, EveryCommandIsCleanOnEveryKindOfLine) {
#ifdef QUILLET_SANITIZED
  GTEST_SKIP() << "valgrind does not run sanitized programs";
#endif
  if (run_tool("/usr/bin/env", {"valgrind", "--version"}).status != 0) {
    GTEST_SKIP() << "valgrind is not installed";
  }
  std::string input = kSamples + kOddLines + std::string(70000, '0') + "\n\x01\xfe\n";
  const std::vector<std::string> commands = {"info",     "decode",      "to-raw", "to-sendir",
                                             "from-raw", "from-sendir", "plot"};
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const ToolRun run = run_tool("/usr/bin/env",
                                 {"valgrind", "--quiet", "--leak-check=full", "--error-exitcode=99",
                                  QUILLET_CCF_PATH, command, command == "info" ? "--json" : "--"},
                                 input, 60000);
    expect_clean_end(run);
    EXPECT_EQ(run.status, 1);  // some lines are no codes, and valgrind found nothing
    EXPECT_EQ(run.err.find("=="), std::string::npos) << run.err;
  }
  const ToolRun render = run_tool("/usr/bin/env",
                                  {"valgrind", "--quiet", "--error-exitcode=99", QUILLET_CCF_PATH,
                                   "render", "Panasonic", "D=1", "S=2", "F=3"},
                                  "", 60000);
  EXPECT_EQ(render.status, 0) << render.err;
}

TEST(CcfOutput, AScriptOnPipesGetsEachAnswerBeforeItWritesTheNext) {
  const ToolRun run = run_tool_in_turn(QUILLET_CCF_PATH, {"decode"},
                                       {kSampleLines[0], kSampleLines[2], kSampleLines[4]});
  expect_clean_end(run);
  EXPECT_EQ(run.answered_in_turn, 3);
  EXPECT_EQ(run.out, "NEC1 D=4 S=251 F=8\nRC5 D=0 F=12 T=0\nNEC1 D=32 S=223 F=21\n");
  EXPECT_EQ(run.status, 0);
}

// A full disk is a failure, for every command, render included.
TEST(CcfOutput, AnOutputThatCannotBeWrittenIsAFailure) {
  for (const std::string& command :
       std::vector<std::string>{"render NEC1 D=1 F=1", "info " + kShort, "decode " + kShort}) {
    SCOPED_TRACE(command);
    const ToolRun run =
        run_tool("/bin/sh",
                 {"-c", std::string("exec \"$0\" ") + command + " > /dev/full", QUILLET_CCF_PATH});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("quillet-ccf: cannot write the output: "), std::string::npos) << run.err;
  }
}

TEST(CcfOutput, AReaderThatStopsEarlyEndsTheRunQuietly) {
  std::string many;
  for (int i = 0; i < 20000; ++i) many += kSampleLines[0] + "\n";
  for (const char* command : {"info", "decode", "to-sendir"}) {
    SCOPED_TRACE(command);
    const ToolRun run = run_tool_closing_early(QUILLET_CCF_PATH, {command}, many, 1000);
    expect_clean_end(run);
    EXPECT_EQ(run.out.size(), 1000u);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

// As in `producer | quillet-ccf decode | head -1`: once the reader has gone
// the next answer cannot be written, and the run ends then, not when the
// producer, still alive and writing, finally closes its end.
TEST(CcfOutput, AGoneReaderEndsTheRunWhileInputStaysOpen) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"decode"}, kSampleLines[0]}, {{"info"}, kShort},
      {{"to-raw"}, kShort},          {{"from-raw"}, "+9024 -4512 +564 -564"},
      {{"to-sendir"}, kShort},       {{"from-sendir"}, "sendir,1:3,7,38000,3,3,341,170"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> argv = {QUILLET_CCF_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess child = start_process(argv, Streams::kSeparate);
    const std::string line = c.line + "\n";
    ASSERT_EQ(::write(child.input, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    std::string out;
    ASSERT_TRUE(read_until_seen(child.output, &out, "\n", 5000)) << out;
    ::close(child.output);
    child.output = -1;
    ASSERT_EQ(::write(child.input, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    EXPECT_TRUE(wait_process(&child, 1000)) << "still reading after its reader had gone";
    EXPECT_EQ(child.signal, 0);
    EXPECT_EQ(child.status, 0);
    std::string err;
    read_to_end(child.error, &err, 1000);
    EXPECT_EQ(err, "");
  }
}

}  // namespace
