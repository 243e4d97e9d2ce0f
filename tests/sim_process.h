// SPDX-License-Identifier: MIT
// quillet-sim running in the background on a loopback port it picked. The
// handle owns the process: when it goes, a simulator still running is
// killed and reaped.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"

struct SimProcess {
  ChildProcess process;  // its output is standard output and error together
  int port = 0;
  std::string out;  // everything it printed, once finished
  int status = -1000;
};

// Starts quillet-sim with --port 0 and `args`, and reads the port from its
// first line. Binds loopback only: `args` must not name another address.
// `wrapper`, if given, starts the simulator (as a shell script would).
SimProcess start_sim(const std::vector<std::string>& args,
                     const std::vector<std::string>& wrapper = {});

// Waits for the simulator to end by itself (killing it after the time
// limit) and collects its output.
void finish_sim(SimProcess* sim, int time_limit_ms = 10000);
