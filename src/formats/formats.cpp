// SPDX-License-Identifier: MIT
#include "formats/formats.h"

#include <cstring>

#include "formats/text.h"

namespace {

// Ties the per-format readers and writers together behind a fixed table, a sniffer and switches on
// Format. Sniffing takes the first line that is neither blank nor a comment and runs tests on it
// in a fixed order, the first match winning. Reading pulls chunks into the reader's buffer, splits
// them into lines and passes each to the chosen format's line function; Broadlink JSON skips the
// splitter and is read as a byte stream. Writing keeps the format chosen in write_begin, so
// write_code and write_end must follow it on the same writer.
const FormatInfo kFormats[] = {
    {Format::kPronto, "pronto", ".ccf", "Pronto hex: learned 0000 and the short forms"},
    {Format::kFlipper, "flipper", ".ir", "Flipper Zero IR signal files"},
    {Format::kCsv, "csv", ".csv", "code lists: functionname,protocol,device,subdevice,function"},
    {Format::kLirc, "lirc", ".conf", "LIRC remote definitions (lircd.conf)"},
    {Format::kBroadlink, "broadlink", ".json", "Broadlink packets, base64 or hex, or JSON"},
    {Format::kRaw, "raw", ".txt", "raw lists and decoded NEC lines from microcontroller libraries"},
};

Span first_word(Span line) {
  const char* at = line.begin;
  return next_word(&at, line.end);
}

// Needs a line that is not empty, as it reads the first byte unchecked. A '[' counts when nothing,
// a quote or another bracket follows, so '["Jg' is JSON while '[+9000, -4500]' is left for is_raw.
bool is_json_start(Span line) {
  if (*line.begin == '{') return true;
  if (*line.begin != '[') return false;
  const Span rest = trim(Span{line.begin + 1, line.end});
  return rest.empty() || *rest.begin == '"' || *rest.begin == '{' || *rest.begin == '[';
}

// Without a header, a row passes when fields 3 and 5 are whole numbers. In '"Vol, up",NEC1,4,-1,2'
// the quoted comma is skipped, the four commas found enclose device 4, and function 2 follows the
// last. Field 4 is not checked, and fields past the fifth are ignored.
bool is_csv_row(Span line) {
  if (starts_any_case(line, "functionname")) return true;
  if (csv_is_header(line.begin, line.size())) return true;
  const char* commas[4];
  int count = 0;
  const char* p = line.begin;
  if (*p == '"') {  // a quoted name may hold commas
    ++p;
    while (p < line.end && *p != '"') ++p;
  }
  for (; p < line.end && count < 4; ++p) {
    if (*p == ',') commas[count++] = p;
  }
  if (count < 4) return false;
  std::int64_t value = 0;
  const Span device = trim(Span{commas[1] + 1, commas[2]});
  const char* function_end = commas[3] + 1;
  while (function_end < line.end && *function_end != ',') ++function_end;
  const Span function = trim(Span{commas[3] + 1, function_end});
  return parse_signed(device, &value) && parse_signed(function, &value);
}

bool is_raw(Span line) {
  const char* brace = static_cast<const char*>(std::memchr(line.begin, '{', line.size()));
  const char* equals = static_cast<const char*>(std::memchr(line.begin, '=', line.size()));
  // An '=' before the brace marks an array definition, as in 'raw[3] = {9000, 4500, 560}'; a brace
  // alone is not enough.
  if (brace && equals && equals < brace) return true;
  for (const char* p = line.begin; p < line.end; ++p) {
    const Span rest{p, line.end};
    if (starts_any_case(rest, "irsend ") || starts_any_case(rest, "address=")) return true;
    if (*p == '[' && p + 1 < line.end && (is_digit(p[1]) || p[1] == '-' || p[1] == '+')) {
      return true;
    }
  }
  return false;
}

// Tries only the last word, found by walking back from the end to the nearest blank, so a name may
// stand before the packet. The decoded code and the reason are both dropped; only success counts.
bool is_broadlink_line(Span line) {
  const char* start = line.end;
  while (start > line.begin && !is_blank(start[-1])) --start;
  static NamedCode code;
  char why[8];
  return broadlink_decode(start, static_cast<std::size_t>(line.end - start), &code, why,
                          sizeof why);
}

// Looks for "type:" directly after a line break, so an indented one or one on the very first line
// does not count.
bool has_type_line(const char* text, std::size_t length) {
  for (std::size_t i = 0; i + 6 < length; ++i) {
    if ((text[i] == '\n' || text[i] == '\r') &&
        starts_any_case(Span{text + i + 1, text + length}, "type:"))
      return true;
  }
  return false;
}

}  // namespace

