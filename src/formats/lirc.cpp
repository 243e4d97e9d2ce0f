// SPDX-License-Identifier: MIT
#include "formats/lirc.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ircode/format_text.h"
#include "ircode/numbers.h"

// How LIRC sends a code, found by running irsimsend on small definitions
// (tests/formats/lirc_test.cpp checks every fixture key against it):
// - A frame is header, plead, pre_data, pre, the code, post, post_data,
//   ptrail, then foot as its space and then its pulse. Neighbours of one
//   kind join (plead and a first bit's pulse are one pulse).
// - A space that ends a frame is dropped: the gap replaces it. The gap is
//   `gap`, or with CONST_LENGTH what is left of `gap` after the frame.
//   CONST_LENGTH with a frame longer than `gap` sends nothing at all.
// - Bi-phase (RC5, SHIFT_ENC, RC6): a 1 is one's space then one's pulse, a 0
//   zero's pulse then zero's space; bits in rc6_mask last twice as long.
//   A space before a frame's first pulse is never sent.
// - Masks and REVERSE work on pre_data, code and post_data joined (pre_data
//   highest); REVERSE sends each of the three least significant bit first.
// - toggle_bit_mask: a one-bit mask sends that bit as 1 on a first press.
//   (irsimsend's choice for masks of several bits follows no rule found;
//   they are all set here, and the code says so.)
// - A held key: with `repeat`, the plead, that pulse and space and the
//   ptrail (the header too with REPEAT_HEADER, never the foot), then
//   `repeat_gap` when given, else the gap as above; without `repeat`, the
//   frame again, less its header with NO_HEAD_REP and its foot with
//   NO_FOOT_REP, `repeat_gap` ignored.
// - Raw codes must end on a pulse (one that ends on a space does not load);
//   header, repeat and repeat_gap do not touch them, CONST_LENGTH does.
// - min_repeat and the second number of `gap` change nothing irsimsend sends;
//   a value wider than its bits keeps its low bits; numbers read as C reads
//   them (0x hex, a leading 0 octal); `flags` takes its first word only.

