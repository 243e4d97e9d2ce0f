// SPDX-License-Identifier: MIT
#include "formats/flipper.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "ircode/format_text.h"
#include "ircode/numbers.h"

namespace {

// Translates signals between NamedCode and Flipper's text form, in both directions. For reading, a
// name line closes the signal before it and opens the next, and the lines after it gather fields
// in the reader. Closing turns an address and command into a protocol, or takes the raw durations,
// and makes one report to the sink; flipper_end must follow the last line or the final signal is
// lost. A problem inside a signal is held until it closes. For writing, a parsed signal is tried
// first and raw durations are the fallback.
bool fits(std::uint32_t value, int bits) { return (value >> bits) == 0; }

// Returns false in each case, so a caller can fill `why` and refuse in one statement.
bool too_wide(const char* protocol, const char* what, std::uint32_t value, int bits, char* why,
              std::size_t why_size) {
  format_text(why, why_size, "%s %s 0x%X is more than %d bits", protocol, what, value, bits);
  return false;
}

// Name and line are kept; durations and a frequency gathered from stray lines of a parsed signal
// are dropped.
void set(NamedCode* code, const char* protocol) {
  code_set_protocol(code, protocol);
  code->parameter_count = 0;
  code->duration_count = 0;
  code->repeat_from = 0;
  code->frequency_hz = 0;
}

// NEC42ext may carry the complements of a plain Aiwa frame's numbers above them.
std::uint32_t without_complement(std::uint32_t value, int bits) {
  // With 8 bits, 0xF708 has 0xF7 above 0x08, its complement, and becomes 0x08. A value whose upper
  // part is anything else comes back whole, for the width check to judge.
  const std::uint32_t mask = (1u << bits) - 1;
  if (fits(value, 2 * bits) && (value >> bits) == (~value & mask)) return value & mask;
  return value;
}

// Kaseikyo's third byte starts with the vendor bytes' XOR folded to 4 bits.
std::uint32_t kaseikyo_parity(std::uint32_t vendor) {
  // For vendor 0x2002 the bytes XOR to 0x22 and fold to 0; for 0x0103 they give 0x02 and fold to
  // 2.
  const std::uint32_t x = (vendor ^ vendor >> 8) & 255;
  return (x ^ x >> 4) & 15;
}

// Flipper's address and command for the frame bytes b0..b4 (b5 follows).
void kaseikyo_flipper(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::uint32_t b3,
                      std::uint32_t b4, FlipperParsed* parsed);

}  // namespace

