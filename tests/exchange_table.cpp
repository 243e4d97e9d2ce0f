// SPDX-License-Identifier: MIT
#include "exchange_table.h"

#include <gtest/gtest.h>

#include <utility>

#include "client_text.h"

// Turns a row into one run of the client and the checks on it. exchange gives a row with the
// defaults, and the chained calls each fill in part of it and return the same row. check_exchange
// then starts a gateway with the row's script, runs the client against its port with the row's
// arguments, input and environment, and stops the gateway before comparing what both sides saw.
ExchangeCase exchange(std::string name) {
  ExchangeCase c;
  c.name = std::move(name);
  return c;
}

// The reference is to the row that exchange returned, a temporary, so a chain must be copied
// before its full expression ends, as a list of rows does.
ExchangeCase& ExchangeCase::over(Transport t) {
  transport = t;
  return *this;
}
ExchangeCase& ExchangeCase::with_args(std::vector<std::string> a) {
  args = std::move(a);
  return *this;
}
ExchangeCase& ExchangeCase::with_environment(std::vector<std::string> e) {
  environment = std::move(e);
  return *this;
}
ExchangeCase& ExchangeCase::errors_on_the_output_pipe() {
  streams = Streams::kOnePipe;
  return *this;
}
ExchangeCase& ExchangeCase::typing(std::string text) {
  input = {{std::move(text)}, 0};
  return *this;
}
ExchangeCase& ExchangeCase::typing_in_reads(std::vector<std::string> chunks, int pause_ms) {
  input = {std::move(chunks), pause_ms};
  return *this;
}
ExchangeCase& ExchangeCase::gateway_does(std::vector<GatewayAction> s) {
  script = std::move(s);
  return *this;
}
ExchangeCase& ExchangeCase::prints(std::string text) {
  out = std::move(text);
  return *this;
}
ExchangeCase& ExchangeCase::prints_error(std::string text) {
  err = std::move(text);
  return *this;
}
ExchangeCase& ExchangeCase::gateway_gets(std::string text) {
  received = std::move(text);
  return *this;
}
ExchangeCase& ExchangeCase::leaves_without_fin() {
  fin_expected = false;
  return *this;
}
ExchangeCase& ExchangeCase::posix_client_only() {
  posix_only = true;
  return *this;
}

void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

void check_exchange(const ExchangeCase& c) {
  if (c.posix_only && !client_is_posix()) {
    // The skip returns from this function only; the caller carries on.
    GTEST_SKIP() << "the platform reports this in its own way";
  }
  FakeGateway gateway;
  start_gateway(&gateway, c.transport, c.script);
  std::vector<std::string> args = {"-n", "127.0.0.1", "-e", std::to_string(gateway.port)};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunOptions options;
  options.streams = c.streams;
  options.environment = c.environment;
  const ClientRun run = run_client(args, c.input, options);
  stop_gateway(&gateway);
  EXPECT_FALSE(run.timed_out);
  // The port is known only at run time, so the connection lines are added here and rows leave them
  // out.
  EXPECT_EQ(run.out, connected(gateway.port) + c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(gateway.received, c.received);
  if (c.transport == Transport::kStream && c.fin_expected) {
    EXPECT_TRUE(gateway.orderly_end);
    EXPECT_FALSE(gateway.reset_seen);
  }
}
