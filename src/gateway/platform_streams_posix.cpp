// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "gateway/platform.h"

void tool_streams_prepare() { std::signal(SIGPIPE, SIG_IGN); }

bool write_error_is_reader_gone(int error) { return error == EPIPE; }

bool backslash_separates_paths() { return false; }

bool list_directory(const char* path,
                    void (*take)(void* context, const char* name, bool is_directory), void* context,
                    char* why, std::size_t why_size) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) {
    std::snprintf(why, why_size, "%s", std::strerror(errno));
    return false;
  }
  char full[4096];
  for (const dirent* entry = ::readdir(dir); entry != nullptr; entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    bool is_directory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      // The file system does not say, or it is a link: ask about what it names.
      std::snprintf(full, sizeof full, "%s/%s", path, name);
      struct stat info;
      is_directory = ::stat(full, &info) == 0 && S_ISDIR(info.st_mode);
    }
    take(context, name, is_directory);
  }
  ::closedir(dir);
  return true;
}

char path_list_separator() { return ':'; }