bool flipper_to_protocol(const char* protocol, std::size_t protocol_length, std::uint32_t a,
                         std::uint32_t c, NamedCode* code, char* why, std::size_t why_size) {
  const Span name{protocol, protocol + protocol_length};
  // The protocol text comes with a length and need not be terminated, so messages use this
  // shortened copy.
  char shown[24];
  std::snprintf(shown, sizeof shown, "%.*s",
                static_cast<int>(protocol_length < 20 ? protocol_length : 20), protocol);
  struct Widths {
    const char* flipper;
    int address_bits, command_bits;
  };
  // Widths must stay below 32, because fits shifts a 32-bit value by them.
  static const Widths kWidths[] = {
      {"NEC", 8, 8},       {"NECext", 16, 16}, {"NEC42", 13, 8},  {"NEC42ext", 13, 8},
      {"Samsung32", 8, 8}, {"RC5", 5, 7},      {"RC5X", 5, 7},    {"RC6", 8, 8},
      {"SIRC", 5, 7},      {"SIRC15", 8, 7},   {"SIRC20", 13, 7}, {"Kaseikyo", 26, 10},
      {"RCA", 4, 8},       {"Pioneer", 8, 8},
  };
  const Widths* widths = nullptr;
  for (const Widths& w : kWidths) {
    if (!equal_any_case(name, w.flipper)) continue;
    widths = &w;
    break;
  }
  if (widths == nullptr) {
    format_text(why, why_size, "Flipper protocol '%s' is not one this reads", shown);
    return false;
  }
  // From here on the table's spelling is used, so the case-sensitive comparisons below hold for
  // input in any case.
  const char* f = widths->flipper;
  // This has to come before the width checks, which would refuse the complement bits.
  if (std::strcmp(f, "NEC42ext") == 0) {
    a = without_complement(a, 13);
    c = without_complement(c, 8);
  }
  // The branches below rely on these two checks: 255 - a cannot wrap, and the shifted parts stay
  // within their fields.
  if (!fits(a, widths->address_bits)) {
    return too_wide(f, "address", a, widths->address_bits, why, why_size);
  }
  if (!fits(c, widths->command_bits)) {
    return too_wide(f, "command", c, widths->command_bits, why, why_size);
  }
  if (std::strcmp(f, "NEC") == 0) {
    set(code, "NEC1");
    code_add_parameter(code, "D", a);
    code_add_parameter(code, "S", 255 - a);
    code_add_parameter(code, "F", c);
  } else if (std::strcmp(f, "NECext") == 0) {
    // The high command byte is normally the low one's complement. 0xF708 gives function 8 and
    // extra 247, which is 255 - 8, so plain NEC1; 0x1208 needs NEC1-f16 with E 18.
    const std::uint32_t function = c & 255, extra = c >> 8;
    set(code, extra == 255 - function ? "NEC1" : "NEC1-f16");
    code_add_parameter(code, "D", a & 255);
    code_add_parameter(code, "S", a >> 8);
    code_add_parameter(code, "F", function);
    if (extra != 255 - function) code_add_parameter(code, "E", extra);
  } else if (std::strncmp(f, "NEC42", 5) == 0) {
    set(code, "Aiwa");
    // The 13 address bits are 8 of device and, above them, 5 of subdevice.
    code_add_parameter(code, "D", a & 255);
    code_add_parameter(code, "S", a >> 8);
    code_add_parameter(code, "F", c);
  } else if (std::strcmp(f, "Samsung32") == 0) {
    set(code, "NECx2");
    code_add_parameter(code, "D", a);
    code_add_parameter(code, "S", a);
    code_add_parameter(code, "F", c);
  } else if (std::strncmp(f, "RC5", 3) == 0) {
    // RC5X sends the low 6 command bits; its missing second start bit
    // stands for F's bit 6, whatever bit 6 of the command says.
    set(code, "RC5");
    code_add_parameter(code, "D", a);
    // For RC5X the commands 5 and 69 both give F 69.
    code_add_parameter(code, "F", f[3] == 'X' ? (c & 63) + 64 : c);
  } else if (std::strcmp(f, "RC6") == 0) {
    set(code, "RC6");
    code_add_parameter(code, "D", a);
    code_add_parameter(code, "F", c);
  } else if (std::strncmp(f, "SIRC", 4) == 0) {
    set(code, f[4] == '\0' ? "Sony12" : f[4] == '1' ? "Sony15" : "Sony20");
    // The fifth character tells the three variants apart: the end of the string, '1' or '2'. For
    // SIRC20 the address 37 splits into D 5 and S 1.
    code_add_parameter(code, "D", f[4] == '2' ? a & 31 : a);
    if (f[4] == '2') code_add_parameter(code, "S", a >> 5);
    code_add_parameter(code, "F", c);
  } else if (std::strcmp(f, "Kaseikyo") == 0) {
    // The six bytes Flipper sends, b5 the XOR of b2..b4; then the row
    // whose frame is exactly them.
    const std::uint32_t id = a >> 24, vendor = (a >> 8) & 0xFFFF;
    const std::uint32_t genre1 = (a >> 4) & 15, genre2 = a & 15;
    const std::uint32_t b0 = vendor & 255, b1 = vendor >> 8;
    const std::uint32_t b2 = kaseikyo_parity(vendor) | genre1 << 4;
    // The command's low nibble goes into the top of b3, and its upper six bits sit under the id in
    // b4. Carrying the address above on with command 0x3D gives b2 0x50, b3 0xD0 and b4 0x43, so
    // Panasonic D 80, S 208, F 67.
    const std::uint32_t b3 = genre2 | (c & 15) << 4, b4 = (id << 6 | c >> 4) & 255;
    const std::uint32_t b5 = b2 ^ b3 ^ b4;
    if (vendor == 0x2002 || vendor == 0x0103) {
      set(code, vendor == 0x2002 ? "Panasonic" : "JVC-48");
      code_add_parameter(code, "D", b2);
      code_add_parameter(code, "S", b3);
      code_add_parameter(code, "F", b4);
    } else if (vendor == 0x3254) {
      set(code, "Denon-K");
      code_add_parameter(code, "D", b2 >> 4);
      code_add_parameter(code, "S", b3 & 15);
      // F has 12 bits here: the upper half of b3 is its low nibble and b4 the rest.
      code_add_parameter(code, "F", (b3 >> 4) | b4 << 4);
    } else if ((b2 & 15) == 0) {
      // Kaseikyo's own check nibbles are these bytes only when the vendor's
      // parity nibble is 0.
      set(code, "Kaseikyo");
      code_add_parameter(code, "M", b0);
      code_add_parameter(code, "N", b1);
      code_add_parameter(code, "D", b2 >> 4);
      code_add_parameter(code, "S", b3);
      code_add_parameter(code, "F", b4);
      code_add_parameter(code, "E", b5 & 15);
    } else {
      format_text(why, why_size,
                  "Kaseikyo vendor %04X: no row of the table sends the bytes Flipper does "
                  "(%02X %02X %02X %02X %02X %02X)",
                  static_cast<unsigned>(vendor), static_cast<unsigned>(b0),
                  static_cast<unsigned>(b1), static_cast<unsigned>(b2), static_cast<unsigned>(b3),
                  static_cast<unsigned>(b4), static_cast<unsigned>(b5));
      return false;
    }
  } else if (std::strcmp(f, "RCA") == 0 || std::strcmp(f, "Pioneer") == 0) {
    set(code, f);
    code_add_parameter(code, "D", a);
    code_add_parameter(code, "F", c);
  }
  // Each name in kWidths has a branch above. A row added to the table without one would return
  // true with the code left as it was.
  return true;
}

