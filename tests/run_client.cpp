#include "run_client.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool is_loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

void write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return;  // the client has gone; what it did not read is its business
    done += static_cast<std::size_t>(n);
  }
}

const char* client_kind() {
  const char* kind = std::getenv("QUILLET_CLIENT_KIND");
  return kind ? kind : "";
}

bool windows_client() { return std::strcmp(client_kind(), "windows") == 0; }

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
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain.push_back(text[i]);
  }
  return plain;
}

}  // namespace

bool client_is_native() { return client_command().size() == 1 && !windows_client(); }

const std::string& client_program_name() {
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
  static const Pair kCodes[] = {{ECONNRESET, 10054}, {ENOTCONN, 10057}, {ECONNREFUSED, 10061},
                                {EMFILE, 10024},     {EAI_SERVICE, 10109}, {EAI_FAIL, 11003}};
  for (const Pair& p : kCodes) {
    if (p.posix == posix_code) return p.windows;
  }
  return posix_code;
}

std::string with_port(std::string text, int port) {
  const std::string key = "{port}";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    text.replace(at, key.size(), std::to_string(port));
  }
  return text;
}

ClientRun run_client(const std::vector<std::string>& args, const ClientInput& input,
                     int time_limit_ms, const std::vector<std::string>& wrapper,
                     const std::vector<std::string>& environment) {
  if (args.size() < 2 || args[0] != "-n" || !is_loopback(args[1])) {
    throw std::logic_error("client runs must start with -n and a loopback address");
  }
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> argv_text = wrapper;
  const std::vector<std::string> client = client_command();
  argv_text.insert(argv_text.end(), client.begin(), client.end());
  if (client.size() > 1) time_limit_ms *= 3;  // an emulator starts slowly
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment_text = environment;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;  // an added entry wins over the inherited one
    for (const std::string& added : environment) {
      const std::size_t name = added.find('=') + 1;
      replaced = replaced || std::strncmp(*e, added.c_str(), name) == 0;
    }
    if (!replaced) envp.push_back(*e);
  }
  for (auto& e : environment_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);  // the client starts with the standard three
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);

  std::thread writer([fd = in[1], input] {
    for (std::size_t i = 0; i < input.chunks.size(); ++i) {
      if (i > 0 && input.pause_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(input.pause_ms));
      }
      write_all(fd, input.chunks[i]);
    }
    ::close(fd);
  });

  ClientRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(time_limit_ms);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 2;
  while (open_count > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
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
  if (windows_client()) {
    run.out = from_text_mode(run.out);
    run.err = from_text_mode(run.err);
  }
  if (WIFEXITED(wait_status)) run.status = static_cast<signed char>(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
  return run;
}

namespace {

// Reads from `fd` into `text` until `done` holds or the stream ends (true),
// or the deadline passes (false).
template <typename Done>
bool read_until(int fd, std::string* text, Done done,
                std::chrono::steady_clock::time_point deadline) {
  while (!done(*text)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return true;
    text->append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool read_until_seen(int fd, std::string* text, const std::string& wanted, int limit_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  read_until(
      fd, text, [&wanted](const std::string& t) { return t.find(wanted) != std::string::npos; },
      deadline);
  return text->find(wanted) != std::string::npos;
}

SimProcess start_sim(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--bind") throw std::logic_error("tests run the simulator on loopback only");
  }
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv_text{QUILLET_SIM_PATH, "--port", "0"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  SimProcess sim;
  sim.pid = ::fork();
  if (sim.pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  sim.out_fd = out[0];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  read_until(
      sim.out_fd, &sim.out, [](const std::string& t) { return t.find('\n') != std::string::npos; },
      deadline);
  const std::string prefix = "quillet-sim listening on 127.0.0.1 port ";
  if (sim.out.rfind(prefix, 0) == 0) sim.port = std::atoi(sim.out.c_str() + prefix.size());
  return sim;
}

void finish_sim(SimProcess* sim, int time_limit_ms) {
  if (sim->pid <= 0) return;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(time_limit_ms);
  if (!read_until(sim->out_fd, &sim->out, [](const std::string&) { return false; }, deadline)) {
    ::kill(sim->pid, SIGKILL);
  }
  ::close(sim->out_fd);
  int wait_status = 0;
  ::waitpid(sim->pid, &wait_status, 0);
  sim->status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1000;
  sim->pid = -1;
}

long client_peak_rss_kib(const std::vector<std::string>& args, const ClientInput& input,
                         ClientRun* run) {
  char report[] = "/tmp/quillet-rss-XXXXXX";
  ::close(::mkstemp(report));
  *run = run_client(args, input, 120000, {QUILLET_RSS_PROBE_PATH, report});
  long kib = -1;
  if (FILE* f = std::fopen(report, "r")) {
    if (std::fscanf(f, "%ld", &kib) != 1) kib = -1;
    std::fclose(f);
  }
  std::remove(report);
  return kib;
}
