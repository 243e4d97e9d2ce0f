// SPDX-License-Identifier: MIT
#include "formats/raw.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "ircode/format_text.h"
#include "ircode/numbers.h"

namespace {

// The printf annotation names parameter 2 as the format and 3 as the first value, so compilers
// that know the attribute check each call's arguments. It stands on a declaration of its own,
// ahead of the definition.
void fail(RawReader* reader, const char* format, ...) QUILLET_PRINTF_FORMAT(2, 3);

void fail(RawReader* reader, const char* format, ...) {
  // The first failure of a list wins: later ones return here, so `why` keeps the text for the
  // earliest bad value until finish_list reports it. start_list clears the flag again.
  if (reader->failed) return;
  reader->failed = true;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(reader->why, sizeof reader->why, format, arguments);
  va_end(arguments);
}

// The span need not end in a zero byte, so the search is bounded by its size. Gives nullptr when
// the byte is absent.
const char* find(Span span, char c) {
  return static_cast<const char*>(std::memchr(span.begin, c, span.size()));
}

// A case-blind search for `word` in `span`.
const char* find_word(Span span, const char* word) {
  const std::size_t length = std::strlen(word);
  // The bound leaves room for the whole word, so a word longer than the span is not tried at all.
  for (const char* p = span.begin; p + length <= span.end; ++p) {
    if (starts_any_case(Span{p, span.end}, word)) return p;
  }
  return nullptr;
}

// Strips blanks and separators from the end by turns, since they may be mixed: "TV: = " loses '=',
// then the blank, then ':' and leaves "TV". A text of separators alone gives an empty name.
Span name_before(const char* begin, const char* end) {
  Span name = trim(Span{begin, end});
  while (!name.empty() && (name.end[-1] == ':' || name.end[-1] == '=' || name.end[-1] == ',')) {
    --name.end;
    name = trim(name);
  }
  return name;
}

// Values separated by commas or blanks, stored signed (a space negative)
// until the list closes at `close`; returns where it closed, or nullptr.
const char* take_values(RawReader* reader, Span text, char close) {
  // Values are appended to the code, not started afresh, so a list may run over several lines:
  // each line calls this once more and goes on where the last one stopped.
  NamedCode* code = &reader->code;
  const char* at = text.begin;
  while (at < text.end) {
    const char c = *at;
    if (c == close) return at;
    if (is_blank(c) || c == ',') {
      ++at;
      continue;
    }
    // The closing byte ends a value too, so "560]" gives 560 and the next turn of the loop finds
    // the close.
    const char* start = at;
    while (at < text.end && !is_blank(*at) && *at != ',' && *at != close) ++at;
    // After a failure the values are still stepped over but not stored. The close must be found,
    // or the following lines of the file would be taken as part of this list.
    if (reader->failed) continue;
    std::int64_t value = 0;
    // Zero is refused because it could be neither a mark nor a space once the sign carries that
    // meaning. The limit on either side is 100 seconds in microseconds.
    if (!parse_signed(Span{start, at}, &value) || value == 0 || value > 100000000 ||
        value < -100000000) {
      // The message quotes at most 20 bytes, and the precision is needed in any case because the
      // value is not zero-terminated.
      fail(reader, "'%.*s' is not a duration in microseconds",
           static_cast<int>(at - start < 20 ? at - start : 20), start);
      continue;
    }
    // Checked before the store: the array holds kMaxCodeDurations entries, and one more makes the
    // whole list fail rather than cutting it short.
    if (code->duration_count == kMaxCodeDurations) {
      fail(reader, "more than %zu durations", kMaxCodeDurations);
      continue;
    }
    code->durations[code->duration_count++] = static_cast<double>(value);
  }
  // The text ran out before the close. For arrays and bracketed lists the caller leaves the state
  // as it is, so the next line continues the list.
  return nullptr;
}

// After a list's close only a ';' or ',' and a comment may follow: other
// text means the line is something else ("name: [4]_TIMER" in a code list).
void check_after_list(RawReader* reader, const char* closed, const char* end) {
  const char* at = closed + 1;
  while (at < end && (is_blank(*at) || *at == ';' || *at == ',')) ++at;
  // The length test comes first because a lone '/' at the end of the line has no second byte to
  // look at.
  if (at == end || (end - at >= 2 && at[0] == '/' && (at[1] == '/' || at[1] == '*'))) return;
  if (!reader->failed) {
    fail(reader, "'%.*s' after the list: not a raw list",
         static_cast<int>(end - at < 20 ? end - at : 20), at);
  }
}

// Turns the signed values into marks and spaces and hands the code over.
void finish_list(RawReader* reader) {
  // Until here `durations` holds signed input values; from here on it holds positive lengths, with
  // mark or space given to code_push separately.
  NamedCode* code = &reader->code;
  const long line = code->line;
  // Set before any of the returns below, so a list that fails or is empty still leaves the reader
  // ready for a new one.
  reader->state = RawReader::kIdle;
  // One report per list, under the line kept in the code rather than the line where the list
  // closed.
  if (reader->failed) {
    report_problem(reader->sink, line, code->name, "%s", reader->why);
    return;
  }
  const std::size_t count = code->duration_count;
  if (count == 0) {
    report_problem(reader->sink, line, code->name, "an empty list");
    return;
  }
  // A single negative value makes the whole list a signed one. This is settled before any value is
  // replaced, as the loop below overwrites the array.
  bool any_negative = false;
  for (std::size_t i = 0; i < count; ++i) any_negative |= code->durations[i] < 0;
  // A code starts with a mark, so a negative first value means the signs are the other way round:
  // -9000, 4500, -560 is read as 9000, -4500, 560, and the flag records it.
  const bool invert = code->durations[0] < 0;
  if (invert) code->flags |= kCodeSignsInverted;
  // The list is rebuilt in the array it is read from. That works because each value is read before
  // its push, and it relies on code_push adding at most one entry, so writing does not overtake
  // reading.
  code->duration_count = 0;
  for (std::size_t i = 0; i < count; ++i) {
    double value = code->durations[i];
    if (invert) value = -value;
    // Unsigned lists alternate; signed ones say which is which.
    const bool mark = any_negative ? value > 0 : i % 2 == 0;
    // An unchanged count is taken to mean that the value was joined to the entry before it. In the
    // signed list 560, 560, -1690 the second value is a mark after a mark, which alternating
    // entries cannot hold apart.
    const std::size_t before = code->duration_count;
    code_push(code, std::fabs(value), mark);
    if (code->duration_count == before) code->flags |= kCodeDurationsJoined;
  }
  // Tested on the rebuilt code, not on the input count: joined values can change whether the last
  // entry is a mark. Without add_final_gap such a code is reported and not handed over.
  if (code_ends_on_mark(*code) && !reader->add_final_gap) {
    report_problem(reader->sink, line, code->name,
                   "%zu durations end on a mark: the code has no final gap", code->duration_count);
    return;
  }
  code_close_with_gap(code);
  code->repeat_from = 0;
  report_code(reader->sink, *code);
}

// Clears the code before naming it and forgets the failure of the list before. The state is left
// to the caller: arrays and bracketed lists set it, while an IRSend line, complete in itself,
// stays idle.
void start_list(RawReader* reader, Span name, long number) {
  code_clear(&reader->code, number);
  code_set_name(&reader->code, name.begin, name.size());
  reader->failed = false;
}

// "address=0xF300" and the like: the number after `key=` anywhere in the line.
bool keyed_number(Span line, const char* key, std::uint64_t* value, bool* found) {
  // The first match in the line counts. A false result means either that the key is missing or
  // that its number cannot be read; `found` tells the two apart.
  const char* at = find_word(line, key);
  *found = at != nullptr;
  if (at == nullptr) return false;
  at += std::strlen(key);
  const char* end = at;
  while (end < line.end && !is_blank(*end) && *end != ',' && *end != ';') ++end;
  // Base 0, not the 10 used for a carrier, as these numbers may be written in hex.
  return parse_unsigned(Span{at, end}, 0, value);
}

void decoded_line(RawReader* reader, Span line, long number) {
  NamedCode* code = &reader->code;
  code_clear(code, number);
  // Two layouts are read. With "protocol=" the text before it is the name; otherwise the protocol
  // is what stands before the first colon, and the code stays without a name.
  const char* protocol_at = find_word(line, "protocol=");
  Span protocol;
  if (protocol_at) {
    // 9 is the length of "protocol=".
    const char* p = protocol_at + 9;
    const char* end = p;
    while (end < line.end && !is_blank(*end) && *end != ',' && *end != ';') ++end;
    protocol = Span{p, end};
    const Span name = name_before(line.begin, protocol_at);
    code_set_name(code, name.begin, name.size());
  } else {
    const char* colon = find(line, ':');
    // Without a colon the protocol is empty, which matches neither name below, so the line is
    // reported.
    protocol = trim(Span{line.begin, colon ? colon : line.begin});
  }
  std::uint64_t a = 0, c = 0;
  bool has_a = false, has_c = false;
  const bool a_ok = keyed_number(line, "address=", &a, &has_a);
  const bool c_ok = keyed_number(line, "command=", &c, &has_c);
  if (!equal_any_case(protocol, "NEC") && !equal_any_case(protocol, "NECext")) {
    report_problem(reader->sink, number, code->name,
                   "decoded protocol '%.*s': only NEC's numbers are read",
                   static_cast<int>(protocol.size() < 20 ? protocol.size() : 20), protocol.begin);
    return;
  }
  // A missing key and an unreadable number end here alike, and the limit keeps each value within
  // the two bytes split below.
  if (!a_ok || !c_ok || a > 0xFFFF || c > 0xFFFF) {
    report_problem(reader->sink, number, code->name,
                   "NEC needs an address and a command of 0..0xFFFF");
    return;
  }
  // An 8-bit address is the usual one with its complement; a 16-bit one
  // is both bytes, low first, as NECext has them. Likewise the command.
  const std::uint64_t d = a & 255, s = a > 255 ? a >> 8 : 255 - a;
  // Address 0x04 gives D=4 and S=251; 0xF300 gives D=0 and S=243. The value decides, not the
  // digits written, so 0x0004 is read as 0x04.
  const std::uint64_t f = c & 255, e = c > 255 ? c >> 8 : 255 - f;
  // Command 0x45 gives F=69, E=186, and 0xBA45 gives the same pair: E is the complement, so both
  // are plain NEC1. Command 0x1234 gives F=52, E=18 where the complement is 203, so it becomes
  // NEC1-f16 with E as a parameter of its own.
  code_set_protocol(code, e == 255 - f ? "NEC1" : "NEC1-f16");
  code_add_parameter(code, "D", static_cast<std::int64_t>(d));
  code_add_parameter(code, "S", static_cast<std::int64_t>(s));
  code_add_parameter(code, "F", static_cast<std::int64_t>(f));
  if (e != 255 - f) code_add_parameter(code, "E", static_cast<std::int64_t>(e));
  report_code(reader->sink, *code);
}

// Runs a whole list within one line: start, values, finish. The reader stays idle throughout, so
// nothing carries over to the next line.
void irsend_line(RawReader* reader, Span line, const char* keyword, long number) {
  start_list(reader, name_before(line.begin, keyword), number);
  // Skips the six letters of the keyword; the trim below takes the blanks after it.
  const char* at = keyword + 6;
  Span rest = trim(Span{at, line.end});
  const char* comma = find(rest, ',');
  std::uint64_t hz = 0;
  // The first number is the carrier and must be split off before the values are read, or it would
  // be stored as the first mark. Zero is accepted here.
  if (comma == nullptr || !parse_unsigned(trim(Span{rest.begin, comma}), 10, &hz) || hz > 1000000) {
    report_problem(reader->sink, number, reader->code.name,
                   "IRSend needs the carrier in Hz, then the durations");
    return;
  }
  // A carrier from 1 to 999 is taken as kHz: 38 becomes 38000. Zero stays zero, and 1000 or more
  // is already in Hz.
  reader->code.frequency_hz = static_cast<double>(hz > 0 && hz < 1000 ? hz * 1000 : hz);
  // This form has no closing bracket, so a zero byte, not expected in a text line, stands in for
  // the close and the values run to the end of the line. The result is therefore not needed.
  take_values(reader, Span{comma + 1, rest.end}, '\0');
  // One negative value would make finish_list read the list as signed, so a sign fails the code
  // here instead.
  for (std::size_t i = 0; i < reader->code.duration_count && !reader->failed; ++i) {
    if (reader->code.durations[i] < 0) fail(reader, "IRSend durations have no sign");
  }
  finish_list(reader);
}

// The line must not be empty, as its first byte is read without a test. '#' also passes over
// preprocessor lines, and '*' the inner lines of a block comment.
bool is_comment(Span line) {
  if (line.size() >= 2 && line.begin[0] == '/' && (line.begin[1] == '/' || line.begin[1] == '*')) {
    return true;
  }
  return *line.begin == '#' || *line.begin == '*';
}

}  // namespace

