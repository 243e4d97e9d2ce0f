// SPDX-License-Identifier: MIT
#include "ircode/signal.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "ircode/format_text.h"
#include "ircode/numbers.h"
#include "ircode/sendir.h"

namespace {

// A word of 006D is 109 steps, so its period is 109 * 0.241246 = 26.296 us and its carrier about
// 38029 Hz. Reading and writing both use this one value, which keeps ccf_carrier_hz and
// ccf_frequency_word inverse to each other up to rounding.
constexpr double kPeriodPerWord = 0.241246;  // microseconds of carrier period per word step
constexpr std::size_t kClientMinWords = 6;
// Four leading words and 256 burst words, the same 256 that kLongestCommandWithoutAddress makes
// room for.
constexpr std::size_t kClientMaxWords = 260;

// Hex digit values; 0xFF for every other byte.
struct HexTable {
  unsigned char value[256];
};
constexpr HexTable make_hex_table() {
  HexTable table{};
  // The 0xFF goes in first and the digits overwrite it. hex_word relies on the marker having bits
  // above the low four.
  for (int c = 0; c < 256; ++c) table.value[c] = 0xFF;
  for (int c = '0'; c <= '9'; ++c) table.value[c] = static_cast<unsigned char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table.value[c] = static_cast<unsigned char>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table.value[c] = static_cast<unsigned char>(c - 'A' + 10);
  return table;
}
constexpr HexTable kHex = make_hex_table();

// "00" to "FF": two digits per byte value.
struct HexPairs {
  // Exactly two characters a value and no terminator, so this is copied from by offset and is not
  // a C string: 6D is at 2 * 109 = 218.
  char text[512];
};
constexpr HexPairs make_hex_pairs() {
  HexPairs pairs{};
  const char digits[] = "0123456789ABCDEF";
  for (int i = 0; i < 256; ++i) {
    pairs.text[2 * i] = digits[i >> 4];
    pairs.text[2 * i + 1] = digits[i & 0xF];
  }
  return pairs;
}
constexpr HexPairs kHexPairs = make_hex_pairs();

// The value of four hex digits, or -1.
long hex_word(const unsigned char* at) {
  const unsigned a = kHex.value[at[0]], b = kHex.value[at[1]], c = kHex.value[at[2]],
                 d = kHex.value[at[3]];
  // Digit values OR to at most 0xF, while a single 0xFF pushes the result above it, so one test
  // covers four characters. The caller must have four readable bytes at `at`. "006D" gives 6 << 4
  // | 13 = 109.
  if ((a | b | c | d) > 0xF) return -1;
  return static_cast<long>(a << 12 | b << 8 | c << 4 | d);
}

// Blank, tab, carriage return and the other white space split words for
// reading; only a single blank between words is what the client takes.
bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Adds an item to a "; "-separated text, cut to fit.
QUILLET_PRINTF_FORMAT(3, 4)
void add_text(char* text, std::size_t size, const char* format, ...) {
  std::size_t length = std::strlen(text);
  if (length != 0 && length + 2 < size) {
    // Three bytes: the separator and its terminator, so the text stays terminated even if nothing
    // is added after it.
    std::memcpy(text + length, "; ", 3);
    length += 2;
  }
  if (length + 1 >= size) return;
  va_list arguments;
  va_start(arguments, format);
  format_text_v(text + length, size - length, format, arguments);
  va_end(arguments);
}

// Where the spacing of the line first differs from "one blank between
// words".
struct Spacing {
  bool leading = false;
  bool trailing = false;
  // 0 is free to mean none because a gap is recorded after at least one word has been counted.
  std::size_t bad_gap_before = 0;  // 0: none
  unsigned char bad_gap_byte = 0;
  unsigned char trailing_byte = 0;  // 0: several blanks
};

const char* describe_byte(unsigned char c) {
  switch (c) {
    case '\t': return "a tab";
    case '\r': return "a carriage return";
    case '\n': return "a line feed";
    // Reached for a gap made of blanks alone; parse_ccf steps over a single blank between words
    // before it looks at gaps, so there are at least two.
    case ' ': return "more than one blank";
    default: return "white space other than one blank";
  }
}

// Names one reason, the first that applies: spacing, then the number of words, then the frequency
// word. When none applies `text` is left as it was, and parse_ccf, which emptied it beforehand,
// takes the empty text as acceptance.
void describe_refusal(const CcfWords& words, const Spacing& spacing, char* text, std::size_t size) {
  if (spacing.leading) {
    format_text(text, size, "the line starts with white space");
  } else if (spacing.bad_gap_before != 0) {
    format_text(text, size, "%s between words %zu and %zu; the client takes one blank",
                describe_byte(spacing.bad_gap_byte), spacing.bad_gap_before - 1,
                spacing.bad_gap_before);
  } else if (spacing.trailing) {
    format_text(text, size, "the line ends with %s",
                spacing.trailing_byte == ' ' ? "a blank"
                : spacing.trailing_byte == 0 ? "blanks"
                                             : describe_byte(spacing.trailing_byte));
  } else if (words.word_count < kClientMinWords) {
    format_text(text, size, "%zu word%s; a code has at least %zu", words.word_count,
                words.word_count == 1 ? "" : "s", kClientMinWords);
  } else if (words.word_count > kClientMaxWords) {
    format_text(text, size, "%zu words; the client takes at most %zu", words.word_count,
                kClientMaxWords);
  } else if (words.frequency_word == 0) {
    format_text(text, size, "frequency word is 0000");
  }
}

// Needs a record of at least four words, or the subtraction for `bursts` would wrap around. These
// texts do not affect client_accepts.
void describe_warnings(CcfWords* words) {
  char* text = words->warning;
  const std::size_t size = sizeof words->warning;
  if (words->format != 0) {
    add_text(text, size, "format word %04X is not a learned code", words->format);
  }
  const std::size_t bursts = words->word_count - 4;
  // Words 2 and 3 count pairs, so 0022 and 0002 announce 2 * (34 + 2) = 72 bursts. The comparison
  // is with the words in the line, not with those kept, so a line past the cap is not reported as
  // short for that reason.
  const std::size_t announced =
      2 * (static_cast<std::size_t>(words->once_pairs) + words->repeat_pairs);
  if (bursts != announced) {
    add_text(text, size, "words 2 and 3 announce %zu bursts but %zu follow%s", announced, bursts,
             bursts == 1 ? "s" : "");
  }
  if (bursts > kMaxCcfBursts) {
    add_text(text, size, "only the first %zu bursts are read", kMaxCcfBursts);
  }
}

}  // namespace

