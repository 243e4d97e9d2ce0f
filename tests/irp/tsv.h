// SPDX-License-Identifier: MIT
// The rows of a built-in TSV file (irp/protocol_data.h, irp/test_data.h):
// each line that is neither empty nor a '#' comment, cut at tabs.
#pragma once

#include <sstream>
#include <string>
#include <vector>

using TsvRow = std::vector<std::string>;

inline std::vector<TsvRow> tsv_rows(const unsigned char* bytes) {
  std::stringstream text(reinterpret_cast<const char*>(bytes));
  std::vector<TsvRow> rows;
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    TsvRow columns;
    std::size_t at = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', at);
      columns.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    rows.push_back(columns);
  }
  return rows;
}
