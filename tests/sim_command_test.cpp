// SPDX-License-Identifier: MIT
// The simulator's verdicts on commands.
#include "sim_command.h"

#include "formats/sendir.h"
#include "formats/write.h"
#include "ircode/sendir.h"
#include "ircode/signal.h"
#include "irp/irp.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The command goes in with its length, not as a C string, so an empty command and one holding a
// zero byte both reach check_sendir whole. The reply is cut to the length format_reply returns, so
// the comparison covers its closing carriage return and needs no terminator.
std::string reply_to(const std::string& command) {
  const SendirCheck check = check_sendir(command.data(), command.size());
  char reply[640];
  return std::string(reply, format_reply(check, reply, sizeof reply));
}

// A command with `count` burst values of 1.
std::string with_bursts(int count) {
  // The offset stays at 1, so the two rows built from this differ only in length: 1024 values pass
  // and 1026 do not. Keep `count` even, or a shorter command would be refused for its odd number
  // of values instead.
  std::string command = "sendir,2:1,1,38000,3,1";
  for (int i = 0; i < count; ++i) command += ",1";
  return command;
}

TEST(SimCommand, Replies) {
  struct Case {
    std::string command;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"sendir,2:1,1,38000,3,3,341,170", "completeir,2:1,1\r"},
      {"sendir,1:3,42,36000,3,1,32,32,64,3264", "completeir,1:3,42\r"},
      {"sendir,2:1,1,38000,3,5,1,2,3,4", "completeir,2:1,1\r"},  // offset past the end: no repeat
      {"sendir,2:1,1,38000,3,3,341", "error,wrong field count\r"},
      {"sendir,2:1,1,38000,3,3", "error,wrong field count\r"},
      {"sendir,2:1,1,38000,3,3,341,170,5", "error,odd number of burst values\r"},
      {"sendir,2:1,1,14000,3,1,1,2", "error,frequency out of range\r"},
      {"sendir,2:1,1,501000,3,1,1,2", "error,frequency out of range\r"},
      {"sendir,2:1,1,15000,3,1,1,2", "completeir,2:1,1\r"},
      {"sendir,2:1,1,500000,3,1,1,2", "completeir,2:1,1\r"},
      {"sendir,2:1,1,38000,3,5,1,2", "error,offset out of range\r"},
      {"sendir,2:1,1,38000,3,0,1,2", "error,offset out of range\r"},
      {"sendir,2:1,1,38000,3,2,1,2,3,4", "error,offset out of range\r"},
      {"sendir,2:1,1,38000,0,1,1,2", "error,repeat count out of range\r"},
      {"sendir,2:1,1,38x00,3,1,1,2", "error,frequency is not a number\r"},
      {"sendir,2:1,1,38000,3,1,1,-2", "error,burst value is not a number\r"},
      {"sendir,2:1,1,38000,3,1,1,", "error,burst value is not a number\r"},
      // A burst of 0 periods is none; quillet-ccf from-sendir refuses the same.
      {"sendir,1:3,1,38000,3,1,0,0", "error,burst value out of range\r"},
      {"sendir,2:1,1,38000,3,1,1,0", "error,burst value out of range\r"},
      {"sendir,2:1,1,38000,3,1,0,5", "error,burst value out of range\r"},
      {"sendir,2:1,1,38000,3,1,000,5", "error,burst value out of range\r"},
      {"sendir,2:1,1,38000,3,1,1,65535", "completeir,2:1,1\r"},
      {"sendir,2:1,1,38000,3,1,1,65536", "error,burst value out of range\r"},
      {"sendir,2:1,1,38000,3,1,999999999,1", "error,burst value out of range\r"},
      {"sendir,2:1,,38000,3,1,1,2", "error,command number is not a number\r"},
      {"sendir,21,1,38000,3,1,1,2", "error,address is not module:connector\r"},
      {"sendir,2:,1,38000,3,1,1,2", "error,address is not module:connector\r"},
      {"getversion", "error,unknown command\r"},
      {"", "error,unknown command\r"},
      {std::string("sendir,2:1,1,38000,3,1,1,\0", 26), "error,burst value is not a number\r"},
      // Each limit, and one step past it.
      {"sendir,2:1,1,14999,3,1,1,2", "error,frequency out of range\r"},
      {"sendir,2:1,1,500001,3,1,1,2", "error,frequency out of range\r"},
      {"sendir,2:1,1,38000,50,1,1,2", "completeir,2:1,1\r"},
      {"sendir,2:1,1,38000,51,1,1,2", "error,repeat count out of range\r"},
      {"sendir,2:1,1,38000,1,1,1,2", "completeir,2:1,1\r"},
      {with_bursts(1024), "completeir,2:1,1\r"},
      {with_bursts(1026), "error,wrong field count\r"},
      {"sendir,2:1,999999999,38000,3,1,1,2", "completeir,2:1,999999999\r"},
      {"sendir,2:1,1000000000,38000,3,1,1,2", "error,command number is not a number\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(reply_to(c.command), c.reply);
  }
}

