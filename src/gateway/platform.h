// The one seam between the client and its platform: sockets, name look-up
// types and raw console input. platform_posix.cpp and platform_win32.cpp
// implement it; nothing else in the client needs to know which is built.
#pragma once

#include <cstddef>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
inline constexpr Socket kInvalidSocket = INVALID_SOCKET;
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

// 0 on success, -1 on failure (then see last_socket_error).
int socket_connect(Socket socket, const sockaddr* address, std::size_t length);
int socket_shutdown_send(Socket socket);
int socket_close(Socket socket);

// Bytes sent or received, or -1 on failure. One system call each.
long socket_send(Socket socket, const char* data, std::size_t length);
long socket_recv(Socket socket, char* data, std::size_t capacity);

// Waits up to `timeout_ms` for `socket` to be readable (or writable).
// Returns 1 when it is, 0 when the time ran out or a signal came, -1 on
// failure. Works for any descriptor number, unlike select.
int socket_wait(Socket socket, bool for_writing, int timeout_ms);

// Run first of all: a closed standard descriptor gets the null device, so
// that no socket can take its number and be read or written as a console.
// Standard input is read as bytes everywhere, so the client's own line
// rules are the only ones.
void console_prepare();

// Waits up to `timeout_ms` until a short write to standard output would
// not block. 1 when it would not (or cannot tell), 0 when the time ran out,
// -1 when the output is broken.
int console_wait_writable(int timeout_ms);

// Reads what standard input has, at most `capacity` bytes, blocking until
// something arrives, also when the input was left non-blocking. Returns the
// count, 0 at the end of input, -1 on failure.
long console_read(char* data, std::size_t capacity);
