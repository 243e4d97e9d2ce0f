// SPDX-License-Identifier: MIT
#include "formats/sendir.h"

#include <cstring>

#include "formats/text.h"
#include "ircode/format_text.h"
#include "ircode/sendir.h"
#include "ircode/signal.h"

namespace {

// The fields of a command, walked one comma at a time.
struct Fields {
  // Stands on the first byte of the next field. Equal to `end` it still has one empty field to
  // give; one past `end` means the walk is over.
  const char* at;
  const char* end;
  long index = 0;  // of the field last taken, from 1 after the name
};

bool next_field(Fields* fields, const char** start, std::size_t* length) {
  // The test is > and not >=, so "24,24," yields a last empty field, which field_number then
  // refuses instead of a stray comma passing unseen.
  if (fields->at > fields->end) return false;
  const void* comma =
      std::memchr(fields->at, ',', static_cast<std::size_t>(fields->end - fields->at));
  const char* stop = comma ? static_cast<const char*>(comma) : fields->end;
  *start = fields->at;
  *length = static_cast<std::size_t>(stop - fields->at);
  // Skips the comma; after the last field this lands one past `end` and so ends the walk.
  fields->at = stop + 1;
  ++fields->index;
  return true;
}

// A decimal field of at most `high`; false for anything else.
bool field_number(const char* text, std::size_t length, unsigned long high, unsigned long* value) {
  // Leading zeros count toward the ten digits, so "00000000024" is refused though its value is
  // small.
  if (length == 0 || length > 10) return false;
  unsigned long parsed = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    parsed = parsed * 10 + static_cast<unsigned long>(text[i] - '0');
  }
  if (parsed > high) return false;
  *value = parsed;
  return true;
}

}  // namespace

// Works in two passes over the same fields: the first checks and counts the bursts, the second
// writes them, since the pair counts must come out ahead of the bursts.
bool read_sendir_command(const char* command, std::size_t length, TextSink sink, char* why,
                         std::size_t why_size) {
  if (length > 0 && command[length - 1] == '\r') --length;
  const char kName[] = "sendir,";
  if (length < sizeof kName - 1 || std::memcmp(command, kName, sizeof kName - 1) != 0) {
    return format_failure(why, why_size, "not a sendir command");
  }
  Fields fields{command + sizeof kName - 1, command + length};
  const char* text = nullptr;
  std::size_t size = 0;
  unsigned long value = 0, hertz = 0, offset = 0;
  if (!next_field(&fields, &text, &size) || size == 0 || std::memchr(text, ':', size) == nullptr) {
    return format_failure(why, why_size, "the address is not <module>:<connector>");
  }
  // The command number, like the repeat count below, is checked but has no place in the CCF line;
  // `value` is simply overwritten.
  if (!next_field(&fields, &text, &size) || !field_number(text, size, 4294967295UL, &value)) {
    return format_failure(why, why_size, "the command number is not a number");
  }
  if (!next_field(&fields, &text, &size) || !field_number(text, size, 9999999, &hertz)) {
    return format_failure(why, why_size, "the frequency is not a number of Hz");
  }
  const unsigned frequency_word = ccf_frequency_word(static_cast<double>(hertz));
  if (frequency_word == 0) {
    return format_failure(why, why_size, "frequency %lu Hz gives no frequency word 0001..FFFF",
                          hertz);
  }
  if (!next_field(&fields, &text, &size) || !field_number(text, size, 4294967295UL, &value)) {
    return format_failure(why, why_size, "the repeat count is not a number");
  }
  // Offsets count bursts from 1 and on bursts have the odd places, so an even offset would start
  // the repeat part on an off burst.
  if (!next_field(&fields, &text, &size) || !field_number(text, size, 4294967295UL, &offset) ||
      offset % 2 == 0) {
    return format_failure(why, why_size, "the offset is not an odd number");
  }
  // Check every burst before writing any of the line.
  const Fields first_burst = fields;
  // Also numbers the burst at fault in the message, hence the + 1 there.
  unsigned long bursts = 0;
  while (next_field(&fields, &text, &size)) {
    if (!field_number(text, size, kMaxBurstPeriods, &value) || !is_burst_value(value)) {
      return format_failure(why, why_size, "burst %lu is not a number 1..%lu", bursts + 1,
                            kMaxBurstPeriods);
    }
    ++bursts;
  }
  if (bursts == 0) {
    return format_failure(why, why_size, "no bursts; a command has at least one on and off pair");
  }
  if (bursts % 2 != 0) {
    return format_failure(why, why_size, "%lu bursts; on and off durations come in pairs", bursts);
  }
  // An offset of bursts + 1 is allowed and means no repeat part: 4 bursts with offset 5 give 2
  // once pairs and 0 repeat pairs.
  if (offset > bursts + 1) {
    return format_failure(why, why_size, "offset %lu is past the last of %lu bursts", offset,
                          bursts);
  }
  // Pairs before the offset are sent once, the rest repeat: offset 3 with 6 bursts gives 1 once
  // pair and 2 repeat pairs.
  const unsigned long once = (offset - 1) / 2;
  // Each pair count must fit a word of four hex digits; out_hex would write a fifth digit rather
  // than cut the number.
  if (bursts / 2 > 65535) return format_failure(why, why_size, "%lu bursts are too many", bursts);
  static TextOut out;  // its room only: one command at a time
  out_begin(&out, sink);
  out_hex(&out, 0, 4, true);
  out_char(&out, ' ');
  out_hex(&out, frequency_word, 4, true);
  out_char(&out, ' ');
  out_hex(&out, once, 4, true);
  out_char(&out, ' ');
  out_hex(&out, bursts / 2 - once, 4, true);
  fields = first_burst;
  while (next_field(&fields, &text, &size)) {
    // The result needs no test here, as the first pass accepted these same fields.
    field_number(text, size, kMaxBurstPeriods, &value);
    out_char(&out, ' ');
    out_hex(&out, value, 4, true);
  }
  out_char(&out, '\n');
  // The tail of the line is still in `out` until this flush.
  out_flush(&out);
  return true;
}
