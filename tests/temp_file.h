// SPDX-License-Identifier: MIT
// A file under /tmp for one test's logs and reports, removed when the
// object goes, however the test ends.
#pragma once

#include <string>

struct TempFile {
  std::string path;

  // Creates an empty file named /tmp/quillet-`stem`-XXXXXX.
  explicit TempFile(const std::string& stem);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
};

// The whole content of the file at `path`, or "" if it cannot be read.
std::string read_file(const std::string& path);
