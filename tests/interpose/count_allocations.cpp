// SPDX-License-Identifier: MIT
// Preloaded into quillet-send to count its heap allocations. At exit the
// count goes to the file named by QS_ALLOCATION_LOG.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

unsigned long allocations = 0;

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void report() {
  const char* path = std::getenv("QS_ALLOCATION_LOG");
  if (!path) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%lu\n", allocations);
  if (n > 0) (void)::write(fd, text, static_cast<std::size_t>(n));
  ::close(fd);
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  using Fn = void* (*)(std::size_t);
  static Fn next = real<Fn>("malloc");
  ++allocations;
  return next(size);
}

extern "C" void* realloc(void* block, std::size_t size) {
  using Fn = void* (*)(void*, std::size_t);
  static Fn next = real<Fn>("realloc");
  ++allocations;
  return next(block, size);
}