namespace {

// Turns LIRC remote definitions into codes and writes codes back as raw remotes. lirc_line() is a
// state machine that gathers a remote's parameters, then handles its codes as they come, so the
// parameters must stand before the code sections. A code value is built into a first frame and a
// repeat frame by convert_code(); raw durations collect in the reader's single `code` until
// finish_raw() delivers them. The writer keeps one remote open for as long as gap and frequency
// stay the same.
enum LircFlag : unsigned {
  kSpaceEnc = 1u << 0,
  kBiphase = 1u << 1,  // RC5, SHIFT_ENC
  kRc6 = 1u << 2,
  kRawCodes = 1u << 3,
  kReverse = 1u << 4,
  kNoHeadRep = 1u << 5,
  kNoFootRep = 1u << 6,
  kConstLength = 1u << 7,
  kRepeatHeader = 1u << 8,
};

struct FlagName {
  const char* name;
  unsigned flag;  // 0: one this cannot convert
};

const FlagName kFlags[] = {
    {"SPACE_ENC", kSpaceEnc},       {"RC5", kBiphase},
    {"SHIFT_ENC", kBiphase},        {"RC6", kRc6},
    {"RAW_CODES", kRawCodes},       {"REVERSE", kReverse},
    {"NO_HEAD_REP", kNoHeadRep},    {"NO_FOOT_REP", kNoFootRep},
    {"CONST_LENGTH", kConstLength}, {"REPEAT_HEADER", kRepeatHeader},
};

// Cuts a long text to room - 1 characters and always ends it with a zero; `room` must be at least
// 1.
void copy_span(char* to, std::size_t room, Span from) {
  std::size_t length = from.size() < room ? from.size() : room - 1;
  std::memcpy(to, from.begin, length);
  to[length] = '\0';
}

// The words of a line up to a word that starts a comment.
struct Words {
  const char* at;
  const char* end;
  Span next() {
    Span word = next_word(&at, end);
    // Moving to the end makes later calls return an empty word too, so nothing after the comment
    // mark is read as a value.
    if (!word.empty() && *word.begin == '#') {
      at = end;
      return Span{end, end};
    }
    return word;
  }
};

bool read_number(Span word, std::uint64_t* value) { return parse_unsigned(word, 0, value); }

// Leaves `value` alone when it fails, so a missing or bad number keeps the 0 set by
// clear_remote(). The limit of 100 seconds in microseconds fits an unsigned and leaves room for
// the sums and doublings done later.
bool read_small(Span word, unsigned* value) {
  std::uint64_t number = 0;
  if (!read_number(word, &number) || number > 100000000) return false;
  *value = static_cast<unsigned>(number);
  return true;
}

void read_flags(LircRemote* remote, Span value) {
  remote->flags = 0;
  remote->bad_flag[0] = '\0';
  const char* at = value.begin;
  while (at < value.end) {
    const char* bar =
        static_cast<const char*>(std::memchr(at, '|', static_cast<std::size_t>(value.end - at)));
    const Span name{at, bar ? bar : value.end};
    at = bar ? bar + 1 : value.end;
    if (name.empty()) continue;
    unsigned flag = 0;
    for (const FlagName& known : kFlags) {
      if (equal_any_case(name, known.name)) flag = known.flag;
    }
    if (flag == 0 && remote->bad_flag[0] == '\0') {
      copy_span(remote->bad_flag, sizeof remote->bad_flag, name);
    }
    remote->flags |= flag;
  }
  // Flags that name no encoding (`flags CONST_LENGTH`) leave LIRC's own.
  if ((remote->flags & (kSpaceEnc | kBiphase | kRc6 | kRawCodes)) == 0) remote->flags |= kSpaceEnc;
}

// All zero stands for "not given" throughout: emit() skips zero lengths, and refusal() looks for
// missing one and zero timings. `line` is where the remote begins, used when it is refused.
void clear_remote(LircRemote* remote, long line) {
  std::memset(remote, 0, sizeof *remote);
  remote->line = line;
  remote->flags = kSpaceEnc;  // LIRC's encoding when a remote names none
}

// `words` stands just behind the key. The tables map keys to members, so a new timing, length or
// mask needs just a row. Names are compared whole, so "pre" does not catch "pre_data". A key found
// nowhere, such as "eps", is ignored.
void read_parameter(LircRemote* remote, Span key, Words* words) {
  struct Pair {
    const char* name;
    LircTiming LircRemote::*timing;
  };
  static const Pair kPairs[] = {
      {"header", &LircRemote::header}, {"one", &LircRemote::one},   {"zero", &LircRemote::zero},
      {"pre", &LircRemote::pre},       {"post", &LircRemote::post}, {"foot", &LircRemote::foot},
      {"repeat", &LircRemote::repeat},
  };
  for (const Pair& pair : kPairs) {
    if (!equal_any_case(key, pair.name)) continue;
    LircTiming& timing = remote->*pair.timing;
    read_small(words->next(), &timing.pulse);
    read_small(words->next(), &timing.space);
    return;
  }
  struct Single {
    const char* name;
    unsigned LircRemote::*value;
  };
  static const Single kSingles[] = {
      {"plead", &LircRemote::plead},
      {"ptrail", &LircRemote::ptrail},
      {"gap", &LircRemote::gap},
      {"min_repeat", &LircRemote::min_repeat},
  };
  for (const Single& single : kSingles) {
    if (equal_any_case(key, single.name)) {
      read_small(words->next(), &(remote->*single.value));
      return;
    }
  }
  struct Mask {
    const char* name;
    std::uint64_t LircRemote::*value;
  };
  static const Mask kMasks[] = {
      {"pre_data", &LircRemote::pre_data},
      {"post_data", &LircRemote::post_data},
      {"toggle_bit_mask", &LircRemote::toggle_bit_mask},
      {"rc6_mask", &LircRemote::rc6_mask},
  };
  for (const Mask& mask : kMasks) {
    if (equal_any_case(key, mask.name)) {
      read_number(words->next(), &(remote->*mask.value));
      return;
    }
  }
  unsigned number = 0;
  if (equal_any_case(key, "bits") && read_small(words->next(), &number)) {
    // The cap bounds the loop in emit_bits() whatever the file says. Counts over 64 are allowed;
    // the bits beyond the value are sent as 0.
    remote->bits = static_cast<int>(number < 128 ? number : 128);
  } else if (equal_any_case(key, "pre_data_bits") && read_small(words->next(), &number)) {
    remote->pre_data_bits = static_cast<int>(number < 128 ? number : 128);
  } else if (equal_any_case(key, "post_data_bits") && read_small(words->next(), &number)) {
    remote->post_data_bits = static_cast<int>(number < 128 ? number : 128);
  } else if (equal_any_case(key, "repeat_gap") && read_small(words->next(), &number)) {
    remote->repeat_gap = number;
    // Kept apart from the number so that a repeat_gap of 0 differs from none at all.
    remote->repeat_gap_given = true;
  } else if (equal_any_case(key, "frequency") && read_small(words->next(), &number)) {
    remote->frequency = number;
  } else if (equal_any_case(key, "flags")) {
    read_flags(remote, words->next());
  } else if (equal_any_case(key, "name")) {
    copy_span(remote->name, sizeof remote->name, words->next());
  } else if (equal_any_case(key, "driver")) {
    copy_span(remote->driver, sizeof remote->driver, words->next());
  }
}

// A remote's number as LIRC reads it, and in the range that makes sense
// for it; else false with the reason. Keys not listed are not checked.
bool value_in_range(Span key, Words words, char* why, std::size_t size) {
  struct Range {
    const char* key;
    int values;           // how many numbers follow the key
    std::uint64_t least;  // but for 0, which leaves it to LIRC
    std::uint64_t most;
    const char* what;
  };
  static const Range kRanges[] = {
      {"frequency", 1, 1000, 1000000, "a carrier in Hz, 0 or 1000..1000000"},
      {"bits", 1, 0, 64, "a bit count 0..64"},
      {"pre_data_bits", 1, 0, 64, "a bit count 0..64"},
      {"post_data_bits", 1, 0, 64, "a bit count 0..64"},
      {"header", 2, 0, 1000000, "two durations of 0..1000000 us"},
      {"one", 2, 0, 1000000, "two durations of 0..1000000 us"},
      {"zero", 2, 0, 1000000, "two durations of 0..1000000 us"},
      {"pre", 2, 0, 1000000, "two durations of 0..1000000 us"},
      {"post", 2, 0, 1000000, "two durations of 0..1000000 us"},
      {"foot", 2, 0, 1000000, "two durations of 0..1000000 us"},
      {"repeat", 2, 0, 1000000, "two durations of 0..1000000 us"},
      {"plead", 1, 0, 1000000, "a duration of 0..1000000 us"},
      {"ptrail", 1, 0, 1000000, "a duration of 0..1000000 us"},
      {"gap", 1, 0, 10000000, "a duration of 0..10000000 us"},
      {"repeat_gap", 1, 0, 10000000, "a duration of 0..10000000 us"},
      {"min_repeat", 1, 0, 100, "a count 0..100"},
      {"pre_data", 1, 0, UINT64_MAX, "a number"},
      {"post_data", 1, 0, UINT64_MAX, "a number"},
      {"toggle_bit_mask", 1, 0, UINT64_MAX, "a number"},
      {"rc6_mask", 1, 0, UINT64_MAX, "a number"},
  };
  for (const Range& range : kRanges) {
    if (!equal_any_case(key, range.key)) continue;
    const char* const start = words.at;
    bool good = true;
    for (int i = 0; i < range.values && good; ++i) {
      std::uint64_t number = 0;
      good = read_number(words.next(), &number) && number <= range.most &&
             (number == 0 || number >= range.least);
    }
    if (good) return true;
    const Span given = trim(Span{start, words.end});
    format_text(why, size, "%s '%.*s' is not %s", range.key,
                static_cast<int>(given.size() < 40 ? given.size() : 40), given.begin, range.what);
    return false;
  }
  return true;
}

// Why a remote's codes cannot be converted, or false when they can.
bool refusal(const LircRemote& remote, char* why, std::size_t size) {
  if (remote.bad_flag[0] != '\0') {
    std::snprintf(why, size, "remote %s: flag %s is not one this converts", remote.name,
                  remote.bad_flag);
    return true;
  }
  // Raw codes carry their own durations, so neither an encoding nor bit timings are needed.
  if (remote.flags & kRawCodes) return false;
  const unsigned encodings = remote.flags & (kSpaceEnc | kBiphase | kRc6);
  // Exactly one encoding may pass, because emit_bits() tests for kSpaceEnc and treats everything
  // else as bi-phase. SPACE_ENC with RC6 gives 1 | 4 = 5, which equals none of the three.
  if (encodings != kSpaceEnc && encodings != kBiphase && encodings != kRc6) {
    std::snprintf(why, size, "remote %s names more than one encoding", remote.name);
    return true;
  }
  if (remote.one.pulse + remote.one.space == 0 || remote.zero.pulse + remote.zero.space == 0) {
    if (remote.driver[0] != '\0') {
      format_text(why, size,
                  "remote %s has no timings: driver %s decodes in hardware, so its codes "
                  "cannot be converted",
                  remote.name, remote.driver);
    } else {
      std::snprintf(why, size, "remote %s has no one/zero timings to send its codes with",
                    remote.name);
    }
    return true;
  }
  return false;
}

// Builds frames into a code's durations.
struct Frame {
  NamedCode* code;
  std::size_t start;  // first duration of the frame
  bool full;
};

// Does not reset `full`: the caller must hand in a zeroed Frame. The start is the code's present
// end, which is how the repeat frame lands behind the first one.
void start_frame(Frame* frame, NamedCode* code) {
  frame->code = code;
  frame->start = code->duration_count;
}

// Parameters that were not given have length 0 and vanish here, so build_frame() can emit them
// unasked. A failed push is only noted in `full`, which end_frame() checks once for the whole
// frame.
void emit(Frame* frame, unsigned us, bool pulse) {
  if (us == 0) return;
  NamedCode* code = frame->code;
  // A frame has to begin with a pulse. In bi-phase a leading 1 therefore loses its space half when
  // nothing was sent before it.
  if (code->duration_count == frame->start && !pulse) return;
  if (!code_push(code, us, pulse)) frame->full = true;
}

// `offset` is where this part's lowest bit sits in the joined pre_data, code and post_data, which
// is what the masks count in.
void emit_bits(Frame* frame, const LircRemote& remote, std::uint64_t value, int bits, int offset) {
  const bool reverse = remote.flags & kReverse;
  for (int n = 0; n < bits; ++n) {
    // For 4 bits of value 10 (binary 1010) i runs 3, 2, 1, 0 and sends 1 0 1 0; with REVERSE it
    // runs 0 to 3 and sends 0 1 0 1. The mask position follows i, so a mask picks the same bit in
    // either order.
    const int i = reverse ? n : bits - 1 - n;
    const int position = offset + i;
    // A shift by 64 or more is undefined in C++, so higher bits are taken as 0, and the masks
    // below do not reach positions past 63.
    bool bit = i < 64 && ((value >> i) & 1);
    if (position < 64 && ((remote.toggle_bit_mask >> position) & 1)) bit = true;
    if (remote.flags & kSpaceEnc) {
      const LircTiming& t = bit ? remote.one : remote.zero;
      emit(frame, t.pulse, true);
      emit(frame, t.space, false);
      continue;
    }
    // Both halves of a masked bit are stretched: with halves of 444 us it takes 888 + 888.
    const unsigned times = (position < 64 && ((remote.rc6_mask >> position) & 1)) ? 2 : 1;
    if (bit) {
      emit(frame, remote.one.space * times, false);
      emit(frame, remote.one.pulse * times, true);
    } else {
      emit(frame, remote.zero.pulse * times, true);
      emit(frame, remote.zero.space * times, false);
    }
  }
}

// Ends a frame with its gap. False with `why` when a constant length is
// shorter than the frame.
bool end_frame(Frame* frame, const LircRemote& remote, bool use_repeat_gap, char* why,
               std::size_t size) {
  NamedCode* code = frame->code;
  // An even number of durations means that the last one is a space. At least one pulse stays
  // behind it, so the frame does not become empty here.
  if ((code->duration_count - frame->start) % 2 == 0 && code->duration_count > frame->start) {
    --code->duration_count;  // the gap replaces a closing space
  }
  if (code->duration_count == frame->start) {
    std::snprintf(why, size, "the frame has no pulse");
    return false;
  }
  double gap = use_repeat_gap ? remote.repeat_gap : remote.gap;
  // The gap fills the frame up to the constant length: with `gap` 108000 and a frame of 67500 us,
  // 40500 us are left. A repeat_gap is used as it stands, even under CONST_LENGTH.
  if ((remote.flags & kConstLength) && !use_repeat_gap) {
    double length = 0;
    for (std::size_t i = frame->start; i < code->duration_count; ++i) length += code->durations[i];
    // An equal length is refused too, since it would leave no gap.
    if (length >= remote.gap) {
      std::snprintf(why, size, "the frame lasts %.0f us, longer than its constant length %u us",
                    length, remote.gap);
      return false;
    }
    gap = remote.gap - length;
  }
  if (gap > 0 && !code_push(code, gap, false)) frame->full = true;
  if (frame->full) {
    std::snprintf(why, size, "more than %zu durations", kMaxCodeDurations);
    return false;
  }
  return true;
}

// Emits one frame without its gap; the caller finishes it with end_frame(). `ditto` is the short
// repeat made from the `repeat` pair, which carries no data bits. A repeat without that pair sends
// the data again.
void build_frame(Frame* frame, const LircRemote& r, std::uint64_t value, bool repeat) {
  const bool ditto = repeat && r.repeat.given();
  // A first frame has its header in any case. A ditto needs REPEAT_HEADER to have one, while a
  // full repeat keeps it unless NO_HEAD_REP is set.
  const bool header = ditto ? (r.flags & kRepeatHeader) != 0 : !(repeat && (r.flags & kNoHeadRep));
  if (header && r.header.given()) {
    emit(frame, r.header.pulse, true);
    emit(frame, r.header.space, false);
  }
  emit(frame, r.plead, true);
  if (ditto) {
    emit(frame, r.repeat.pulse, true);
    emit(frame, r.repeat.space, false);
  } else {
    // Post_data takes the lowest positions, then the code, then pre_data. With 16 pre_data bits,
    // 16 code bits and no post_data the code starts at 0 and pre_data at 16, so a mask of 0x10000
    // means the lowest bit of pre_data.
    const int post_offset = 0;
    const int code_offset = r.post_data_bits;
    const int pre_offset = r.post_data_bits + r.bits;
    emit_bits(frame, r, r.pre_data, r.pre_data_bits, pre_offset);
    if (r.pre.given()) {
      emit(frame, r.pre.pulse, true);
      emit(frame, r.pre.space, false);
    }
    emit_bits(frame, r, value, r.bits, code_offset);
    if (r.post.given()) {
      emit(frame, r.post.pulse, true);
      emit(frame, r.post.space, false);
    }
    emit_bits(frame, r, r.post_data, r.post_data_bits, post_offset);
  }
  emit(frame, r.ptrail, true);
  if (!ditto && !(repeat && (r.flags & kNoFootRep)) && r.foot.given()) {
    emit(frame, r.foot.space, false);
    emit(frame, r.foot.pulse, true);
  }
}

// Clears the reader's code and gives it its name, frequency and send count. Error paths call it as
// well, so that the report carries the full name with its prefix.
void start_code(LircReader* reader, Span name, long number) {
  NamedCode* code = &reader->code;
  code_clear(code, number);
  if (reader->prefix_remote) {
    code_append_name(code, reader->remote.name, std::strlen(reader->remote.name));
    code_append_name(code, "/", 1);
  }
  code_append_name(code, name.begin, name.size());
  const LircRemote& remote = reader->remote;
  code->frequency_hz = remote.frequency > 0 ? remote.frequency : 38000;
  if (remote.frequency <= 0) code->flags |= kCodeDefaultFrequency;
  // min_repeat counts the sends after the first, so 2 becomes 3 sends; 0 leaves the count unset.
  code->send_count = remote.min_repeat > 0 ? remote.min_repeat + 1 : 0;
}

// Builds two frames in one code: the part before `repeat_from` is sent once, the part from there
// on while the key is held. On failure the problem is reported and the code is not delivered.
void convert_code(LircReader* reader, Span name, std::uint64_t value, long number) {
  const LircRemote& remote = reader->remote;
  NamedCode* code = &reader->code;
  start_code(reader, name, number);
  if (remote.toggle_bit_mask != 0) code->flags |= kCodeToggleFirstPress;
  char why[kCodeReasonRoom];
  Frame frame{};
  start_frame(&frame, code);
  build_frame(&frame, remote, value, false);
  if (!end_frame(&frame, remote, false, why, sizeof why)) {
    report_problem(reader->sink, number, code->name, "%s", why);
    return;
  }
  // Set after the first frame's gap has been added, so that the gap belongs to the once part.
  code->repeat_from = code->duration_count;
  Frame again{};
  start_frame(&again, code);
  build_frame(&again, remote, value, true);
  // repeat_gap counts only together with a `repeat` pair; otherwise the repeat ends with the
  // ordinary gap.
  const bool repeat_gap = remote.repeat.given() && remote.repeat_gap_given;
  if (!end_frame(&again, remote, repeat_gap, why, sizeof why)) {
    report_problem(reader->sink, number, code->name, "repeat frame: %s", why);
    return;
  }
  if (!code_close_with_gap(code)) {
    report_problem(reader->sink, number, code->name, "more than %zu durations", kMaxCodeDurations);
    return;
  }
  report_code(reader->sink, *code);
}

// Durations may run over several lines, so a raw code is complete only at the next name, the
// section's end or the end of input. Clearing `raw_pending` first makes a second call do nothing.
// Reports use the code's own line, since the reader has moved on by now.
void finish_raw(LircReader* reader) {
  if (!reader->raw_pending) return;
  reader->raw_pending = false;
  NamedCode* code = &reader->code;
  const LircRemote& remote = reader->remote;
  if (reader->raw_failed) {
    report_problem(reader->sink, code->line, code->name, "%s", reader->why);
    return;
  }
  const std::size_t count = code->duration_count;
  if (count == 0 || count % 2 == 0) {
    report_problem(reader->sink, code->line, code->name,
                   count == 0 ? "a raw code without durations"
                              : "the raw code ends on a space; LIRC takes only codes that end "
                                "on a pulse");
    return;
  }
  // The code is stored twice, each time with its gap, and both copies must fit before anything is
  // written: 67 durations become 2 * 68 = 136.
  if (2 * (count + 1) > kMaxCodeDurations) {
    report_problem(reader->sink, code->line, code->name, "more than %zu durations",
                   kMaxCodeDurations / 2);
    return;
  }
  double gap = remote.gap;
  if (remote.flags & kConstLength) {
    double length = 0;
    for (std::size_t i = 0; i < count; ++i) length += code->durations[i];
    if (length >= remote.gap) {
      report_problem(reader->sink, code->line, code->name,
                     "the code lasts %.0f us, longer than its constant length %u us", length,
                     remote.gap);
      return;
    }
    gap -= length;
  }
  // Reached with a gap of 0 when the remote gave none; under CONST_LENGTH that case has been
  // refused above. The flag tells the receiver that this gap was not in the file.
  if (gap <= 0) {
    gap = kAddedFinalGap;
    code->flags |= kCodeFinalGapAdded;
  }
  code->durations[count] = gap;
  // Copies durations and gap right behind themselves, so source and target do not overlap. The two
  // halves become the once part and the repeat part.
  std::memcpy(code->durations + count + 1, code->durations, (count + 1) * sizeof(double));
  code->repeat_from = count + 1;
  code->duration_count = 2 * (count + 1);
  report_code(reader->sink, *code);
}

// Appends one line's numbers to the pending code. After a failure the rest of the code is skipped,
// which keeps the first reason in `why` until finish_raw() reports it.
void raw_values(LircReader* reader, Words* words) {
  NamedCode* code = &reader->code;
  for (Span word = words->next(); !word.empty(); word = words->next()) {
    if (reader->raw_failed) return;
    std::uint64_t us = 0;
    if (!parse_unsigned(word, 10, &us) || us == 0 || us > 100000000) {
      reader->raw_failed = true;
      std::snprintf(reader->why, sizeof reader->why, "'%.*s' is not a duration in microseconds",
                    static_cast<int>(word.size() < 20 ? word.size() : 20), word.begin);
      return;
    }
    if (code->duration_count == kMaxCodeDurations) {
      reader->raw_failed = true;
      // The message names half the room, because finish_raw() needs the other half for the second
      // copy.
      std::snprintf(reader->why, sizeof reader->why, "more than %zu durations",
                    kMaxCodeDurations / 2);
      return;
    }
    code->durations[code->duration_count++] = static_cast<double>(us);
  }
}

// Takes `words` by value, so the caller's position does not move and the same line can be tested
// again.
bool is_begin(Words words, const char* what) {
  return equal_any_case(words.next(), "begin") && equal_any_case(words.next(), what);
}

bool is_end(Words words, const char* what) {
  return equal_any_case(words.next(), "end") && equal_any_case(words.next(), what);
}

}  // namespace

