// The simulator's verdicts on commands.
#include "sim_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string reply_to(const std::string& command) {
  const SendirCheck check = check_sendir(command.data(), command.size());
  char reply[640];
  return std::string(reply, format_reply(check, reply, sizeof reply));
}

// A command with `count` burst values of 1.
std::string with_bursts(int count) {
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

TEST(SimCommand, ReportsFrequencyBurstsAndDuration) {
  // 38 kHz: all 1140 cycles once, then the 380 from the offset on twice more.
  const std::string command = "sendir,1:3,7,38000,3,3,380,380,190,190";
  const SendirCheck check = check_sendir(command.data(), command.size());
  char report[256];
  format_report(check, report, sizeof report);
  EXPECT_STREQ(report, "sendir 1:3 #7: 38000 Hz, 4 bursts, 50.00 ms");
}

}  // namespace
