// SPDX-License-Identifier: MIT
#include "formats/broadlink.h"
#include "ircode/format_text.h"
#include "ircode/numbers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

// Nothing in the SAX path throws; should anything, stop rather than unwind.
#define JSON_NOEXCEPTION
#include <nlohmann/json.hpp>

namespace {

// A packet read one byte at a time, straight into the code's durations.
struct Packet {
  // The caller's code, filled in place. Durations are appended as their bytes complete, so a
  // packet that fails midway leaves the earlier ones in it.
  NamedCode* code;
  std::size_t index = 0;  // of the next byte
  unsigned type = 0;
  std::size_t length = 0;  // of the durations, from bytes 2 and 3
  // Bytes arrive one call at a time, so the progress through a three-byte duration has to be kept
  // between calls.
  int escape = 0;          // 1: after 00, 2: after 00 and the high byte
  unsigned high = 0;
  bool failed = false;
  char* why;
  std::size_t why_size;
};

// The first reason stands. A first byte of B2 raises the radio message and then the general one in
// take_byte, and only the radio message is kept.
void fail(Packet* packet, const char* text) {
  if (packet->failed) return;
  packet->failed = true;
  format_text(packet->why, packet->why_size, "%s", text);
}

// Zero ticks can only come from the bytes 00 00 00, as a single 00 starts an escape. The count is
// tested before the store to keep the write inside `durations`.
void take_duration(Packet* packet, unsigned ticks) {
  NamedCode* code = packet->code;
  if (ticks == 0) return fail(packet, "a duration of 0 ticks");
  if (code->duration_count == kMaxCodeDurations) return fail(packet, "more than 4096 durations");
  code->durations[code->duration_count++] = ticks * kBroadlinkTickUs;
}

// The byte's index selects its meaning: type, repeat count, two length bytes, durations, then
// whatever follows. The index also tells broadlink_decode afterwards how much of the packet
// arrived.
void take_byte(Packet* packet, unsigned byte) {
  if (packet->failed) return;
  const std::size_t i = packet->index++;
  if (i == 0) {
    packet->type = byte;
    if (byte == 0xB2 || byte == 0xD7) fail(packet, "a radio packet (RF), not IR");
    if (byte != 0x26) fail(packet, "not a Broadlink IR packet (its first byte is not 26)");
  } else if (i == 1) {
    // The byte counts the sends after the first, so 0 means one send and 2 means three.
    packet->code->send_count = byte + 1;
  } else if (i == 2) {
    packet->length = byte;
  } else if (i == 3) {
    // The length is stored low byte first: 2C 01 gives 300.
    packet->length |= static_cast<std::size_t>(byte) << 8;
  } else if (i < 4 + packet->length) {
    // A duration above 255 ticks is written as 00, high byte, low byte. For 00 01 28 the escape
    // goes 1, 2, 0 and the result is 0x128 = 296 ticks, about 9014 microseconds.
    if (packet->escape == 1) {
      packet->high = byte;
      packet->escape = 2;
    } else if (packet->escape == 2) {
      packet->escape = 0;
      take_duration(packet, packet->high << 8 | byte);
    } else if (byte == 0) {
      packet->escape = 1;
    } else {
      take_duration(packet, byte);
    }
  } else if (byte != 0) {
    // Zeros after the durations pass as padding. Other bytes only set a flag, and the packet still
    // decodes.
    packet->code->flags |= kCodeTrailingBytes;
  }
}

// Takes both the standard alphabet and the URL one, where '-' and '_' stand for '+' and '/'.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Eight digits are the four header bytes. The required start keeps base64 packets out: a first
// byte of 26 always begins with 'J' in base64, while the base64 text "26" would decode to a first
// byte of DB.
bool looks_hex(Span text) {
  if (text.size() < 8 || text.size() % 2 != 0) return false;
  for (const char* p = text.begin; p < text.end; ++p) {
    if (hex_value(*p) < 0) return false;
  }
  return starts_any_case(text, "26") || starts_any_case(text, "b2") || starts_any_case(text, "d7");
}

}  // namespace