bool lirc_begins_remote(const char* text, std::size_t length) {
  return is_begin(Words{text, text + length}, "remote");
}

void lirc_begin(LircReader* reader, CodeSink sink, bool prefix_remote) {
  reader->sink = sink;
  reader->prefix_remote = prefix_remote;
  reader->where = LircReader::kOutside;
  reader->raw_pending = false;
}

void lirc_line(LircReader* reader, const char* text, std::size_t length, long number) {
  const Words line{text, text + length};
  Words words = line;
  const Span first = words.next();
  if (first.empty()) return;
  switch (reader->where) {
    case LircReader::kOutside:
      if (is_begin(line, "remote")) {
        reader->where = LircReader::kRemote;
        clear_remote(&reader->remote, number);
        reader->remote_refused = false;
      } else if (equal_any_case(first, "include")) {
        report_problem(reader->sink, number, "", "include lines are not followed");
      }
      return;
    case LircReader::kRemote:
      if (is_end(line, "remote")) {
        reader->where = LircReader::kOutside;
      } else if (is_begin(line, "codes") || is_begin(line, "raw_codes")) {
        reader->where = is_begin(line, "codes") ? LircReader::kCodes : LircReader::kRawCodes;
        if (!reader->remote_refused && refusal(reader->remote, reader->why, sizeof reader->why)) {
          reader->remote_refused = true;
          report_problem(reader->sink, reader->remote.line, reader->remote.name, "%s", reader->why);
        }
      } else if (!reader->remote_refused &&
                 !value_in_range(first, words, reader->why, sizeof reader->why)) {
        reader->remote_refused = true;
        report_problem(reader->sink, number, reader->remote.name, "%s", reader->why);
      } else {
        read_parameter(&reader->remote, first, &words);
      }
      return;
    case LircReader::kCodes: {
      if (is_end(line, "codes")) {
        reader->where = LircReader::kRemote;
        return;
      }
      if (reader->remote_refused) return;
      const Span value = words.next();
      std::uint64_t number_value = 0;
      if (!read_number(value, &number_value)) {
        start_code(reader, first, number);
        report_problem(reader->sink, number, reader->code.name, "'%.*s' is not a code value",
                       static_cast<int>(value.size() < 24 ? value.size() : 24), value.begin);
        return;
      }
      if (reader->remote.flags & kRawCodes) {
        start_code(reader, first, number);
        report_problem(reader->sink, number, reader->code.name,
                       "a code value in a remote of raw codes");
        return;
      }
      const int bits = reader->remote.bits;
      if (bits < 64) number_value &= (std::uint64_t{1} << bits) - 1;
      convert_code(reader, first, number_value, number);
      return;
    }
    case LircReader::kRawCodes:
      if (is_end(line, "raw_codes")) {
        finish_raw(reader);
        reader->where = LircReader::kRemote;
        return;
      }
      if (reader->remote_refused) return;
      if (equal_any_case(first, "name")) {
        finish_raw(reader);
        start_code(reader, words.next(), number);
        reader->raw_pending = true;
        reader->raw_failed = !(reader->remote.flags & kRawCodes);
        if (reader->raw_failed) {
          std::snprintf(reader->why, sizeof reader->why, "raw codes in a remote without RAW_CODES");
        }
        return;
      }
      if (!reader->raw_pending) {
        report_problem(reader->sink, number, "", "durations before any 'name'");
        return;
      }
      words = line;
      raw_values(reader, &words);
      return;
  }
}

