// quillet-ccf run as a user's shell runs it: real pipes, default signal
// dispositions, bounded in time. Exact outputs for the main paths, the
// client's own builder for to-sendir, and input that must not break it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
      {{"help", "me"}, "help takes no operands"},
      {{"render"}, "render needs a protocol, e.g. render NEC1 D=4 F=8"},
      {{"render", "NEC3", "D=1"},
       "unknown protocol 'NEC3'; known: NEC1 NEC2 NECx1 NECx2 RC5 RC6 Sony12 Sony15 Sony20 JVC "
       "Panasonic"},
      {{"render", "NEC1", "D=300", "F=1"}, "D=300 is out of range 0..255 for NEC1"},
      {{"render", "nec1", "D=4"}, "NEC1 needs F"},
      {{"render", "RC5", "D=1", "S=2", "F=3"}, "RC5 takes no S"},
      {{"render", "NEC1", "D=4", "d=5", "F=1"}, "D is given twice"},
      {{"render", "NEC1", "Q=1"}, "'Q=1': the parameters are D, S, F and T"},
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

TEST(CcfCommandLine, HelpListsTheProtocols) {
  const ToolRun run = ccf({"help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage: quillet-ccf COMMAND", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\nProtocols: NEC1 NEC2 NECx1 NECx2 RC5 RC6 Sony12 Sony15 Sony20 JVC "
                         "Panasonic\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "");
}

// What the client's builder makes of `line` as command `number`, echoed.
std::string client_echo(const std::string& line, const char* module, const char* connector,
                        std::int32_t number) {
  char command[kMaxCommandLength + 1];
  if (!is_valid_ccf(line.c_str()) ||
      build_sendir_command(line.c_str(), module, connector, number, command, sizeof command) ==
          0) {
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
      {"sendir,1:3,7,38000,3,1", "0 bursts; on and off durations come in pairs"},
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

}  // namespace
