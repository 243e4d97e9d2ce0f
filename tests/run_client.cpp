// SPDX-License-Identifier: MIT
#include "run_client.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include "temp_file.h"

namespace {

using Clock = std::chrono::steady_clock;

bool is_loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// The size is tested first, so args[0] and args[1] exist when they are read. Callers run this
// before starting any process, so a bad argument list throws with nothing to clean up.
void require_loopback(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[0] != "-n" || !is_loopback(args[1])) {
    throw std::logic_error("client runs must start with -n and a loopback address");
  }
}

// A pipe may take only part of the data, so the loop goes on from `done`. It blocks while the pipe
// is full, which is why run_client calls it on a thread of its own.
void write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the client has gone; what it did not read is its business
    done += static_cast<std::size_t>(n);
  }
}

const char* client_kind() {
  const char* kind = std::getenv("QUILLET_CLIENT_KIND");
  return kind ? kind : "";
}

bool windows_client() { return std::strcmp(client_kind(), "windows") == 0; }

// Splits at every bar with no quoting: "emu|client.exe" gives two words, and "a||b" gives three
// with an empty one in the middle. The result always has at least one word, which
// client_program_name relies on when it calls back().
std::vector<std::string> client_command() {
  const char* command = std::getenv("QUILLET_CLIENT");
  if (command == nullptr || *command == '\0') return {QUILLET_SEND_PATH};
  std::vector<std::string> words(1);
  for (const char* c = command; *c; ++c) {
    if (*c == '|') {
      words.emplace_back();
    } else {
      words.back().push_back(*c);
    }
  }
  return words;
}

// Text-mode output writes every "\n" as "\r\n"; this undoes exactly that.
std::string from_text_mode(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the '\r' directly before a '\n' goes: "a\r\r\n" becomes "a\r\n", and a lone '\r' stays.
    // The text must be complete, since a pair split between two reads would be missed.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain.push_back(text[i]);
  }
  return plain;
}

// Reads the child's output streams until both end or the deadline passes.
bool collect_output(ChildProcess* child, ClientRun* run, Clock::time_point deadline) {
  // Both streams are watched together, so the client cannot stall on one full pipe while the other
  // is being read.
  pollfd fds[2] = {{child->output, POLLIN, 0}, {child->error, POLLIN, 0}};
  std::string* sinks[2] = {&run->out, &run->err};
  // With both streams in one pipe there is no error descriptor; poll ignores the negative one, and
  // only one end of file is awaited.
  int open_count = child->error >= 0 ? 2 : 1;
  while (open_count > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Also keeps a negative timeout from poll, which would wait without limit. Less than a
    // millisecond left truncates to 0 and counts as expired.
    if (left.count() <= 0) return false;
    // An interrupted poll goes round again with the time left computed anew.
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up is reported unasked, and the read
      // then returns 0 for end of file.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        fds[i].fd = -1;  // poll skips it; the child's destructor closes it
        --open_count;
      }
    }
  }
  return true;
}

}  // namespace

// A single-word QUILLET_CLIENT counts as native too; a second word marks an emulator.
bool client_is_native() { return client_command().size() == 1 && !windows_client(); }
bool client_is_posix() { return !windows_client(); }

const std::string& client_program_name() {
  // Worked out once, at the first call; later changes to the environment are not seen. Without a
  // given name the last command word is used, the program rather than its emulator.
  static const std::string name = [] {
    const char* shown = std::getenv("QUILLET_CLIENT_NAME");
    return std::string(shown ? shown : client_command().back());
  }();
  return name;
}

int client_error(int posix_code) {
  if (!windows_client()) return posix_code;
  struct Pair {
    int posix, windows;
  };
  // errno and EAI_ values share one table; glibc's EAI_ values are negative, so they cannot
  // collide with errno there. A code not listed is returned unchanged.
  static const Pair kCodes[] = {{ECONNRESET, 10054}, {ENOTCONN, 10057},    {ECONNREFUSED, 10061},
                                {EMFILE, 10024},     {EAI_SERVICE, 10109}, {EAI_FAIL, 11003}};
  for (const Pair& p : kCodes) {
    if (p.posix == posix_code) return p.windows;
  }
  return posix_code;
}

