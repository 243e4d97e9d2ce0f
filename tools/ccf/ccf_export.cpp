// SPDX-License-Identifier: MIT
#include "ccf_export.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "ccf_error.h"
#include "ccf_files.h"
#include "ccf_lines.h"
#include "ccf_named.h"
#include "ccf_pronto.h"
#include "formats/formats.h"
#include "ircode/format_text.h"
#include "ircode/signal.h"
#include "irp/decode.h"
#include "irp/expression.h"
#include "irp/protocols.h"

namespace {

struct Export {
  const ToolOptions* options;
  Output* out;
  Output* err;
  const char* file;  // being read; nullptr: standard input
  bool failed;
  Format format;
  bool decode;        // the format names protocols
  long codes;         // written so far
  long lost_repeats;  // LIRC: codes whose repeat part the file cannot hold
  long first_lost_line;
  const char* first_lost_file;
  unsigned rewrites_noted;  // RawRewrite bits said
  long unfaithful;          // decoded codes whose protocol the format cannot hold as they are
  long carrierless;         // decoded codes that read back as another without carrier and parts
  long partless;            // written as raw Flipper signals, read back as another code
  const char* first_partless_file;
  long first_partless_line;
  const char* first_carrierless_file;
  long first_carrierless_line;
  const char* first_unfaithful_file;
  long first_unfaithful_line;

