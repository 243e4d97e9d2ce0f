// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Time left for poll, never negative. Fractions are cut off, so with less than a millisecond to go
// the deadline counts as passed.
int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Sets the descriptor to -1, so closing twice does nothing and cannot hit a descriptor that has
// since been given the same number.
void close_fd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// The test process ignores SIGPIPE so that a client that leaves early
// cannot take it down through the input pipe; the child gets it back.
void ignore_sigpipe_here() {
  static const bool done = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

// The pointers lead into the strings themselves, so `texts` must outlive the list and stay
// unchanged. The null at the end is what exec needs to find where the list stops.
std::vector<char*> pointers(std::vector<std::string>* texts) {
  std::vector<char*> list;
  for (std::string& t : *texts) list.push_back(t.data());
  list.push_back(nullptr);
  return list;
}

std::vector<std::string> merged_environment(const std::vector<std::string>& added) {
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;  // an added entry wins over the inherited one
    for (const std::string& entry : added) {
      // The length includes the '=', so for "PATH=/x" the first five characters are compared and
      // an inherited PATHEXT stays. Each added entry must have the form NAME=value.
      const std::size_t name = entry.find('=') + 1;
      replaced = replaced || std::strncmp(*e, entry.c_str(), name) == 0;
    }
    if (!replaced) result.emplace_back(*e);
  }
  result.insert(result.end(), added.begin(), added.end());
  return result;
}

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void become(char* const* argv, char* const* envp, int in, int out, int err,
                         const char* terminal, const Inherited& inherited) {
  if (terminal != nullptr) {
    ::setsid();
    const int slave = ::open(terminal, O_RDWR);  // becomes the controlling terminal
    // 126 means the terminal did not open, 127 below that exec failed. _exit skips the exit
    // handlers and buffered output copied from the test process.
    if (slave < 0) ::_exit(126);
    in = out = err = slave;
  }
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  // The flag belongs to the open file, not to the descriptor. On a terminal 0, 1 and 2 share one
  // open file, so either option makes all three nonblocking.
  if (inherited.nonblocking_input) ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
  if (inherited.nonblocking_output) ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
  // After the dup2 calls, so that one of the three standard streams can be closed; earlier they
  // would open it again.
  if (inherited.closed >= 0) ::close(inherited.closed);
  // An ignored signal stays ignored across exec, so without this the program would run with
  // SIGPIPE ignored, as the test process does.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(SIGPIPE, &default_action, nullptr);
  // The signal mask also survives exec; an empty one keeps signals blocked by the test process
  // from staying blocked in the child.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Catches descriptors opened without close-on-exec, such as the terminal opened above. One left
  // open could hold a pipe end and keep its reader from seeing the end.
  for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  ::execvpe(argv[0], argv, envp);
  ::_exit(127);
}

void record_status(ChildProcess* child, int wait_status) {
  // Read as signed, so an exit with -1, which the system reports as 255, is recorded as -1 again.
  // Codes up to 127 stay as they are.
  if (WIFEXITED(wait_status)) child->status = static_cast<signed char>(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) child->signal = WTERMSIG(wait_status);
  child->pid = -1;
}

