// The exchange loop, end to end: the real client against a scripted
// loopback gateway, whole outputs compared byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client_text.h"
#include "fake_gateway.h"
#include "run_client.h"

namespace {

const std::string& kCode = kSampleCode;
const std::string kHead = "Client attempting connection to: 127.0.0.1 port: {port}\n"
                          "Connection established...\n";

struct ExchangeCase {
  const char* name;
  bool udp;
  std::vector<std::string> args;  // after -n 127.0.0.1 -e PORT
  ClientInput input;
  std::vector<GatewayAction> script;
  std::string out;  // "{port}" stands for the gateway's port
  std::string err;
  std::string sent;  // what the gateway received
  bool orderly;      // the gateway saw the client's FIN (stream only)
  bool reset = false;  // how a reset is reported varies with the platform
};

std::string enter() { return kPrompt; }

std::string sent_lines(const std::string& command, const std::string& response) {
  return answered(command, response);
}

std::string long_line(std::size_t length) {
  std::string line = kCode;
  while (line.size() < length) line += " 0001";
  return line.substr(0, length);
}

std::vector<ExchangeCase> cases() {
  const std::string c1 = "sendir,2:1,1,38000,3,3,341,170\r";
  const std::string c2 = "sendir,2:1,2,38000,3,3,341,170\r";
  const std::string ok1 = "completeir,2:1,1\r";
  const std::string ok2 = "completeir,2:1,2\r";
  const std::string reset_number = std::to_string(client_error(ECONNRESET));
  std::string longest = "sendir,2:1,1,38000,3,3,341,170";
  for (int i = 0; i < 260 - 6; ++i) longest += ",1";
  longest += "\r";
  return {
      {"typical run", false, {"-m", "1", "-c", "3"}, {{kCode + "\n\n"}},
       {reply("completeir,1:3,1\r")},
       kHead + enter() + sent_lines("sendir,1:3,1,38000,3,3,341,170\r", "completeir,1:3,1\r") +
           enter(),
       "", "sendir,1:3,1,38000,3,3,341,170\r", true},
      {"two lines are numbered 1 and 2", false, {}, {{kCode + "\n" + kCode + "\n"}},
       {reply(ok1), reply(ok2)},
       kHead + enter() + sent_lines(c1, ok1) + enter() + sent_lines(c2, ok2) + enter(), "",
       c1 + c2, true},
      {"a valid line then an invalid one", false, {}, {{kCode + "\n0000 006D\n" + kCode + "\n"}},
       {reply(ok1)}, kHead + enter() + sent_lines(c1, ok1) + enter() + "Incorrect CCF pattern\n",
       "", c1, true},
      {"frequency word 0000 is refused", false, {}, {{"0000 0000 0001 0000 0155 00AA\n"}}, {},
       kHead + enter() + "Incorrect CCF pattern\n", "", "", true},
      {"last line without a line feed", false, {}, {{kCode}}, {reply(ok1)},
       kHead + enter() + sent_lines(c1, ok1) + enter(), "", c1, true},
      {"CRLF input", false, {}, {{kCode + "\r\n" + kCode + "\r\n\r\n"}}, {reply(ok1), reply(ok2)},
       kHead + enter() + sent_lines(c1, ok1) + enter() + sent_lines(c2, ok2) + enter(), "",
       c1 + c2, true},
      {"CR and LF in separate reads", false, {}, {{kCode + "\r", "\n" + kCode + "\r", "\n"}, 100},
       {reply(ok1), reply(ok2)},
       kHead + enter() + sent_lines(c1, ok1) + enter() + sent_lines(c2, ok2) + enter(), "",
       c1 + c2, true},
      {"a CR before the end of input stays in the line", false, {}, {{kCode + "\r"}}, {},
       kHead + enter() + "Incorrect CCF pattern\n", "", "", true},
      {"gateway closes instead of answering", false, {}, {{kCode + "\n" + kCode + "\n"}},
       {close_instead()},
       kHead + enter() + sent_lines(c1, "") + "Server closed connection\n", "", c1, false},
      {"reply ending in a carriage return", false, {}, {{kCode + "\n"}}, {reply("busyIR\r")},
       kHead + enter() + sent_lines(c1, "busyIR\r") + enter(), "", c1, true},
      {"a reply in two pieces", false, {}, {{kCode + "\n" + kCode + "\n"}, 0},
       {pieces("complete", "ir,2:1,1\r")},
       kHead + enter() + sent_lines(c1, "complete") + enter() + sent_lines(c2, "ir,2:1,1\r") +
           enter(),
       "", c1 + c2, true},
      {"two replies in one", false, {}, {{kCode + "\n"}}, {reply(ok1 + ok2)},
       kHead + enter() + sent_lines(c1, ok1 + ok2) + enter(), "", c1, true},
      {"reset before the reply", false, {}, {{kCode + "\n" + kCode + "\n"}}, {reset_instead()},
       kHead + enter() + c1 + "\nwrote 31 bytes\n",
       "recv failed: error " + reset_number + "\nshutdown failed: " +
           std::to_string(client_error(ENOTCONN)) + "\n",
       c1, false, true},
      {"a line that starts with a zero byte ends quietly", false, {},
       {{std::string("\0", 1) + kCode + "\n" + kCode + "\n"}}, {}, kHead + enter(), "", "", true},
      {"a zero byte cuts the line", false, {}, {{kCode + std::string("\0 0016\n", 7)}},
       {reply(ok1)}, kHead + enter() + sent_lines(c1, ok1) + enter(), "", c1, true},
      {"a zero byte hides what follows it from the length limit", false, {},
       {{kCode + std::string("\0", 1) + std::string(3000, 'x') + "\n"}}, {reply(ok1)},
       kHead + enter() + sent_lines(c1, ok1) + enter(), "", c1, true},
      {"only the carriage return before the line feed is dropped", false, {},
       {{kCode + "\r\r\n" + kCode + "\n"}}, {}, kHead + enter() + "Incorrect CCF pattern\n", "",
       "", true},
      {"a Ctrl-Z byte is part of the line, not the end of input", false, {},
       {{kCode + "\n\x1a" + kCode + "\n"}}, {reply(ok1)},
       kHead + enter() + sent_lines(c1, ok1) + enter() + "Incorrect CCF pattern\n", "", c1, true},
      {"a line of 2047 characters is read whole", false, {}, {{long_line(2047) + "\n" + kCode}},
       {}, kHead + enter() + "Incorrect CCF pattern\n", "", "", true},
      {"a line longer than 2047 characters is refused", false, {},
       {{long_line(5000) + "\n" + kCode + "\n"}}, {},
       kHead + enter() + "Incorrect CCF pattern\n", "", "", true},
      {"the longest code", false, {}, {{long_line(1299) + "\n"}}, {reply(ok1)},
       kHead + enter() + sent_lines(longest, ok1) + enter(), "", longest, true},
      {"udp: typical run", true, {"-p", "udp", "-m", "1", "-c", "3"}, {{kCode + "\n"}},
       {reply("completeir,1:3,1\r")},
       kHead + enter() + sent_lines("sendir,1:3,1,38000,3,3,341,170\r", "completeir,1:3,1\r") +
           enter(),
       "", "sendir,1:3,1,38000,3,3,341,170\r", false},
      {"udp: two lines", true, {"-p", "UDP"}, {{kCode + "\n" + kCode + "\n\n"}},
       {reply(ok1), reply(ok2)},
       kHead + enter() + sent_lines(c1, ok1) + enter() + sent_lines(c2, ok2) + enter(), "",
       c1 + c2, false},
  };
}

TEST(Exchange, EndToEndTable) {
  for (const ExchangeCase& c : cases()) {
    SCOPED_TRACE(c.name);
    if (c.reset && !client_is_native()) continue;
    FakeGateway gateway;
    start_gateway(&gateway, c.udp, c.script);
    std::vector<std::string> args = {"-n", "127.0.0.1", "-e", std::to_string(gateway.port)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ClientRun run = run_client(args, c.input);
    stop_gateway(&gateway);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.out, with_port(c.out, gateway.port));
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(gateway.received, c.sent);
    if (!c.udp && c.orderly) {
      EXPECT_TRUE(gateway.orderly_end);
      EXPECT_FALSE(gateway.reset_seen);
    }
  }
}

// On a terminal the prompt must be on the screen before the client waits
// for a line: nothing is typed until it has been read back.
TEST(Exchange, PromptReachesATerminalBeforeAnyInput) {
  if (!client_is_native()) GTEST_SKIP() << "the terminal test runs the native client";
  FakeGateway gateway;
  start_gateway(&gateway, false, {reply("completeir,2:1,1\r")});
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave_name = ::ptsname(master);
  const std::string port = std::to_string(gateway.port);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int slave = ::open(slave_name.c_str(), O_RDWR);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::execl(QUILLET_SEND_PATH, QUILLET_SEND_PATH, "-n", "127.0.0.1", "-e", port.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string screen;
  const auto read_until = [&](const std::string& wanted) {
    return read_until_seen(master, &screen, wanted, 10000);
  };

  // The terminal turns each "\n" into "\r\n".
  EXPECT_TRUE(read_until("Connection established...\r\nEnter CCF Code\r\n"));
  const std::string typed = kCode + "\n";
  ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_TRUE(read_until("Response From Quillet is completeir,2:1,1\r\r\nEnter CCF Code\r\n"));
  ASSERT_EQ(::write(master, "\n", 1), 1);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 100 && (done = ::waitpid(pid, &status, WNOHANG)) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ::close(master);
  stop_gateway(&gateway);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(gateway.received, "sendir,2:1,1,38000,3,3,341,170\r");
}

// A script that drives the client through pipes must see the echo while
// the gateway is still silent, and the next prompt before it types again.
TEST(Exchange, PipesSeeEachMessageBeforeTheClientWaits) {
  if (!client_is_native()) GTEST_SKIP() << "drives the native client";
  SimProcess sim = start_sim({"--delay", "1500", "--max-commands", "1"});
  ASSERT_NE(sim.port, 0) << sim.out;
  int in[2], out[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const std::string port = std::to_string(sim.port);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::execl(QUILLET_SEND_PATH, QUILLET_SEND_PATH, "-n", "127.0.0.1", "-e", port.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  std::string seen;
  const auto read_until = [&](const std::string& wanted, int limit_ms) {
    return read_until_seen(out[0], &seen, wanted, limit_ms);
  };

  EXPECT_TRUE(read_until(connected(sim.port) + kPrompt, 5000)) << seen;
  const std::string typed = kCode + "\n";
  ASSERT_EQ(::write(in[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // Well inside the simulator's delay: the reply cannot have come yet.
  const auto typed_at = std::chrono::steady_clock::now();
  EXPECT_TRUE(read_until(kPrompt + sent("sendir,2:1,1,38000,3,3,341,170\r"), 1000)) << seen;
  EXPECT_LT(std::chrono::steady_clock::now() - typed_at, std::chrono::milliseconds(1500));
  EXPECT_TRUE(read_until("Response From Quillet is completeir,2:1,1\r\n" + kPrompt, 5000)) << seen;
  ::close(in[1]);
  read_until("never", 2000);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  finish_sim(&sim);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
