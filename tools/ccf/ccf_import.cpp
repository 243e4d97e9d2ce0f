// SPDX-License-Identifier: MIT
#include "ccf_import.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "ccf_error.h"
#include "ccf_files.h"
#include "ccf_fit.h"
#include "ccf_named.h"
#include "formats/formats.h"
#include "ircode/format_text.h"
#include "ircode/signal.h"
#include "irp/decode.h"
#include "irp/protocols.h"

namespace {

// ASCII only, as names are compared: no locale to consult per byte.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Enough to recognise any format by, and to count a LIRC file's remotes in
// when standard input is a pipe.
constexpr std::size_t kPeekSize = 64 * 1024;
// The names listed when one asked for is not there: about a line's worth.
constexpr std::size_t kNamesShown = 200;

// What is said once per run, however many codes it applies to.
enum Note : unsigned {
  kNoteFinalGap = 1u << 0,
  kNoteCarrier = 1u << 1,
  kNoteToggle = 1u << 2,
  kNoteNameCut = 1u << 3,
  kNoteNameCleaned = 1u << 4,
  kNoteSigns = 1u << 5,
  kNoteJoined = 1u << 6,
  kNoteCounts = 1u << 7,
  kNoteTrailing = 1u << 8,
  kNoteLongSpace = 1u << 9,
  kNoteEnding = 1u << 10,
  kNoteDuplicate = 1u << 11,
  kNoteFolded = 1u << 12,
  kNoteFromDecode = 1u << 13,
};

struct FlagNote {
  unsigned flag;  // CodeFlag
  unsigned note;
  const char* text;
};

const FlagNote kFlagNotes[] = {
    {kCodeFinalGapAdded, kNoteFinalGap,
     "the signal ends on a mark: it and any other that does get a 100 ms final gap"},
    {kCodeToggleFirstPress, kNoteToggle, "toggle bits are sent as on a first press"},
    {kCodeNameShortened, kNoteNameCut, "names longer than 159 bytes are cut short"},
    {kCodeNameCleaned, kNoteNameCleaned, "tabs and control characters in names become blanks"},
    {kCodeSignsInverted, kNoteSigns,
     "the list starts with a negative value: its signs are flipped, as a code starts with a mark"},
    {kCodeDurationsJoined, kNoteJoined, "neighbouring durations of one sign are joined into one"},
    {kCodeCountsDisagree, kNoteCounts,
     "Pronto words 2 and 3 disagree with the bursts that follow: the once part is word 2's pairs"},
    {kCodeTrailingBytes, kNoteTrailing,
     "a packet holds bytes other than padding past its length: they are left out"},
};

// A code asked for by --name: kept until the input ends.
struct Chosen {
  const char* name;  // as first asked
  char* ccf;         // kMaxCcfText room
  std::size_t length;
  enum { kMissing, kFound, kFailed } state;
};

struct Import {
  const ToolOptions* options;
  Output* out;
  Output* err;
  const char* file;       // being read; nullptr: standard input
  const char* only_file;  // the one input when there is one, for messages about all of them
  bool failed;
  unsigned noted;  // Note bits said

  int chosen_count;  // distinct names asked for; 0: every code is written
  Chosen chosen[kMaxImportNames];
  int order[kMaxImportNames];  // the slot of each --name, in order

  // The names met, for the message about one that is missing.
  char names[kNamesShown];
  std::size_t names_length;
  bool names_more;
  long signals;
  long problems;  // lines or codes that could not be read
  // Problems with signals not asked for, or without a name.
  long unread;
  const char* unread_file;
  long unread_line;
  long folded;       // codes folded to fit the client
  long from_decode;  // codes rendered from their decode to fit it

