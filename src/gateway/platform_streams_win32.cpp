// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstdio>
#include <cstring>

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

// The process code page is UTF-8 (the manifest): the A functions take and
// give names as every other path of the toolkit is spelt.
bool list_directory(const char* path,
                    void (*take)(void* context, const char* name, bool is_directory), void* context,
                    char* why, std::size_t why_size) {
  char pattern[4096];
  std::snprintf(pattern, sizeof pattern, "%s\\*", path);
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(pattern, &entry);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;  // no entries at all
    std::snprintf(why, why_size, "%s",
                  code == ERROR_PATH_NOT_FOUND  ? "No such file or directory"
                  : code == ERROR_DIRECTORY     ? "Not a directory"
                  : code == ERROR_ACCESS_DENIED ? "Permission denied"
                                                : "cannot list it");
    return false;
  }
  do {
    const char* name = entry.cFileName;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    take(context, name, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return true;
}

char path_list_separator() { return ';'; }
