// SPDX-License-Identifier: MIT
#include "sim_process.h"

#include <cstdlib>
#include <stdexcept>

#include <unistd.h>

#include "child_process.h"

SimProcess start_sim(const std::vector<std::string>& args,
                     const std::vector<std::string>& wrapper) {
  for (const std::string& a : args) {
    if (a == "--bind") throw std::logic_error("tests run the simulator on loopback only");
  }
  // The wrapper's words come first, so the program it names gets the simulator's path and options
  // as its own arguments.
  std::vector<std::string> argv = wrapper;
  for (const char* word : {QUILLET_SIM_PATH, "--port", "0"}) argv.emplace_back(word);
  argv.insert(argv.end(), args.begin(), args.end());
  SimProcess sim;
  sim.process = start_process(argv, Streams::kOnePipe);
  close_input(&sim.process);
  read_until_seen(sim.process.output, &sim.out, "\n", 10000);
  const std::string prefix = "quillet-sim listening on 127.0.0.1 port ";
  // A first line of any other form leaves the port at 0, which callers check; atoi stops at the
  // blank after the number.
  if (sim.out.rfind(prefix, 0) == 0) sim.port = std::atoi(sim.out.c_str() + prefix.size());
  return sim;
}

void finish_sim(SimProcess* sim, int time_limit_ms) {
  if (sim->process.pid <= 0) return;
  const bool ended = read_to_end(sim->process.output, &sim->out, time_limit_ms);
  // Once the output has ended, the exit should follow within a second; after a time-out no more
  // time is given.
  wait_process(&sim->process, ended ? 1000 : 0);
  sim->status = sim->process.status;
  ::close(sim->process.output);
  sim->process.output = -1;
}
