// SPDX-License-Identifier: MIT
#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "gateway/platform.h"

// Text mode would end input at a Ctrl-Z, drop the CR of a CR LF and write
// each LF as CR LF. No signal comes for a broken pipe here.
void tool_streams_prepare() {
  for (int fd = 0; fd <= 2; ++fd) ::_setmode(fd, _O_BINARY);
}

// The C runtime has no errno for a pipe whose reader has closed it
// (ERROR_NO_DATA from Windows, ERROR_PIPE_NOT_CONNECTED from wine) and
// says EINVAL: the system's own code tells that case apart.
bool write_error_is_reader_gone(int error) {
  if (error == EPIPE) return true;
  const DWORD code = GetLastError();
  return error == EINVAL &&
         (code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_BROKEN_PIPE);
}

bool backslash_separates_paths() { return true; }
