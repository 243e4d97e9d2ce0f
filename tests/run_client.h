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
// `wrapper`, if given, runs the client (a checker such as valgrind), and
// `environment` entries ("NAME=value") are added to the client's.
ClientRun run_client(const std::vector<std::string>& args, const ClientInput& input = {},
                     int time_limit_ms = 10000, const std::vector<std::string>& wrapper = {},
                     const std::vector<std::string>& environment = {});

// The client's peak resident memory in KiB for `args` and `input`, or -1.
long client_peak_rss_kib(const std::vector<std::string>& args, const ClientInput& input,
                         ClientRun* run);

// The client under test is the native build unless QUILLET_CLIENT names
// another command, words joined by "|" (such as an emulator and the
// Windows build). QUILLET_CLIENT_KIND=windows says that its output is in
// text mode and its socket errors are Windows codes; QUILLET_CLIENT_NAME is
// the program name it shows in its usage text.
bool client_is_native();
const std::string& client_program_name();

// The code the client under test reports for a POSIX errno or EAI_ value.
int client_error(int posix_code);

// Replaces every "{port}" in `text` with `port`.
std::string with_port(std::string text, int port);

// Reads from `fd` into `text` until `wanted` is in it, the stream ends or
// `limit_ms` pass; true when `wanted` was seen.
bool read_until_seen(int fd, std::string* text, const std::string& wanted, int limit_ms);

// quillet-sim running in the background on a loopback port it picked.
struct SimProcess {
  int pid = -1;
  int out_fd = -1;
  int port = 0;
  std::string out;  // everything it printed, once finished
  int status = -1000;
};

// Starts quillet-sim with --port 0 and `args`, and reads the port from its
// first line. Binds loopback only: `args` must not name another address.
SimProcess start_sim(const std::vector<std::string>& args);

// Waits for the simulator to end by itself (killing it after the time
// limit) and collects its output.
void finish_sim(SimProcess* sim, int time_limit_ms = 10000);
