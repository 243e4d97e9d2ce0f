// Resolver and socket paths that need an odd answer from the platform,
// given by a resolver preloaded into the client.
#include <gtest/gtest.h>

#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fake_gateway.h"
#include "run_client.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Interposed {
  ClientRun run;
  std::string calls;  // the resolver calls, in order
};

Interposed run_interposed(const std::string& mode, const std::vector<std::string>& args) {
  char log[] = "/tmp/quillet-resolver-XXXXXX";
  const int fd = ::mkstemp(log);
  ::close(fd);
  Interposed result;
  const char* asan = std::getenv("ASAN_OPTIONS");
  result.run = run_client(
      args, {}, 10000, {},
      {std::string("LD_PRELOAD=") + QUILLET_FAKE_RESOLVER_PATH, "QS_FAKE_RESOLVER=" + mode,
       std::string("QS_FAKE_RESOLVER_LOG=") + log,
       // A sanitized client wants its runtime first; the preload comes first instead.
       std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"});
  result.calls = read_file(log);
  std::remove(log);
  return result;
}

std::string attempt(int port) {
  return "Client attempting connection to: 127.0.0.1 port: " + std::to_string(port) + "\n";
}

TEST(Resolver, FirstAddressRefusesTheSecondConnects) {
  FakeGateway gateway;
  start_gateway(&gateway, false, {});
  const int refusing = closed_port();
  const Interposed r =
      run_interposed("ports:" + std::to_string(refusing) + "," + std::to_string(gateway.port),
                     {"-n", "127.0.0.1"});
  stop_gateway(&gateway);
  EXPECT_EQ(r.run.out, attempt(refusing) + attempt(gateway.port) +
                           "Connection established...\nEnter CCF Code\n");
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.calls, "getaddrinfo\nsocket\ngetnameinfo\nsocket\ngetnameinfo\nfreeaddrinfo\n");
  EXPECT_TRUE(gateway.orderly_end);
}

TEST(Resolver, AllAddressesRefuse) {
  const int a = closed_port(), b = closed_port();
  const Interposed r =
      run_interposed("ports:" + std::to_string(a) + "," + std::to_string(b), {"-n", "127.0.0.1"});
  EXPECT_EQ(r.run.out, attempt(a) + attempt(b) + "Unable to establish connection...\n");
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.calls, "getaddrinfo\nsocket\ngetnameinfo\nsocket\ngetnameinfo\nfreeaddrinfo\n");
}

TEST(Resolver, FailuresReportInOrderAndReleaseTheList) {
  struct Case {
    const char* mode;
    std::string err;
    std::string calls;
  };
  const std::vector<Case> cases = {
      {"empty", "Server (127.0.0.1) name could not be resolved!\n", "getaddrinfo\n"},
      {"nameinfo-fails",
       "getnameinfo failed: " + std::to_string(EAI_FAIL) + "\nshutdown failed: " +
           std::to_string(ENOTCONN) + "\n",
       "getaddrinfo\nsocket\ngetnameinfo\nfreeaddrinfo\n"},
      {"socket-fails", "socket failed: " + std::to_string(EMFILE) + "\n",
       "getaddrinfo\nsocket\nfreeaddrinfo\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Interposed r = run_interposed(c.mode, {"-n", "127.0.0.1", "-e", "4998"});
    EXPECT_EQ(r.run.out, "");
    EXPECT_EQ(r.run.err, c.err);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.calls, c.calls);
  }
}

}  // namespace
