// SPDX-License-Identifier: MIT
// Start-up, the usage text and connection set-up, on the real executable.
#include <gtest/gtest.h>

#include <netdb.h>

#include "app/settings.h"
#include "client_text.h"
#include "fake_gateway.h"
#include "row_name.h"
#include "run_client.h"

namespace {

// The program name and the default server are taken from where the client's settings and the test
// helpers define them; the rest must match byte for byte, tabs and trailing spaces included.
std::string usage_text() {
  return "Usage\n" + client_program_name() +
         " -p [protocol] -n [server] -e [endpoint] -m [module address] -c [connector number] \n"
         "Where:\n"
         "\t-p protocol   - is one of TCP or UDP\n"
         "\t-n server     - is the string address or name of server\n"
         "\t-e endpoint   - is the port to listen on\n"
         "\t-m module     - is the IR Module number\n"
         "\t-c connector  - is the Connector on IR Module\n"
         "\t   Hit Ctrl-C to terminate it)\n"
         "\n"
         "Defaults are TCP, " +
         kDefaultServer + ", 4998, 2 and 1\n";
}

struct WrongLine {
  std::string name;
  std::vector<std::string> args;  // after -n 127.0.0.1
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WrongLine. Without it a failing row would be printed as raw bytes.
void PrintTo(const WrongLine& row, std::ostream* os) { *os << row.name; }

class UsageText : public testing::TestWithParam<WrongLine> {};

// The row's words follow a valid -n, so they alone cause the refusal. Empty standard output shows
// that the client stopped before it announced a connection attempt.
TEST_P(UsageText, WrongCommandLineGetsItAndStatus1) {
  std::vector<std::string> args = {"-n", "127.0.0.1"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const ClientRun run = run_client(args);
  EXPECT_EQ(run.err, usage_text());
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
}

// The empty first argument leaves the suite without a prefix. Row names become part of the test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, UsageText,
                         testing::Values(WrongLine{"unknown_option", {"-x"}},
                                         WrongLine{"unknown_protocol", {"-p", "xyz"}},
                                         WrongLine{"protocol_too_short", {"-p", "tc"}},
                                         WrongLine{"value_glued_to_option", {"-pTCP"}},
                                         WrongLine{"lone_dash", {"-"}},
                                         WrongLine{"option_without_value", {"-m", "1", "-n"}},
                                         WrongLine{"endpoint_0", {"-e", "0"}},
                                         WrongLine{"endpoint_with_leading_zero", {"-e", "08"}},
                                         WrongLine{"stray_word", {"extra"}}),
                         row_name<WrongLine>);

// The usage text holds the program name, which has no length limit: a
// name longer than any message buffer must still be shown whole.
TEST(Usage, AVeryLongProgramNameIsShownWhole) {
  if (!client_is_native()) GTEST_SKIP() << "names the native client through bash";
  const std::string name(5000, 'q');
  // The words after the script become $0, the client's path, and $1, the long name. exec -a
  // replaces bash with the client under that name, so the process and its status are the client's
  // own. The unknown option -x brings up the usage text.
  ChildProcess client = start_process(
      {"bash", "-c", "exec -a \"$1\" \"$0\" -n 127.0.0.1 -x", QUILLET_SEND_PATH, name},
      Streams::kSeparate);
  close_input(&client);
  std::string err;
  // Read to the end before waiting: a child blocked on a full pipe would not end by itself.
  EXPECT_TRUE(read_to_end(client.error, &err, 5000));
  EXPECT_TRUE(wait_process(&client, 5000));
  EXPECT_EQ(client.status, 1);
  // The expected text holds the usual program name, so its length is exchanged for the 5000
  // characters of the long one.
  EXPECT_EQ(err.size(), usage_text().size() - client_program_name().size() + name.size());
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // for a prefix.
  EXPECT_EQ(err.rfind("Usage\n" + name + " -p [protocol]", 0), 0u);
}

TEST(Usage, OverLongAddressIsRefusedBeforeConnecting) {
  FakeGateway gateway;
  start_gateway(&gateway, Transport::kStream, {}, 1500);
  // Together 475 characters, one more than the 474 allowed. Dropping one from the connector
  // further down gives 300 + 174, which just fits.
  const std::string module(300, '1'), connector(175, '2');
  const ClientRun run = run_client(
      {"-n", "127.0.0.1", "-e", std::to_string(gateway.port), "-m", module, "-c", connector});
  // Stopped first, so that what the gateway recorded is complete when it is checked.
  stop_gateway(&gateway);
  EXPECT_EQ(run.err, "Module and connector texts may have at most 474 characters together\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(gateway.received, "");
  EXPECT_FALSE(gateway.orderly_end);  // nobody connected

  // One character less is fine.
  FakeGateway again;
  start_gateway(&again, Transport::kStream, {});
  const ClientRun fits = run_client({"-n", "127.0.0.1", "-e", std::to_string(again.port), "-m",
                                     module, "-c", connector.substr(1)});
  stop_gateway(&again);
  EXPECT_EQ(fits.status, 0);
  EXPECT_EQ(fits.err, "");
}

// A line end in the address would split the command: the rest would reach
// the gateway as a command of its own.
TEST(Usage, LineEndInModuleOrConnectorIsRefusedBeforeConnecting) {
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string cr = "The -m text may not contain a carriage return (CR)\n";
  // In the first row the text after the CR would start a second command, "sendir,9". The -C row
  // shows that the capital letter is taken as -c and reported under that name.
  const Row rows[] = {
      {{"-m", "1:1,1,38000,1,1,1,1\rsendir,9"}, cr},
      {{"-m", "1\r"}, cr},
      {{"-m", "\n"}, "The -m text may not contain a line feed (LF)\n"},
      {{"-c", "3\nsendir,1:1"}, "The -c text may not contain a line feed (LF)\n"},
      {{"-C", "\r3"}, "The -c text may not contain a carriage return (CR)\n"},
      // The module is looked at first; the last -m is the one that counts.
      {{"-c", "\r", "-m", "1\n"}, "The -m text may not contain a line feed (LF)\n"},
      {{"-m", "\r", "-m", "1", "-c", "\n"}, "The -c text may not contain a line feed (LF)\n"},
  };
  FakeGateway gateway;
  // One gateway serves all the rows. None of them may reach it, so the checks after the loop cover
  // every run at once.
  start_gateway(&gateway, Transport::kStream, {}, 1500);
  for (const Row& row : rows) {
    std::vector<std::string> args = {"-n", "127.0.0.1", "-e", std::to_string(gateway.port)};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ClientRun run = run_client(args);
    SCOPED_TRACE(testing::PrintToString(row.args));
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
  stop_gateway(&gateway);
  EXPECT_EQ(gateway.received, "");
  EXPECT_FALSE(gateway.orderly_end);  // nobody connected
  EXPECT_FALSE(gateway.reset_seen);
}

class ConnectAndClose : public testing::TestWithParam<Transport> {};

// With no input given, the client connects, prompts once and leaves with status 0, the same over
// both transports.
TEST_P(ConnectAndClose, InOrder) {
  const bool stream = GetParam() == Transport::kStream;
  FakeGateway gateway;
  start_gateway(&gateway, GetParam(), {}, stream ? 10000 : 200);
  std::vector<std::string> args = {"-n", "127.0.0.1", "-e", std::to_string(gateway.port)};
  // TCP is the default, so only the datagram run has to name its protocol.
  if (!stream) args.insert(args.end(), {"-p", "UDP"});
  const ClientRun run = run_client(args);
  stop_gateway(&gateway);
  EXPECT_EQ(run.out, connected(gateway.port) + kPrompt);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // UDP has no connection to close, so an orderly end can be expected of the stream only.
  if (stream) {
    EXPECT_TRUE(gateway.orderly_end);
  }
  EXPECT_FALSE(gateway.reset_seen);
}

INSTANTIATE_TEST_SUITE_P(, ConnectAndClose,
                         testing::Values(Transport::kStream, Transport::kDatagram),
                         [](const testing::TestParamInfo<Transport>& info) {
                           // Names the two tests tcp and udp; otherwise they would be numbered 0
                           // and 1.
                           return info.param == Transport::kStream ? "tcp" : "udp";
                         });

TEST(Connection, OptionFourAsksForIpv4Only) {
  FakeGateway gateway;
  start_gateway(&gateway, Transport::kStream, {});
  const ClientRun run = run_client({"-n", "127.0.0.1", "-4", "-e", std::to_string(gateway.port)});
  stop_gateway(&gateway);
  EXPECT_EQ(run.out, connected(gateway.port) + kPrompt);
  // ::1 under -4 is no IPv4 address: the resolver refuses it.
  const ClientRun v6 = run_client({"-n", "::1", "-4", "-e", "4998"});
  EXPECT_EQ(v6.out, "");
  // The EAI_ numbers differ between platforms, so the expected one goes through client_error and
  // is not spelled out. The name is resolved before the attempt is announced, which is why
  // standard output stays empty.
  EXPECT_EQ(v6.err, "getaddrinfo failed: " + std::to_string(client_error(EAI_ADDRFAMILY)) + "\n");
  EXPECT_EQ(v6.status, 0);
}

// The attempt line comes before the connection is tried, so it appears here as well. The exit
// status is 0 even so: only the text tells this run from a successful one.
TEST(Connection, RefusedConnectionIsReportedOnStandardOutput) {
  const int port = closed_port();
  const ClientRun run = run_client({"-n", "127.0.0.1", "-e", std::to_string(port)});
  EXPECT_EQ(run.out, attempt(port) + "Unable to establish connection...\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// An endpoint may be a service name, so a word passes the check that turns away "0" and "08" with
// the usage text, and fails only when it is looked up.
TEST(Connection, UnknownServiceNameIsAResolverFailure) {
  const ClientRun run = run_client({"-n", "127.0.0.1", "-e", "no-such-service-here"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "getaddrinfo failed: " + std::to_string(client_error(EAI_SERVICE)) + "\n");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
