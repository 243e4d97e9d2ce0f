// SPDX-License-Identifier: MIT
// Programs started as a user's shell starts them: SIGPIPE at its default,
// no signal blocked, only the standard three descriptors open. A
// ChildProcess owns its process and descriptors: when it goes, the process
// is killed and reaped, so a failed assertion leaves nothing behind.
#pragma once

#include <string>
#include <vector>

enum class Streams {
  kSeparate,  // standard output and standard error each on a pipe
  kOnePipe,   // both on one pipe, as with 2>&1
  kTerminal,  // all three on a pseudo-terminal
};

struct ChildProcess {
  int pid = -1;
  int input = -1;      // writes to its standard input (the terminal, with kTerminal)
  int output = -1;     // reads its standard output (and error unless kSeparate)
  int error = -1;      // reads its standard error, with kSeparate only
  int status = -1000;  // exit status once it has ended, -1000 if it did not exit
  int signal = 0;      // the signal that ended it, if one did

  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();
};

// What some parents leave a program with: a standard stream closed, as
// daemons and schedulers do, or one whose open file someone else made
// non-blocking.
struct Inherited {
  int closed = -1;                  // 0, 1 or 2: started closed
  bool nonblocking_input = false;   // standard input's open file is non-blocking
  bool nonblocking_output = false;  // the same for standard output's (and error's)
};

// Starts `argv` (searched on PATH) with `environment` entries ("NAME=value")
// added to or replacing the inherited ones, and its streams as `inherited`
// says. Throws when it cannot start.
ChildProcess start_process(const std::vector<std::string>& argv, Streams streams,
                           const std::vector<std::string>& environment = {},
                           const Inherited& inherited = {});

// Closes the write end of the child's standard input: end of input.
void close_input(ChildProcess* child);

// Waits up to `limit_ms` for the child to end by itself, then kills it;
// records how it ended. True when it ended by itself.
bool wait_process(ChildProcess* child, int limit_ms);

// Reads from `fd` into `text` until `wanted` is in it, the stream ends or
// `limit_ms` pass; true when `wanted` was seen.
bool read_until_seen(int fd, std::string* text, const std::string& wanted, int limit_ms);

// Reads from `fd` into `text` until the stream ends (true) or `limit_ms`
// pass (false).
bool read_to_end(int fd, std::string* text, int limit_ms);