// Flags are only added to and send_count is set only once byte 1 arrives, so callers clear the
// code first. On false the code may be partly filled and should not be used.
bool broadlink_decode(const char* text, std::size_t length, NamedCode* code, char* why,
                      std::size_t why_size) {
  Span span = trim(Span{text, text + length});
  code->protocol[0] = '\0';
  code->parameter_count = 0;
  code->duration_count = 0;
  // With the repeat part starting at index 0, the whole packet is the repeat part and there is no
  // once part.
  code->repeat_from = 0;
  code->frequency_hz = 0;
  if (span.empty()) {
    format_text(why, why_size, "an empty code");
    return false;
  }
  Packet packet;
  packet.code = code;
  packet.why = why;
  packet.why_size = why_size;
  const bool prefixed = starts_any_case(span, "b64:");
  if (prefixed) span.begin += 4;
  // The prefix settles the form, so text after "b64:" is not tested for hex.
  if (!prefixed && looks_hex(span)) {
    for (const char* p = span.begin; p < span.end && !packet.failed; p += 2) {
      take_byte(&packet, static_cast<unsigned>(hex_value(p[0]) * 16 + hex_value(p[1])));
    }
  } else {
    unsigned bits = 0;
    int count = 0;
    bool ended = false;
    for (const char* p = span.begin; p < span.end && !packet.failed; ++p) {
      if (is_blank(*p)) continue;
      if (*p == '=') {
        ended = true;
        continue;
      }
      const int value = base64_value(*p);
      // Once an '=' has been seen only blanks and further '=' may follow, so two packets run
      // together are refused.
      if (value < 0 || ended) {
        format_text(why, why_size, "neither base64 nor hex ('%c' at %zu)",
                    static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x7f
                        ? *p
                        : '?',
                    static_cast<std::size_t>(p - span.begin) + 1);
        return false;
      }
      // Six bits come in per character and a byte goes out whenever eight are held. "JgAE" is 9,
      // 32, 0, 4 and yields 26 00 04. Bits left over at the end are dropped.
      bits = (bits << 6 | static_cast<unsigned>(value)) & 0xFFFFFF;
      count += 6;
      if (count >= 8) {
        count -= 8;
        take_byte(&packet, (bits >> count) & 255);
      }
    }
  }
  if (packet.failed) return false;
  // This comes before the next check, whose subtraction of 4 would wrap around on a shorter
  // packet.
  if (packet.index < 4) {
    format_text(why, why_size, "%zu bytes: shorter than a packet's header", packet.index);
    return false;
  }
  // A pending escape means that the announced length cut a three-byte duration in two, even though
  // all the bytes came.
  if (packet.index < 4 + packet.length || packet.escape != 0) {
    format_text(why, why_size, "the packet ends after %zu of the %zu bytes it announces",
                packet.index - 4, packet.length);
    return false;
  }
  if (code->duration_count == 0) {
    format_text(why, why_size, "a packet without durations");
    return false;
  }
  if (!code_close_with_gap(code)) {
    format_text(why, why_size, "more than 4096 durations");
    return false;
  }
  return true;
}

void broadlink_begin(BroadlinkReader* reader, CodeSink sink) { reader->sink = sink; }

// The packet is the last word of the line and everything before it is the name, so names may hold
// blanks but a packet here may not.
void broadlink_line(BroadlinkReader* reader, const char* text, std::size_t length, long number) {
  const Span line = trim(Span{text, text + length});
  if (line.empty() || *line.begin == '#') return;
  const char* start = line.end;
  while (start > line.begin && !is_blank(start[-1])) --start;
  Span name = trim(Span{line.begin, start});
  // Trimming after each removed separator lets "Power :" and "Power =" both end as "Power".
  while (!name.empty() && (name.end[-1] == ':' || name.end[-1] == '=' || name.end[-1] == ',')) {
    --name.end;
    name = trim(name);
  }
  NamedCode* code = &reader->code;
  // The name and line are set before decoding because a failure is reported with them.
  code_clear(code, number);
  code_set_name(code, name.begin, name.size());
  char why[kCodeReasonRoom];
  if (broadlink_decode(start, static_cast<std::size_t>(line.end - start), code, why, sizeof why)) {
    report_code(reader->sink, *code);
  } else {
    report_problem(reader->sink, number, code->name, "%s", why);
  }
}

