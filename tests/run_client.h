// SPDX-License-Identifier: MIT
// Runs the real quillet-send with piped standard streams, bounded in time.
// Every run talks to loopback only: the arguments must begin with -n and
// a loopback address, so that not even a parsing fault can reach out.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"

struct ClientRun {
  std::string out;  // with Streams::kOnePipe, standard error too
  std::string err;
  int status = -1000;  // exit status, or -1000 when it did not exit normally
  int signal = 0;      // the signal that ended it, if one did
  bool timed_out = false;
};

struct ClientInput {
  std::vector<std::string> chunks;  // written in turn, each its own write
  int pause_ms = 0;                 // between chunks
};

struct RunOptions {
  int time_limit_ms = 10000;
  Streams streams = Streams::kSeparate;
  std::vector<std::string> wrapper;      // runs the client, such as valgrind
  std::vector<std::string> environment;  // "NAME=value", added to the client's
};

ClientRun run_client(const std::vector<std::string>& args, const ClientInput& input,
                     const RunOptions& options);

// The same with the options given in turn.
ClientRun run_client(const std::vector<std::string>& args, const ClientInput& input = {},
                     int time_limit_ms = 10000, const std::vector<std::string>& wrapper = {},
                     const std::vector<std::string>& environment = {});

// Starts the client for a test that talks to it as it goes; the returned
// process is killed and reaped when it goes out of scope.
ChildProcess start_client(const std::vector<std::string>& args,
                          Streams streams = Streams::kSeparate,
                          const std::vector<std::string>& environment = {});

// Environment entries that preload `library` into the client, a sanitized
// one included.
std::vector<std::string> preload(const std::string& library);

// The client's peak resident memory in KiB for `args` and `input`, or -1.
long client_peak_rss_kib(const std::vector<std::string>& args, const ClientInput& input,
                         ClientRun* run);

// The client under test is the native build unless QUILLET_CLIENT names
// another command, words joined by "|" (such as an emulator and the
// Windows build). QUILLET_CLIENT_KIND=windows says that its output is in
// text mode and its socket errors are Windows codes; QUILLET_CLIENT_NAME is
// the program name it shows in its usage text.
bool client_is_native();
// A POSIX client, native or under an emulator: the host kernel reports
// resets, refusals and timing as it does for the native one.
bool client_is_posix();
const std::string& client_program_name();

// The code the client under test reports for a POSIX errno or EAI_ value.
int client_error(int posix_code);
