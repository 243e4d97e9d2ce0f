// SPDX-License-Identifier: MIT
// The file formats IR codes are kept in: their table, recognising one from
// a file's first bytes, and one reader and one writer over all of them.
// Pure text in, callbacks out: no I/O, no allocation, bounded memory.
#pragma once

#include <cstddef>

#include "formats/broadlink.h"
#include "formats/code.h"
#include "formats/csv.h"
#include "formats/flipper.h"
#include "formats/lines.h"
#include "formats/lirc.h"
#include "formats/pronto.h"
#include "formats/raw.h"
#include "formats/write.h"

enum class Format { kPronto, kFlipper, kCsv, kLirc, kBroadlink, kRaw };

struct FormatInfo {
  Format format;
  const char* name;       // as the command line names it: "flipper"
  const char* extension;  // a file's usual one: ".ir"
  const char* summary;    // one line
};

std::size_t format_count();
const FormatInfo& format_at(std::size_t index);
const FormatInfo& format_info(Format format);
// The format named `name` (any case), or nullptr.
const FormatInfo* find_format(const char* name, std::size_t length);

// Recognises the format from a file's first bytes (a few KiB are plenty),
// by its first line that is not blank or a comment:
// - Flipper: "Filetype:" or "Version:", or "name:" with a "type:" line after;
// - LIRC: "begin remote" (or an include);
// - Broadlink: a JSON object or array of strings, or a line ending in a packet;
// - raw: a C array, a signed list, IRSend, or a decoded NEC line;
// - CSV: the "functionname" header, or five fields with numbers in 3 and 5;
// - Pronto: hex words with a Pronto format word.
// False when none fits: the caller says so.
bool sniff_format(const char* text, std::size_t length, Format* format);

struct ReadOptions {
  bool lirc_prefix_remote = false;  // "REMOTE/NAME" (set it for a file of several remotes)
  bool raw_add_final_gap = true;    // else a raw list ending on a mark is refused
};

// Every format's reader, with one line splitter and one input buffer.
// Large: give it static storage or allocate it once.
struct FormatReader {
  Format format;
  ReadOptions options;
  CodeSink sink;
  TextLines lines;
  ProntoReader pronto;
  FlipperReader flipper;
  CsvReader csv;
  LircReader lirc;
  BroadlinkReader broadlink;
  BroadlinkJsonReader broadlink_json;
  RawReader raw;
  char chunk[16 * 1024];
};

// Reads every code of `format` from `source` to `sink`, chunk by chunk.
void read_codes(FormatReader* reader, Format format, const ReadOptions& options, ByteSource source,
                CodeSink sink);

struct WriteOptions {
  BroadlinkText broadlink_text = BroadlinkText::kBase64;
  RawLayout raw_layout = RawLayout::kCArray;
  const char* lirc_remote_name = "quillet";
};

struct FormatWriter {
  Format format;
  ProntoWriter pronto;
  FlipperWriter flipper;
  CsvWriter csv;
  LircWriter lirc;
  BroadlinkWriter broadlink;
  RawWriter raw;
};
void write_begin(FormatWriter* writer, Format format, const WriteOptions& options, TextSink sink);
// False with `why` for a code the format cannot hold; the others still go.
bool write_code(FormatWriter* writer, const NamedCode& code, char* why, std::size_t why_size);
void write_end(FormatWriter* writer);