// Must run before the first raw_line. The code and the failure flag are not set here, because each
// list or decoded line clears what it uses.
void raw_begin(RawReader* reader, CodeSink sink, bool add_final_gap) {
  reader->sink = sink;
  reader->add_final_gap = add_final_gap;
  reader->state = RawReader::kIdle;
}

void raw_line(RawReader* reader, const char* text, std::size_t length, long number) {
  Span line = trim(Span{text, text + length});
  // An open list has first claim on the line: none of the forms below is tried until its close has
  // been found.
  if (reader->state != RawReader::kIdle) {
    const char close = reader->state == RawReader::kArray ? '}' : ']';
    if (const char* closed = take_values(reader, line, close)) {
      check_after_list(reader, closed, line.end);
      finish_list(reader);
    }
    return;
  }
  // Emptiness is tested first because is_comment, and the look at the last byte further down, need
  // at least one byte.
  if (line.empty() || is_comment(line)) return;
  // The forms are tried in a fixed order: array, IRSend, decoded line, bracketed list. Arrays come
  // ahead of bracketed lists because the '[67]' of a declaration would otherwise look like the
  // start of one.
  const char* brace = find(line, '{');
  const char* equals = find(line, '=');
  if (brace && equals && equals < brace) {
    // "uint16_t rawData[67] = {": the name is the word before '[' or '='.
    const char* bracket = find(Span{line.begin, equals}, '[');
    // Trimming here lets "rawData [67]" work as well; without a size in brackets the name ends
    // before '='.
    const char* name_end = trim(Span{line.begin, bracket ? bracket : equals}).end;
    const char* name_start = name_end;
    // Walks back to a blank or '*', which drops the type: "uint16_t rawData" leaves "rawData", and
    // a '*' written against the name is left out.
    while (name_start > line.begin && !is_blank(name_start[-1]) && name_start[-1] != '*') {
      --name_start;
    }
    start_list(reader, Span{name_start, name_end}, number);
    reader->state = RawReader::kArray;
    if (const char* closed = take_values(reader, Span{brace + 1, line.end}, '}')) {
      check_after_list(reader, closed, line.end);
      finish_list(reader);
    }
    return;
  }
  // The blank is part of the word searched for, so "irsend" run together with other letters does
  // not match.
  const char* keyword = find_word(line, "irsend ");
  if (keyword) {
    irsend_line(reader, line, keyword, number);
    return;
  }
  // Both keys are required, so a line with just one of them goes on to the tests below.
  if (find_word(line, "address=") && find_word(line, "command=")) {
    decoded_line(reader, line, number);
    return;
  }
  const char* bracket = find(line, '[');
  // The '[' must be followed by something a list can begin with, so "[Power]" is not one. The end
  // of the line is tested first, because the other tests read the byte after the bracket.
  // "[4]_TIMER" gets past this and is caught by check_after_list.
  if (bracket && (bracket + 1 == line.end || is_digit(bracket[1]) || bracket[1] == '-' ||
                  bracket[1] == '+' || is_blank(bracket[1]))) {
    start_list(reader, name_before(line.begin, bracket), number);
    reader->state = RawReader::kList;
    if (const char* closed = take_values(reader, Span{bracket + 1, line.end}, ']')) {
      check_after_list(reader, closed, line.end);
      finish_list(reader);
    }
    return;
  }
  if (line.end[-1] == ';') return;  // a declaration beside the arrays
  // No form matched, so there is no name to report.
  report_problem(reader->sink, number, "", "not a raw list or a decoded code");
}

