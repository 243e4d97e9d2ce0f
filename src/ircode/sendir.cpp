// SPDX-License-Identifier: MIT
#include "ircode/sendir.h"

#include <array>
#include <charconv>
#include <cstring>

#include "ircode/format_text.h"

namespace {

constexpr std::size_t kMinWords = 6;
constexpr std::size_t kMaxWords = 260;
constexpr std::size_t kWordStride = 5;  // four digits and a blank
constexpr std::size_t kMinLength = kMinWords * kWordStride - 1;
constexpr std::size_t kScanLimit = kMaxWords * kWordStride;

// Hex digit values, -1 for every other byte (the terminator included).
constexpr std::array<signed char, 256> make_hex_table() {
  std::array<signed char, 256> table{};
  for (auto& entry : table) entry = -1;
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<signed char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<signed char>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<signed char>(c - 'A' + 10);
  return table;
}
constexpr std::array<signed char, 256> kHexValue = make_hex_table();

int hex_digit(char c) { return kHexValue[static_cast<unsigned char>(c)]; }

// Appends to the text at `*cursor`, keeping one byte before `end` for the
// terminator. Returns false, writing nothing, when the text does not fit.
bool append_text(char** cursor, char* end, const char* text, std::size_t length) {
  if (static_cast<std::size_t>(end - *cursor) <= length) return false;
  std::memcpy(*cursor, text, length);
  *cursor += length;
  return true;
}

// Copies a terminated text: the address texts are short, and one pass
// beats measuring them first.
bool append_string(char** cursor, char* end, const char* text) {
  char* out = *cursor;
  while (*text != '\0') {
    if (end - out <= 1) return false;
    *out++ = *text++;
  }
  *cursor = out;
  return true;
}

bool append_char(char** cursor, char* end, char c) {
  if (end - *cursor <= 1) return false;
  *(*cursor)++ = c;
  return true;
}

template <typename Number>
bool append_number(char** cursor, char* end, Number value) {
  const std::to_chars_result result = std::to_chars(*cursor, end - 1, value);
  if (result.ec != std::errc()) return false;
  *cursor = result.ptr;
  return true;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* write_text_unchecked(char* out, const char* text, std::size_t length) {
  std::memcpy(out, text, length);
  return out + length;
}

// Writes a value below a million (a word's value, or an offset) in decimal
// and returns the end. The caller has made sure that six characters fit.
inline char* write_small_decimal(char* out, unsigned value) {
  const auto pair = [](char* at, unsigned two_digits) {
    std::memcpy(at, kDigitPairs + 2 * two_digits, 2);
  };
  if (value < 100) {
    if (value < 10) {
      *out = static_cast<char>('0' + value);
      return out + 1;
    }
    pair(out, value);
    return out + 2;
  }
  if (value < 10000) {
    const unsigned high = value / 100, low = value % 100;
    if (high < 10) {
      *out = static_cast<char>('0' + high);
      pair(out + 1, low);
      return out + 3;
    }
    pair(out, high);
    pair(out + 2, low);
    return out + 4;
  }
  const unsigned rest = value % 10000;
  if (value < 100000) {
    *out = static_cast<char>('0' + value / 10000);
    pair(out + 1, rest / 100);
    pair(out + 3, rest % 100);
    return out + 5;
  }
  pair(out, value / 10000);  // offsets reach 131071
  pair(out + 2, rest / 100);
  pair(out + 4, rest % 100);
  return out + 6;
}

// The frequency field: whole kilohertz, given in hertz.
bool append_frequency(char** cursor, char* end, unsigned kilohertz) {
  if (end - *cursor <= 7) return false;
  *cursor = write_small_decimal(*cursor, kilohertz);
  if (kilohertz != 0) *cursor = write_text_unchecked(*cursor, "000", 3);
  return true;
}

bool append_offset(char** cursor, char* end, unsigned offset) {
  if (end - *cursor <= 6) return false;
  *cursor = write_small_decimal(*cursor, offset);
  return true;
}

}  // namespace

bool is_valid_ccf(const char* line) {
  std::size_t count = 0;
  for (;;) {
    // Stops at the first non-digit, so it never reads past a terminator.
    if (hex_digit(line[count]) < 0 || hex_digit(line[count + 1]) < 0 ||
        hex_digit(line[count + 2]) < 0 || hex_digit(line[count + 3]) < 0) {
      return false;
    }
    count += 4;
    const char next = line[count];
    if (next == '\0') return count >= kMinLength;
    if (next != ' ') return false;
    ++count;
    if (count >= kScanLimit) return false;
  }
}

unsigned ccf_word_value(const char* word) {
  // The mask keeps a stray non-digit from shifting a negative value.
  const auto nibble = [](char c) { return static_cast<unsigned>(hex_digit(c)) & 0xFu; };
  return nibble(word[0]) << 12 | nibble(word[1]) << 8 | nibble(word[2]) << 4 | nibble(word[3]);
}

unsigned sendir_kilohertz(unsigned frequency_word) {
  if (frequency_word == 0) return 0;
  // The word counts carrier periods in units of 0.241246 us, so 41450 / w1
  // is the carrier in units of 100 Hz; the field gives whole kilohertz.
  return (41450 / frequency_word + 5) / 10;
}

bool gateway_takes_line(unsigned frequency_word, unsigned once_pairs, std::size_t bursts, char* why,
                        std::size_t why_size) {
  const unsigned long hz = 1000ul * sendir_kilohertz(frequency_word);
  if (!is_gateway_frequency(hz)) {
    format_text(why, why_size,
                "frequency word %04X makes the command carry %lu Hz, outside the gateway's "
                "%lu..%lu Hz",
                frequency_word, hz, kMinGatewayFrequency, kMaxGatewayFrequency);
    return false;
  }
  const unsigned long offset = 2ul * once_pairs + 1;
  if (!is_gateway_offset(offset, static_cast<unsigned long>(bursts))) {
    format_text(why, why_size,
                "word 2 counts %u once pairs, so the command's offset %lu is past its %lu bursts",
                once_pairs, offset, static_cast<unsigned long>(bursts));
    return false;
  }
  if (why_size > 0) why[0] = '\0';
  return true;
}

bool sendir_address_fits(const char* module, const char* connector) {
  return std::strlen(module) + std::strlen(connector) <= kMaxAddressLength;
}

char sendir_address_line_end(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\r' || *c == '\n') return *c;
  }
  return '\0';
}

