#include "sim_process.h"

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"

namespace {

void end_sim(SimProcess* sim) {
  if (sim->out_fd >= 0) ::close(sim->out_fd);
  sim->out_fd = -1;
  if (sim->pid > 0) {
    ::kill(sim->pid, SIGKILL);
    int wait_status = 0;
    ::waitpid(sim->pid, &wait_status, 0);
  }
  sim->pid = -1;
}

}  // namespace

SimProcess::SimProcess(SimProcess&& other) noexcept { *this = std::move(other); }

SimProcess& SimProcess::operator=(SimProcess&& other) noexcept {
  if (this == &other) return *this;
  end_sim(this);
  pid = other.pid;
  out_fd = other.out_fd;
  port = other.port;
  out = std::move(other.out);
  status = other.status;
  other.pid = other.out_fd = -1;
  return *this;
}

SimProcess::~SimProcess() { end_sim(this); }

SimProcess start_sim(const std::vector<std::string>& args,
                     const std::vector<std::string>& wrapper) {
  for (const std::string& a : args) {
    if (a == "--bind") throw std::logic_error("tests run the simulator on loopback only");
  }
  std::vector<std::string> argv = wrapper;
  for (const char* word : {QUILLET_SIM_PATH, "--port", "0"}) argv.emplace_back(word);
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess child = start_process(argv, Streams::kOnePipe);
  close_input(&child);
  SimProcess sim;
  sim.pid = child.pid;
  sim.out_fd = child.output;
  child.pid = child.output = -1;  // the handle owns them now
  read_until_seen(sim.out_fd, &sim.out, "\n", 10000);
  const std::string prefix = "quillet-sim listening on 127.0.0.1 port ";
  if (sim.out.rfind(prefix, 0) == 0) sim.port = std::atoi(sim.out.c_str() + prefix.size());
  return sim;
}

void finish_sim(SimProcess* sim, int time_limit_ms) {
  if (sim->pid <= 0) return;
  ChildProcess child;  // borrows the process to wait on it
  child.pid = sim->pid;
  const bool ended = read_to_end(sim->out_fd, &sim->out, time_limit_ms);
  wait_process(&child, ended ? 1000 : 0);
  sim->status = child.status;
  sim->pid = -1;
  ::close(sim->out_fd);
  sim->out_fd = -1;
}