  char line[kMaxCcfText];
  char why[kErrorText];
  IrSignal signal;  // a code being decoded for its carrier
};

// Large: static, once for the program.
// Made at first use: constructed at start, its pages would be touched
// by every command, not only this one.
Import& import_state() {
  static Import made;
  return made;
}
FormatReader& import_reader() {
  static FormatReader made;
  return made;
}
InputFile input;
char peek[kPeekSize];

void note(Import* im, unsigned which, long line, const char* format, ...)
    QUILLET_PRINTF_FORMAT(4, 5);
void note(Import* im, unsigned which, long line, const char* format, ...) {
  if (im->noted & which) return;
  im->noted |= which;
  char text[kErrorText];
  va_list arguments;
  va_start(arguments, format);
  format_text_v(text, sizeof text, format, arguments);
  va_end(arguments);
  out_error(im->err, im->file, line, "note: %s", text);
}

void fail(Import* im, const char* file, long line, const char* format, ...)
    QUILLET_PRINTF_FORMAT(4, 5);
void fail(Import* im, const char* file, long line, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  out_error_v(im->err, file, line, format, arguments);
  va_end(arguments);
  im->failed = true;
}

// A message about the input as a whole.
void fail_input(Import* im, const char* what) {
  if (im->file != nullptr) {
    fail(im, im->file, 0, "%s", what);
  } else {
    fail(im, nullptr, 0, "standard input: %s", what);
  }
}

bool same_name(const char* a, std::size_t a_length, const char* b) {
  if (std::strlen(b) != a_length) return false;
  for (std::size_t i = 0; i < a_length; ++i) {
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

Chosen* chosen_for(Import* im, const char* name, std::size_t length) {
  for (int i = 0; i < im->chosen_count; ++i) {
    if (same_name(name, length, im->chosen[i].name)) return &im->chosen[i];
  }
  return nullptr;
}

// Adds a name to the list shown when one asked for is missing, once.
void meet_name(Import* im, const char* name, std::size_t length) {
  if (im->chosen_count == 0 || im->names_more || length == 0) return;
  const char* list = im->names;
  const char* end = list + im->names_length;
  for (const char* at = list; at < end;) {
    const char* comma = static_cast<const char*>(std::memchr(at, ',', end - at));
    const char* item_end = comma ? comma : end;
    if (static_cast<std::size_t>(item_end - at) == length && std::memcmp(at, name, length) == 0) {
      return;
    }
    at = comma ? comma + 2 : end;
  }
  const std::size_t separator = im->names_length > 0 ? 2 : 0;
  if (im->names_length + separator + length + 1 > sizeof im->names) {
    im->names_more = true;
    return;
  }
  if (separator > 0) {
    std::memcpy(im->names + im->names_length, ", ", 2);
    im->names_length += 2;
  }
  std::memcpy(im->names + im->names_length, name, length);
  im->names_length += length;
  im->names[im->names_length] = '\0';
}

// The carrier of the protocol the durations decode as, any carrier
// allowed; 0 when they decode as none.
double carrier_of_decode(Import* im, const NamedCode& code) {
  IrSignal& signal = im->signal;
  if (code.duration_count > kMaxCcfBursts || code.repeat_from > code.duration_count) return 0;
  signal.frequency_hz = 38000;
  signal.once_length = code.repeat_from;
  signal.repeat_length = code.duration_count - code.repeat_from;
  std::memcpy(signal.durations, code.durations, code.duration_count * sizeof(double));
  return carrier_of_durations(&signal);
}

// Durations at the code's carrier, or the user's, or the carrier of the
// protocol they decode as, or 38 kHz.
std::size_t durations_to_ccf(Import* im, const NamedCode& code) {
  double frequency = code.frequency_hz;
  const bool stored = frequency > 0 && (code.flags & kCodeDefaultFrequency) == 0;
  if (!stored && im->options->frequency_given) {
    frequency = im->options->frequency;
  } else if (frequency <= 0) {
    frequency = carrier_of_decode(im, code);
    if (frequency <= 0) {
      frequency = 38000;
      note(im, kNoteCarrier, code.line,
           "the format stores no carrier: this code and any other such that decodes as no "
           "protocol are sent at 38000 Hz (--frequency HZ sets another)");
    }
  }
  bool long_space = false;
  const std::size_t length = durations_code_to_ccf(code, frequency, im->line, sizeof im->line,
                                                   &long_space, im->why, sizeof im->why);
  if (length > 0 && long_space) {
    note(im, kNoteLongSpace, code.line,
         "a space longer than 65535 carrier periods is held to 65535, the most a burst counts");
  }
  return length;
}

std::size_t code_to_ccf(Import* im, const NamedCode& code) {
  if (code.protocol[0] == '\0') return durations_to_ccf(im, code);
  bool ending_dropped = false;
  char warning[kMaxProblemText];
  const std::size_t length = protocol_code_to_ccf(code, im->options->sets, im->options->set_count,
                                                  im->line, sizeof im->line, &ending_dropped,
                                                  warning, sizeof warning, im->why, sizeof im->why);
  if (length > 0 && ending_dropped) note(im, kNoteEnding, code.line, "%s", warning);
  return length;
}

void take_code(void* context, const NamedCode& code) {
  Import* im = static_cast<Import*>(context);
  // Once the output is refused the reader sees the input end: what it
  // hands over then is cut short, and nobody reads the answer.
  if (input.stop) return;
  ++im->signals;
  meet_name(im, code.name, code.name_length);
  Chosen* chosen = nullptr;
  if (im->chosen_count > 0) {
    chosen = chosen_for(im, code.name, code.name_length);
    if (chosen == nullptr) return;
    if (chosen->state != Chosen::kMissing) {
      note(im, kNoteDuplicate, code.line, "another code named '%s' came first: it is the one used",
           code.name);
      return;
    }
  }
  std::size_t length = code_to_ccf(im, code);
  switch (length == 0
              ? ClientFit::kAsIs
              : fit_for_client(im->line, &length, sizeof im->line, im->why, sizeof im->why)) {
    case ClientFit::kAsIs: break;
    case ClientFit::kFolded:
      ++im->folded;
      note(im, kNoteFolded, code.line,
           "'%s' and any other code longer than the client's %zu words that repeats a frame: "
           "the frame is written once as the repeat part, what comes before it as the once part",
           code.name, kClientMaxWords);
      break;
    case ClientFit::kFromDecode:
      ++im->from_decode;
      note(im, kNoteFromDecode, code.line,
           "'%s' and any other code longer than the client's %zu words that decodes: written "
           "as its protocol renders it",
           code.name, kClientMaxWords);
      break;
    case ClientFit::kRefused: length = 0; break;
  }
  if (length == 0) {
    if (code.name_length > 0) {
      fail(im, im->file, code.line, "%s: %s", code.name, im->why);
    } else {
      fail(im, im->file, code.line, "%s", im->why);
    }
    if (chosen != nullptr) chosen->state = Chosen::kFailed;
    return;
  }
  for (const FlagNote& n : kFlagNotes) {
    if (code.flags & n.flag) note(im, n.note, code.line, "%s", n.text);
  }
  if (chosen != nullptr) {
    std::memcpy(chosen->ccf, im->line, length);
    chosen->length = length;
    chosen->state = Chosen::kFound;
    return;
  }
  if (name_needs_escape(code.name, code.name_length)) out_char(im->out, '\\');
  out_text(im->out, code.name, code.name_length);
  out_char(im->out, '\t');
  out_text(im->out, im->line, length);
  out_char(im->out, '\n');
}

void take_problem(void* context, const CodeProblem& problem) {
  Import* im = static_cast<Import*>(context);
  if (input.stop) return;
  ++im->problems;
  const std::size_t name_length = std::strlen(problem.name);
  if (im->chosen_count > 0) {
    meet_name(im, problem.name, name_length);
    Chosen* chosen = chosen_for(im, problem.name, name_length);
    if (chosen == nullptr) {
      // Perhaps the code asked for: said only when one is missing.
      if (im->unread++ == 0) {
        im->unread_file = im->file;
        im->unread_line = problem.line;
      }
      return;
    }
    if (chosen->state == Chosen::kMissing) chosen->state = Chosen::kFailed;
  }
  fail(im, im->file, problem.line, "%s", problem.reason);
}

// Counts "begin remote" lines, across chunks.
struct RemoteCount {
  char head[32];  // the start of the line being read
  std::size_t length = 0;
  int remotes = 0;
};

void count_remotes(RemoteCount* count, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n') {
      if (lirc_begins_remote(count->head, count->length)) ++count->remotes;
      count->length = 0;
    } else if (count->length < sizeof count->head) {
      count->head[count->length++] = bytes[i];
    }
  }
}

// Whether a LIRC input holds more than one remote, so that its codes are
// named REMOTE/NAME. A file is read through once first; a pipe can only be
// judged by what was peeked. Leaves `peek` holding the input's start again.
bool several_remotes(std::size_t* peeked) {
  RemoteCount count;
  count_remotes(&count, peek, *peeked);
  if (count.remotes > 1 || *peeked < sizeof peek || !rewind_input(&input)) {
    count_remotes(&count, "\n", 1);
    return count.remotes > 1;
  }
  for (std::size_t got = read_input(&input, peek, sizeof peek); got > 0 && count.remotes < 2;
       got = read_input(&input, peek, sizeof peek)) {
    count_remotes(&count, peek, got);
  }
  count_remotes(&count, "\n", 1);
  rewind_input(&input);
  *peeked = read_input_full(&input, peek, sizeof peek);
  return count.remotes > 1;
}

// The peeked bytes, then the rest of the input.
struct Peeked {
  std::size_t length;
  std::size_t at;
};
Peeked peeked_source;

std::size_t read_peeked(void* context, char* buffer, std::size_t size) {
  Peeked* p = static_cast<Peeked*>(context);
  if (p->at == p->length) return read_input(&input, buffer, size);
  const std::size_t count = p->length - p->at < size ? p->length - p->at : size;
  std::memcpy(buffer, peek + p->at, count);
  p->at += count;
  return count;
}

// Only blank lines and comments: no code to recognise a format by.
bool no_codes(const char* text, std::size_t length) {
  bool line_start = true, comment = false;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      line_start = true;
      comment = false;
    } else if (comment || is_blank(c)) {
      continue;
    } else if (line_start && (c == '#' || (c == '/' && i + 1 < length && text[i + 1] == '/'))) {
      comment = true;
    } else {
      return false;
    }
  }
  return true;
}

