// SPDX-License-Identifier: MIT
#include "formats/pronto.h"

#include <cstdio>
#include <cstring>

#include "formats/text.h"
#include "ircode/format_text.h"

namespace {

// Example: word 1 = 006D is 109, so a period is 109 * 0.241246 = 26.296 us and the carrier about
// 38029 Hz.
constexpr double kProntoUnitUs = 0.241246;  // word 1 counts these per carrier period

// The words of a code, read one at a time from blank-separated groups of
// four hex digits.
struct Words {
  const char* at;
  const char* end;
  // Null before the first group. Once `at` reaches it, the group is used up and the next call
  // looks for another.
  const char* group_end = nullptr;  // within the group being read
  // Tells a malformed word from the plain end of the text, since next_word_value returns false for
  // both. Callers test it after their loop.
  bool bad = false;
};

// The next word; false at the end or on a malformed group (`bad`).
bool next_word_value(Words* words, unsigned* value) {
  if (words->group_end == nullptr || words->at == words->group_end) {
    while (words->at < words->end && is_blank(*words->at)) ++words->at;
    if (words->at == words->end) return false;
    const char* p = words->at;
    while (p < words->end && !is_blank(*p)) ++p;
    // One group may hold several words: "0000006D" is read as 0000 and then 006D by two calls,
    // while a group of six digits is refused whole.
    if ((p - words->at) % 4 != 0) {
      words->bad = true;
      return false;
    }
    words->group_end = p;
  }
  unsigned result = 0;
  for (int i = 0; i < 4; ++i) {
    // The group's length is a multiple of four, so four characters are always left here.
    const int digit = hex_value(words->at[i]);
    if (digit < 0) {
      words->bad = true;
      return false;
    }
    result = result * 16 + static_cast<unsigned>(digit);
  }
  words->at += 4;
  *value = result;
  return true;
}

// Never yields kNone. pronto_read_code returns that itself when the header cannot be read.
ProntoForm form_of(unsigned word) {
  switch (word) {
    case 0x0000: return ProntoForm::kLearned;
    case 0x0100: return ProntoForm::kUnmodulated;
    case 0x5000: return ProntoForm::kRc5;
    case 0x5001: return ProntoForm::kRc5x;
    case 0x6000: return ProntoForm::kRc6;
    case 0x6001: return ProntoForm::kRc6a;
    case 0x900A: return ProntoForm::kNec1;
    default: return ProntoForm::kUnknown;
  }
}

// Expects `words` to stand just after the four header words. The bursts are stored as they are
// read, so a refusal can leave `code` partly filled.
bool read_learned(Words* words, const unsigned header[4], NamedCode* code, char* why,
                  std::size_t why_size) {
  // A zero period would make the division for the frequency below meaningless.
  if (header[1] == 0) {
    format_text(why, why_size, "frequency word 0000: no carrier to count the bursts in");
    return false;
  }
  const double period = header[1] * kProntoUnitUs;
  code->protocol[0] = '\0';
  code->parameter_count = 0;
  code->duration_count = 0;
  code->frequency_hz = 1e6 / period;
  unsigned burst = 0;
  while (next_word_value(words, &burst)) {
    if (burst == 0) {
      format_text(why, why_size, "burst %zu is 0000", code->duration_count + 1);
      return false;
    }
    if (code->duration_count == kMaxCodeDurations) {
      format_text(why, why_size, "more than %zu bursts", kMaxCodeDurations);
      return false;
    }
    // Bursts are counted in carrier periods. With word 1 = 006D, a burst of 0157 is 343 * 26.296,
    // about 9019 us.
    code->durations[code->duration_count++] = burst * period;
  }
  // The loop ends on a malformed word as well as at the end of the text, so this must come before
  // the bursts are judged complete.
  if (words->bad) {
    format_text(why, why_size, "a word is not four hex digits");
    return false;
  }
  if (code->duration_count == 0) {
    format_text(why, why_size, "no bursts after the header");
    return false;
  }
  // Words 2 and 3 count pairs, once part and repeat part. 0022 and 0002 promise 2 * (34 + 2) = 72
  // bursts; any other number is only flagged, and the code is kept.
  if (code->duration_count != 2 * (static_cast<std::size_t>(header[2]) + header[3])) {
    code->flags |= kCodeCountsDisagree;
  }
  // Clamped because the header may promise more than was sent: word 2 = 0022 puts the repeat part
  // at 68, but with 50 bursts repeat_from becomes 50 and the repeat part is empty.
  const std::size_t once = 2 * static_cast<std::size_t>(header[2]);
  code->repeat_from = once < code->duration_count ? once : code->duration_count;
  if (!code_close_with_gap(code)) {
    format_text(why, why_size, "more than %zu bursts", kMaxCodeDurations);
    return false;
  }
  return true;
}

// What read_short demands of a form. The pair counts must equal header words 2 and 3, and two data
// words are expected for each pair.
struct ShortForm {
  ProntoForm form;
  const char* protocol;
  unsigned once_pairs, repeat_pairs;
};

// Each form that pronto_read_code does not answer in its own switch needs a row here, or it comes
// back unconverted with no reason given.
constexpr ShortForm kShortForms[] = {
    {ProntoForm::kRc5, "RC5", 0, 1},
    {ProntoForm::kRc5x, "RC5x", 0, 2},
    {ProntoForm::kRc6, "RC6", 0, 1},
    {ProntoForm::kNec1, "NEC1", 0, 1},
};

// Touches `code` only after the word count, the NEC1 check and the ranges have passed, so a
// refused code leaves it as it was.
bool read_short(Words* words, const unsigned header[4], const ShortForm& form, NamedCode* code,
                char* why, std::size_t why_size) {
  if (header[2] != form.once_pairs || header[3] != form.repeat_pairs) {
    format_text(why, why_size, "a %04X code needs words 2 and 3 to be %04X %04X, not %04X %04X",
                header[0], form.once_pairs, form.repeat_pairs, header[2], header[3]);
    return false;
  }
  // RC5 gives 2 * (0 + 1) = 2 data words, RC5x gives 2 * (0 + 2) = 4.
  const std::size_t expected = 2 * (form.once_pairs + form.repeat_pairs);
  unsigned data[4] = {};
  std::size_t count = 0;
  unsigned word = 0;
  while (next_word_value(words, &word)) {
    // Words past the fourth are counted but not stored, so the array is not overrun and the
    // message below can give the true number.
    if (count < 4) data[count] = word;
    ++count;
  }
  if (words->bad) {
    format_text(why, why_size, "a word is not four hex digits");
    return false;
  }
  if (count != expected) {
    format_text(why, why_size, "a %04X code has %zu words after its header, not %zu", header[0],
                count, expected);
    return false;
  }
  // The layout of RC5 and RC6, one word each for D and F. RC6 also keeps these limits of 255, as
  // it falls to the default case.
  unsigned d = data[0], s = 0, f = data[1];
  bool has_s = false;
  unsigned d_max = 255, s_max = 0, f_max = 255;
  switch (form.form) {
    case ProntoForm::kRc5: d_max = 31, f_max = 127; break;
    case ProntoForm::kRc5x:
      // RC5x carries D, S and F in words of their own. The fourth word counts only towards the
      // length.
      s = data[1], f = data[2], has_s = true;
      d_max = 31, s_max = 127, f_max = 63;
      break;
    case ProntoForm::kNec1:
      // The high byte is F and the low byte its complement: 12ED passes, as 255 - 18 = 237 = ED.
      if ((data[1] & 255) != 255 - (data[1] >> 8)) {
        format_text(why, why_size, "900A word %04X: its low byte is not 255 minus its high byte",
                    data[1]);
        return false;
      }
      // Both values of the first word are packed: 04FB gives D = 4 and S = 251.
      d = data[0] >> 8, s = data[0] & 255, f = data[1] >> 8, has_s = true;
      s_max = 255;
      break;
    default: break;
  }
  if (d > d_max || f > f_max || (has_s && s > s_max)) {
    if (has_s) {
      format_text(why, why_size, "%s D=%u S=%u F=%u is out of range (D 0..%u, S 0..%u, F 0..%u)",
                  form.protocol, d, s, f, d_max, s_max, f_max);
    } else {
      format_text(why, why_size, "%s D=%u F=%u is out of range (D 0..%u, F 0..%u)", form.protocol,
                  d, f, d_max, f_max);
    }
    return false;
  }
  // A short form yields a protocol and parameters only. Durations and frequency are zeroed so that
  // nothing from earlier use of `code` remains.
  code_set_protocol(code, form.protocol);
  code->parameter_count = 0;
  code->duration_count = 0;
  code->repeat_from = 0;
  code->frequency_hz = 0;
  code_add_parameter(code, "D", d);
  if (has_s) code_add_parameter(code, "S", s);
  code_add_parameter(code, "F", f);
  return true;
}

}  // namespace

