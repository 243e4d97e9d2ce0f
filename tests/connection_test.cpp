// Start-up, the usage text and connection set-up, on the real executable.
#include <gtest/gtest.h>

#include <netdb.h>

#include "app/settings.h"
#include "fake_gateway.h"
#include "run_client.h"

namespace {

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

TEST(Usage, WrongCommandLinesGetTheUsageTextAndStatus1) {
  const std::vector<std::vector<std::string>> lines = {
      {"-n", "127.0.0.1", "-x"},        {"-n", "127.0.0.1", "-p", "xyz"},
      {"-n", "127.0.0.1", "-p", "tc"},  {"-n", "127.0.0.1", "-pTCP"},
      {"-n", "127.0.0.1", "-"},         {"-n", "127.0.0.1", "-m", "1", "-n"},
      {"-n", "127.0.0.1", "-e", "0"},   {"-n", "127.0.0.1", "-e", "08"},
      {"-n", "127.0.0.1", "extra"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(args.back());
    const ClientRun run = run_client(args);
    EXPECT_EQ(run.err, usage_text());
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
}

TEST(Usage, OverLongAddressIsRefusedBeforeConnecting) {
  FakeGateway gateway;
  start_gateway(&gateway, false, {}, 1500);
  const std::string module(300, '1'), connector(175, '2');
  const ClientRun run = run_client({"-n", "127.0.0.1", "-e", std::to_string(gateway.port), "-m",
                                    module, "-c", connector});
  stop_gateway(&gateway);
  EXPECT_EQ(run.err, "Module and connector texts may have at most 474 characters together\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(gateway.received, "");
  EXPECT_FALSE(gateway.orderly_end);  // nobody connected

  // One character less is fine.
  FakeGateway again;
  start_gateway(&again, false, {});
  const ClientRun fits = run_client({"-n", "127.0.0.1", "-e", std::to_string(again.port), "-m",
                                     module, "-c", connector.substr(1)});
  stop_gateway(&again);
  EXPECT_EQ(fits.status, 0);
  EXPECT_EQ(fits.err, "");
}

TEST(Connection, StreamAndDatagramConnectAndCloseInOrder) {
  for (const bool udp : {false, true}) {
    SCOPED_TRACE(udp ? "udp" : "tcp");
    FakeGateway gateway;
    start_gateway(&gateway, udp, {}, udp ? 200 : 10000);
    std::vector<std::string> args = {"-n", "127.0.0.1", "-e", std::to_string(gateway.port)};
    if (udp) args.insert(args.end(), {"-p", "UDP"});
    const ClientRun run = run_client(args);
    stop_gateway(&gateway);
    EXPECT_EQ(run.out, with_port("Client attempting connection to: 127.0.0.1 port: {port}\n"
                                 "Connection established...\n"
                                 "Enter CCF Code\n",
                                 gateway.port));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    if (!udp) {
      EXPECT_TRUE(gateway.orderly_end);
    }
    EXPECT_FALSE(gateway.reset_seen);
  }
}

TEST(Connection, OptionFourAsksForIpv4Only) {
  FakeGateway gateway;
  start_gateway(&gateway, false, {});
  const ClientRun run =
      run_client({"-n", "127.0.0.1", "-4", "-e", std::to_string(gateway.port)});
  stop_gateway(&gateway);
  EXPECT_EQ(run.out, with_port("Client attempting connection to: 127.0.0.1 port: {port}\n"
                               "Connection established...\nEnter CCF Code\n",
                               gateway.port));
  // ::1 under -4 is no IPv4 address: the resolver refuses it.
  const ClientRun v6 = run_client({"-n", "::1", "-4", "-e", "4998"});
  EXPECT_EQ(v6.out, "");
  EXPECT_EQ(v6.err, "getaddrinfo failed: " + std::to_string(client_error(EAI_ADDRFAMILY)) + "\n");
  EXPECT_EQ(v6.status, 0);
}

TEST(Connection, RefusedConnectionIsReportedOnStandardOutput) {
  const int port = closed_port();
  const ClientRun run = run_client({"-n", "127.0.0.1", "-e", std::to_string(port)});
  EXPECT_EQ(run.out, with_port("Client attempting connection to: 127.0.0.1 port: {port}\n"
                               "Unable to establish connection...\n",
                               port));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(Connection, UnknownServiceNameIsAResolverFailure) {
  const ClientRun run = run_client({"-n", "127.0.0.1", "-e", "no-such-service-here"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "getaddrinfo failed: " + std::to_string(client_error(EAI_SERVICE)) + "\n");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