// One pass over the text. A word that is not four hex digits ends it at once, with both flags
// false and the words read so far left in the record. Wrong spacing is only noted and reading goes
// on, so a line the client refuses for a tab can still be readable.
void parse_ccf(const char* text, std::size_t length, CcfWords* words) {
  words->format = words->frequency_word = words->once_pairs = words->repeat_pairs = 0;
  words->word_count = words->burst_count = 0;
  words->readable = words->client_accepts = false;
  words->refusal[0] = words->warning[0] = '\0';

  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  Spacing spacing;
  std::size_t at = 0;
  while (at < length && is_space(bytes[at])) {
    spacing.leading = true;
    ++at;
  }
  while (at < length) {
    // Burst words one blank apart, with another word after: the bulk of
    // every line, read without the checks below.
    if (words->word_count >= 4) {
      std::size_t kept = words->burst_count;
      // With the record full this is 0 and the fast loop does nothing; further words then take the
      // checked path below, which counts them without storing them.
      const std::size_t room = kMaxCcfBursts - kept;
      const std::size_t fit = (length - at) / 5 < room ? (length - at) / 5 : room;
      const unsigned char* word = bytes + at;
      const unsigned char* const stop = word + 5 * fit;
      // Ends one word early when the last is the line's: it has no blank.
      while (word < stop && word[4] == ' ' && (word + 5 < bytes + length) && !is_space(word[5])) {
        const long burst = hex_word(word);
        // Stops without a message: `at` is left on this word, and the checked path below reads it
        // again and reports it.
        if (burst < 0) break;
        words->bursts[kept++] = static_cast<std::uint16_t>(burst);
        word += 5;
      }
      // Both counts move by the same amount, since the fast loop keeps each word it passes. It
      // stops before a word that has no other after it, so `at` is still below `length` here.
      words->word_count += kept - words->burst_count;
      words->burst_count = kept;
      at = static_cast<std::size_t>(word - bytes);
    }
    // A word: four hex digits, then white space or the end.
    const std::size_t left = length - at;
    // The length is tested first because hex_word reads four bytes unconditionally. A fifth digit
    // fails too: in "00000" the byte after the first four is not white space.
    const long value =
        left >= 4 && (left == 4 || is_space(bytes[at + 4])) ? hex_word(bytes + at) : -1;
    if (value < 0) {
      // word_count has not been raised for this word yet, so it is the word's index from 0: "0000
      // 006G" reports word 1.
      format_text(words->refusal, sizeof words->refusal, "word %zu is not four hex digits",
                  words->word_count);
      return;
    }
    const std::size_t index = words->word_count++;
    if (index >= 4) {
      if (words->burst_count < kMaxCcfBursts) {
        words->bursts[words->burst_count++] = static_cast<std::uint16_t>(value);
      }
    } else if (index == 0) {
      words->format = static_cast<unsigned>(value);
    } else if (index == 1) {
      words->frequency_word = static_cast<unsigned>(value);
    } else if (index == 2) {
      words->once_pairs = static_cast<unsigned>(value);
    } else {
      words->repeat_pairs = static_cast<unsigned>(value);
    }
    at += 4;
    if (at == length) break;
    // The gap after it: one blank before the next word is the usual case.
    if (bytes[at] == ' ' && at + 1 < length && !is_space(bytes[at + 1])) {
      ++at;
      continue;
    }
    // Comes here for white space at the end of the line, several blanks, or a gap that starts with
    // something other than a blank.
    const std::size_t gap_start = at;
    while (at < length && is_space(bytes[at])) ++at;
    const std::size_t gap = at - gap_start;
    // Name the gap by its first byte that is not a blank, if any.
    unsigned char kind = ' ';
    for (std::size_t i = gap_start; i < at && kind == ' '; ++i) kind = bytes[i];
    if (at == length) {
      spacing.trailing = true;
      // One blank at the end gives ' ', two give 0, and a blank followed by a tab gives the tab.
      spacing.trailing_byte = gap == 1 || kind != ' ' ? kind : 0;
    } else if (spacing.bad_gap_before == 0) {
      // word_count already includes the word before the gap, so it equals the index of the word
      // after it: two blanks after the first word are reported as between words 0 and 1. Later bad
      // gaps do not replace the first.
      spacing.bad_gap_before = words->word_count;
      spacing.bad_gap_byte = kind;
    }
  }

  if (words->word_count == 0) {
    format_text(words->refusal, sizeof words->refusal, "the line has no words");
    return;
  }
  describe_refusal(*words, spacing, words->refusal, sizeof words->refusal);
  words->client_accepts = words->refusal[0] == '\0';
  // Four words are enough here, though the client wants six: a line of four or five is refused and
  // still readable.
  words->readable = words->word_count >= 4;
  if (words->readable) describe_warnings(words);
}