namespace {

bool is_protocol(const NamedCode& code, const char* name) {
  return equal_any_case(Span{code.protocol, code.protocol + std::strlen(code.protocol)}, name);
}

// The code's parameters, each one of `wanted` and within 0..max, the
// required ones there; an absent one keeps -1.
struct Wanted {
  const char* name;
  std::int64_t max;
  bool required;
  std::int64_t value;
};

bool take(const NamedCode& code, Wanted* wanted, std::size_t count) {
  // -1 can stand for "absent" because negative values are refused below.
  for (std::size_t w = 0; w < count; ++w) wanted[w].value = -1;
  for (std::size_t i = 0; i < code.parameter_count; ++i) {
    const CodeParameter& p = code.parameters[i];
    bool known = false;
    for (std::size_t w = 0; w < count; ++w) {
      if (!equal_any_case(Span{p.name, p.name + std::strlen(p.name)}, wanted[w].name)) continue;
      // A maximum of 0, as used for T, admits the parameter only when it is 0. If a parameter is
      // given twice, the last value counts.
      if (p.value < 0 || p.value > wanted[w].max) return false;
      wanted[w].value = p.value;
      known = true;
    }
    // An unknown parameter fails the whole code, since Flipper's form would silently lose it.
    if (!known) return false;
  }
  for (std::size_t w = 0; w < count; ++w) {
    if (wanted[w].required && wanted[w].value < 0) return false;
  }
  return true;
}

std::uint32_t u32(std::int64_t value) { return static_cast<std::uint32_t>(value); }

}  // namespace