const char* pronto_form_name(ProntoForm form) {
  switch (form) {
    case ProntoForm::kNone: return "not Pronto hex";
    case ProntoForm::kLearned: return "0000 (learned)";
    case ProntoForm::kUnmodulated: return "0100 (unmodulated)";
    case ProntoForm::kRc5: return "5000 (RC5)";
    case ProntoForm::kRc5x: return "5001 (RC5x)";
    case ProntoForm::kRc6: return "6000 (RC6)";
    case ProntoForm::kRc6a: return "6001 (RC6A)";
    case ProntoForm::kNec1: return "900A (NEC1)";
    case ProntoForm::kUnknown: return "an unknown Pronto form";
  }
  return "";
}

// The returned form and `converted` are separate answers: a form can be recognized while its code
// is refused, and `why` then holds the reason.
ProntoForm pronto_read_code(const char* text, std::size_t length, NamedCode* code, bool* converted,
                            char* why, std::size_t why_size) {
  *converted = false;
  if (why_size > 0) why[0] = '\0';
  Words words{text, text + length};
  unsigned header[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (!next_word_value(&words, &header[i])) {
      // Text that just ends early still has a first word to name the form: "0000 006D" reports 2
      // words and returns kLearned. Empty text or a malformed header word gives kNone.
      if (i > 0 && !words.bad) {
        format_text(why, why_size, "%d words: a Pronto code has at least four", i);
        return form_of(header[0]);
      }
      format_text(why, why_size, "not words of four hex digits");
      return ProntoForm::kNone;
    }
  }
  const ProntoForm form = form_of(header[0]);
  switch (form) {
    case ProntoForm::kLearned:
      *converted = read_learned(&words, header, code, why, why_size);
      return form;
    case ProntoForm::kUnmodulated:
      format_text(why, why_size, "0100 is unmodulated: no carrier, so no gateway can send it");
      return form;
    case ProntoForm::kRc6a:
      format_text(why, why_size, "6001 (RC6A) has no known definition");
      return form;
    case ProntoForm::kUnknown:
      format_text(why, why_size, "format word %04X is not a Pronto form this reads", header[0]);
      return form;
    // Left for the table below are RC5, RC5x, RC6 and NEC1.
    default: break;
  }
  for (const ShortForm& entry : kShortForms) {
    if (entry.form == form) *converted = read_short(&words, header, entry, code, why, why_size);
  }
  return form;
}