namespace {

// The longest string or number the JSON reader holds; a packet's 64 KiB in
// hex fits.
constexpr std::size_t kLongestJsonToken = 256 * 1024;

// Pulls the next bytes; false at the end.
bool fill(BroadlinkJsonReader* r) {
  // Refills only when the room is used up, so a byte stays readable until advance passes it.
  // Calling this again without advancing changes nothing.
  if (r->at < r->length) return true;
  if (r->ended) return false;
  r->length = r->source.read ? r->source.read(r->source.context, r->room, sizeof r->room) : 0;
  r->at = 0;
  // The end is remembered, so the source is not read again after it has returned 0.
  if (r->length == 0) r->ended = true;
  return r->length > 0;
}

// Counts lines, and ends the input early at a token longer than
// kLongestJsonToken so that the parser never holds more.
void advance(BroadlinkJsonReader* r) {
  // Needs an unread byte in the room, so fill must have returned true since the last step.
  const char c = r->room[r->at++];
  if (c == '\n') ++r->line;
  // Quotes and escapes are tracked so that a comma or bracket inside a string does not restart the
  // token count. The character after a backslash is skipped over, so \" does not close the string.
  if (r->in_string) {
    if (r->escaped) {
      r->escaped = false;
    } else if (c == '\\') {
      r->escaped = true;
    } else if (c == '"') {
      r->in_string = false;
      r->token = 0;
    }
  } else if (c == '"') {
    r->in_string = true;
  } else if (c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || is_blank(c) ||
             c == '\n') {
    r->token = 0;
  }
  if (++r->token > kLongestJsonToken) {
    // To the parser this looks like the end of the input. The flag lets parse_error give the real
    // cause instead of a syntax message.
    r->too_long = true;
    r->ended = true;
    r->length = r->at = 0;
  }
}

// The source's bytes as nlohmann's input iterator.
struct JsonBytes {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  BroadlinkJsonReader* reader;  // nullptr: the end
  // Comparing iterators may therefore read from the source.
  bool at_end() const { return reader == nullptr || !fill(reader); }
  const char& operator*() const { return reader->room[reader->at]; }
  JsonBytes& operator++() {
    advance(reader);
    return *this;
  }
  // Copies share one reader, so stepping one moves them all.
  JsonBytes operator++(int) {
    JsonBytes before = *this;
    advance(reader);
    return before;
  }
  // Two iterators are equal when both or neither are at the end, which is all the parser's test
  // against the end needs.
  friend bool operator==(const JsonBytes& a, const JsonBytes& b) {
    return a.at_end() == b.at_end();
  }
  friend bool operator!=(const JsonBytes& a, const JsonBytes& b) { return !(a == b); }
};

using Json = nlohmann::json;

// nlohmann's SAX interface over the reader's path.
struct DeviceFile {
  BroadlinkJsonReader* r;

  // Writes the key where this level's part of the path begins, so each key replaces its
  // predecessor. A text that does not fit is cut without notice.
  void set_key(const char* text, std::size_t length) {
    std::size_t at = r->path_at[r->depth];
    if (r->depth > 1 && at < sizeof r->path - 1) r->path[at++] = '/';
    for (std::size_t i = 0; i < length && at < sizeof r->path - 1; ++i) r->path[at++] = text[i];
    r->path[at] = '\0';
    r->path_length = at;
  }
  // Array items have no key, so their running index serves as one. Each value calls this first;
  // inside an object it does nothing, as key() has already set the path.
  void item() {
    if (r->depth == 0 || !r->is_array[r->depth]) return;
    char number[24];
    const int length = std::snprintf(number, sizeof number, "%ld", r->index[r->depth]++);
    set_key(number, static_cast<std::size_t>(length));
  }
  bool open(bool array) {
    item();
    // The per-level arrays have one entry more than the depth limit, so the deepest level allowed
    // is still a valid index. Returning false stops the parse.
    if (r->depth == kBroadlinkJsonDepth) {
      report_problem(r->sink, r->line, "", "JSON nested deeper than %d levels",
                     kBroadlinkJsonDepth);
      return false;
    }
    // Only a "commands" key directly in a top-level object counts. The start is one past its
    // length, to skip the slash: in "commands/cool/24" it is 9, which leaves the name "cool/24".
    if (r->depth == 1 && !r->is_array[1] && std::strcmp(r->path, "commands") == 0) {
      r->under_commands = true;
      r->commands_at = r->path_length + 1;
    }
    ++r->depth;
    r->is_array[r->depth] = array;
    r->index[r->depth] = 0;
    r->path_at[r->depth] = r->path_length;
    return true;
  }
  // Cuts the path back to the container's own key, and so must read the level's start before the
  // depth goes down.
  bool close() {
    r->path_length = r->path_at[r->depth];
    r->path[r->path_length] = '\0';
    if (r->depth > 0) --r->depth;
    // Depth 1 is the top-level object, so "commands" has just been closed or was never entered.
    if (r->depth <= 1) r->under_commands = false;
    return true;
  }
  bool other() {
    item();
    return true;
  }

