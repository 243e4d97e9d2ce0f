// SPDX-License-Identifier: MIT
// Preloaded into quillet-send by the tests to give the answers a real
// resolver gives only on odd days. Chosen by QS_FAKE_RESOLVER:
//   ports:N,M       two loopback entries, ports N then M
//   empty           success with an empty list
//   nameinfo-fails  getnameinfo fails with EAI_FAIL
//   socket-fails    socket fails with EMFILE
// Each resolver call is appended, one word a line, to QS_FAKE_RESOLVER_LOG.
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Static storage for the "ports:" answer: each entry's ai_addr points into addresses, so nothing
// is allocated, and the next such lookup overwrites the list handed out before.
addrinfo entries[2];
sockaddr_in addresses[2];

// Read afresh on each call. An unset variable gives "", which matches no mode, so the calls are
// logged and passed on.
const char* mode() {
  const char* m = std::getenv("QS_FAKE_RESOLVER");
  return m ? m : "";
}

void note(const char* word) {
  const char* path = std::getenv("QS_FAKE_RESOLVER_LOG");
  if (!path) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return;
  const std::size_t length = std::strlen(word);
  // The newline follows only a word written whole. Append mode keeps the words of earlier calls.
  if (::write(fd, word, length) == static_cast<ssize_t>(length)) (void)::write(fd, "\n", 1);
  ::close(fd);
}

template <typename Function>
Function real(const char* name) {
  // RTLD_NEXT looks past this library; calling the function by its plain name would come straight
  // back here.
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

addrinfo* two_entries(const char* ports) {
  // atoi stops at the comma: "7001,7002" gives 7001, then 7002 from the text after it. With no
  // comma both entries get the first port.
  const int first = std::atoi(ports);
  const char* comma = std::strchr(ports, ',');
  const int second = comma ? std::atoi(comma + 1) : first;
  const int port[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    addresses[i] = sockaddr_in{};
    addresses[i].sin_family = AF_INET;
    addresses[i].sin_port = htons(static_cast<uint16_t>(port[i]));
    addresses[i].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    entries[i] = addrinfo{};
    entries[i].ai_family = AF_INET;
    entries[i].ai_socktype = SOCK_STREAM;
    entries[i].ai_protocol = IPPROTO_TCP;
    entries[i].ai_addrlen = sizeof addresses[i];
    entries[i].ai_addr = reinterpret_cast<sockaddr*>(&addresses[i]);
    entries[i].ai_next = i == 0 ? &entries[1] : nullptr;
  }
  return &entries[0];
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
  note("getaddrinfo");
  // The answer ignores node, service and hints: two IPv4 TCP entries whatever was asked.
  if (std::strncmp(mode(), "ports:", 6) == 0) {
    *result = two_entries(mode() + 6);
    return 0;
  }
  if (std::strcmp(mode(), "empty") == 0) {
    *result = nullptr;
    return 0;
  }
  using Fn = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  return real<Fn>("getaddrinfo")(node, service, hints, result);
}

extern "C" void freeaddrinfo(addrinfo* list) {
  note("freeaddrinfo");
  // This list is static, so the system's freeaddrinfo must not get it. Testing the head is enough,
  // since two_entries returns no other pointer.
  if (list == &entries[0]) return;
  using Fn = void (*)(addrinfo*);
  real<Fn>("freeaddrinfo")(list);
}

extern "C" int getnameinfo(const sockaddr* address, socklen_t length, char* host,
                           socklen_t host_size, char* service, socklen_t service_size, int flags) {
  note("getnameinfo");
  // Fails before host or service is written.
  if (std::strcmp(mode(), "nameinfo-fails") == 0) return EAI_FAIL;
  using Fn = int (*)(const sockaddr*, socklen_t, char*, socklen_t, char*, socklen_t, int);
  return real<Fn>("getnameinfo")(address, length, host, host_size, service, service_size, flags);
}

extern "C" int socket(int family, int type, int protocol) {
  note("socket");
  if (std::strcmp(mode(), "socket-fails") == 0) {
    // Set after note(), whose own open, write and close may change errno.
    errno = EMFILE;
    return -1;
  }
  using Fn = int (*)(int, int, int);
  return real<Fn>("socket")(family, type, protocol);
}