// Call it after the last line. A list still open is reported and dropped, its values not reaching
// the sink; the reset to idle makes a second call do nothing.
void raw_end(RawReader* reader) {
  if (reader->state == RawReader::kIdle) return;
  reader->state = RawReader::kIdle;
  report_problem(reader->sink, reader->code.line, reader->code.name,
                 "the list is not closed before the end");
}

namespace {

// C and C++ keywords and the types the arrays use: none may name an array.
const char* const kReservedNames[] = {"alignas",
                                      "alignof",
                                      "and",
                                      "and_eq",
                                      "asm",
                                      "auto",
                                      "bitand",
                                      "bitor",
                                      "bool",
                                      "break",
                                      "case",
                                      "catch",
                                      "char",
                                      "char16_t",
                                      "char32_t",
                                      "char8_t",
                                      "class",
                                      "compl",
                                      "concept",
                                      "const",
                                      "consteval",
                                      "constexpr",
                                      "constinit",
                                      "const_cast",
                                      "continue",
                                      "co_await",
                                      "co_return",
                                      "co_yield",
                                      "decltype",
                                      "default",
                                      "delete",
                                      "do",
                                      "double",
                                      "dynamic_cast",
                                      "else",
                                      "enum",
                                      "explicit",
                                      "export",
                                      "extern",
                                      "false",
                                      "float",
                                      "for",
                                      "friend",
                                      "goto",
                                      "if",
                                      "inline",
                                      "int",
                                      "long",
                                      "mutable",
                                      "namespace",
                                      "new",
                                      "noexcept",
                                      "not",
                                      "not_eq",
                                      "nullptr",
                                      "operator",
                                      "or",
                                      "or_eq",
                                      "private",
                                      "protected",
                                      "public",
                                      "register",
                                      "reinterpret_cast",
                                      "requires",
                                      "restrict",
                                      "return",
                                      "short",
                                      "signed",
                                      "sizeof",
                                      "static",
                                      "static_assert",
                                      "static_cast",
                                      "struct",
                                      "switch",
                                      "template",
                                      "this",
                                      "thread_local",
                                      "throw",
                                      "true",
                                      "try",
                                      "typedef",
                                      "typeid",
                                      "typename",
                                      "union",
                                      "unsigned",
                                      "using",
                                      "virtual",
                                      "void",
                                      "volatile",
                                      "wchar_t",
                                      "while",
                                      "xor",
                                      "xor_eq",
                                      "uint16_t",
                                      "uint32_t",
                                      "uint8_t",
                                      "int16_t",
                                      "int32_t",
                                      "size_t",
                                      "PROGMEM"};

// The lengths are compared first, so the name needs no zero byte at its end. Case counts, as it
// does in C: "int" is reserved, "Int" is not.
bool is_reserved(const char* name, std::size_t length) {
  for (const char* word : kReservedNames) {
    if (std::strlen(word) == length && std::memcmp(word, name, length) == 0) return true;
  }
  return false;
}

// The 64-bit FNV-1a hash: xor a byte in, then multiply, with overflow wrapping as unsigned
// arithmetic does. The cast keeps bytes above 127 from being sign-extended where char is signed.
std::uint64_t name_hash(const char* name, std::size_t length) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::size_t i = 0; i < length; ++i) {
    hash = (hash ^ static_cast<unsigned char>(name[i])) * 1099511628211ull;
  }
  // Zero marks an empty slot in the table, so a name that hashes to it is stored as 1.
  return hash == 0 ? 1 : hash;
}