ChildProcess start_client(const std::vector<std::string>& args, Streams streams,
                          const std::vector<std::string>& environment) {
  require_loopback(args);
  std::vector<std::string> argv = client_command();
  argv.insert(argv.end(), args.begin(), args.end());
  return start_process(argv, streams, environment);
}

ClientRun run_client(const std::vector<std::string>& args, const ClientInput& input,
                     const RunOptions& options) {
  require_loopback(args);
  std::vector<std::string> argv = options.wrapper;
  const std::vector<std::string> client = client_command();
  int time_limit_ms = options.time_limit_ms;
  // The default 10000 becomes 30000. The wrapper's words do not count towards this.
  if (client.size() > 1) time_limit_ms *= 3;  // an emulator starts slowly
  argv.insert(argv.end(), client.begin(), client.end());
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess child = start_process(argv, options.streams, options.environment);
  const auto deadline = Clock::now() + std::chrono::milliseconds(time_limit_ms);

  const int input_fd = child.input;
  // Ownership moves to the writer thread. Left in place, the number could be closed twice, the
  // second time after reuse for another file.
  child.input = -1;  // the writer closes it when all is written
  // Writing and reading must overlap: with large input the client may block on its output before
  // it has read everything. Capturing `input` by reference holds because the thread is joined
  // before this function returns. Closing the descriptor gives the client its end of input, even
  // with no chunks.
  std::thread writer([input_fd, &input] {
    for (std::size_t i = 0; i < input.chunks.size(); ++i) {
      if (i > 0 && input.pause_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(input.pause_ms));
      }
      write_all(input_fd, input.chunks[i]);
    }
    ::close(input_fd);
  });

  ClientRun run;
  run.timed_out = !collect_output(&child, &run, deadline);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // The added 1 makes up for the truncated milliseconds. After a timeout in reading, no further
  // time is granted.
  if (!wait_process(&child, run.timed_out ? 0 : static_cast<int>(left.count()) + 1)) {
    run.timed_out = true;
  }
  // Joined only after the wait, because a writer stuck on a full pipe is released when the
  // client's reading end closes.
  writer.join();
  if (windows_client()) {
    run.out = from_text_mode(run.out);
    run.err = from_text_mode(run.err);
  }
  run.status = child.status;
  run.signal = child.signal;
  return run;
}

ClientRun run_client(const std::vector<std::string>& args, const ClientInput& input,
                     int time_limit_ms, const std::vector<std::string>& wrapper,
                     const std::vector<std::string>& environment) {
  RunOptions options;
  options.time_limit_ms = time_limit_ms;
  options.wrapper = wrapper;
  options.environment = environment;
  return run_client(args, input, options);
}

std::vector<std::string> preload(const std::string& library) {
  // Existing options are kept and the new one is appended: "detect_leaks=0" becomes
  // "detect_leaks=0:verify_asan_link_order=0".
  const char* asan = std::getenv("ASAN_OPTIONS");
  // A sanitized client wants its runtime first; the preload comes first instead.
  return {"LD_PRELOAD=" + library,
          std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
}

long client_peak_rss_kib(const std::vector<std::string>& args, const ClientInput& input,
                         ClientRun* run) {
  const TempFile report("rss");
  *run = run_client(args, input, 120000, {QUILLET_RSS_PROBE_PATH, report.path});
  const std::string text = read_file(report.path);
  char* end = nullptr;
  const long kib = std::strtol(text.c_str(), &end, 10);
  // strtol leaves `end` at the start when it finds no digits, so an empty report gives -1 and
  // "5120\n" gives 5120.
  return end == text.c_str() ? -1 : kib;
}
