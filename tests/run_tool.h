// SPDX-License-Identifier: MIT
// Runs a program beside the client (such as quillet-ccf) as a shell would:
// default signal dispositions, real pipes for its three standard streams,
// bounded in time.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
  std::string out;
  std::string err;
  int status = -1000;  // exit status, or -1000 when it did not exit normally
  int signal = 0;      // the signal that ended it, if one did
  bool timed_out = false;
  int answered_in_turn = 0;  // run_tool_in_turn: lines answered before the next was written
};

// Runs `program` with `args`, writes `input` to its standard input and
// closes it, and collects both outputs. Stops it after `time_limit_ms`.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::string& input = "", int time_limit_ms = 10000);

// As run_tool, but stops reading its standard output after `keep` bytes
// and closes the pipe, as `| head -c` would.
ToolRun run_tool_closing_early(const std::string& program, const std::vector<std::string>& args,
                               const std::string& input, std::size_t keep,
                               int time_limit_ms = 10000);

// Writes `lines` one at a time, each only once the output of the one
// before has arrived (waiting up to `wait_ms` for it), as a script driving
// the program through pipes would; then closes its input and collects the rest.
ToolRun run_tool_in_turn(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& lines, int wait_ms = 3000);
