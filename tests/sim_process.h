// quillet-sim running in the background on a loopback port it picked. The
// handle owns the process: when it goes, a simulator still running is
// killed and reaped.
#pragma once

#include <string>
#include <vector>

struct SimProcess {
  int pid = -1;
  int out_fd = -1;  // its standard output and error
  int port = 0;
  std::string out;  // everything it printed, once finished
  int status = -1000;

  SimProcess() = default;
  SimProcess(SimProcess&& other) noexcept;
  SimProcess& operator=(SimProcess&& other) noexcept;
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess();
};

// Starts quillet-sim with --port 0 and `args`, and reads the port from its
// first line. Binds loopback only: `args` must not name another address.
// `wrapper`, if given, starts the simulator (as a shell script would).
SimProcess start_sim(const std::vector<std::string>& args,
                     const std::vector<std::string>& wrapper = {});

// Waits for the simulator to end by itself (killing it after the time
// limit) and collects its output.
void finish_sim(SimProcess* sim, int time_limit_ms = 10000);
