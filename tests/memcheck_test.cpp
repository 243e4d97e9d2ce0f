// SPDX-License-Identifier: MIT
// valgrind's view of every ending: no error, no leak, no descriptor left
// open beyond the standard three.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "client_text.h"
#include "fake_gateway.h"
#include "row_name.h"
#include "run_client.h"
#include "temp_file.h"

namespace {

// Runs the client under valgrind once for each way of ending in the table, then checks its exit
// status and valgrind's log. A row gives the arguments, the input and the expected status, and
// says whether the client gets through to the fake gateway and over which transport. The test
// starts the gateway first, because its port has to be put into the arguments, and reads the log
// only after the client has ended.
bool have_valgrind() { return std::system("valgrind --version >/dev/null 2>&1") == 0; }

enum class Reaches { kGateway, kNobody };

struct Ending {
  std::string name;
  std::vector<std::string> args;  // "{port}" is the gateway's, "{closed}" a refusing port
  std::string input;
  int status;
  Reaches reaches = Reaches::kGateway;
  Transport transport = Transport::kStream;
};

void PrintTo(const Ending& row, std::ostream* os) { *os << row.name; }

// Leaves the last two fields at their defaults, a stream client that reaches the gateway. The two
// functions below take such a row by value and return it changed, so they can be wrapped around it
// in the table.
Ending ending(std::string name, std::vector<std::string> args, std::string input, int status) {
  return {std::move(name), std::move(args), std::move(input), status};
}

Ending reaching_nobody(Ending e) {
  e.reaches = Reaches::kNobody;
  return e;
}

// Sets only the gateway's side; the row's arguments must still carry "-p udp" for the client.
Ending over_udp(Ending e) {
  e.transport = Transport::kDatagram;
  return e;
}

class PosixMemcheck : public testing::TestWithParam<Ending> {};

TEST_P(PosixMemcheck, EndingIsClean) {
#ifdef QUILLET_SANITIZED
  GTEST_SKIP() << "valgrind does not run sanitized programs";
#endif
  if (!have_valgrind()) GTEST_SKIP() << "valgrind is not installed";
  const Ending& c = GetParam();
  FakeGateway gateway;
  std::vector<GatewayAction> script = {reply(completed(1))};
  // The "normal" row sends two sample lines, so the stream script has a second reply; the UDP row
  // sends one.
  if (c.transport == Transport::kStream) script.push_back(reply(completed(2)));
  start_gateway(&gateway, c.transport, script, c.reaches == Reaches::kGateway ? 30000 : 100);
  const std::string closed = std::to_string(closed_port());
  std::vector<std::string> args;
  for (const std::string& a : c.args) {
    // "{closed}" is replaced only when it is the whole argument.
    args.push_back(a == "{closed}" ? closed : with_port(a, gateway.port));
  }
  const TempFile log("memcheck");
  // Every kind of leak counts as an error, even memory still reachable at exit. On any error
  // valgrind exits with 99 in place of the client's status, and as the rows expect 0 or 1, the
  // status check below catches it.
  const ClientRun run =
      run_client(args, {{c.input}}, 60000,
                 {"valgrind", "--quiet", "--leak-check=full", "--show-leak-kinds=all",
                  "--errors-for-leak-kinds=all", "--track-fds=yes", "--error-exitcode=99",
                  "--log-file=" + log.path});
  stop_gateway(&gateway);
  const std::string text = read_file(log.path);
  EXPECT_EQ(run.status, c.status) << text;
  // With --quiet valgrind writes only what is wrong, and open descriptors.
  EXPECT_EQ(text.find("ERROR SUMMARY"), std::string::npos) << text;
  EXPECT_EQ(text.find("definitely lost"), std::string::npos) << text;
  // The one descriptor allowed beyond the standard three is valgrind's own
  // log. Every kind counts: a socket shows as "Open AF_INET socket ...".
  const std::regex open_line("^==[0-9]+== Open ");
  int open_count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_search(line, open_line)) continue;
    ++open_count;
    // A line without the log's path is a descriptor that the client left open.
    EXPECT_NE(line.find(log.path), std::string::npos) << line << "\n" << text;
  }
  // Zero would mean that no descriptors were listed at all, and the loop above would have checked
  // nothing.
  EXPECT_EQ(open_count, 1) << "the log itself is always listed\n" << text;
}

// Failing to reach the event port, refused or with an unknown service name, still ends with 0; the
// rows with a bad option or port 0 end with 1.
INSTANTIATE_TEST_SUITE_P(
    , PosixMemcheck,
    testing::Values(
        ending("normal", {"-n", "127.0.0.1", "-e", "{port}"}, kSampleLine + kSampleLine + "\n", 0),
        ending("incorrect_line", {"-n", "127.0.0.1", "-e", "{port}"}, kSampleLine + "0000\n", 0),
        reaching_nobody(ending("refused", {"-n", "127.0.0.1", "-e", "{closed}"}, "", 0)),
        reaching_nobody(ending("usage", {"-n", "127.0.0.1", "-x"}, "", 1)),
        reaching_nobody(ending("endpoint_refused", {"-n", "127.0.0.1", "-e", "0"}, "", 1)),
        reaching_nobody(ending("resolver_failure",
                               {"-n", "127.0.0.1", "-e", "no-such-service-here"}, "", 0)),
        over_udp(ending("udp", {"-n", "127.0.0.1", "-p", "udp", "-e", "{port}"}, kSampleLine + "\n",
                        0))),
    row_name<Ending>);

}  // namespace