namespace {

// True when the text from `at` on is groups of four hex digits whose first
// word is a Pronto format word.
bool code_starts_here(const char* at, const char* end) {
  Span first = next_word(&at, end);
  if (first.size() < 4 || first.size() % 4 != 0) return false;
  unsigned word = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(first.begin[i]);
    if (digit < 0) return false;
    word = word * 16 + static_cast<unsigned>(digit);
  }
  if (form_of(word) == ProntoForm::kUnknown) return false;
  // Everything up to the end must be hex groups, which keeps a number in a name from passing as
  // the start. In "0100 play 0000 006D ..." the try at 0100 fails on "play", and the caller moves
  // on to 0000.
  for (Span group = first; !group.empty(); group = next_word(&at, end)) {
    if (group.size() % 4 != 0) return false;
    for (const char* p = group.begin; p < group.end; ++p) {
      if (hex_value(*p) < 0) return false;
    }
  }
  return true;
}

}  // namespace

// Tries each blank-separated word as a start. It does not ask for a full header, so a lone "0000"
// at the end of a line counts too.
bool pronto_line_has_code(const char* text, std::size_t length) {
  const char* end = text + length;
  for (const char* at = text; at < end;) {
    while (at < end && is_blank(*at)) ++at;
    if (at < end && code_starts_here(at, end)) return true;
    while (at < end && !is_blank(*at)) ++at;
  }
  return false;
}