void import_input(Import* im, const char* name) {
  im->file = name;
  char why[kMaxProblemText];
  if (!open_input(&input, name, im->out, im->err, why, sizeof why)) {
    char text[kErrorText];
    format_text(text, sizeof text, "cannot open it: %s", why);
    fail_input(im, text);
    return;
  }
  std::size_t peeked = read_input_full(&input, peek, sizeof peek);
  Format format = Format::kPronto;
  bool known = input.error == 0 && !input.stop;
  if (known && im->options->format != nullptr) {
    format = find_format(im->options->format, std::strlen(im->options->format))->format;
  } else if (known && !sniff_format(peek, peeked, &format)) {
    known = false;
    if (no_codes(peek, peeked)) {
      fail_input(im, "no codes in it");
    } else {
      char text[kErrorText];
      std::size_t used = format_text(text, sizeof text, "not a code file of a known format (");
      for (std::size_t i = 0; i < format_count(); ++i) {
        used += format_text(text + used, sizeof text - used, "%s%s", i > 0 ? ", " : "",
                            format_at(i).name);
      }
      format_text(text + used, sizeof text - used, "); --format names one");
      fail_input(im, text);
    }
  }
  if (known) {
    ReadOptions options;
    options.lirc_prefix_remote = format == Format::kLirc && several_remotes(&peeked);
    peeked_source = Peeked{peeked, 0};
    const CodeSink sink{take_code, take_problem, im};
    const long codes_before = im->signals;
    const long problems_before = im->problems;
    read_codes(&import_reader(), format, options, ByteSource{read_peeked, &peeked_source}, sink);
    if (im->signals == codes_before && input.error == 0 && !input.stop) {
      char text[kErrorText];
      format_text(text, sizeof text, "no codes in it%s, read as %s",
                  im->problems == problems_before ? "" : " that could be read",
                  format_info(format).name);
      fail_input(im, text);
    }
  }
  if (input.error != 0) {
    format_text(why, sizeof why, "cannot read it: %s", std::strerror(input.error));
    fail_input(im, why);
  }
  close_input(&input);
}