namespace {

// The inverse of the packing in flipper_to_protocol: b3 0xD0 and b4 0x43 give back id 1 and
// command 0x3D. The low half of b2 is dropped, so callers must first make sure that it equals the
// vendor's parity.
void kaseikyo_flipper(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::uint32_t b3,
                      std::uint32_t b4, FlipperParsed* parsed) {
  const std::uint32_t id = b4 >> 6, vendor = b0 | b1 << 8;
  *parsed = {"Kaseikyo", id << 24 | vendor << 8 | (b2 >> 4) << 4 | (b3 & 15),
             (b3 >> 4) | (b4 & 63) << 4};
}

}  // namespace

// The first protocol that matches decides; if its parameters do not fit, no other is tried.
// *parsed is written only when the result is true, and its protocol name is a string literal that
// outlives the code.
bool protocol_to_flipper(const NamedCode& code, FlipperParsed* parsed) {
  // Flipper keeps the toggle itself: only a first press (T absent or 0) is named.
  if (is_protocol(code, "NEC1") || is_protocol(code, "NEC")) {
    Wanted w[] = {{"D", 255, true, 0}, {"S", 255, false, 0}, {"F", 255, true, 0}};
    if (!take(code, w, 3)) return false;
    // A missing S means the complement of D. D 4, S 8, F 2 is no complement pair, so it becomes
    // NECext with address 0x0804 and command 0xFD02.
    const std::int64_t d = w[0].value, s = w[1].value < 0 ? 255 - d : w[1].value, f = w[2].value;
    if (s == 255 - d) {
      *parsed = {"NEC", u32(d), u32(f)};
    } else {
      *parsed = {"NECext", u32(d | s << 8), u32(f | (255 - f) << 8)};
    }
    return true;
  }
  if (is_protocol(code, "NEC1-f16")) {
    Wanted w[] = {
        {"D", 255, true, 0}, {"S", 255, false, 0}, {"F", 255, true, 0}, {"E", 255, false, 0}};
    if (!take(code, w, 4)) return false;
    const std::int64_t d = w[0].value, f = w[2].value;
    const std::int64_t s = w[1].value < 0 ? 255 - d : w[1].value;
    // A missing E likewise stands for the complement of F.
    const std::int64_t e = w[3].value < 0 ? 255 - f : w[3].value;
    *parsed = {"NECext", u32(d | s << 8), u32(f | e << 8)};
    return true;
  }
  if (is_protocol(code, "Aiwa")) {
    // S stops at 31 because NEC42's address has only 5 bits above the device.
    Wanted w[] = {{"D", 255, true, 0}, {"S", 31, true, 0}, {"F", 255, true, 0}};
    if (!take(code, w, 3)) return false;
    *parsed = {"NEC42", u32(w[0].value | w[1].value << 8), u32(w[2].value)};
    return true;
  }
  if (is_protocol(code, "NECx2")) {
    Wanted w[] = {{"D", 255, true, 0}, {"S", 255, false, 0}, {"F", 255, true, 0}};
    if (!take(code, w, 3)) return false;
    if (w[1].value >= 0 && w[1].value != w[0].value) return false;  // Samsung32 sends D twice
    *parsed = {"Samsung32", u32(w[0].value), u32(w[2].value)};
    return true;
  }
  if (is_protocol(code, "RC5")) {
    // F 64 and up goes out as RC5X with the low 6 bits: 69 becomes command 5, which
    // flipper_to_protocol reads back as 69.
    Wanted w[] = {{"D", 31, true, 0}, {"F", 127, true, 0}, {"T", 0, false, 0}};
    if (!take(code, w, 3)) return false;
    *parsed = {w[1].value < 64 ? "RC5" : "RC5X", u32(w[0].value), u32(w[1].value & 63)};
    return true;
  }
  if (is_protocol(code, "RC6")) {
    Wanted w[] = {{"D", 255, true, 0}, {"F", 255, true, 0}, {"T", 0, false, 0}};
    if (!take(code, w, 3)) return false;
    *parsed = {"RC6", u32(w[0].value), u32(w[1].value)};
    return true;
  }
  static const struct {
    const char* protocol;
    const char* flipper;
    std::int64_t d_max;
    bool has_s;
  } kSony[] = {{"Sony12", "SIRC", 31, false},
               {"Sony15", "SIRC15", 255, false},
               {"Sony20", "SIRC20", 31, true}};
  for (const auto& sony : kSony) {
    if (!is_protocol(code, sony.protocol)) continue;
    // S stands last so that a count of 2 leaves it out; an S on Sony12 or Sony15 is then unknown
    // to take and refused.
    Wanted w[] = {{"D", sony.d_max, true, 0}, {"F", 127, true, 0}, {"S", 255, true, 0}};
    if (!take(code, w, sony.has_s ? 3 : 2)) return false;
    // 0 leaves the shorter addresses as D alone. For Sony20, D 5 and S 1 combine to 37.
    const std::int64_t s = sony.has_s ? w[2].value : 0;
    *parsed = {sony.flipper, u32(w[0].value | s << 5), u32(w[1].value)};
    return true;
  }
  // Kaseikyo-shaped rows: their frame bytes, when Flipper sends the same.
  const bool panasonic = is_protocol(code, "Panasonic");
  if (panasonic || is_protocol(code, "JVC-48")) {
    Wanted w[] = {{"D", 255, true, 0}, {"S", 255, true, 0}, {"F", 255, true, 0}};
    if (!take(code, w, 3)) return false;
    // These are the vendor bytes, low one first. Their parities are 0 and 2, so the low half of D
    // must be 0 for Panasonic and 2 for JVC-48.
    const std::uint32_t b0 = panasonic ? 0x02 : 0x03, b1 = panasonic ? 0x20 : 0x01;
    // Flipper works out the third byte's low half from the vendor.
    if ((w[0].value & 15) != kaseikyo_parity(b0 | b1 << 8)) return false;
    kaseikyo_flipper(b0, b1, u32(w[0].value), u32(w[1].value), u32(w[2].value), parsed);
    return true;
  }
  if (is_protocol(code, "Denon-K")) {
    Wanted w[] = {{"D", 15, true, 0}, {"S", 15, true, 0}, {"F", 4095, true, 0}};
    if (!take(code, w, 3)) return false;
    const std::int64_t d = w[0].value, s = w[1].value, f = w[2].value;
    // No parity test is needed: this vendor folds to 0, and shifting D leaves the low half of b2
    // at 0. F 0x123 puts 3 into the top of b3 and 0x12 into b4.
    kaseikyo_flipper(0x54, 0x32, u32(d << 4), u32(s | (f & 15) << 4), u32(f >> 4), parsed);
    return true;
  }
  if (is_protocol(code, "Kaseikyo")) {
    Wanted w[] = {{"D", 15, true, 0},  {"S", 255, true, 0}, {"F", 255, true, 0},
                  {"M", 255, true, 0}, {"N", 255, true, 0}, {"E", 15, false, 0}};
    if (!take(code, w, 6)) return false;
    const std::int64_t d = w[0].value, s = w[1].value, f = w[2].value;
    // An absent E counts as 0, so it passes just when the low halves of S and F are equal.
    const std::int64_t m = w[3].value, n = w[4].value, e = w[5].value < 0 ? 0 : w[5].value;
    // Flipper's last byte is b2 ^ b3 ^ b4: Kaseikyo's only when its parity
    // nibble is 0 and E is what that byte's low half then is.
    if (kaseikyo_parity(u32(m | n << 8)) != 0 || e != ((s ^ f) & 15)) return false;
    kaseikyo_flipper(u32(m), u32(n), u32(d << 4), u32(s), u32(f), parsed);
    return true;
  }
  const bool rca = is_protocol(code, "RCA");
  if (rca || is_protocol(code, "Pioneer")) {
    Wanted w[] = {{"D", rca ? 15 : 255, true, 0}, {"F", 255, true, 0}};
    if (!take(code, w, 2)) return false;
    *parsed = {rca ? "RCA" : "Pioneer", u32(w[0].value), u32(w[1].value)};
    return true;
  }
  return false;
}