// Claims a name; false when an earlier array has it (or no room is left).
bool claim_name(RawWriter* writer, const char* name, std::size_t length) {
  // An open-addressed table probed slot by slot. The mask picks the slot and wraps the end round
  // to the start, which needs kRawNameSlots to be a power of two.
  const std::uint64_t hash = name_hash(name, length);
  std::size_t slot = static_cast<std::size_t>(hash) & (kRawNameSlots - 1);
  while (writer->names[slot] != 0) {
    // The table keeps hashes, not names. Two names with the same hash would count as a repeat,
    // which costs the later one a suffix but cannot let a duplicate through.
    if (writer->names[slot] == hash) return false;
    slot = (slot + 1) & (kRawNameSlots - 1);
  }
  // Filling stops at three quarters, so an empty slot remains and the probing above comes to an
  // end.
  if (writer->name_count >= kRawNameSlots / 4 * 3) return false;
  writer->names[slot] = hash;
  ++writer->name_count;
  return true;
}

// The code's name as an identifier no earlier array has, in `name`;
// 0 when the table of names is full.
std::size_t array_name(RawWriter* writer, const NamedCode& code, char* name, std::size_t size) {
  std::size_t length = 0;
  // A leading '_' (or byte that becomes one) could make a name the
  // compiler's own: only a letter starts one as it is.
  const char first = code.name_length > 0 ? code.name[0] : '0';
  // An empty name was given '0' as its first byte, so it takes this path too and becomes "raw"; "1
  // on" becomes "raw1_on".
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) {
    length = format_text(name, size, "raw");
    writer->rewrites |= kRawNameKeyword;
  }
  // The bound keeps one byte for the terminator, so a name too long for the buffer is cut.
  for (std::size_t i = 0; i < code.name_length && length + 1 < size; ++i) {
    const char c = code.name[i];
    // Works byte by byte, so a letter that UTF-8 stores in two bytes becomes two underscores.
    const bool word = is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!word) writer->rewrites |= kRawNameCleaned;
    name[length++] = word ? c : '_';
  }
  name[length] = '\0';
  // Checked on the finished text, before the name is claimed: "int" becomes "int_code", and that
  // is what must be unique.
  if (is_reserved(name, length)) {
    writer->rewrites |= kRawNameKeyword;
    length += format_text(name + length, size - length, "_code");
  }
  // Each retry writes its number over the last one from this point, giving power, power_2, power_3
  // and not power_2_3. A code really named power_2 that came earlier is stepped over in the same
  // way.
  const std::size_t stem = length;
  for (unsigned n = 2; !claim_name(writer, name, length); ++n) {
    // claim_name fails both for a taken name and for a full table. The count tells them apart;
    // without this test a full table would keep the loop going.
    if (writer->name_count >= kRawNameSlots / 4 * 3) return 0;
    writer->rewrites |= kRawNameRepeated;
    length = stem + format_text(name + stem, size - stem, "_%u", n);
  }
  return length;
}

}  // namespace

