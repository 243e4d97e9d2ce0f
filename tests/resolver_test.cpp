// SPDX-License-Identifier: MIT
// Resolver and socket paths that need an odd answer from the platform,
// given by a resolver preloaded into the client.
#include <gtest/gtest.h>

#include <netdb.h>

#include <cerrno>
#include <string>
#include <vector>

#include "client_text.h"
#include "fake_gateway.h"
#include "row_name.h"
#include "run_client.h"
#include "temp_file.h"

namespace {

// Runs the real client with a resolver library preloaded that takes its orders from the
// environment, then checks the client's output against the exact sequence of resolver and socket
// calls. Each test builds a mode string, hands it with the client's arguments to run_interposed,
// and gets back the run and the call log together. Tests that need a live peer start a gateway
// first, so its port can go into the mode string, and stop it before reading what it recorded.
// Failures without a peer are table rows run through one parameterised test.
struct Interposed {
  ClientRun run;
  std::string calls;  // the resolver calls, in order
};

Interposed run_interposed(const std::string& mode, const std::vector<std::string>& args,
                          const ClientInput& input = {}) {
  // The log must outlive the run: the client's process writes to it, and it is read back only
  // after run_client has returned.
  const TempFile log("resolver");
  std::vector<std::string> environment = preload(QUILLET_FAKE_RESOLVER_PATH);
  environment.push_back("QS_FAKE_RESOLVER=" + mode);
  environment.push_back("QS_FAKE_RESOLVER_LOG=" + log.path);
  Interposed result;
  // The 10000 is the time limit in milliseconds and the empty list is the wrapper, both given only
  // to reach the environment parameter.
  result.run = run_client(args, input, 10000, {}, environment);
  result.calls = read_file(log.path);
  return result;
}

// The order is the order of the addresses offered: ports(4001, 4002) gives "ports:4001,4002", so
// 4001 is tried first.
std::string ports(int first, int second) {
  return "ports:" + std::to_string(first) + "," + std::to_string(second);
}

TEST(PosixResolver, FirstAddressRefusesTheSecondConnects) {
  FakeGateway gateway;
  start_gateway(&gateway, Transport::kStream, {});
  const int refusing = closed_port();
  const Interposed r = run_interposed(ports(refusing, gateway.port), {"-n", "127.0.0.1"});
  stop_gateway(&gateway);
  EXPECT_EQ(r.run.out, attempt(refusing) + connected(gateway.port) + kPrompt);
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.run.status, 0);
  // Each address costs one socket and one getnameinfo call; the list is freed once, after the last
  // attempt.
  EXPECT_EQ(r.calls, "getaddrinfo\nsocket\ngetnameinfo\nsocket\ngetnameinfo\nfreeaddrinfo\n");
  EXPECT_TRUE(gateway.orderly_end);
}

// Once an address has taken the connection the rest are not tried: no
// second attempt, and the connected socket is the one used and closed.
TEST(PosixResolver, FirstAddressConnectsTheSecondIsNotTried) {
  FakeGateway gateway;
  start_gateway(&gateway, Transport::kStream, {reply(completed(1))});
  const int closed = closed_port();
  const Interposed r =
      run_interposed(ports(gateway.port, closed), {"-n", "127.0.0.1"}, {{kSampleLine}});
  stop_gateway(&gateway);
  EXPECT_EQ(r.run.out,
            connected(gateway.port) + round_trip(sample_command(1), completed(1)) + kPrompt);
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.run.status, 0);
  // A second socket line here would mean that the closed port had been tried too.
  EXPECT_EQ(r.calls, "getaddrinfo\nsocket\ngetnameinfo\nfreeaddrinfo\n");
  EXPECT_EQ(gateway.received, sample_command(1));
  EXPECT_TRUE(gateway.orderly_end);
}

TEST(PosixResolver, AllAddressesRefuse) {
  const int a = closed_port(), b = closed_port();
  const Interposed r = run_interposed(ports(a, b), {"-n", "127.0.0.1"});
  EXPECT_EQ(r.run.out, attempt(a) + attempt(b) + "Unable to establish connection...\n");
  EXPECT_EQ(r.run.err, "");
  // The status is 0 even when no address connects, so only the output tells this run from a
  // successful one.
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.calls, "getaddrinfo\nsocket\ngetnameinfo\nsocket\ngetnameinfo\nfreeaddrinfo\n");
}

// The attempt line shows the port as a number, also where the services
// database has a name for it.
TEST(PosixResolver, AttemptShowsANamedPortAsItsNumber) {
  const servent* named = ::getservbyname("tcpmux", "tcp");
  if (named == nullptr) named = ::getservbyname("discard", "tcp");
  if (named == nullptr) GTEST_SKIP() << "no services database names a port here";
  // s_port is in network byte order. For tcpmux, port 1, a little-endian host would read 256
  // without ntohs.
  const int port = ntohs(static_cast<uint16_t>(named->s_port));
  FakeGateway gateway;
  start_gateway(&gateway, Transport::kStream, {});
  const Interposed r = run_interposed(ports(port, gateway.port), {"-n", "127.0.0.1"});
  stop_gateway(&gateway);
  EXPECT_EQ(r.run.out, attempt(port) + connected(gateway.port) + kPrompt);
  EXPECT_EQ(r.run.status, 0);
}

struct ResolverFailure {
  std::string name;
  std::string mode;  // what the preloaded resolver does
  std::string err;
  std::string calls;  // the calls it saw, in order
};

// Found by argument-dependent lookup, so it has to stay in the namespace of ResolverFailure.
void PrintTo(const ResolverFailure& row, std::ostream* os) { *os << row.name; }

class PosixResolverFailures : public testing::TestWithParam<ResolverFailure> {};

TEST_P(PosixResolverFailures, ReportInOrderAndReleaseTheList) {
  const ResolverFailure& c = GetParam();
  const Interposed r = run_interposed(c.mode, {"-n", "127.0.0.1", "-e", "4998"});
  // No row gets as far as an attempt line, so standard output stays empty.
  EXPECT_EQ(r.run.out, "");
  EXPECT_EQ(r.run.err, c.err);
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.calls, c.calls);
}

// With the empty prefix a test is named like
// PosixResolverFailures.ReportInOrderAndReleaseTheList/empty_list. Codes come from the macros
// because their values differ between platforms. An empty list is never freed, while a failing
// socket or getnameinfo call must still be followed by freeaddrinfo.
INSTANTIATE_TEST_SUITE_P(
    , PosixResolverFailures,
    testing::Values(ResolverFailure{"empty_list", "empty",
                                    "Server (127.0.0.1) name could not be resolved!\n",
                                    "getaddrinfo\n"},
                    ResolverFailure{"nameinfo_fails", "nameinfo-fails",
                                    "getnameinfo failed: " + std::to_string(EAI_FAIL) +
                                        "\nshutdown failed: " + std::to_string(ENOTCONN) + "\n",
                                    "getaddrinfo\nsocket\ngetnameinfo\nfreeaddrinfo\n"},
                    ResolverFailure{"socket_fails", "socket-fails",
                                    "socket failed: " + std::to_string(EMFILE) + "\n",
                                    "getaddrinfo\nsocket\nfreeaddrinfo\n"}),
    row_name<ResolverFailure>);

}  // namespace