namespace {

void fail(FlipperReader* reader, const char* format, ...) QUILLET_PRINTF_FORMAT(2, 3);

// The flag stays set until the next name line, so later lines of the same signal are still read
// but cannot replace the message.
void fail(FlipperReader* reader, const char* format, ...) {
  if (reader->failed) return;  // the first problem says the most
  reader->failed = true;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(reader->why, sizeof reader->why, format, arguments);
  va_end(arguments);
}

// Up to four hex bytes, least significant first.
bool parse_bytes(Span value, std::uint32_t* number) {
  const char* at = value.begin;
  std::uint32_t result = 0;
  int count = 0;
  for (Span byte = next_word(&at, value.end); !byte.empty(); byte = next_word(&at, value.end)) {
    // A fifth byte is refused before it could be shifted by 32 bits.
    if (byte.size() != 2 || count == 4) return false;
    const int high = hex_value(byte.begin[0]), low = hex_value(byte.begin[1]);
    if (high < 0 || low < 0) return false;
    // `04 FB 00 00` becomes 0x0000FB04. Fewer bytes leave the upper ones 0.
    result |= static_cast<std::uint32_t>(high * 16 + low) << (8 * count++);
  }
  if (count == 0) return false;
  *number = result;
  return true;
}

// Values are appended to those already there, so a signal may spread its data over several lines.
void take_data(FlipperReader* reader, Span value) {
  NamedCode* code = &reader->code;
  const char* at = value.begin;
  const char* const end = value.end;
  while (true) {
    while (at < end && is_blank(*at)) ++at;
    if (at == end) return;
    std::uint64_t us = 0;
    const char* start = at;
    // Digits stop being taken once us reaches 100000000, so a long run cannot overflow; digits
    // left over then fail the next test.
    while (at < end && is_digit(*at) && us < 100000000)
      us = us * 10 + static_cast<unsigned>(*at++ - '0');
    if (at == start || (at < end && !is_blank(*at))) {
      fail(reader, "raw data value %zu is not a number of microseconds", code->duration_count + 1);
      return;
    }
    if (us == 0 || us >= 100000000) {
      fail(reader, "raw data value %zu is %s", code->duration_count + 1,
           us == 0 ? "0" : "100 s or longer");
      return;
    }
    if (code->duration_count == kMaxCodeDurations) {
      fail(reader, "more than %zu raw data values", kMaxCodeDurations);
      return;
    }
    code->durations[code->duration_count++] = static_cast<double>(us);
  }
}

void finish_signal(FlipperReader* reader) {
  // Makes flipper_end harmless when no signal was opened.
  if (!reader->in_signal) return;
  reader->in_signal = false;
  NamedCode* code = &reader->code;
  if (!reader->failed) {
    switch (reader->type) {
      case FlipperReader::kNoType: fail(reader, "no 'type:' line"); break;
      case FlipperReader::kParsed:
        if (reader->protocol_length == 0) {
          fail(reader, "a parsed signal without 'protocol:'");
        } else if (!reader->has_address || !reader->has_command) {
          fail(reader, "a parsed signal without '%s:'",
               reader->has_address ? "command" : "address");
        } else if (!flipper_to_protocol(reader->protocol, reader->protocol_length, reader->address,
                                        reader->command, code, reader->why, sizeof reader->why)) {
          // flipper_to_protocol has already written its message into reader->why, so only the flag
          // is set; fail would overwrite it.
          reader->failed = true;
        }
        break;
      case FlipperReader::kRaw:
        if (code->duration_count == 0) {
          fail(reader, "a raw signal without data");
        } else if (!code_close_with_gap(code)) {
          fail(reader, "more than %zu raw data values", kMaxCodeDurations);
        }
        code->repeat_from = 0;
        break;
    }
  }
  if (reader->failed) {
    // The message goes through "%s" because it may quote text from the file, percent signs
    // included.
    report_problem(reader->sink, code->line, code->name, "%s", reader->why);
  } else {
    report_code(reader->sink, *code);
  }
}

}  // namespace

