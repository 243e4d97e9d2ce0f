// SPDX-License-Identifier: MIT
#include "formats/durations.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include "ircode/format_text.h"
#include "ircode/numbers.h"

namespace {

// Turns a line of text into alternating mark and space durations. read_duration_list cuts the line
// at separators and offers each token to take_setting first; what that declines must be a
// duration. The caller fills in the defaults, the array and its room beforehand, and settings
// overwrite the defaults as they are met, even if a later token fails. The count stays 0 until the
// whole line has passed.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// Reads "frequency=HZ" or "repeat-from=N" into the settings; false when
// the token is neither.
bool take_setting(const char* token, std::size_t length, double* frequency, long* repeat_from,
                  bool* ok) {
  // An equals sign alone makes a token a setting. An unknown name also returns true, with *ok
  // false, so the caller reports it instead of trying it as a duration.
  const char* equals = static_cast<const char*>(std::memchr(token, '=', length));
  if (equals == nullptr) return false;
  const std::string_view name(token, static_cast<std::size_t>(equals - token));
  const char* value = equals + 1;
  const char* end = token + length;
  if (name == "frequency") {
    *ok = read_decimal(value, end, frequency) && *frequency >= 1000 && *frequency <= 1000000;
  } else if (name == "repeat-from") {
    // from_chars stops at the first byte it cannot use, so `3x` is caught by comparing r.ptr with
    // end.
    const std::from_chars_result r = std::from_chars(value, end, *repeat_from);
    *ok = r.ec == std::errc() && r.ptr == end && *repeat_from >= 0;
  } else {
    *ok = false;
  }
  return true;
}

}  // namespace

bool read_duration_list(const char* text, std::size_t length, DurationList* list, char* why,
                        std::size_t why_size) {
  std::size_t count = 0;
  list->count = 0;
  bool last_mark = false;  // the sign of the duration before
  const char* at = text;
  const char* const end = text + length;
  for (;;) {
    while (at < end && is_separator(*at)) ++at;
    if (at == end) break;
    const char* token = at;
    while (at < end && !is_separator(*at)) ++at;
    const std::size_t size = static_cast<std::size_t>(at - token);
    const int shown = static_cast<int>(size < 40 ? size : 40);
    bool setting_ok = false;
    if (take_setting(token, size, &list->frequency, &list->repeat_from, &setting_ok)) {
      if (!setting_ok) {
        return format_failure(why, why_size,
                              "'%.*s' is not a carrier of 1000..1000000 Hz or a pair number", shown,
                              token);
      }
      continue;
    }
    // A sign says mark or space; without one, marks and spaces alternate.
    bool mark = count == 0 || !last_mark;
    const char* digits = token;
    if (*digits == '+' || *digits == '-') {
      mark = *digits == '+';
      ++digits;
    }
    double us = 0;
    // Written as !(us > 0) so that a NaN is refused along with zero and negatives.
    if (!read_decimal(digits, at, &us) || !(us > 0)) {
      return format_failure(why, why_size, "'%.*s' is not a duration in microseconds", shown,
                            token);
    }
    if (count == 0 && !mark) {
      return format_failure(why, why_size,
                            "the first duration is a space; a code starts with a mark");
    }
    if (count > 0 && mark == last_mark) {
      // This comes before the room test, so joining works even in a full array. `9000 4500 +560
      // +100 -300` gives 9000, 4500, 660, 300.
      list->durations[count - 1] += us;  // two marks in a row are one longer mark
      continue;
    }
    if (count == list->room) {
      return format_failure(why, why_size, "more than %lu durations",
                            static_cast<unsigned long>(list->room));
    }
    list->durations[count++] = us;
    last_mark = mark;
  }
  if (count == 0) return format_failure(why, why_size, "no durations");
  // Tested last, because the setting may stand anywhere on the line. With four durations pair 2 is
  // accepted, an empty repeat part, and pair 3 is refused.
  if (static_cast<unsigned long>(list->repeat_from) * 2 > count) {
    return format_failure(why, why_size, "the repeat part cannot start at pair %ld of %lu",
                          list->repeat_from, static_cast<unsigned long>(count / 2));
  }
  list->count = count;
  return true;
}