const char* raw_rewrite_text(unsigned rewrite) {
  // Takes one flag at a time: `rewrites` may hold several together, and a combined value gives the
  // empty text.
  switch (rewrite) {
    case kRawNameCleaned: return "bytes a C name may not hold become '_'";
    case kRawNameKeyword:
      return "a name that is empty, starts with other than a letter or is a C keyword or type gets "
             "more";
    case kRawNameRepeated: return "a name an earlier array has gets _2, _3 and so on";
    default: return "";
  }
}

void raw_write_begin(RawWriter* writer, TextSink sink, RawLayout layout) {
  out_begin(&writer->out, sink);
  writer->layout = layout;
  writer->rewrites = 0;
  // The names are cleared only if some were claimed. name_count is read before it is set, so a new
  // writer must arrive with its names and count already zero.
  if (writer->name_count > 0) std::memset(writer->names, 0, sizeof writer->names);
  writer->name_count = 0;
}

// Both refusals come before the first byte is written, so a code that fails leaves nothing
// half-written and the caller can go on to the next.
bool raw_write_code(RawWriter* writer, const NamedCode& code, char* why, std::size_t why_size) {
  if (code.duration_count == 0) {
    std::snprintf(why, why_size, "no durations to write");
    return false;
  }
  TextOut* out = &writer->out;
  long longest = 0;
  for (std::size_t i = 0; i < code.duration_count; ++i) {
    // Rounded just as the values are when written, so the choice of type fits the numbers that
    // appear in the array.
    const long us = round_to_long(code.durations[i]);
    if (us > longest) longest = us;
  }
  switch (writer->layout) {
    case RawLayout::kCArray: {
      char name[kCodeNameRoom + 32];
      const std::size_t name_length = array_name(writer, code, name, sizeof name);
      if (name_length == 0) {
        std::snprintf(why, why_size, "more than %lu arrays in one file",
                      static_cast<unsigned long>(kRawNameSlots / 4 * 3));
        return false;
      }
      // One value above 65535 widens the whole array: a gap of 70000 does not fit in uint16_t.
      out_string(out, longest > 65535 ? "uint32_t " : "uint16_t ");
      out_text(out, name, name_length);
      out_char(out, '[');
      out_unsigned(out, code.duration_count);
      out_string(out, "] = {");
      break;
    }
    case RawLayout::kSignedList:
    case RawLayout::kIrSend:
      if (code.name_length > 0) {
        out_text(out, code.name, code.name_length);
        out_string(out, ": ");
      }
      if (writer->layout == RawLayout::kSignedList) {
        out_char(out, '[');
      } else {
        out_string(out, "IRSend ");
        // The carrier is written in Hz, with 38000 standing in when the code has none.
        out_unsigned(out, code.frequency_hz > 0
                              ? static_cast<std::uint64_t>(round_to_long(code.frequency_hz))
                              : 38000);
        out_char(out, ',');
      }
      break;
  }
  for (std::size_t i = 0; i < code.duration_count; ++i) {
    if (i > 0) out_string(out, writer->layout == RawLayout::kIrSend ? "," : ", ");
    long us = round_to_long(code.durations[i]);
    // A duration under half a microsecond rounds to 0, which take_values would refuse on reading
    // the list back.
    if (us < 1) us = 1;
    // The sign comes from the position alone, so this counts on durations that alternate and start
    // with a mark.
    if (writer->layout == RawLayout::kSignedList && i % 2 == 1) us = -us;
    out_signed(out, us);
  }
  out_string(out, writer->layout == RawLayout::kCArray       ? "};\n"
                  : writer->layout == RawLayout::kSignedList ? "]\n"
                                                             : "\n");
  return true;
}

// Call it after the last code: text still held in `out` is passed on here.
void raw_write_end(RawWriter* writer) { out_flush(&writer->out); }