// The other fields are set up by each name line, and until one arrives flipper_line does not touch
// them.
void flipper_begin(FlipperReader* reader, CodeSink sink) {
  reader->sink = sink;
  reader->in_signal = false;
}

namespace {

enum class FlipperKey { kOther, kName, kType, kProtocol, kAddress, kCommand, kFrequency, kData };

// Which key a line has: told by its length and first letter, then checked
// once, as every line of a file asks.
FlipperKey key_of(Span key) {
  struct Known {
    std::size_t size;
    const char* word;
    FlipperKey kind;
  };
  static constexpr Known kKnown[] = {
      {4, "name", FlipperKey::kName},           {4, "type", FlipperKey::kType},
      {4, "data", FlipperKey::kData},           {7, "address", FlipperKey::kAddress},
      {7, "command", FlipperKey::kCommand},     {8, "protocol", FlipperKey::kProtocol},
      {9, "frequency", FlipperKey::kFrequency},
  };
  if (key.empty()) return FlipperKey::kOther;
  // The words are lower-case letters: a byte with its case bit set is one
  // only when it is that letter in either case.
  const char first = static_cast<char>(*key.begin | 0x20);
  for (const Known& known : kKnown) {
    if (known.size != key.size() || known.word[0] != first) continue;
    for (std::size_t i = 1; i < known.size; ++i) {
      // Giving up at once is right only while no two words share both length and first letter. A
      // new key that breaks this would need the loop to go on.
      if (static_cast<char>(key.begin[i] | 0x20) != known.word[i]) return FlipperKey::kOther;
    }
    return known.kind;
  }
  return FlipperKey::kOther;
}

}  // namespace