void write_chosen(Import* im) {
  for (int i = 0; i < im->options->name_count; ++i) {
    const Chosen& chosen = im->chosen[im->order[i]];
    if (chosen.state != Chosen::kFound) continue;
    out_text(im->out, chosen.ccf, chosen.length);
    out_char(im->out, '\n');
  }
  for (int i = 0; i < im->chosen_count; ++i) {
    const Chosen& chosen = im->chosen[i];
    if (chosen.state != Chosen::kMissing) continue;
    char unread[kMaxProblemText] = "";
    if (im->unread > 0) {
      char place[kMaxProblemText];
      if (im->unread_file != nullptr) {
        format_text(place, sizeof place, "%s:%ld", im->unread_file, im->unread_line);
      } else {
        format_text(place, sizeof place, "line %ld", im->unread_line);
      }
      format_text(unread, sizeof unread,
                  "; %ld code%s or line%s could not be read, the first at %s", im->unread,
                  im->unread == 1 ? "" : "s", im->unread == 1 ? "" : "s", place);
    }
    if (im->signals == 0) {
      fail(im, im->only_file, 0, "no code named '%s': there are none%s", chosen.name, unread);
    } else {
      fail(im, im->only_file, 0, "no code named '%s'; the codes are named %s%s%s", chosen.name,
           im->names, im->names_more ? ", ..." : "", unread);
    }
  }
}

