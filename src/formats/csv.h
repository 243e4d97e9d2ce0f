// SPDX-License-Identifier: MIT
// Code lists in CSV: functionname,protocol,device,subdevice,function, one
// row a code. A header names the columns, which may come in another order
// (`function,protocol,...,function`: the first holds names). The protocol
// passes through as written (the protocol engine reads its spellings); a
// device or subdevice of -1 (or empty) is "none" and is left out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/code.h"
#include "formats/text.h"
#include "formats/write.h"

// Where each column is: name, protocol, device, subdevice, function.
inline constexpr std::size_t kCsvColumns = 5;

struct CsvReader {
  CodeSink sink;
  std::uint8_t column[kCsvColumns];
  std::size_t needed;  // fields a row must have: the header's, else five
  NamedCode code;
};
void csv_begin(CsvReader* reader, CodeSink sink);
// A row, a blank line or a header (names of columns, any case).
void csv_line(CsvReader* reader, const char* text, std::size_t length, long number);
// Whether a line is a header: fields of no number that name a protocol
// and a function column.
bool csv_is_header(const char* text, std::size_t length);

// Writes the header, then a row per code that names a protocol: D, S (-1
// when absent) and F. A toggle T is left out, as code lists do. False
// with `why` for a code without a protocol or with other parameters.
struct CsvWriter {
  TextOut out;
};
void csv_write_begin(CsvWriter* writer, TextSink sink);
bool csv_write_code(CsvWriter* writer, const NamedCode& code, char* why, std::size_t why_size);
void csv_write_end(CsvWriter* writer);