void flipper_line(FlipperReader* reader, const char* text, std::size_t length, long number) {
  Span line = trim(Span{text, text + length});
  if (line.empty() || *line.begin == '#') return;
  // Only the first colon divides, so `name: Input: 2` keeps "Input: 2" as its value.
  const char* colon = static_cast<const char*>(std::memchr(line.begin, ':', line.size()));
  if (colon == nullptr) {
    // Within a signal the problem waits for its report at the end; outside one there is nothing to
    // attach it to, so it goes out at once.
    if (reader->in_signal) {
      fail(reader, "line %ld is not 'key: value'", number);
    } else {
      report_problem(reader->sink, number, "", "not 'key: value'");
    }
    return;
  }
  const Span key = trim(Span{line.begin, colon});
  const Span value = trim(Span{colon + 1, line.end});
  const FlipperKey kind = key_of(key);
  if (kind == FlipperKey::kName) {
    // The previous signal must reach the sink before code_clear, because both use the same
    // NamedCode.
    finish_signal(reader);
    NamedCode* code = &reader->code;
    code_clear(code, number);
    code_set_name(code, value.begin, value.size());
    reader->in_signal = true;
    reader->failed = false;
    reader->type = FlipperReader::kNoType;
    reader->has_address = reader->has_command = false;
    reader->protocol_length = 0;
    return;
  }
  if (!reader->in_signal) return;  // Filetype, Version and the like
  if (kind == FlipperKey::kType) {
    if (equal_any_case(value, "parsed")) {
      reader->type = FlipperReader::kParsed;
    } else if (equal_any_case(value, "raw")) {
      reader->type = FlipperReader::kRaw;
    } else {
      fail(reader, "type '%.*s' is neither parsed nor raw",
           static_cast<int>(value.size() < 20 ? value.size() : 20), value.begin);
    }
  } else if (kind == FlipperKey::kProtocol) {
    // A longer name is cut to one byte less than the room. No terminator is written, so the length
    // has to travel with the bytes.
    reader->protocol_length =
        value.size() < sizeof reader->protocol ? value.size() : sizeof reader->protocol - 1;
    std::memcpy(reader->protocol, value.begin, reader->protocol_length);
  } else if (kind == FlipperKey::kAddress) {
    reader->has_address = parse_bytes(value, &reader->address);
    if (!reader->has_address) fail(reader, "the address is not one to four hex bytes");
  } else if (kind == FlipperKey::kCommand) {
    reader->has_command = parse_bytes(value, &reader->command);
    if (!reader->has_command) fail(reader, "the command is not one to four hex bytes");
  } else if (kind == FlipperKey::kFrequency) {
    std::uint64_t hz = 0;
    // 0 is accepted; flipper_write_code treats it as not given and writes 38000.
    if (!parse_unsigned(value, 10, &hz) || hz > 1000000) {
      fail(reader, "the frequency is not a number of Hz");
    } else {
      reader->code.frequency_hz = static_cast<double>(hz);
    }
  } else if (kind == FlipperKey::kData) {
    take_data(reader, value);
  }
}