  bool null() { return other(); }
  bool boolean(bool) { return other(); }
  bool number_integer(Json::number_integer_t) { return other(); }
  bool number_unsigned(Json::number_unsigned_t) { return other(); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return other(); }
  bool binary(Json::binary_t&) { return other(); }
  bool start_object(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(true); }
  bool end_array() { return close(); }
  bool key(Json::string_t& text) {
    set_key(text.data(), text.size());
    return true;
  }
  // Tries each string value as a packet. Below "commands" a failure is reported; elsewhere it is
  // dropped, since the string may be plain metadata.
  bool string(Json::string_t& text) {
    item();
    NamedCode* code = &r->code;
    code_clear(code, r->line);
    const bool commands = r->under_commands && r->depth >= 2;
    const std::size_t from = commands ? r->commands_at : 0;
    const std::size_t start = from < r->path_length ? from : r->path_length;
    code_set_name(code, r->path + start, r->path_length - start);
    // set_key cuts silently, so a full path is the sign that the name may be incomplete.
    if (r->path_length + 1 >= sizeof r->path) code->flags |= kCodeNameShortened;
    char why[kCodeReasonRoom];
    if (broadlink_decode(text.data(), text.size(), code, why, sizeof why)) {
      report_code(r->sink, *code);
    } else if (commands) {
      report_problem(r->sink, code->line, code->name, "%s", why);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    if (r->too_long) {
      report_problem(r->sink, r->line, "", "a JSON value longer than %zu bytes", kLongestJsonToken);
      return false;
    }
    // nlohmann's text: "[json.exception.parse_error.101] parse error at line 2, ...".
    const char* what = error.what();
    // Skips the bracketed exception id, and falls back to the whole text when there is none.
    const char* text = std::strstr(what, "] ");
    report_problem(r->sink, r->line, "", "not JSON: %.120s", text ? text + 2 : what);
    return false;
  }
};

}  // namespace

// Sets every field the parse relies on, so one reader can be used for file after file.
void broadlink_read_json(BroadlinkJsonReader* reader, ByteSource source, CodeSink sink) {
  reader->sink = sink;
  reader->source = source;
  reader->length = reader->at = 0;
  reader->ended = reader->too_long = false;
  reader->line = 1;
  reader->in_string = reader->escaped = false;
  reader->token = 0;
  reader->depth = 0;
  reader->path_at[0] = 0;
  reader->path_length = 0;
  reader->path[0] = '\0';
  reader->under_commands = false;
  DeviceFile file{reader};
  // The result is not needed: both places that stop the parse, open() and parse_error(), have
  // already reported a problem.
  Json::sax_parse(JsonBytes{reader}, JsonBytes{nullptr}, &file);
}

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes bytes as base64 or hex as they come.
struct PacketText {
  TextOut* out;
  BroadlinkText text;
  unsigned held = 0;
  int held_count = 0;
  void byte(unsigned value) {
    if (text == BroadlinkText::kHex) {
      out_hex(out, value, 2, false);
      return;
    }
    // Three bytes make 24 bits, written as four characters from the top six bits down.
    held = held << 8 | value;
    if (++held_count == 3) {
      for (int shift = 18; shift >= 0; shift -= 6) out_char(out, kBase64[(held >> shift) & 63]);
      held = 0;
      held_count = 0;
    }
  }
  void end() {
    // Hex output holds nothing back, so this does nothing for it.
    if (held_count == 0) return;
    // Moves the remaining bytes to the top of the 24 bits. Bytes 26 00 become 0x260000, giving
    // "JgA" and one '='; a single byte gives two characters and two '='.
    held <<= 8 * (3 - held_count);
    for (int i = 0; i <= held_count; ++i) out_char(out, kBase64[(held >> (18 - 6 * i)) & 63]);
    for (int i = held_count; i < 3; ++i) out_char(out, '=');
  }
};

// Held to 1 through 65535: the decoder refuses 0 ticks, and the escaped form has two bytes for the
// value.
unsigned ticks_of(double us) {
  const long ticks = round_to_long(us / kBroadlinkTickUs);
  return static_cast<unsigned>(ticks < 1 ? 1 : ticks > 0xFFFF ? 0xFFFF : ticks);
}

// A name as a JSON string's inside: quotes, backslashes and control bytes
// escaped, bytes that are not UTF-8 as '?'.
void write_json_text(TextOut* out, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out_char(out, '\\');
      out_char(out, static_cast<char>(c));
      ++i;
      continue;
    }
    if (c < 0x20) {
      out_string(out, "\\u00");
      out_hex(out, c, 2, false);
      ++i;
      continue;
    }
    // The lead byte's top bits give the length of the sequence. A continuation byte with no lead
    // gets 0 and is treated as invalid.
    std::size_t size = c < 0x80         ? 1
                       : (c >> 5) == 6  ? 2
                       : (c >> 4) == 14 ? 3
                       : (c >> 3) == 30 ? 4
                                        : 0;
    bool valid = size > 0 && i + size <= length;
    for (std::size_t k = 1; valid && k < size; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) >> 6) == 2;
    }
    // Only the one bad byte is replaced, and reading resumes at the next, so valid characters
    // after it are kept.
    if (!valid) {
      out_char(out, '?');
      ++i;
      continue;
    }
    out_text(out, text + i, size);
    i += size;
  }
}

}  // namespace