// Delivers a raw code that the input ended on without "end raw_codes".
void lirc_end(LircReader* reader) { finish_raw(reader); }

void lirc_write_begin(LircWriter* writer, TextSink sink, const char* remote_name) {
  out_begin(&writer->out, sink);
  copy_span(writer->remote_name, sizeof writer->remote_name - 8,
            Span{remote_name, remote_name + std::strlen(remote_name)});
  writer->remotes = 0;
  writer->in_remote = false;
  writer->dropped_repeats = 0;
  writer->renamed = 0;
  out_string(&writer->out, "# Written by quillet-ccf: durations in microseconds, pulse first.\n");
}

namespace {

void end_remote(LircWriter* writer) {
  if (!writer->in_remote) return;
  out_string(&writer->out,
             writer->shape.encoded ? "  end codes\nend remote\n" : "  end raw_codes\nend remote\n");
  writer->in_remote = false;
}

// A name has to stay one word: a space would split it and a leading '#' would start a comment.
// "Vol up" becomes "Vol_up" and "#1" becomes "_1", while a '#' further in is kept.
void write_word(TextOut* out, const char* text, std::size_t length, const char* empty) {
  if (length == 0) {
    out_string(out, empty);
    return;
  }
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    out_char(out, (c == ' ' || (i == 0 && c == '#')) ? '_' : c);
  }
}