void flipper_end(FlipperReader* reader) { finish_signal(reader); }

void flipper_write_begin(FlipperWriter* writer, TextSink sink) {
  out_begin(&writer->out, sink);
  out_string(&writer->out, "Filetype: IR signals file\nVersion: 1\n");
}

namespace {

// The reverse of parse_bytes, with all four bytes written even when the upper ones are 0: 0xFD02
// gives `02 FD 00 00`.
void write_bytes(TextOut* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out_char(out, ' ');
    out_hex(out, (value >> (8 * i)) & 255, 2, true);
  }
  out_char(out, '\n');
}

}  // namespace

bool flipper_write_code(FlipperWriter* writer, const NamedCode& code, char* why,
                        std::size_t why_size) {
  FlipperParsed parsed{};
  // The parsed form is preferred even when the code has durations, which are then not written.
  const bool as_parsed = code.protocol[0] != '\0' && protocol_to_flipper(code, &parsed);
  if (!as_parsed) {
    // Both refusals come before any output, so a false return leaves the file as it was.
    if (code.duration_count == 0) {
      format_text(why, why_size,
                  "Flipper names no %s signal like this, and the code has no durations",
                  code.protocol[0] ? code.protocol : "such");
      return false;
    }
    if (code.duration_count > kFlipperMaxRaw) {
      format_text(why, why_size, "%zu durations: Flipper takes at most %zu", code.duration_count,
                  kFlipperMaxRaw);
      return false;
    }
  }
  TextOut* out = &writer->out;
  // The '#' line sets signals apart, and flipper_line skips it on reading.
  out_string(out, "#\nname: ");
  if (code.name_length > 0) {
    out_text(out, code.name, code.name_length);
  } else {
    out_string(out, "Unnamed");
  }
  if (as_parsed) {
    out_string(out, "\ntype: parsed\nprotocol: ");
    out_string(out, parsed.protocol);
    out_string(out, "\naddress: ");
    write_bytes(out, parsed.address);
    out_string(out, "command: ");
    write_bytes(out, parsed.command);
    return true;
  }
  out_string(out, "\ntype: raw\nfrequency: ");
  out_unsigned(out, code.frequency_hz > 0
                        ? static_cast<std::uint64_t>(round_to_long(code.frequency_hz))
                        : 38000);
  out_string(out, "\nduty_cycle: 0.330000\ndata:");
  for (std::size_t i = 0; i < code.duration_count; ++i) {
    out_char(out, ' ');
    const long us = round_to_long(code.durations[i]);
    // A duration under half a microsecond would round to 0, which take_data refuses, so 1 is the
    // least written. Marks and spaces are told apart by position alone.
    out_unsigned(out, static_cast<std::uint64_t>(us > 0 ? us : 1));
  }
  out_char(out, '\n');
  return true;
}

void flipper_write_end(FlipperWriter* writer) { out_flush(&writer->out); }
