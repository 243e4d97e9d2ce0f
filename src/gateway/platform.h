// SPDX-License-Identifier: MIT
// The one seam between the programs and their platform: sockets, name
// resolution, the raw console and the toolkit's standard streams.
// platform_*posix.cpp and platform_*win32.cpp implement it; nothing else
// needs to know which is built, and no system header comes in through this
// one.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
using Socket = std::uintptr_t;  // the width of the system's SOCKET
inline constexpr Socket kInvalidSocket = ~static_cast<Socket>(0);
#else
using Socket = int;
inline constexpr Socket kInvalidSocket = -1;
#endif

// Starts the socket layer, asking for version 2.2. Returns 0, or the code
// the start-up failed with. Always 0 where no start-up is needed.
int socket_layer_start();

// Releases the socket layer; harmless when it was never started.
void socket_layer_stop();

// The code of the last failed socket call.
int last_socket_error();

// A new socket; kInvalidSocket on failure. A send on it never raises a
// signal: a closed or reset peer comes back as a send error.
Socket socket_open(int family, int type, int protocol);

// One address of a resolver's answer, and the answer itself, which is its
// first address. What it holds is known to the platform files alone.
struct ResolvedAddress;

enum class AddressFamily { kAny, kIpv4 };
enum class SocketType { kStream, kDatagram };

// Resolves `host` and `service` for a TCP (kStream) or UDP connection.
// Returns 0 and the answer in `*list`, which may be empty (nullptr), or the
// resolver's own code; `*list` is then nullptr.
int resolve_address(const char* host, const char* service, AddressFamily family, SocketType type,
                    ResolvedAddress** list);

// The address after `address` in its answer, or nullptr.
const ResolvedAddress* next_address(const ResolvedAddress* address);

// Writes the address and port of `address` as numbers, with terminators.
// Returns 0, or the resolver's code when they do not fit or cannot be had.
int address_to_text(const ResolvedAddress* address, char* host, std::size_t host_size,
                    char* service, std::size_t service_size);

// Releases an answer of resolve_address.
void release_addresses(ResolvedAddress* list);

// A new socket of the family and type `address` calls for; as socket_open.
Socket socket_open_for(const ResolvedAddress* address);

// 0 when `socket` connects to `address`, -1 on failure.
int socket_connect_to(Socket socket, const ResolvedAddress* address);

// 0 on success, -1 on failure (then see last_socket_error).
int socket_shutdown_send(Socket socket);
int socket_close(Socket socket);

// Bytes sent or received, or -1 on failure. One system call each.
long socket_send(Socket socket, const char* data, std::size_t length);
long socket_recv(Socket socket, char* data, std::size_t capacity);

// Waits up to `timeout_ms` for `socket` to be readable (or writable).
// Returns 1 when it is, 0 when the time ran out or a signal came, -1 on
// failure. Works for any descriptor number, unlike select.
int socket_wait(Socket socket, bool for_writing, int timeout_ms);

// The most sockets one socket_wait_readable call watches.
inline constexpr std::size_t kMaxWaitSockets = 16;

// Waits up to `timeout_ms` for any of `count` sockets (at most
// kMaxWaitSockets) to be readable, closed or failed; sets `ready[i]` for
// each that is. Returns how many are, 0 when the time ran out or a signal
// came, -1 on failure.
int socket_wait_readable(const Socket* sockets, std::size_t count, bool* ready, int timeout_ms);

// Run first of all: a closed standard descriptor gets the null device, so
// that no socket can take its number and be read or written as a console.
// Standard input is read as bytes everywhere, so the client's own line
// rules are the only ones.
void console_prepare();

// Waits up to `timeout_ms` until a short write to standard output would
// not block. 1 when it would not (or cannot tell), 0 when the time ran out,
// -1 when the output is broken.
int console_wait_writable(int timeout_ms);

// Writes all of `data` to standard output (stream 1) or standard error (2),
// waiting for room when the stream was left non-blocking. False when the
// stream is broken; the rest is then lost.
bool console_write(int stream, const char* data, std::size_t length);

// Whether standard output is a terminal.
bool console_output_is_terminal();

// Reads what standard input has, at most `capacity` bytes, blocking until
// something arrives, also when the input was left non-blocking. Returns the
// count, 0 at the end of input, -1 on failure.
long console_read(char* data, std::size_t capacity);

// The toolkit's standard streams and paths (platform_streams_*.cpp, apart
// from the sockets so that quillet-ccf links none of them in).

// Run first in the toolkit: its three standard streams carry bytes as they
// are, both ways, and a write to a reader that has gone fails instead of
// ending the process.
void tool_streams_prepare();

// Called at once after a write failed with errno `error`: whether it failed
// because the reader has gone (a closed pipe), not for a fault of its own.
bool write_error_is_reader_gone(int error);

// Whether a backslash separates the parts of a path here, rather than
// being one more character of a name.
bool backslash_separates_paths();

// A directory's entries, for quillet-ccf find. Calls `take` once per entry
// but "." and "..", in the order the system gives them, with the entry's
// name and whether it is a directory (a link is followed). False with the
// system's text in `why` when the directory cannot be read.
bool list_directory(const char* path,
                    void (*take)(void* context, const char* name, bool is_directory), void* context,
                    char* why, std::size_t why_size);

// What separates the folders of a list such as QUILLET_CODES: ':' here,
// ';' where ':' belongs to drive letters.
char path_list_separator();
