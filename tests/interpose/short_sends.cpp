// SPDX-License-Identifier: MIT
// Preloaded into quillet-send by the tests: every send passes at most ten
// bytes, as a busy network may, so that only a client that goes on after a
// short count gets its whole command out.
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>

namespace {

constexpr std::size_t kMostPerCall = 10;

}  // namespace

extern "C" ssize_t send(int socket, const void* data, std::size_t length, int flags) {
  using Fn = ssize_t (*)(int, const void*, std::size_t, int);
  static const Fn next = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "send"));
  return next(socket, data, length < kMostPerCall ? length : kMostPerCall, flags);
}