void pronto_begin(ProntoReader* reader, CodeSink sink) { reader->sink = sink; }

// Each line stands alone: blank lines and comments report nothing, any other line reports exactly
// one code or one problem. Call pronto_begin first, as it sets the sink.
void pronto_line(ProntoReader* reader, const char* text, std::size_t length, long number) {
  const Span line = trim(Span{text, text + length});
  if (line.empty() || *line.begin == '#' ||
      (line.size() >= 2 && line.begin[0] == '/' && line.begin[1] == '/')) {
    return;
  }
  NamedCode* code = &reader->code;
  code_clear(code, number);
  const char* start = nullptr;
  for (const char* at = line.begin; at < line.end;) {
    while (at < line.end && is_blank(*at)) ++at;
    if (at < line.end && code_starts_here(at, line.end)) {
      start = at;
      break;
    }
    while (at < line.end && !is_blank(*at)) ++at;
  }
  // With no start found the name is empty, and the whole line is tried as a code below.
  Span name{line.begin, start ? start : line.begin};
  name = trim(name);
  // Trimming again after each mark handles mixed endings: "Power = :" becomes "Power".
  while (!name.empty() && (name.end[-1] == ':' || name.end[-1] == '=' || name.end[-1] == ',')) {
    --name.end;
    name = trim(name);
  }
  // Only one backslash goes, matching the one pronto_write_code adds, so a name that itself begins
  // with a backslash survives a round trip.
  if (!name.empty() && *name.begin == '\\') ++name.begin;  // escapes a comment's start
  code_set_name(code, name.begin, name.size());
  if (start == nullptr) {
    // The whole line may still be a code of a form this does not know.
    start = line.begin;
  }
  bool converted = false;
  char why[kCodeReasonRoom];
  const ProntoForm form = pronto_read_code(start, static_cast<std::size_t>(line.end - start), code,
                                           &converted, why, sizeof why);
  if (converted) {
    report_code(reader->sink, *code);
  } else if (form == ProntoForm::kNone) {
    report_problem(reader->sink, number, code->name, "no Pronto code on the line");
  } else {
    report_problem(reader->sink, number, code->name, "%s", why);
  }
}

