// Runs the real quillet-send with piped standard streams, bounded in time.
#pragma once

#include <string>
#include <vector>

struct ClientRun {
  std::string out;
  std::string err;
  int status = -1000;  // exit status, or -1000 when it did not exit normally
  int signal = 0;      // the signal that ended it, if one did
  bool timed_out = false;
};

struct ClientInput {
  std::vector<std::string> chunks;  // written in turn, each its own write
  int pause_ms = 0;                 // between chunks
};

// Every run talks to loopback only: the arguments must begin with -n and
// a loopback address, so that not even a parsing fault can reach out.
ClientRun run_client(const std::vector<std::string>& args, const ClientInput& input = {},
                     int time_limit_ms = 10000);

// Replaces every "{port}" in `text` with `port`.
std::string with_port(std::string text, int port);
