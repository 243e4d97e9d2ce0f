#include "ircode/sendir.h"

#include <array>
#include <charconv>
#include <cstring>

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

}  // namespace

bool is_valid_ccf(const char* line) {
  std::size_t count = 0;
  for (;;) {
    for (int digit = 0; digit < 4; ++digit) {
      if (hex_digit(line[count]) < 0) return false;
      ++count;
    }
    const char next = line[count];
    if (next == '\0') return count >= kMinLength;
    if (next != ' ') return false;
    ++count;
    if (count >= kScanLimit) return false;
  }
}

unsigned ccf_word_value(const char* word) {
  unsigned value = 0;
  for (int digit = 0; digit < 4; ++digit) {
    // The mask keeps a stray non-digit from shifting a negative value.
    value = value << 4 | (static_cast<unsigned>(hex_digit(word[digit])) & 0xFu);
  }
  return value;
}

bool sendir_address_fits(const char* module, const char* connector) {
  return std::strlen(module) + std::strlen(connector) <= kMaxAddressLength;
}

std::size_t build_sendir_command(const char* line, const char* module, const char* connector,
                                 std::int32_t number, char* command, std::size_t command_size) {
  if (command_size == 0) return 0;
  command[0] = '\0';
  const std::size_t words = (std::strlen(line) + 1) / kWordStride;
  if (words < kMinWords) return 0;
  const unsigned frequency_word = ccf_word_value(line + kWordStride);
  if (frequency_word == 0) return 0;  // no carrier to divide by
  const unsigned frequency = (41450 / frequency_word + 5) / 10 * 1000;
  const unsigned offset = 2 * ccf_word_value(line + 2 * kWordStride) + 1;

  char* cursor = command;
  char* const end = command + command_size;
  bool fits = append_text(&cursor, end, "sendir,", 7) &&
              append_text(&cursor, end, module, std::strlen(module)) &&
              append_char(&cursor, end, ':') &&
              append_text(&cursor, end, connector, std::strlen(connector)) &&
              append_char(&cursor, end, ',') && append_number(&cursor, end, number) &&
              append_char(&cursor, end, ',') && append_number(&cursor, end, frequency) &&
              append_text(&cursor, end, ",3,", 3) && append_number(&cursor, end, offset);
  for (std::size_t word = 4; fits && word < words; ++word) {
    fits = append_char(&cursor, end, ',') &&
           append_number(&cursor, end, ccf_word_value(line + word * kWordStride));
  }
  fits = fits && append_char(&cursor, end, '\r');
  if (!fits) {
    command[0] = '\0';
    return 0;
  }
  *cursor = '\0';
  return static_cast<std::size_t>(cursor - command);
}