namespace {

bool any_case_is(const char* a, const char* b) {
  return equal_any_case(Span{a, a + std::strlen(a)}, b);
}

// Ignores whether the parameter was found, and so relies on code_parameter leaving `value` alone
// when it is missing.
std::int64_t parameter_or(const NamedCode& code, const char* name, std::int64_t fallback) {
  std::int64_t value = fallback;
  code_parameter(code, name, &value);
  return value;
}

// The short form's four data words, or false when the code has none.
bool short_form(const NamedCode& code, unsigned words[8], std::size_t* count) {
  const char* p = code.protocol;
  std::int64_t d = -1, f = -1;
  if (!code_parameter(code, "D", &d) || !code_parameter(code, "F", &f)) return false;
  const std::int64_t t = parameter_or(code, "T", 0);
  // The short forms have no word for T, so only a T of 0 or none can be written this way.
  if (t != 0) return false;
  // Any other parameter would be lost in the short form, so its presence rules the form out.
  for (std::size_t i = 0; i < code.parameter_count; ++i) {
    const char* n = code.parameters[i].name;
    if (!any_case_is(n, "D") && !any_case_is(n, "S") && !any_case_is(n, "F") &&
        !any_case_is(n, "T")) {
      return false;
    }
  }
  // -1 stands for "no S" throughout this function.
  const bool has_s = parameter_or(code, "S", -1) != -1;
  if (any_case_is(p, "RC5") && !has_s && d >= 0 && d <= 31 && f >= 0 && f <= 127) {
    // Format word, carrier word, then the pair counts, which must agree with kShortForms for
    // read_short to accept the result. 0073 is 115 units, about 36045 Hz.
    const unsigned w[] = {0x5000, 0x0073, 0, 1, static_cast<unsigned>(d), static_cast<unsigned>(f)};
    std::memcpy(words, w, sizeof w);
    *count = 6;
    return true;
  }
  if (any_case_is(p, "RC6") && !has_s && d >= 0 && d <= 255 && f >= 0 && f <= 255) {
    const unsigned w[] = {0x6000, 0x0073, 0, 1, static_cast<unsigned>(d), static_cast<unsigned>(f)};
    std::memcpy(words, w, sizeof w);
    *count = 6;
    return true;
  }
  // NEC1 without S takes the complement of D, so D = 4 gives S = 251. Elsewhere -1 fails the range
  // check, so RC5x needs an S of its own.
  const std::int64_t s = parameter_or(code, "S", any_case_is(p, "NEC1") ? 255 - d : -1);
  if (any_case_is(p, "RC5x") && d >= 0 && d <= 31 && s >= 0 && s <= 127 && f >= 0 && f <= 63) {
    // Three values do not fill the two pairs the header announces, so a zero word completes them.
    const unsigned w[] = {0x5001,
                          0x0073,
                          0,
                          2,
                          static_cast<unsigned>(d),
                          static_cast<unsigned>(s),
                          static_cast<unsigned>(f),
                          0};
    std::memcpy(words, w, sizeof w);
    *count = 8;
    return true;
  }
  if (any_case_is(p, "NEC1") && d >= 0 && d <= 255 && s >= 0 && s <= 255 && f >= 0 && f <= 255) {
    // Packed as read_short unpacks it: D = 4, S = 251, F = 18 become 04FB 12ED.
    const unsigned w[] = {0x900A,
                          0x006D,
                          0,
                          1,
                          static_cast<unsigned>(d << 8 | s),
                          static_cast<unsigned>(f << 8 | (255 - f))};
    std::memcpy(words, w, sizeof w);
    *count = 6;
    return true;
  }
  return false;
}

}  // namespace

void pronto_write_begin(ProntoWriter* writer, TextSink sink) { out_begin(&writer->out, sink); }

// Everything that can fail here comes before the first output, so a refused code leaves no part of
// a line behind.
bool pronto_write_code(ProntoWriter* writer, const NamedCode& code, char* why,
                       std::size_t why_size) {
  unsigned words[8];
  std::size_t count = 0;
  std::size_t length = 0;
  // The short form wins even when the code also has durations; those are used only when no short
  // form fits.
  const bool short_one = code.protocol[0] != '\0' && short_form(code, words, &count);
  if (!short_one) {
    if (code.duration_count == 0) {
      format_text(why, why_size, "%s has no Pronto short form and no durations",
                  code.protocol[0] ? code.protocol : "the code");
      return false;
    }
    // A code without a frequency is written for a 38 kHz carrier.
    const double frequency = code.frequency_hz > 0 ? code.frequency_hz : 38000;
    length = timings_to_ccf(code.durations, code.duration_count, code.repeat_from, frequency,
                            writer->line, sizeof writer->line, why, why_size);
    // Zero length means failure, with the reason passed on in `why`.
    if (length == 0) return false;
  }
  TextOut* out = &writer->out;
  // A code without a name is written bare, with no colon. Otherwise the ": " is what pronto_line
  // strips from the name again.
  if (code.name_length > 0) {
    // A name read as a comment's start, or starting with the backslash
    // that escapes one, gets a backslash the reader drops.
    const char first = code.name[0];
    if (first == '#' || first == '\\' ||
        (first == '/' && code.name_length > 1 && code.name[1] == '/')) {
      out_char(out, '\\');
    }
    out_text(out, code.name, code.name_length);
    out_string(out, ": ");
  }
  if (short_one) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out_char(out, ' ');
      out_hex(out, words[i], 4, true);
    }
  } else {
    out_text(out, writer->line, length);
  }
  out_char(out, '\n');
  return true;
}

// Call after the last code, so that text still held in `out` reaches the sink.
void pronto_write_end(ProntoWriter* writer) { out_flush(&writer->out); }