// A duration as the file writes it: whole microseconds, at least 1.
long whole_us(const NamedCode& code, std::size_t i) {
  const long us = round_to_long(code.durations[i]);
  return us > 0 ? us : 1;
}

bool same_run(const NamedCode& code, std::size_t a, std::size_t b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (whole_us(code, a + i) != whole_us(code, b + i)) return false;
  }
  return true;
}

// The once part as header, bits and ptrail, the repeat part as LIRC's
// repeat frame: false when the code has another shape.
bool fit_encoded(const NamedCode& code, LircShape* shape, std::uint64_t* value) {
  const std::size_t once = code.repeat_from, repeat = code.duration_count - once;
  if (once % 2 != 0 || repeat % 2 != 0 || once < 6 || once / 2 - 2 > 64) return false;
  auto pair = [&](std::size_t at, long* to) {
    to[0] = whole_us(code, at);
    to[1] = whole_us(code, at + 1);
  };
  pair(0, shape->header);
  shape->ptrail = whole_us(code, once - 2);
  shape->gap = whole_us(code, once - 1);
  shape->bits = static_cast<int>(once / 2 - 2);
  bool have_one = false;
  *value = 0;
  pair(2, shape->zero);
  for (std::size_t at = 2; at + 2 < once; at += 2) {
    long bit[2];
    pair(at, bit);
    const bool zero = bit[0] == shape->zero[0] && bit[1] == shape->zero[1];
    if (!zero && !have_one) {
      have_one = true;
      shape->one[0] = bit[0];
      shape->one[1] = bit[1];
    } else if (!zero && (bit[0] != shape->one[0] || bit[1] != shape->one[1])) {
      return false;
    }
    *value = *value << 1 | (zero ? 0 : 1);
  }
  if (!have_one) {  // every bit a zero: a one that is never sent
    shape->one[0] = shape->zero[0];
    shape->one[1] = 2 * shape->zero[1];
  }
  // The repeat frame: [header] repeat pulse and space, ptrail, repeat_gap.
  if (repeat != 4 && repeat != 6) return false;
  shape->repeat_header = repeat == 6;
  if (shape->repeat_header) {
    long header[2];
    pair(once, header);
    if (header[0] != shape->header[0] || header[1] != shape->header[1]) return false;
  }
  const std::size_t ditto = code.duration_count - 4;
  pair(ditto, shape->repeat);
  if (whole_us(code, ditto + 2) != shape->ptrail) return false;
  shape->repeat_gap = whole_us(code, ditto + 3);
  shape->encoded = true;
  return true;
}