std::size_t format_count() { return sizeof kFormats / sizeof kFormats[0]; }

// The index must be below format_count(); it is not checked here.
const FormatInfo& format_at(std::size_t index) { return kFormats[index]; }

const FormatInfo& format_info(Format format) {
  for (const FormatInfo& info : kFormats) {
    if (info.format == format) return info;
  }
  return kFormats[0];
}

const FormatInfo* find_format(const char* name, std::size_t length) {
  for (const FormatInfo& info : kFormats) {
    if (equal_any_case(Span{name, name + length}, info.name)) return &info;
  }
  return nullptr;
}

// Leaves `format` untouched when it returns false. Later lines are not tried once one line with
// content has failed every test.
bool sniff_format(const char* text, std::size_t length, Format* format) {
  if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    length -= 3;
  }
  const char* const end = text + length;
  for (const char* at = text; at < end;) {
    const char* feed = at;
    while (feed < end && *feed != '\n' && *feed != '\r') ++feed;  // a lone CR ends one too
    // The last line may lack an ending, or be cut short by the end of the sample; it is tested as
    // it stands.
    if (feed == end) feed = nullptr;
    const Span line = trim(Span{at, feed ? feed : end});
    at = feed ? feed + 1 : end;
    if (line.empty()) continue;
    if (*line.begin == '#' || (line.size() > 1 && line.begin[0] == '/' && line.begin[1] == '/')) {
      continue;
    }
    const Span word = first_word(line);
    // "name:" alone could open other text, so it needs a type line somewhere in the sample as
    // well.
    if (starts_any_case(line, "filetype:") || starts_any_case(line, "version:") ||
        (starts_any_case(line, "name:") && has_type_line(text, length))) {
      *format = Format::kFlipper;
    } else if (lirc_begins_remote(line.begin, line.size()) || equal_any_case(word, "include")) {
      *format = Format::kLirc;
    } else if (is_json_start(line)) {
      *format = Format::kBroadlink;
    } else if (is_raw(line)) {
      *format = Format::kRaw;
    } else if (is_csv_row(line)) {
      *format = Format::kCsv;
    } else if (pronto_line_has_code(line.begin, line.size())) {
      *format = Format::kPronto;
    } else if (is_broadlink_line(line)) {
      *format = Format::kBroadlink;
    } else {
      return false;
    }
    return true;
  }
  return false;
}

namespace {

void take_line(void* context, const TextLine& line) {
  FormatReader* r = static_cast<FormatReader*>(context);
  if (line.too_long) {
    // The format's reader never sees this line; the problem is reported under its number and
    // reading goes on.
    report_problem(r->sink, line.number, "", "a line longer than %zu bytes", kFormatLineRoom);
    return;
  }
  switch (r->format) {
    case Format::kPronto: pronto_line(&r->pronto, line.text, line.length, line.number); break;
    case Format::kFlipper: flipper_line(&r->flipper, line.text, line.length, line.number); break;
    case Format::kCsv: csv_line(&r->csv, line.text, line.length, line.number); break;
    case Format::kLirc: lirc_line(&r->lirc, line.text, line.length, line.number); break;
    case Format::kBroadlink:
      broadlink_line(&r->broadlink, line.text, line.length, line.number);
      break;
    case Format::kRaw: raw_line(&r->raw, line.text, line.length, line.number); break;
  }
}

// The bytes already pulled, then the rest of the source.
struct Rest {
  const char* held;
  std::size_t length;
  ByteSource source;
};

// Serves the held bytes first and never mixes them with fresh ones, so a call may return less than
// asked before the end. With 10 held and room for 4 it gives 4, 4 and 2, then asks the source.
std::size_t read_rest(void* context, char* buffer, std::size_t size) {
  Rest* rest = static_cast<Rest*>(context);
  if (rest->length == 0) return rest->source.read(rest->source.context, buffer, size);
  const std::size_t count = rest->length < size ? rest->length : size;
  std::memcpy(buffer, rest->held, count);
  rest->held += count;
  rest->length -= count;
  return count;
}

}  // namespace