// Room for the codes asked for, once for the run.
bool choose(Import* im) {
  const ToolOptions& options = *im->options;
  for (int i = 0; i < options.name_count; ++i) {
    const char* name = options.names[i];
    Chosen* chosen = chosen_for(im, name, std::strlen(name));
    if (chosen == nullptr) {
      chosen = &im->chosen[im->chosen_count++];
      *chosen = Chosen{name, nullptr, 0, Chosen::kMissing};
    }
    im->order[i] = static_cast<int>(chosen - im->chosen);
  }
  if (im->chosen_count == 0) return true;
  char* room =
      static_cast<char*>(std::malloc(static_cast<std::size_t>(im->chosen_count) * kMaxCcfText));
  if (room == nullptr) return false;
  for (int i = 0; i < im->chosen_count; ++i) im->chosen[i].ccf = room + i * kMaxCcfText;
  return true;
}

}  // namespace

int run_import(const ToolOptions& options, Output* out, Output* err) {
  Import* im = &import_state();
  im->options = &options;
  im->out = out;
  im->err = err;
  im->file = nullptr;
  im->only_file = options.operand_count == 1 ? options.operands[0] : nullptr;
  im->failed = false;
  im->noted = 0;
  im->chosen_count = 0;
  im->names_length = 0;
  im->names[0] = '\0';
  im->names_more = false;
  im->signals = 0;
  im->problems = 0;
  im->unread = 0;
  im->folded = 0;
  im->from_decode = 0;
  if (!choose(im)) {
    out_error(err, nullptr, 0, "no memory for %d codes", options.name_count);
    return 1;
  }
  if (options.operand_count == 0) {
    import_input(im, nullptr);
  } else {
    for (int i = 0; i < options.operand_count && !out->failed; ++i) {
      // "-" is standard input, as for most tools that read files.
      const char* operand = options.operands[i];
      import_input(im, std::strcmp(operand, "-") == 0 ? nullptr : operand);
    }
  }
  if (im->chosen_count > 0) write_chosen(im);
  if (im->folded > 1) {
    out_error(err, im->only_file, 0, "note: %ld codes were folded to fit the client", im->folded);
  }
  if (im->from_decode > 1) {
    out_error(err, im->only_file, 0,
              "note: %ld codes were written from their decode to fit the client", im->from_decode);
  }
  if (im->chosen_count > 0) std::free(im->chosen[0].ccf);
  return im->failed ? 1 : 0;
}