void write_pair(TextOut* out, const char* key, const long* pair) {
  out_string(out, key);
  out_unsigned(out, static_cast<std::uint64_t>(pair[0]));
  out_char(out, ' ');
  out_unsigned(out, static_cast<std::uint64_t>(pair[1]));
}

void write_number(TextOut* out, const char* key, long value) {
  out_string(out, key);
  out_unsigned(out, static_cast<std::uint64_t>(value));
}

void start_remote(LircWriter* writer, const LircShape& shape) {
  end_remote(writer);
  ++writer->remotes;
  TextOut* out = &writer->out;
  out_string(out, "\nbegin remote\n  name  ");
  out_string(out, writer->remote_name);
  if (writer->remotes > 1) {
    out_char(out, '-');
    out_unsigned(out, static_cast<std::uint64_t>(writer->remotes));
  }
  if (shape.encoded) {
    write_number(out, "\n  bits ", shape.bits);
    out_string(out,
               shape.repeat_header ? "\n  flags SPACE_ENC|REPEAT_HEADER" : "\n  flags SPACE_ENC");
    out_string(out, "\n  eps 30\n  aeps 100");
    write_pair(out, "\n  header ", shape.header);
    write_pair(out, "\n  one ", shape.one);
    write_pair(out, "\n  zero ", shape.zero);
    write_number(out, "\n  ptrail ", shape.ptrail);
    write_pair(out, "\n  repeat ", shape.repeat);
  } else {
    out_string(out, "\n  flags RAW_CODES\n  eps 30\n  aeps 100");
  }
  write_number(out, "\n  frequency ", shape.frequency);
  write_number(out, "\n  gap ", shape.gap);
  if (shape.encoded) write_number(out, "\n  repeat_gap ", shape.repeat_gap);
  out_string(out, shape.encoded ? "\n  begin codes\n" : "\n  begin raw_codes\n");
  writer->in_remote = true;
  writer->shape = shape;
}

}  // namespace

