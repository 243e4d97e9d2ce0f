// SPDX-License-Identifier: MIT
#include "run_tool.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// A pipe can take less than it is offered, so this goes on from `done` until everything is
// written. Callers are not told when it stops short.
void write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return;  // the program has stopped reading; that is its business
    done += static_cast<std::size_t>(n);
  }
}

// Rounds down, so 0.9 ms to go already counts as 0, which callers take as time up. Never negative,
// since poll reads a negative timeout as no limit.
int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::vector<std::string> command(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

void take_status(const ChildProcess& child, ToolRun* result) {
  result->status = child.status;
  result->signal = child.signal;
}

// Collects both outputs until they end or the deadline passes; stops
// reading standard output after `keep` bytes, closing it as `| head -c` does.
bool collect(ChildProcess* child, ToolRun* result, std::size_t keep, Clock::time_point deadline) {
  // Index 0 is standard output and 1 is standard error; fds[i] feeds sinks[i].
  pollfd fds[2] = {{child->output, POLLIN, 0}, {child->error, POLLIN, 0}};
  std::string* sinks[2] = {&result->out, &result->err};
  int open_count = 2;
  while (open_count > 0) {
    const int left = milliseconds_left(deadline);
    if (left <= 0) return false;
    if (::poll(fds, 2, left) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // poll passes over an entry whose fd is -1 and zeroes its revents, so a stream closed below
      // stays out of later rounds.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      std::size_t want = sizeof buffer;
      // With `keep` 10 and 4 bytes held, at most 6 more are asked for. At the limit `want` is 0,
      // the read is skipped and n = 0 takes the same closing path as end of file.
      if (i == 0) want = std::min(want, keep - result->out.size());
      const ssize_t n = want > 0 ? ::read(fds[i].fd, buffer, want) : 0;
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      ::close(fds[i].fd);
      fds[i].fd = -1;
      --open_count;
    }
  }
  child->output = child->error = -1;  // closed above
  return true;
}

ToolRun run(const std::string& program, const std::vector<std::string>& args,
            const std::string& input, std::size_t keep, int time_limit_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(time_limit_ms);
  ChildProcess child = start_process(command(program, args), Streams::kSeparate);
  // Writing on a thread of its own avoids a deadlock: a program blocked on a full output pipe
  // stops reading its input, and a single thread would then be stuck in write.
  std::thread writer([fd = child.input, &input] {
    write_all(fd, input);
    ::close(fd);
  });
  child.input = -1;  // the writer closes it
  ToolRun result;
  const bool ended = collect(&child, &result, keep, deadline);
  // If the outputs ended, the program gets what is left of the same deadline to exit; if time ran
  // out first, it gets none.
  result.timed_out = !wait_process(&child, ended ? milliseconds_left(deadline) : 0);
  // Joined after the wait, because the writer can sit in a full pipe for as long as the program
  // lives without reading. It must finish before returning, as it holds `input` by reference.
  writer.join();
  take_status(child, &result);
  return result;
}

}  // namespace

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::string& input, int time_limit_ms) {
  // npos as `keep` leaves the limit far above the buffer size, so each read asks for a full
  // buffer.
  return run(program, args, input, std::string::npos, time_limit_ms);
}

ToolRun run_tool_closing_early(const std::string& program, const std::vector<std::string>& args,
                               const std::string& input, std::size_t keep, int time_limit_ms) {
  return run(program, args, input, keep, time_limit_ms);
}

ToolRun run_tool_in_turn(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& lines, int wait_ms) {
  ChildProcess child = start_process(command(program, args), Streams::kSeparate);
  ToolRun result;
  // Reads until the output holds `count` line feeds, or the time is up.
  const auto read_lines = [&](std::size_t count, int limit_ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    // Starts from line feeds already held: if the first answer brought two, the call for a count
    // of 2 returns without reading.
    std::size_t seen =
        static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\n'));
    while (seen < count) {
      const int left = milliseconds_left(deadline);
      if (left <= 0) return false;
      pollfd p{child.output, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(child.output, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen += static_cast<std::size_t>(std::count(buffer, buffer + n, '\n'));
      result.out.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  };
  std::size_t expected = 0;
  for (const std::string& line : lines) {
    write_all(child.input, line + "\n");
    // The count is cumulative over the whole output, not per line. One missing answer ends the
    // exchange, and the lines after it are not sent.
    if (!read_lines(++expected, wait_ms)) break;
    ++result.answered_in_turn;
  }
  close_input(&child);
  // No output reaches the largest size_t, so this reads until end of output or until the time is
  // up; its result does not matter here.
  read_lines(static_cast<std::size_t>(-1), wait_ms);
  result.timed_out = !wait_process(&child, wait_ms);
  take_status(child, &result);
  return result;
}