double ccf_carrier_hz(unsigned frequency_word) {
  if (frequency_word == 0) return 0;
  return 1000000.0 / (frequency_word * kPeriodPerWord);
}

unsigned ccf_client_carrier_hz(unsigned frequency_word) {
  // A multiple of 1000, so it can differ from ccf_carrier_hz, which gives about 38029 for word
  // 006D.
  return sendir_kilohertz(frequency_word) * 1000;
}

unsigned ccf_frequency_word(double frequency_hz) {
  // Written as a negation so that NaN is turned away as well.
  if (!(frequency_hz > 0)) return 0;
  const double word = round_half_away(1000000.0 / (frequency_hz * kPeriodPerWord));
  // The range check comes before the cast. Carriers below about 63 Hz would need more than FFFF,
  // and those above about 8.29 MHz round to 0. 38000 Hz gives 109.08, so 109.
  return word >= 1 && word <= 0xFFFF ? static_cast<unsigned>(word) : 0;
}

bool ccf_to_signal(const CcfWords& words, IrSignal* signal) {
  signal->frequency_hz = 0;
  signal->once_length = signal->repeat_length = 0;
  if (!words.readable || words.frequency_word == 0) return false;
  const double period = words.frequency_word * kPeriodPerWord;
  // Durations past burst_count are not cleared, so the two lengths decide what may be read. A
  // burst of 0156 at word 006D is 342 * 26.296 = 8993 us.
  for (std::size_t i = 0; i < words.burst_count; ++i) {
    signal->durations[i] = words.bursts[i] * period;
  }
  const std::size_t once = 2 * static_cast<std::size_t>(words.once_pairs);
  signal->frequency_hz = ccf_carrier_hz(words.frequency_word);
  // With once_pairs 34 and 72 bursts the parts are 68 and 4. Cutting `once` to the burst count
  // also keeps the subtraction on the next line from wrapping.
  signal->once_length = once < words.burst_count ? once : words.burst_count;
  signal->repeat_length = words.burst_count - signal->once_length;
  return true;
}

