// Faults from outside: broken peers, hostile input, odd resolver answers,
// long runs, and what valgrind says of every ending.
#include <gtest/gtest.h>

#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client_text.h"
#include "fake_gateway.h"
#include "run_client.h"

namespace {

const std::string& kCode = kSampleCode;
const std::string kCommand = "sendir,2:1,1,38000,3,3,341,170\r";
const std::string kSecond = "sendir,2:1,2,38000,3,3,341,170\r";

std::string pass(const std::string& command, const std::string& response) {
  return kPrompt + answered(command, response);
}

struct PeerCase {
  const char* name;
  std::vector<GatewayAction> script;
  ClientInput input;
  std::string out;  // after the connection lines
  std::string err;
  bool reset = false;  // how a reset is reported varies with the platform
};

TEST(Faults, BrokenAndOddPeers) {
  const std::string big(3000, 'r');
  const std::vector<PeerCase> cases = {
      {"a reply, then a reset, then another command",
       {reply_then_reset("completeir,2:1,1\r")},
       {{kCode + "\n", kCode + "\n"}, 300},
       pass(kCommand, "completeir,2:1,1\r") + "Enter CCF Code\n" + kSecond + "\n",
       "send failed: error " + std::to_string(client_error(ECONNRESET)) + "\nshutdown failed: " +
           std::to_string(client_error(ENOTCONN)) + "\n",
       true},
      {"a reply longer than the buffer is printed across passes",
       {reply(big)},
       {{kCode + "\n" + kCode + "\n"}},
       pass(kCommand, big.substr(0, 2048)) + pass(kSecond, big.substr(2048)) + "Enter CCF Code\n",
       ""},
      {"a reply holding a zero byte is printed up to it",
       {reply(std::string("comp\0leteir\r", 12))},
       {{kCode + "\n"}},
       pass(kCommand, "comp") + "Enter CCF Code\n",
       ""},
  };
  for (const PeerCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reset && !client_is_native()) continue;
    FakeGateway gateway;
    start_gateway(&gateway, false, c.script);
    const ClientRun run =
        run_client({"-n", "127.0.0.1", "-e", std::to_string(gateway.port)}, c.input);
    stop_gateway(&gateway);
    EXPECT_EQ(run.out, connected(gateway.port) + c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.signal, 0);
  }
}

TEST(Faults, UdpWithNobodyListening) {
  // The emulator drops the port-unreachable answer, so the client would wait.
  if (!client_is_native()) GTEST_SKIP() << "needs the platform's ICMP error";
  const int port = closed_port();
  const ClientRun run =
      run_client({"-n", "127.0.0.1", "-p", "udp", "-e", std::to_string(port)}, {{kCode + "\n"}});
  EXPECT_EQ(run.out, connected(port) + kPrompt + sent(kCommand));
  EXPECT_EQ(run.err, "recv failed: error " + std::to_string(client_error(ECONNREFUSED)) + "\n");
  EXPECT_EQ(run.status, 0);
}

std::string garbage(std::size_t size, unsigned seed) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    text.push_back(static_cast<char>(seed >> 16));
  }
  return text;
}

TEST(Faults, HostileStandardInput) {
  struct Case {
    const char* name;
    std::string input;
    std::string out;  // after the connection lines
  };
  const std::vector<Case> cases = {
      {"binary garbage", "\x01\xff\x7f garbage \x80\x81\n" + garbage(65536, 7),
       "Enter CCF Code\nIncorrect CCF pattern\n"},
      {"a 1 MiB line", std::string(1 << 20, '0') + "\n" + kCode + "\n",
       "Enter CCF Code\nIncorrect CCF pattern\n"},
      {"a 1 MiB line of code words, no line feed", [] {
         std::string s = kCode;
         while (s.size() < (1u << 20)) s += " 0001";
         return s;
       }(),
       "Enter CCF Code\nIncorrect CCF pattern\n"},
      {"a zero byte inside a word", "0000 00\0" "6D 0001 0000 0155 00AA\n",
       "Enter CCF Code\nIncorrect CCF pattern\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGateway gateway;
    start_gateway(&gateway, false, {});
    const ClientRun run =
        run_client({"-n", "127.0.0.1", "-e", std::to_string(gateway.port)}, {{c.input}});
    stop_gateway(&gateway);
    EXPECT_EQ(run.out, connected(gateway.port) + c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(gateway.received, "");
    EXPECT_TRUE(gateway.orderly_end);
  }
}

// Runs `count` commands against a gateway that answers each at once;
// returns the client's peak memory.
long many_commands(int count, FakeGateway* gateway, ClientRun* run) {
  gateway->otherwise = reply("completeir,2:1,n\r");
  start_gateway(gateway, false, {}, 120000);
  std::string input;
  for (int i = 0; i < count; ++i) input += kCode + "\n";
  const long kib =
      client_peak_rss_kib({"-n", "127.0.0.1", "-e", std::to_string(gateway->port)}, {{input}}, run);
  stop_gateway(gateway);
  return kib;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Faults, HundredThousandCommandsInOneRun) {
  FakeGateway small;
  ClientRun few;
  const long few_kib = many_commands(1000, &small, &few);
  FakeGateway gateway;
  ClientRun run;
  const long kib = many_commands(100000, &gateway, &run);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(occurrences(run.out, "Response From Quillet is completeir,2:1,n\r\n"), 100000u);
  EXPECT_EQ(occurrences(run.out, "\nwrote "), 100000u);
  // Every command arrived once, in order, numbered 1 to 100000.
  std::istringstream commands(gateway.received);
  std::string command;
  int expected = 0;
  while (std::getline(commands, command, '\r')) {
    if (command != "sendir,2:1," + std::to_string(++expected) + ",38000,3,3,341,170") break;
  }
  EXPECT_EQ(expected, 100000);
  EXPECT_EQ(occurrences(gateway.received, "\r"), 100000u);
  // Memory stays flat: a hundred times the commands, the same peak.
  ASSERT_GT(few_kib, 0);
  // Start-up noise moves the peak by a few dozen pages either way.
  EXPECT_LE(kib, few_kib + 512) << "peak for 1000 commands: " << few_kib;
}

// Heap allocations, counted by a preloaded malloc: the same for one command
// as for ten thousand.
TEST(Faults, AllocationsDoNotGrowWithCommands) {
#ifdef QUILLET_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime owns malloc";
#endif
  long counts[2] = {-1, -1};
  const int commands[2] = {1, 10000};
  for (int i = 0; i < 2; ++i) {
    FakeGateway gateway;
    gateway.otherwise = reply("completeir,2:1,n\r");
    start_gateway(&gateway, false, {}, 60000);
    std::string input;
    for (int n = 0; n < commands[i]; ++n) input += kCode + "\n";
    char log[] = "/tmp/quillet-allocations-XXXXXX";
    ::close(::mkstemp(log));
    const ClientRun run = run_client(
        {"-n", "127.0.0.1", "-e", std::to_string(gateway.port)}, {{input}}, 60000, {},
        {std::string("LD_PRELOAD=") + QUILLET_COUNT_ALLOCATIONS_PATH,
         std::string("QS_ALLOCATION_LOG=") + log});
    stop_gateway(&gateway);
    EXPECT_EQ(run.status, 0);
    if (FILE* f = std::fopen(log, "r")) {
      if (std::fscanf(f, "%ld", &counts[i]) != 1) counts[i] = -1;
      std::fclose(f);
    }
    std::remove(log);
  }
  EXPECT_GE(counts[0], 0);
  EXPECT_EQ(counts[0], counts[1]);
}

}  // namespace
