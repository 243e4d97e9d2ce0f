// SPDX-License-Identifier: MIT
#include <climits>
#include <cstdio>
#include <type_traits>

#include <fcntl.h>
#include <io.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <wspiapi.h>  // the IPv4-only resolver for systems that lack one

#include "gateway/platform.h"
#include "gateway/platform_win32_resolver.h"

static_assert(std::is_same<Socket, SOCKET>::value, "Socket must be the system's SOCKET");
static_assert(kInvalidSocket == INVALID_SOCKET, "kInvalidSocket must be INVALID_SOCKET");

namespace {

bool started = false;

int clamp_length(std::size_t length) {
  return length > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
}

const addrinfo* entry_of(const ResolvedAddress* address) {
  return reinterpret_cast<const addrinfo*>(address);
}

// The three resolver functions, taken together from one place.
struct Resolver {
  WSPIAPI_PGETADDRINFO get_address_info;
  WSPIAPI_PGETNAMEINFO get_name_info;
  WSPIAPI_PFREEADDRINFO free_address_info;
  ResolverSource source;
};

const char* search_directory = nullptr;  // nullptr: the system directory
bool resolver_bound = false;

template <typename Function>
Function exported(HMODULE library, const char* name) {
  // Through void (*)(), which converts to any function type without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// The directory to search, into `directory`; false when it cannot be had.
bool directory_to_search(char* directory, std::size_t size) {
  if (search_directory != nullptr) {
    const int length = std::snprintf(directory, size, "%s", search_directory);
    return length > 0 && static_cast<std::size_t>(length) < size;
  }
  const UINT length = GetSystemDirectoryA(directory, static_cast<UINT>(size));
  return length > 0 && length < size;
}

// The socket library in `directory` or, when that does not load or has no
// getaddrinfo, its IPv6 add-on: the first with getaddrinfo, loaded. nullptr
// when neither has it; nothing stays loaded then.
HMODULE load_resolver_library(const char* directory) {
  static const char* const kLibraries[] = {"\\ws2_32", "\\wship6"};
  for (const char* name : kLibraries) {
    char path[MAX_PATH + 16];
    const int length = std::snprintf(path, sizeof path, "%s%s", directory, name);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) continue;
    const HMODULE library = LoadLibraryA(path);
    if (library == nullptr) continue;
    if (GetProcAddress(library, "getaddrinfo") != nullptr) return library;
    FreeLibrary(library);
  }
  return nullptr;
}

// A library found supplies all three or none; the IPv4-only versions serve
// otherwise. The library taken stays loaded until the process ends.
Resolver bind_resolver() {
  resolver_bound = true;
  char directory[MAX_PATH];
  const HMODULE library =
      directory_to_search(directory, sizeof directory) ? load_resolver_library(directory) : nullptr;
  if (library != nullptr) {
    const Resolver found{exported<WSPIAPI_PGETADDRINFO>(library, "getaddrinfo"),
                         exported<WSPIAPI_PGETNAMEINFO>(library, "getnameinfo"),
                         exported<WSPIAPI_PFREEADDRINFO>(library, "freeaddrinfo"),
                         ResolverSource::kLoadedLibrary};
    if (found.get_name_info != nullptr && found.free_address_info != nullptr) return found;
    FreeLibrary(library);
  }
  return {WspiapiLegacyGetAddrInfo, WspiapiLegacyGetNameInfo, WspiapiLegacyFreeAddrInfo,
          ResolverSource::kDevelopmentKit};
}

// Bound at the first call of any resolver function, and never again.
const Resolver& resolver() {
  static const Resolver bound = bind_resolver();
  return bound;
}

}  // namespace

ResolverSource resolver_source() {
  return resolver_bound ? resolver().source : ResolverSource::kUnbound;
}

bool search_resolver_in_for_testing(const char* directory) {
  if (resolver_bound) return false;
  search_directory = directory;
  return true;
}

int socket_layer_start() {
  WSADATA data;
  const int code = WSAStartup(MAKEWORD(2, 2), &data);
  if (code != 0) return code;
  started = true;
  return 0;
}

void socket_layer_stop() {
  if (!started) return;
  WSACleanup();
  started = false;
}

int last_socket_error() { return WSAGetLastError(); }

// Windows raises no signal on a broken connection: nothing to suppress.
Socket socket_open(int family, int type, int protocol) { return ::socket(family, type, protocol); }