  FormatWriter writer;
  NamedCode code;
  CcfWords words;
  IrSignal signal;
  LineSplitter splitter;
  char rendered[kMaxCcfText];
  char chunk[64 * 1024];
  const char* text;  // the code being written, as CCF
  std::size_t text_length;
};

// Large: static, once for the program, made at first use (constructed at
// start, its pages would be touched by every command).
Export& export_state() {
  static Export made;
  return made;
}
InputFile input;

void fail(Export* ex, long line, const char* format, ...) QUILLET_PRINTF_FORMAT(3, 4);
void fail(Export* ex, long line, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  out_error_v(ex->err, ex->file, line, format, arguments);
  va_end(arguments);
  ex->failed = true;
}

// The context is the Output that run_export puts in the TextSink.
void write_text(void* context, const char* text, std::size_t length) {
  out_text(static_cast<Output*>(context), text, length);
}

// The decode as the code's protocol and values, leaving out each value that
// is its parameter's default: code lists write -1 for those, and Flipper
// and Pronto's short forms hold only what is not implied.
void take_decode(const IrpDecode& decode, NamedCode* code) {
  const IrpProtocol* row = irp_protocol_at(static_cast<std::size_t>(decode.row));
  if (row == nullptr) return;
  const IrpTree& tree = row->tree;
  IrpValues values;
  for (std::uint8_t i = 0; i < decode.value_count && i < tree.parameter_count; ++i) {
    values.value[tree.parameters[i].name] = decode.values[i];
    values.known[tree.parameters[i].name] = true;
  }
  code_set_protocol(code, row->name);
  code->parameter_count = 0;
  for (std::uint8_t i = 0; i < decode.value_count && i < tree.parameter_count; ++i) {
    const IrpParameter& param = tree.parameters[i];
    std::int64_t implied = 0;
    if (param.default_value != kIrpNone &&
        irp_evaluate(tree, param.default_value, values, &implied) && implied == decode.values[i]) {
      continue;
    }
    code_add_parameter(code, tree.names[param.name], decode.values[i]);
  }
}

// Whether the format names this protocol with these values; when the best
// decode is not one it names, another row that fits may be (an Apple code
// is an NEC1 code too).
bool names_protocol(Format format, const NamedCode& code) {
  const Span protocol{code.protocol, code.protocol + std::strlen(code.protocol)};
  switch (format) {
    case Format::kFlipper: {
      // The conversion itself is the test; its result is thrown away.
      FlipperParsed parsed;
      return protocol_to_flipper(code, &parsed);
    }
    // A list row can hold only D, S, F and T, so a single other parameter rules the decode out.
    case Format::kCsv:
      for (std::size_t i = 0; i < code.parameter_count; ++i) {
        const char* name = code.parameters[i].name;
        const Span span{name, name + std::strlen(name)};
        if (!equal_any_case(span, "D") && !equal_any_case(span, "S") &&
            !equal_any_case(span, "F") && !equal_any_case(span, "T")) {
          return false;
        }
      }
      return true;
    case Format::kPronto:
      return equal_any_case(protocol, "RC5") || equal_any_case(protocol, "RC5x") ||
             equal_any_case(protocol, "RC6") || equal_any_case(protocol, "NEC1");
    default: return true;
  }
}

// What a code written as `code`'s protocol reads back as, rendered and
// decoded again: the code the file holds.
struct ReadBack {
  NamedCode code;
  CcfWords words;
  IrSignal signal;
  char line[kMaxCcfText];
};
ReadBack back;  // large: static, once for the program

bool same_decode(const IrpDecode& a, const IrpDecode& b) {
  if (a.row != b.row || a.value_count != b.value_count) return false;
  for (std::uint8_t i = 0; i < a.value_count; ++i) {
    if (a.values[i] != b.values[i]) return false;
  }
  return true;
}

// Whether `signal` (decoded as `best`, or unknown) reads back as the same
// code from a format that stores its durations alone: one part, the repeat, at the
// carrier import then takes.
bool same_without_carrier(const IrSignal& signal, const IrpDecode& best) {
  IrSignal& read = back.signal;
  read.once_length = 0;
  read.repeat_length = signal.once_length + signal.repeat_length;
  std::memcpy(read.durations, signal.durations, read.repeat_length * sizeof(double));
  const double carrier = carrier_of_durations(&read);
  read.frequency_hz = carrier > 0 ? carrier : 38000;
  IrpDecode again;
  irp_decode(read, &again);  // unknown when nothing reads
  return same_decode(best, again);
}

// Whether `signal` (decoded as `best`, or unknown) reads back as the same
// code from a raw Flipper signal: its carrier kept, its durations all one
// part, the repeat. `again` says what it reads back as.
bool same_as_raw_flipper(const IrSignal& signal, const IrpDecode& best, IrpDecode* again) {
  IrSignal& read = back.signal;
  read.once_length = 0;
  read.repeat_length = signal.once_length + signal.repeat_length;
  std::memcpy(read.durations, signal.durations, read.repeat_length * sizeof(double));
  read.frequency_hz = signal.frequency_hz;
  irp_decode(read, again);  // unknown when nothing reads
  return same_decode(best, *again);
}

// Said at the first code a format without carrier and parts changes.
void note_carrierless(Export* ex, long line, const char* name, const IrpDecode& decode) {
  if (ex->carrierless++ != 0) return;
  char decoded[kMaxProblemText];
  irp_format_decode(decode, decoded, sizeof decoded);
  ex->first_carrierless_file = ex->file;
  ex->first_carrierless_line = line;
  out_error(ex->err, ex->file, line,
            "note: '%s' is %s, and the format keeps neither its carrier nor its parts: read "
            "back, it and any other such is another code",
            name, decoded);
}

// Flipper sends a raw signal whole, and again while held: what comes
// before the repeat is not kept as such. Said at the first code it changes.
void note_partless(Export* ex, long line, const char* name, const IrpDecode& decode,
                   const IrpDecode& again) {
  if (ex->partless++ != 0) return;
  char decoded[kMaxProblemText], other[kMaxProblemText];
  irp_format_decode(decode, decoded, sizeof decoded);
  irp_format_decode(again, other, sizeof other);
  ex->first_partless_file = ex->file;
  ex->first_partless_line = line;
  out_error(ex->err, ex->file, line,
            "note: '%s' is %s; a raw Flipper signal, sent whole and again while held, keeps no "
            "once part: read back, it and any other such is another code (this one %s)",
            name, decoded, other);
}

// Whether the format's form of `code` (a protocol it names) reads back as
// the signal's own decode: a short Pronto form or a code list's row keep no
// toggle, a Flipper signal is what Flipper's encoder sends for its numbers.
bool reads_back_same(Export* ex, const IrpDecode& best, const NamedCode& code) {
  NamedCode* read = &back.code;
  code_clear(read, 0);
  char why[kMaxProblemText];
  if (ex->format == Format::kFlipper) {
    FlipperParsed parsed;
    if (!protocol_to_flipper(code, &parsed) ||
        !flipper_to_protocol(parsed.protocol, std::strlen(parsed.protocol), parsed.address,
                             parsed.command, read, why, sizeof why)) {
      return false;
    }
  } else {
    code_set_protocol(read, code.protocol);
    for (std::size_t i = 0; i < code.parameter_count; ++i) {
      const char* name = code.parameters[i].name;
      if (equal_any_case(Span{name, name + std::strlen(name)}, "T")) continue;
      code_add_parameter(read, name, code.parameters[i].value);
    }
  }
  const std::size_t length = protocol_code_to_ccf(*read, nullptr, 0, back.line, sizeof back.line,
                                                  nullptr, nullptr, 0, why, sizeof why);
  if (length == 0) return false;
  // The very code written: it reads back as it read.
  if (length == ex->text_length && std::memcmp(back.line, ex->text, length) == 0) return true;
  parse_ccf(back.line, length, &back.words);
  IrpDecode again;
  return ccf_to_signal(back.words, &back.signal) && irp_decode(back.signal, &again) &&
         same_decode(best, again);
}

enum class Chosen { kNamed, kNotNamed, kReadsOtherwise };

// The best decode the format names and reads back as the same code, else
// the best (kNotNamed: the format names none of them; kReadsOtherwise: it
// names one, which would read back as another code).
Chosen choose_decode(Export* ex, const IrpDecode& best, NamedCode* code) {
  bool named = false;
  take_decode(best, code);
  if (names_protocol(ex->format, *code)) {
    if (reads_back_same(ex, best, *code)) return Chosen::kNamed;
    named = true;
  }
  const IrpDecodeTable& table = irp_decode_table();
  for (std::uint8_t i = 0; i < best.also_count; ++i) {
    const std::size_t row = static_cast<std::size_t>(best.also[i]);
    IrpDecode other;
    if (row >= table.count || !irp_decode_with(irp_decode_row(table, row), ex->signal, &other))
      continue;
    other.row = best.also[i];
    take_decode(other, code);
    if (!names_protocol(ex->format, *code)) continue;
    if (reads_back_same(ex, best, *code)) return Chosen::kNamed;
    named = true;
  }
  take_decode(best, code);
  return named ? Chosen::kReadsOtherwise : Chosen::kNotNamed;
}

// Each kind of name the format had to change, said once, at its first code.
void note_rewrites(Export* ex, long line) {
  if (ex->format == Format::kLirc && ex->writer.lirc.renamed > 0 && ex->rewrites_noted == 0) {
    ex->rewrites_noted = 1;
    out_error(ex->err, ex->file, line,
              "note: '%s' is not its LIRC name: a name is one word, so blanks and a leading '#' "
              "become '_' (an empty one is 'unnamed')",
              ex->code.name);
  }
  if (ex->format != Format::kRaw) return;
  const unsigned fresh = ex->writer.raw.rewrites & ~ex->rewrites_noted;
  for (unsigned bit = 1; bit != 0 && bit <= fresh; bit <<= 1) {
    if ((fresh & bit) == 0) continue;
    out_error(ex->err, ex->file, line, "note: '%s' is not its array's name: %s", ex->code.name,
              raw_rewrite_text(bit));
  }
  ex->rewrites_noted |= fresh;
}

void export_code(Export* ex, const Line& line, const char* name, std::size_t name_length,
                 const char* text, std::size_t length) {
  const char* form = nullptr;
  char why[kMaxProblemText];
  std::size_t rendered_length = 0;
  switch (expand_short_pronto(text, length, ex->rendered, sizeof ex->rendered, &rendered_length,
                              &form, why, sizeof why)) {
    case ShortPronto::kAsIs: break;
    case ShortPronto::kRendered:
      text = ex->rendered;
      length = rendered_length;
      break;
    case ShortPronto::kRefused: fail(ex, line.number, "%s", why); return;
  }
  ex->text = text;
  ex->text_length = length;
  parse_ccf(text, length, &ex->words);
  if (!ex->words.readable) {
    fail(ex, line.number, "not a CCF code: %s", ex->words.refusal);
    return;
  }
  if (ex->words.word_count > 4 + ex->words.burst_count) {
    fail(ex, line.number, "more than %lu bursts; too long to convert whole",
         static_cast<unsigned long>(kMaxCcfBursts));
    return;
  }
  IrSignal& signal = ex->signal;
  if (!ccf_to_signal(ex->words, &signal)) {
    fail(ex, line.number, "no carrier (frequency word 0000): no durations to write");
    return;
  }
  if (signal.once_length % 2 != 0 || signal.repeat_length % 2 != 0) {
    const bool once = signal.once_length % 2 != 0;
    fail(ex, line.number, "the %s part has %lu bursts, not whole on and off pairs",
         once ? "once" : "repeat",
         static_cast<unsigned long>(once ? signal.once_length : signal.repeat_length));
    return;
  }
  if (signal.once_length + signal.repeat_length == 0) {
    fail(ex, line.number, "no bursts to write");
    return;
  }
  NamedCode* code = &ex->code;
  code_clear(code, line.number);
  if (name_length > 0) {
    code_set_name(code, name, name_length);
  } else {
    // Files look codes up by name: each gets one of its own.
    char made[32];
    code_set_name(code, made, format_text(made, sizeof made, "code_%ld", ex->codes + 1));
  }
  code->frequency_hz = signal.frequency_hz;
  code->duration_count = signal.once_length + signal.repeat_length;
  code->repeat_from = signal.once_length;
  std::memcpy(code->durations, signal.durations, code->duration_count * sizeof(double));
  const bool carrierless = ex->format == Format::kBroadlink || ex->format == Format::kRaw;
  if (ex->decode || carrierless) {
    IrpDecode decode;
    if (irp_decode(signal, &decode)) {
      const Chosen chosen = ex->decode ? choose_decode(ex, decode, code) : Chosen::kNotNamed;
      if (ex->decode && chosen == Chosen::kReadsOtherwise) {
        char decoded[kMaxProblemText];
        irp_format_decode(decode, decoded, sizeof decoded);
        if (ex->format == Format::kCsv) {
          if (ex->unfaithful++ == 0) {
            fail(ex, line.number,
                 "'%s' is %s, which a code list's row does not hold (it would read back as "
                 "another code): not written",
                 code->name, decoded);
          } else {
            ex->failed = true;
          }
          return;
        }
        // Durations read back as they are.
        code->protocol[0] = '\0';
        code->parameter_count = 0;
        if (ex->unfaithful++ == 0) {
          ex->first_unfaithful_file = ex->file;
          ex->first_unfaithful_line = line.number;
          out_error(ex->err, ex->file, line.number,
                    "note: '%s' is %s, and no %s sends the same code: it and any other such "
                    "are written as durations",
                    code->name, decoded,
                    ex->format == Format::kFlipper ? "Flipper signal" : "Pronto short form");
        }
      }
      IrpDecode again;
      if (ex->format == Format::kFlipper && chosen != Chosen::kNamed &&
          !same_as_raw_flipper(signal, decode, &again)) {
        note_partless(ex, line.number, code->name, decode, again);
      }
      if (carrierless && !same_without_carrier(signal, decode)) {
        note_carrierless(ex, line.number, code->name, decode);
      }
    } else if (ex->format == Format::kCsv) {
      fail(ex, line.number, "no protocol decodes from it, and a code list holds only protocols");
      return;
    } else {
      // Read back in one part, a code that decodes as nothing may decode.
      IrpDecode again;
      if (ex->format == Format::kFlipper && !same_as_raw_flipper(signal, decode, &again)) {
        note_partless(ex, line.number, code->name, decode, again);
      }
      if (carrierless && !same_without_carrier(signal, decode)) {
        note_carrierless(ex, line.number, code->name, decode);
      }
    }
  }
  const std::size_t dropped = ex->writer.lirc.dropped_repeats;
  if (!write_code(&ex->writer, *code, why, sizeof why)) {
    fail(ex, line.number, "%s", why);
    return;
  }
  ++ex->codes;
  note_rewrites(ex, line.number);
  if (ex->format == Format::kLirc && ex->writer.lirc.dropped_repeats > dropped &&
      ex->lost_repeats++ == 0) {
    ex->first_lost_file = ex->file;
    ex->first_lost_line = line.number;
  }
}

bool take_line(const Line& whole, void* context) {
  Export* ex = static_cast<Export*>(context);
  if (whole.too_long) {
    fail(ex, whole.number, "longer than %lu bytes; skipped",
         static_cast<unsigned long>(kLineLimit));
    return !ex->out->failed;
  }
  Line line = whole;
  if (const void* zero = std::memchr(line.text, '\0', line.length)) {
    line.length = static_cast<std::size_t>(static_cast<const char*>(zero) - line.text);
  }
  if (line.length == 0 || line.text[0] == '#') return !ex->out->failed;
  const char* tab = static_cast<const char*>(std::memchr(line.text, '\t', line.length));
  if (tab == nullptr) {
    export_code(ex, line, "", 0, line.text, line.length);
  } else {
    const std::size_t name_length = static_cast<std::size_t>(tab - line.text);
    const std::size_t escape = unescaped_name_start(line.text, name_length);
    export_code(ex, line, line.text + escape, name_length - escape, tab + 1,
                line.length - name_length - 1);
  }
  return !ex->out->failed;
}

void export_input(Export* ex, const char* name) {
  ex->file = name;
  char why[kMaxProblemText];
  if (!open_input(&input, name, ex->out, ex->err, why, sizeof why)) {
    fail(ex, 0, "cannot open it: %s", why);
    return;
  }
  // A fresh splitter keeps a half line or the line count of the previous input out of this one.
  ex->splitter = LineSplitter{};
  bool going = true;
  for (std::size_t got = read_input(&input, ex->chunk, sizeof ex->chunk); got > 0 && going;
       got = read_input(&input, ex->chunk, sizeof ex->chunk)) {
    going = split_lines(&ex->splitter, ex->chunk, got, take_line, ex);
  }
  // A refused output stops the reading mid-line: that line is not the input's last.
  if (going && !input.stop) finish_lines(&ex->splitter, take_line, ex);
  // The loop ends on a zero count, which alone does not tell an error from the end of the input.
  if (input.error != 0) {
    if (name != nullptr) {
      fail(ex, 0, "cannot read it: %s", std::strerror(input.error));
    } else {
      fail(ex, 0, "cannot read standard input: %s", std::strerror(input.error));
    }
  }
  close_input(&input);
}

}  // namespace

