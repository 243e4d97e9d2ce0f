// SPDX-License-Identifier: MIT
#include "temp_file.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

// Makes an empty, uniquely named file through mkstemp, which fills in the X's in place and so
// needs a writable copy of the pattern, and removes it by path on destruction; read_file copies a
// file's bytes unchanged, block by block.
TempFile::TempFile(const std::string& stem) {
  std::string name = "/tmp/quillet-" + stem + "-XXXXXX";
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  path = pattern.data();
}

TempFile::~TempFile() { std::remove(path.c_str()); }

std::string read_file(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}