std::size_t timings_to_ccf(const double* durations, std::size_t count, std::size_t repeat_from,
                           double frequency_hz, char* line, std::size_t line_size, char* error,
                           std::size_t error_size) {
  if (line_size > 0) line[0] = '\0';
  if (error_size > 0) error[0] = '\0';
  // Takes the reason's length, so a failure is one expression.
  const auto fail = [&](std::size_t) -> std::size_t {
    if (line_size > 0) line[0] = '\0';
    return 0;
  };
  if (!(frequency_hz > 0) || !std::isfinite(frequency_hz)) {
    return fail(format_text(error, error_size, "frequency %g Hz is not a carrier", frequency_hz));
  }
  const unsigned word = ccf_frequency_word(frequency_hz);
  if (word == 0) {
    return fail(format_text(error, error_size,
                            "frequency %.0f Hz is out of reach of a frequency word", frequency_hz));
  }
  // Must come before the room check and the loop: it bounds (4 + count) * 5 and the number of
  // durations read.
  if (count > kMaxCcfBursts) {
    return fail(
        format_text(error, error_size, "%zu durations; at most %zu fit", count, kMaxCcfBursts));
  }
  // Keeps count - repeat_from from wrapping in the checks and in word 3.
  if (repeat_from > count) {
    return fail(format_text(error, error_size, "the repeat part starts at %zu of %zu durations",
                            repeat_from, count));
  }
  if (repeat_from % 2 != 0) {
    return fail(format_text(error, error_size,
                            "the once part has %zu durations; a part is whole mark and space pairs",
                            repeat_from));
  }
  if ((count - repeat_from) % 2 != 0) {
    return fail(
        format_text(error, error_size,
                    "the repeat part has %zu durations; a part is whole mark and space pairs",
                    count - repeat_from));
  }
  if (count == 0) return fail(format_text(error, error_size, "no durations"));
  // Five bytes a word, the last word's blank becoming the terminator: 72 durations need 76 * 5 =
  // 380 bytes and give a length of 379.
  if (line_size < (4 + count) * 5) {
    return fail(format_text(error, error_size, "no room for %zu words", 4 + count));
  }

  // Writes five bytes, a blank included, and no terminator.
  const auto put_word = [](char* at, unsigned value) {
    std::memcpy(at, kHexPairs.text + 2 * (value >> 8 & 0xFF), 2);
    std::memcpy(at + 2, kHexPairs.text + 2 * (value & 0xFF), 2);
    at[4] = ' ';
  };
  char* out = line;
  put_word(out, 0);
  put_word(out + 5, word);
  put_word(out + 10, static_cast<unsigned>(repeat_from / 2));
  put_word(out + 15, static_cast<unsigned>((count - repeat_from) / 2));
  out += 20;
  for (std::size_t i = 0; i < count; ++i, out += 5) {
    const double us = durations[i];
    // Also refuses NaN, which compares false.
    if (!(us > 0)) {
      return fail(format_text(error, error_size, "duration %zu (%g us) is not positive", i, us));
    }
    // Positive, so adding a half and cutting rounds to nearest. A burst
    // word holds 1 to FFFF periods; a longer off time is held to the
    // longest, which sounds the same between frames.
    // Microseconds to seconds first, then times the carrier: the order the
    // community's renderers use, which decides a half period's rounding.
    const double bursts = us * 1e-6 * frequency_hz + 0.5;
    // At 38000 Hz, 564 us is 21.43 periods, 21.93 with the half, and is written as 0015. Values at
    // or over the limit are caught here, before the cast to unsigned, which would be undefined for
    // a number too large for it. An infinite duration lands in this branch too, so the finite test
    // is needed nowhere else.
    if (bursts >= 0xFFFF) {
      if (!std::isfinite(us)) {
        return fail(format_text(error, error_size, "duration %zu (%g us) is not finite", i, us));
      }
      put_word(out, 0xFFFF);
    } else {
      put_word(out, bursts < 1 ? 1u : static_cast<unsigned>(bursts));
    }
  }
  // Replaces the blank after the last word; `out` is one past that blank, hence the 1 taken off
  // the length.
  out[-1] = '\0';
  return static_cast<std::size_t>(out - 1 - line);
}

std::size_t signal_to_ccf(const IrSignal& signal, char* line, std::size_t line_size, char* error,
                          std::size_t error_size) {
  // once_length serves as the start of the repeat part, so both parts must have even lengths. A
  // signal that ccf_to_signal left empty has frequency 0 and is refused as not a carrier.
  return timings_to_ccf(signal.durations, signal.once_length + signal.repeat_length,
                        signal.once_length, signal.frequency_hz, line, line_size, error,
                        error_size);
}
