#include "run_tool.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return;  // the program has stopped reading; that is its business
    done += static_cast<std::size_t>(n);
  }
}

ToolRun run(const std::string& program, const std::vector<std::string>& args,
            const std::string& input, std::size_t keep, int time_limit_ms) {
  // The test must survive writing to a program that has gone; the child
  // gets the default back through exec, as from a shell.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_DFL);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  std::thread writer([fd = in[1], &input] {
    write_all(fd, input);
    ::close(fd);
  });

  ToolRun result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(time_limit_ms);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      std::size_t want = sizeof buffer;
      if (i == 0 && keep - result.out.size() < want) want = keep - result.out.size();
      const ssize_t n = want > 0 ? ::read(fds[i].fd, buffer, want) : 0;
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  writer.join();
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  return result;
}

}  // namespace

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::string& input, int time_limit_ms) {
  return run(program, args, input, std::string::npos, time_limit_ms);
}

ToolRun run_tool_closing_early(const std::string& program, const std::vector<std::string>& args,
                               const std::string& input, std::size_t keep, int time_limit_ms) {
  return run(program, args, input, keep, time_limit_ms);
}

ToolRun run_tool_in_turn(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& lines, int wait_ms) {
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_DFL);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ToolRun result;
  // Reads until the output holds `count` line feeds, or the time is up.
  const auto read_lines = [&](std::size_t count, int limit_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    std::size_t seen = 0;
    for (char c : result.out) seen += c == '\n';
    while (seen < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) return false;
      for (ssize_t i = 0; i < n; ++i) seen += buffer[i] == '\n';
      result.out.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  };
  std::size_t expected = 0;
  for (const std::string& line : lines) {
    write_all(in[1], line + "\n");
    if (!read_lines(++expected, wait_ms)) break;
    ++result.answered_in_turn;
  }
  ::close(in[1]);
  read_lines(static_cast<std::size_t>(-1), wait_ms);
  ::close(out[0]);
  int wait_status = 0;
  if (::waitpid(pid, &wait_status, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    if (::waitpid(pid, &wait_status, WNOHANG) == 0) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wait_status, 0);
    }
  }
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  return result;
}