bool lirc_write_code(LircWriter* writer, const NamedCode& code, char* why, std::size_t why_size) {
  const std::size_t total = code.duration_count;
  const std::size_t once = code.repeat_from < total ? code.repeat_from : total;
  const std::size_t repeat = total - once;
  if (total == 0) {
    std::snprintf(why, why_size, "no durations to write");
    return false;
  }
  LircShape shape;
  std::memset(&shape, 0, sizeof shape);
  shape.frequency = code.frequency_hz > 0 ? round_to_long(code.frequency_hz) : 38000;
  std::uint64_t value = 0;
  // Raw codes are sent whole again while the key is held: `count` from the
  // start is a stream the same as the once part then the repeat part.
  std::size_t count = once;
  if (once == 0 || repeat == 0 || (repeat == once && same_run(code, 0, once, once))) {
    count = once > 0 ? once : repeat;
  } else if (repeat > once && same_run(code, 0, total - once, once)) {
    count = total - once;  // R = P O: O P, O P, ... is O R R ...
  } else {
    LircShape encoded = shape;  // a shape half filled would start a remote of its own
    if (fit_encoded(code, &encoded, &value)) {
      shape = encoded;
    } else {
      ++writer->dropped_repeats;
    }
  }
  if (!shape.encoded) {
    if (count % 2 == 0) shape.gap = whole_us(code, --count);
    if (shape.gap <= 0) shape.gap = static_cast<long>(kAddedFinalGap);
  }
  TextOut* out = &writer->out;
  if (!writer->in_remote || std::memcmp(&shape, &writer->shape, sizeof shape) != 0) {
    start_remote(writer, shape);
  }
  out_string(out, shape.encoded ? "    " : "    name ");
  write_word(out, code.name, code.name_length, "unnamed");
  if (code.name_length == 0 || code.name[0] == '#' ||
      std::memchr(code.name, ' ', code.name_length) != nullptr) {
    ++writer->renamed;
  }
  if (shape.encoded) {
    out_string(out, " 0x");
    out_hex(out, value, (shape.bits + 3) / 4, true);
    out_char(out, '\n');
    return true;
  }
  for (std::size_t i = 0; i < count; ++i) {
    out_string(out, i % 8 == 0 ? "\n      " : " ");
    out_unsigned(out, static_cast<std::uint64_t>(whole_us(code, i)));
  }
  out_char(out, '\n');
  return true;
}

// Must follow the last code: it closes the open section and remote before the output is flushed.
void lirc_write_end(LircWriter* writer) {
  end_remote(writer);
  out_flush(&writer->out);
}