// The simulator takes a burst value exactly when quillet-ccf from-sendir
// does: what one refuses the other must not answer as sent.
TEST(SimCommand, BurstValuesAsFromSendirTakesThem) {
  for (const char* bursts :
       {"0,0", "1,0", "0,1", "1,1", "65535,65535", "65536,1", "1,70000", "00,1", "341,170"}) {
    SCOPED_TRACE(bursts);
    const std::string command = std::string("sendir,1:3,1,38000,3,1,") + bursts;
    char line[128], why[128];
    BufferText buffer{line, sizeof line};
    const bool read =
        read_sendir_command(command.data(), command.size(), buffer_sink(&buffer), why, sizeof why);
    EXPECT_EQ(check_sendir(command.data(), command.size()).error == nullptr, read) << why;
  }
}

// The report names what a device would receive, from the burst values and
// the offset that splits them into the once and repeat parts.
TEST(SimCommand, ReportNamesTheProtocolWhenTheSignalDecodes) {
  struct Case {
    std::string ccf;  // rendered, then sent as the client would
    std::string named;
  };
  // NEC1 is given no S, yet its report shows S=251, which is 255 - 4, the complement of D. The
  // checks here are EXPECT because ASSERT returns without a value, which a lambda that returns a
  // string does not allow.
  const auto rendered = [](const char* name, std::initializer_list<const char*> values) {
    IrpCode code;
    char line[kMaxCcfText], error[kMaxProblemText];
    EXPECT_TRUE(irp_code_for_protocol(name, &code)) << name;
    for (const char* value : values) EXPECT_TRUE(irp_code_value(&code, value, error, sizeof error));
    EXPECT_GT(irp_code_render_ccf(code, line, sizeof line, nullptr, error, sizeof error), 0u);
    return std::string(line);
  };
  const std::vector<Case> cases = {
      {rendered("NEC1", {"D=4", "F=8"}), ", NEC1 D=4 S=251 F=8"},
      {rendered("RC5", {"D=3", "F=4", "T=1"}), ", RC5 D=3 F=4 T=1"},
      // A row the old table did not have: its parameters in the row's order.
      {rendered("Kaseikyo", {"M=3", "N=1", "D=5", "S=7", "F=200", "E=1"}),
       ", Kaseikyo D=5 S=7 F=200 E=1 M=3 N=1"},
      {"0000 006D 0001 0000 0155 00AA", ""},  // no protocol's frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ccf);
    char command[2048];
    const std::size_t length =
        build_sendir_command(c.ccf.c_str(), "1", "3", 7, command, sizeof command);
    // A length of 0 must stop the test here: length - 1 would wrap to a huge size and check_sendir
    // would be told to read far past the buffer.
    ASSERT_GT(length, 0u);
    const SendirCheck check = check_sendir(command, length - 1);  // without its carriage return
    char report[256];
    format_report(check, report, sizeof report);
    const std::string text = report;
    // The protocol part is whatever follows the duration, so a signal that fits no protocol must
    // leave nothing after " ms".
    const std::size_t ms = text.find(" ms");
    ASSERT_NE(ms, std::string::npos) << text;
    EXPECT_EQ(text.substr(ms + 3), c.named) << text;
  }
}

TEST(SimCommand, ReportsFrequencyBurstsAndDuration) {
  // 38 kHz: all 1140 cycles once, then the 380 from the offset on twice more.
  const std::string command = "sendir,1:3,7,38000,3,3,380,380,190,190";
  // That makes 1140 + 2 * 380 = 1900 cycles, and 1900 / 38000 s is 50.00 ms. The burst count is of
  // the values in the command, 4, and does not grow with the repeats.
  const SendirCheck check = check_sendir(command.data(), command.size());
  char report[256];
  format_report(check, report, sizeof report);
  EXPECT_STREQ(report, "sendir 1:3 #7: 38000 Hz, 4 bursts, 50.00 ms");
}

}  // namespace
