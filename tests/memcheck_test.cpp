// valgrind's view of every ending: no error, no leak, no descriptor left
// open beyond the standard three.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fake_gateway.h"
#include "run_client.h"

namespace {

bool have_valgrind() { return std::system("valgrind --version >/dev/null 2>&1") == 0; }

TEST(Memcheck, EveryEndingIsClean) {
#ifdef QUILLET_SANITIZED
  GTEST_SKIP() << "valgrind does not run sanitized programs";
#endif
  if (!have_valgrind()) GTEST_SKIP() << "valgrind is not installed";
  const std::string code = "0000 006D 0001 0000 0155 00AA\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "{port}" is the gateway's
    std::string input;
    int status;
    bool connects = true;
    bool protocol_udp = false;
  };
  const int refused = closed_port();
  const std::vector<Case> cases = {
      {"normal", {"-n", "127.0.0.1", "-e", "{port}"}, code + code + "\n", 0},
      {"incorrect line", {"-n", "127.0.0.1", "-e", "{port}"}, code + "0000\n", 0},
      {"refused", {"-n", "127.0.0.1", "-e", std::to_string(refused)}, "", 0, false},
      {"usage", {"-n", "127.0.0.1", "-x"}, "", 1, false},
      {"endpoint refused", {"-n", "127.0.0.1", "-e", "0"}, "", 1, false},
      {"resolver failure", {"-n", "127.0.0.1", "-e", "no-such-service-here"}, "", 0, false},
      {"udp", {"-n", "127.0.0.1", "-p", "udp", "-e", "{port}"}, code + "\n", 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGateway gateway;
    std::vector<GatewayAction> script = {reply("completeir,2:1,1\r")};
    if (!c.protocol_udp) script.push_back(reply("completeir,2:1,2\r"));
    start_gateway(&gateway, c.protocol_udp, script, c.connects ? 30000 : 100);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(with_port(a, gateway.port));
    char log[] = "/tmp/quillet-memcheck-XXXXXX";
    ::close(::mkstemp(log));
    const ClientRun run = run_client(
        args, {{c.input}}, 60000,
        {"valgrind", "--quiet", "--leak-check=full", "--show-leak-kinds=all",
         "--errors-for-leak-kinds=all", "--track-fds=yes", "--error-exitcode=99",
         std::string("--log-file=") + log});
    stop_gateway(&gateway);
    std::ifstream in(log);
    std::stringstream report;
    report << in.rdbuf();
    std::remove(log);
    EXPECT_EQ(run.status, c.status) << report.str();
    // With --quiet valgrind writes only what is wrong, and open descriptors.
    const std::string text = report.str();
    EXPECT_EQ(text.find("ERROR SUMMARY"), std::string::npos) << text;
    EXPECT_EQ(text.find("definitely lost"), std::string::npos) << text;
    // The one descriptor allowed beyond the standard three is valgrind's own log.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("Open file descriptor") == std::string::npos) continue;
      EXPECT_NE(line.find(log), std::string::npos) << text;
    }
  }
}

}  // namespace
