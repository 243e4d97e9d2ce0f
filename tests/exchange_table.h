// SPDX-License-Identifier: MIT
// A row of an end-to-end table: one run of the real client against a
// scripted loopback gateway, whole outputs compared byte for byte. Rows are
// built by naming what differs from a plain run:
//   exchange("two_lines").typing(...).gateway_does({...}).prints(...)
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "fake_gateway.h"
#include "run_client.h"

struct ExchangeCase {
  std::string name;
  Transport transport = Transport::kStream;
  std::vector<std::string> args;  // after -n 127.0.0.1 -e PORT
  std::vector<std::string> environment;
  Streams streams = Streams::kSeparate;
  ClientInput input;
  std::vector<GatewayAction> script;
  std::string out;  // after the connection lines
  std::string err;
  std::string received;      // what the gateway got
  bool fin_expected = true;  // the client ends a stream with a FIN
  bool posix_only = false;   // how the platform reports it differs elsewhere

  ExchangeCase& over(Transport t);
  ExchangeCase& with_args(std::vector<std::string> a);
  ExchangeCase& with_environment(std::vector<std::string> e);
  ExchangeCase& errors_on_the_output_pipe();  // 2>&1: `out` holds both streams
  ExchangeCase& typing(std::string text);     // all input in one write
  ExchangeCase& typing_in_reads(std::vector<std::string> chunks, int pause_ms);
  ExchangeCase& gateway_does(std::vector<GatewayAction> s);
  ExchangeCase& prints(std::string text);
  ExchangeCase& prints_error(std::string text);
  ExchangeCase& gateway_gets(std::string text);
  ExchangeCase& leaves_without_fin();
  ExchangeCase& posix_client_only();  // a reset: other platforms report it their way
};

// A row that connects, types nothing and expects only the connection lines.
ExchangeCase exchange(std::string name);

void PrintTo(const ExchangeCase& c, std::ostream* os);

// Runs the row and checks everything it says.
void check_exchange(const ExchangeCase& c);
