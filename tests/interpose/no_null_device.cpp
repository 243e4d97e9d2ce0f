// SPDX-License-Identifier: MIT
// Preloaded into quillet-send by the tests to start it where the null
// device cannot be opened, as in a bare chroot.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

int open_unless_null(const char* name, const char* path, int flags, va_list more) {
  if (std::strcmp(path, "/dev/null") == 0) {
    errno = ENOENT;
    return -1;
  }
  const auto real = reinterpret_cast<OpenFunction>(::dlsym(RTLD_NEXT, name));
  const int mode = (flags & O_CREAT) != 0 ? va_arg(more, int) : 0;
  return real(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const int fd = open_unless_null("open", path, flags, more);
  va_end(more);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const int fd = open_unless_null("open64", path, flags, more);
  va_end(more);
  return fd;
}