void read_codes(FormatReader* reader, Format format, const ReadOptions& options, ByteSource source,
                CodeSink sink) {
  reader->format = format;
  reader->options = options;
  reader->sink = sink;
  std::size_t count =
      source.read ? source.read(source.context, reader->chunk, sizeof reader->chunk) : 0;
  // Only the first chunk is looked at to tell JSON from packet lines. `i` merely peeks: the JSON
  // reader still gets the chunk from byte 0, BOM and blanks included.
  if (format == Format::kBroadlink) {
    std::size_t i = 0;
    if (count >= 3 && std::memcmp(reader->chunk, "\xEF\xBB\xBF", 3) == 0) i = 3;
    while (i < count && (is_blank(reader->chunk[i]) || reader->chunk[i] == '\n')) ++i;
    if (i < count && (reader->chunk[i] == '{' || reader->chunk[i] == '[')) {
      // `rest` lives on this stack frame and points into the chunk, so it must not be used after
      // this call returns.
      Rest rest{reader->chunk, count, source};
      broadlink_read_json(&reader->broadlink_json, ByteSource{read_rest, &rest}, sink);
      return;
    }
  }
  switch (format) {
    case Format::kPronto: pronto_begin(&reader->pronto, sink); break;
    case Format::kFlipper: flipper_begin(&reader->flipper, sink); break;
    case Format::kCsv: csv_begin(&reader->csv, sink); break;
    case Format::kLirc: lirc_begin(&reader->lirc, sink, options.lirc_prefix_remote); break;
    case Format::kBroadlink: broadlink_begin(&reader->broadlink, sink); break;
    case Format::kRaw: raw_begin(&reader->raw, sink, options.raw_add_final_gap); break;
  }
  // take_line gets the whole reader as context, so `format` and that format's own reader must be
  // set up before the first feed.
  lines_begin(&reader->lines, take_line, reader);
  // The chunk can be overwritten each time because the splitter copies an unfinished line into its
  // own room. A source without a read function gives count 0 and is never called here.
  while (count > 0) {
    lines_feed(&reader->lines, reader->chunk, count);
    count = source.read(source.context, reader->chunk, sizeof reader->chunk);
  }
  // Must come before the format's own end: it hands over a last line without a line feed, which
  // may hold the final durations of a raw LIRC code that lirc_end then reports.
  lines_end(&reader->lines);
  if (format == Format::kFlipper) flipper_end(&reader->flipper);
  if (format == Format::kLirc) lirc_end(&reader->lirc);
  if (format == Format::kRaw) raw_end(&reader->raw);
}

void write_begin(FormatWriter* writer, Format format, const WriteOptions& options, TextSink sink) {
  writer->format = format;
  switch (format) {
    case Format::kPronto: pronto_write_begin(&writer->pronto, sink); break;
    case Format::kFlipper: flipper_write_begin(&writer->flipper, sink); break;
    case Format::kCsv: csv_write_begin(&writer->csv, sink); break;
    case Format::kLirc: lirc_write_begin(&writer->lirc, sink, options.lirc_remote_name); break;
    case Format::kBroadlink:
      broadlink_write_begin(&writer->broadlink, sink, options.broadlink_text);
      break;
    case Format::kRaw: raw_write_begin(&writer->raw, sink, options.raw_layout); break;
  }
}

bool write_code(FormatWriter* writer, const NamedCode& code, char* why, std::size_t why_size) {
  switch (writer->format) {
    case Format::kPronto: return pronto_write_code(&writer->pronto, code, why, why_size);
    case Format::kFlipper: return flipper_write_code(&writer->flipper, code, why, why_size);
    case Format::kCsv: return csv_write_code(&writer->csv, code, why, why_size);
    case Format::kLirc: return lirc_write_code(&writer->lirc, code, why, why_size);
    case Format::kBroadlink: return broadlink_write_code(&writer->broadlink, code, why, why_size);
    case Format::kRaw: return raw_write_code(&writer->raw, code, why, why_size);
  }
  // Reached only by a value outside the enum; `why` is then left unset.
  return false;
}

// Needed even after the last code: for LIRC it closes the open remote block and flushes the
// buffered text.
void write_end(FormatWriter* writer) {
  switch (writer->format) {
    case Format::kPronto: pronto_write_end(&writer->pronto); break;
    case Format::kFlipper: flipper_write_end(&writer->flipper); break;
    case Format::kCsv: csv_write_end(&writer->csv); break;
    case Format::kLirc: lirc_write_end(&writer->lirc); break;
    case Format::kBroadlink: broadlink_write_end(&writer->broadlink); break;
    case Format::kRaw: raw_write_end(&writer->raw); break;
  }
}