std::size_t build_sendir_command(const char* line, const char* module, const char* connector,
                                 std::int32_t number, char* command, std::size_t command_size) {
  if (command_size == 0) return 0;
  command[0] = '\0';
  const std::size_t words = (std::strlen(line) + 1) / kWordStride;
  if (words < kMinWords) return 0;
  const unsigned frequency_word = ccf_word_value(line + kWordStride);
  if (frequency_word == 0) return 0;  // no carrier to divide by
  const unsigned kilohertz = sendir_kilohertz(frequency_word);
  const unsigned offset = 2 * ccf_word_value(line + 2 * kWordStride) + 1;

  char* cursor = command;
  char* const end = command + command_size;
  bool fits = append_text(&cursor, end, "sendir,", 7) && append_string(&cursor, end, module) &&
              append_char(&cursor, end, ':') && append_string(&cursor, end, connector) &&
              append_char(&cursor, end, ',') && append_number(&cursor, end, number) &&
              append_char(&cursor, end, ',') && append_frequency(&cursor, end, kilohertz) &&
              append_text(&cursor, end, ",3,", 3) && append_offset(&cursor, end, offset);
  // Each burst field takes at most six characters: with room for all of
  // them, one check serves the lot.
  const std::size_t bursts = words - 4;
  if (fits && static_cast<std::size_t>(end - cursor) > bursts * 6) {
    for (std::size_t word = 4; word < words; ++word) {
      *cursor++ = ',';
      cursor = write_small_decimal(cursor, ccf_word_value(line + word * kWordStride));
    }
  } else {
    for (std::size_t word = 4; fits && word < words; ++word) {
      fits = append_char(&cursor, end, ',') &&
             append_number(&cursor, end, ccf_word_value(line + word * kWordStride));
    }
  }
  fits = fits && append_char(&cursor, end, '\r');
  if (!fits) {
    command[0] = '\0';
    return 0;
  }
  *cursor = '\0';
  return static_cast<std::size_t>(cursor - command);
}

std::int32_t next_command_number(std::int32_t number) {
  return number == INT32_MAX ? 1 : number + 1;
}