int run_export(const ToolOptions& options, Output* out, Output* err) {
  Export* ex = &export_state();
  ex->options = &options;
  ex->out = out;
  ex->err = err;
  ex->file = nullptr;
  ex->failed = false;
  ex->format = find_format(options.format, std::strlen(options.format))->format;
  ex->decode =
      ex->format == Format::kFlipper || ex->format == Format::kCsv || ex->format == Format::kPronto;
  ex->codes = 0;
  ex->lost_repeats = 0;
  ex->rewrites_noted = 0;
  ex->unfaithful = 0;
  ex->partless = 0;
  WriteOptions write_options;
  if (options.hex) write_options.broadlink_text = BroadlinkText::kHex;
  write_begin(&ex->writer, ex->format, write_options, TextSink{write_text, out});
  if (options.operand_count == 0) {
    export_input(ex, nullptr);
  } else {
    for (int i = 0; i < options.operand_count && !out->failed; ++i) {
      const char* operand = options.operands[i];
      export_input(ex, std::strcmp(operand, "-") == 0 ? nullptr : operand);
    }
  }
  write_end(&ex->writer);
  if (ex->lost_repeats > 0 && !out->failed) {
    out_error(err, ex->first_lost_file, ex->first_lost_line,
              "note: %ld code%s a repeat part LIRC cannot send after the once part (it sends a "
              "raw code whole again, an encoded one's frame or one short repeat frame): only the "
              "once part is written",
              ex->lost_repeats, ex->lost_repeats == 1 ? " has" : "s have");
  }
  if (ex->carrierless > 1 && !out->failed) {
    out_error(err, ex->first_carrierless_file, ex->first_carrierless_line,
              "note: %ld codes read back as other codes without their carrier and parts",
              ex->carrierless);
  }
  if (ex->partless > 1 && !out->failed) {
    out_error(err, ex->first_partless_file, ex->first_partless_line,
              "note: %ld codes written as raw Flipper signals read back as other codes",
              ex->partless);
  }
  if (ex->unfaithful > 1 && !out->failed) {
    if (ex->format == Format::kCsv) {
      out_error(err, nullptr, 0, "%ld codes a code list's row does not hold were not written",
                ex->unfaithful);
    } else {
      out_error(err, ex->first_unfaithful_file, ex->first_unfaithful_line,
                "note: %ld codes were written as durations, not as a protocol", ex->unfaithful);
    }
  }
  return ex->failed ? 1 : 0;
}
