// SPDX-License-Identifier: MIT
// Code lists in CSV: functionname,protocol,device,subdevice,function, one
// row a code. The protocol passes through as written (the protocol engine
// reads its spellings); subdevice -1 (or empty) is the protocol's default
// and is left out.
#pragma once

#include <cstddef>

#include "formats/code.h"
#include "formats/text.h"
#include "formats/write.h"

struct CsvReader {
  CodeSink sink;
  NamedCode code;
};
void csv_begin(CsvReader* reader, CodeSink sink);
// A row, a blank line or a header ("functionname..." in any case).
void csv_line(CsvReader* reader, const char* text, std::size_t length, long number);

// Writes the header, then a row per code that names a protocol: D, S (-1
// when absent) and F. A toggle T is left out, as code lists do. False
// with `why` for a code without a protocol or with other parameters.
struct CsvWriter {
  TextOut out;
};
void csv_write_begin(CsvWriter* writer, TextSink sink);
bool csv_write_code(CsvWriter* writer, const NamedCode& code, char* why, std::size_t why_size);
void csv_write_end(CsvWriter* writer);