int resolve_address(const char* host, const char* service, AddressFamily family, SocketType type,
                    ResolvedAddress** list) {
  addrinfo hints{};
  hints.ai_flags = 0;
  hints.ai_family = family == AddressFamily::kIpv4 ? AF_INET : AF_UNSPEC;
  const bool stream = type == SocketType::kStream;
  hints.ai_socktype = stream ? SOCK_STREAM : SOCK_DGRAM;
  hints.ai_protocol = stream ? IPPROTO_TCP : IPPROTO_UDP;
  addrinfo* found = nullptr;
  const int code = resolver().get_address_info(host, service, &hints, &found);
  *list = code == 0 ? reinterpret_cast<ResolvedAddress*>(found) : nullptr;
  return code;
}

const ResolvedAddress* next_address(const ResolvedAddress* address) {
  return reinterpret_cast<const ResolvedAddress*>(entry_of(address)->ai_next);
}

int address_to_text(const ResolvedAddress* address, char* host, std::size_t host_size,
                    char* service, std::size_t service_size) {
  const addrinfo* entry = entry_of(address);
  return resolver().get_name_info(entry->ai_addr, clamp_length(entry->ai_addrlen), host, host_size,
                                  service, service_size, NI_NUMERICHOST | NI_NUMERICSERV);
}

void release_addresses(ResolvedAddress* list) {
  resolver().free_address_info(reinterpret_cast<addrinfo*>(list));
}

Socket socket_open_for(const ResolvedAddress* address) {
  const addrinfo* entry = entry_of(address);
  return socket_open(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
}

int socket_connect_to(Socket socket, const ResolvedAddress* address) {
  const addrinfo* entry = entry_of(address);
  return ::connect(socket, entry->ai_addr, clamp_length(entry->ai_addrlen)) == 0 ? 0 : -1;
}

int socket_shutdown_send(Socket socket) { return ::shutdown(socket, SD_SEND) == 0 ? 0 : -1; }

int socket_close(Socket socket) { return ::closesocket(socket) == 0 ? 0 : -1; }

long socket_send(Socket socket, const char* data, std::size_t length) {
  const int sent = ::send(socket, data, clamp_length(length), 0);
  return sent == SOCKET_ERROR ? -1 : sent;
}

long socket_recv(Socket socket, char* data, std::size_t capacity) {
  const int received = ::recv(socket, data, clamp_length(capacity), 0);
  return received == SOCKET_ERROR ? -1 : received;
}

int socket_wait(Socket socket, bool for_writing, int timeout_ms) {
  WSAPOLLFD entry{};
  entry.fd = socket;
  entry.events = for_writing ? POLLWRNORM : POLLRDNORM;
  const int ready = ::WSAPoll(&entry, 1, timeout_ms);
  return ready == SOCKET_ERROR ? -1 : ready;
}

int socket_wait_readable(const Socket* sockets, std::size_t count, bool* ready, int timeout_ms) {
  if (count > kMaxWaitSockets) return -1;
  WSAPOLLFD entries[kMaxWaitSockets] = {};
  for (std::size_t i = 0; i < count; ++i) {
    entries[i].fd = sockets[i];
    entries[i].events = POLLRDNORM;
  }
  const int found = ::WSAPoll(entries, static_cast<ULONG>(count), timeout_ms);
  if (found == SOCKET_ERROR) return -1;
  for (std::size_t i = 0; i < count; ++i) ready[i] = entries[i].revents != 0;
  return found;
}

// Sockets are not C runtime descriptors here, so none can take 0, 1 or 2.
// Text mode would turn CR LF into LF and stop at a Ctrl-Z byte.
void console_prepare() { ::_setmode(0, _O_BINARY); }

// Console and pipe writes cannot be polled here; they are taken as ready.
int console_wait_writable(int) { return 1; }

bool console_write(int stream, const char* data, std::size_t length) {
  while (length > 0) {
    const unsigned chunk = length > 65536 ? 65536u : static_cast<unsigned>(length);
    const int written = ::_write(stream, data, chunk);
    if (written <= 0) return false;
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

bool console_output_is_terminal() { return ::_isatty(1) != 0; }

long console_read(char* data, std::size_t capacity) {
  const unsigned chunk = capacity > 65536 ? 65536u : static_cast<unsigned>(capacity);
  return ::_read(0, data, chunk);
}