// Reads from `fd` into `text` until `done` holds or the stream ends (true),
// or the deadline passes (false).
template <typename Done>
bool read_until(int fd, std::string* text, Done done, Clock::time_point deadline) {
  // Checked before the first read, so text gathered by an earlier call can satisfy it without
  // waiting.
  while (!done(*text)) {
    const int left = milliseconds_left(deadline);
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupting signal goes back to the top, where the deadline decides.
    if (::poll(&p, 1, left) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;  // a terminal's master reads EIO once the child is gone
    text->append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Kills and reaps the process if it still runs, and closes its streams.
void end_child(ChildProcess* child) {
  close_fd(&child->input);
  close_fd(&child->output);
  close_fd(&child->error);
  // The check matters: kill with -1 would signal every process it may, and with 0 the caller's own
  // group.
  if (child->pid > 0) {
    ::kill(child->pid, SIGKILL);
    int wait_status = 0;
    ::waitpid(child->pid, &wait_status, 0);
    child->pid = -1;
  }
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

// Ends whatever this object still holds before taking over. The source's pid and descriptors
// become -1, so its destructor neither kills the process nor closes the streams.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this == &other) return *this;
  end_child(this);
  pid = other.pid;
  input = other.input;
  output = other.output;
  error = other.error;
  status = other.status;
  signal = other.signal;
  other.pid = other.input = other.output = other.error = -1;
  return *this;
}

ChildProcess::~ChildProcess() { end_child(this); }

// Everything that allocates memory is done before the fork, because the child may not do so safely
// before exec. The result owns the process: destroying it kills a child that still runs.
ChildProcess start_process(const std::vector<std::string>& argv, Streams streams,
                           const std::vector<std::string>& environment,
                           const Inherited& inherited) {
  ignore_sigpipe_here();
  std::vector<std::string> argv_text = argv;
  std::vector<std::string> envp_text = merged_environment(environment);
  const std::vector<char*> argv_list = pointers(&argv_text);
  const std::vector<char*> envp_list = pointers(&envp_text);

  ChildProcess child;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  std::string terminal;
  if (streams == Streams::kTerminal) {
    // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal.
    child.input = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (child.input < 0 || ::grantpt(child.input) != 0 || ::unlockpt(child.input) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    terminal = ::ptsname(child.input);
    // A second descriptor for the same master, so input and output can each be closed by their
    // owner without closing the other.
    child.output = ::fcntl(child.input, F_DUPFD_CLOEXEC, 0);
  } else {
    // Close-on-exec keeps these ends out of other programs started meanwhile. The copies dup2
    // makes in the child do not have the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        (streams == Streams::kSeparate && ::pipe2(err, O_CLOEXEC) != 0)) {
      throw std::runtime_error("pipe failed");
    }
    child.input = in[1];
    child.output = out[0];
    child.error = err[0];
  }
  const int pid = ::fork();
  if (pid == 0) {
    become(argv_list.data(), envp_list.data(), in[0], out[1],
           streams == Streams::kSeparate ? err[1] : out[1],
           terminal.empty() ? nullptr : terminal.c_str(), inherited);
  }
  // The child's ends must go from this process, or reading its output would never reach the end.
  // With a terminal they are -1 and nothing happens.
  close_fd(&in[0]);
  close_fd(&out[1]);
  close_fd(&err[1]);
  // Checked after the closing, so a failed fork leaves none of these ends open; the destructor of
  // `child` closes the others.
  if (pid < 0) throw std::runtime_error("fork failed");
  child.pid = pid;
  return child;
}

void close_input(ChildProcess* child) {
  if (child->input == child->output) return;  // a terminal: closing would hang it up
  close_fd(&child->input);
}

// True if the process ended by itself within the limit, or if there is none left to wait for. It
// does not read the streams, so a child blocked on a full pipe runs into the limit.
bool wait_process(ChildProcess* child, int limit_ms) {
  if (child->pid <= 0) return true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  int wait_status = 0;
  for (;;) {
    // Asked at least once even with a limit of 0, then every 5 ms.
    const int done = ::waitpid(child->pid, &wait_status, WNOHANG);
    if (done == child->pid) {
      record_status(child, wait_status);
      return true;
    }
    if (done < 0 && errno != EINTR) return false;
    if (milliseconds_left(deadline) <= 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(child->pid, SIGKILL);
  ::waitpid(child->pid, &wait_status, 0);
  // Also after a kill, so a caller that gets false can find SIGKILL in `signal`.
  record_status(child, wait_status);
  return false;
}

bool read_until_seen(int fd, std::string* text, const std::string& wanted, int limit_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  read_until(
      fd, text, [&wanted](const std::string& t) { return t.find(wanted) != std::string::npos; },
      deadline);
  // Searched again because read_until also returns true when the stream ends without the text. The
  // whole text is searched, so a match may span two reads.
  return text->find(wanted) != std::string::npos;
}

bool read_to_end(int fd, std::string* text, int limit_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  // The condition never holds, so true means the stream ended or failed and false means the
  // deadline passed. What arrived until then stays in `text` either way.
  return read_until(
      fd, text, [](const std::string&) { return false; }, deadline);
}