void broadlink_write_begin(BroadlinkWriter* writer, TextSink sink, BroadlinkText text) {
  out_begin(&writer->out, sink);
  writer->text = text;
  writer->any = false;
  out_string(&writer->out, "{\n  \"commands\": {");
}

// Both refusals come before anything is written, so a code that fails leaves the document well
// formed and the next can follow.
bool broadlink_write_code(BroadlinkWriter* writer, const NamedCode& code, char* why,
                          std::size_t why_size) {
  if (code.duration_count == 0) {
    format_text(why, why_size, "no durations to write");
    return false;
  }
  // The length goes out ahead of the durations, so it is added up first. This must follow the same
  // 255-tick rule as the loop that writes them.
  std::size_t length = 0;
  for (std::size_t i = 0; i < code.duration_count; ++i) {
    length += ticks_of(code.durations[i]) > 255 ? 3 : 1;
  }
  if (length > 0xFFFF) {
    format_text(why, why_size, "too long for a packet's length field");
    return false;
  }
  TextOut* out = &writer->out;
  // The comma goes before every entry but the first, as it is not known which entry is the last.
  out_string(out, writer->any ? ",\n    \"" : "\n    \"");
  writer->any = true;
  write_json_text(out, code.name, code.name_length);
  out_string(out, "\": \"");
  PacketText packet{out, writer->text};
  packet.byte(0x26);
  // The reverse of the decoder's byte + 1: counts of 0 and 1 both write 0, and counts above 256
  // write 255.
  packet.byte(code.send_count > 1 ? (code.send_count - 1 > 255 ? 255 : code.send_count - 1) : 0);
  packet.byte(length & 255);
  packet.byte(length >> 8);
  for (std::size_t i = 0; i < code.duration_count; ++i) {
    const unsigned ticks = ticks_of(code.durations[i]);
    if (ticks > 255) {
      // High byte first, unlike the length field: 256 ticks are 00 01 00.
      packet.byte(0);
      packet.byte(ticks >> 8);
      packet.byte(ticks & 255);
    } else {
      packet.byte(ticks);
    }
  }
  packet.end();
  out_char(out, '"');
  return true;
}

// Must follow the last code, as the closing braces are written here. Without any codes the object
// closes on the same line, as "{}".
void broadlink_write_end(BroadlinkWriter* writer) {
  out_string(&writer->out, writer->any ? "\n  }\n}\n" : "}\n}\n");
  out_flush(&writer->out);
}
