// SPDX-License-Identifier: MIT
#include "ccf_tool.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "ccf_error.h"
#include "ccf_json.h"
#include "ccf_plot.h"
#include "ccf_pronto.h"
#include "ccf_sendir.h"
#include "formats/durations.h"
#include "ircode/format_text.h"
#include "ircode/sendir.h"

namespace {

constexpr std::size_t kDecodeText = 64;

// The operands have no line number.
void json_line_number(JsonWriter* json, long line_number) {
  json_key(json, "line");
  if (line_number > 0) {
    json_signed(json, line_number);
  } else {
    json_null(json);
  }
}

// A duration as the raw form writes it: sign, whole microseconds.
void out_duration(Output* out, double us, bool mark) {
  out_char(out, mark ? '+' : '-');
  out_unsigned(out, static_cast<unsigned long>(std::lround(us)));
}

double part_ms(const double* durations, std::size_t count) {
  double total = 0;
  for (std::size_t i = 0; i < count; ++i) total += durations[i];
  return total / 1000;
}

// ---- info ----

void info_part_text(Output* out, const char* name, const double* durations, std::size_t count) {
  out_string(out, name);
  out_unsigned(out, static_cast<unsigned long>(count / 2));
  out_string(out, count / 2 == 1 ? " pair" : " pairs");
  if (count % 2 != 0) out_string(out, " and a mark");
  out_string(out, ", ");
  out_fixed(out, part_ms(durations, count), 2);
  out_string(out, " ms");
  if (count > 0) out_char(out, ':');
  for (std::size_t i = 0; i < count; ++i) {
    out_char(out, ' ');
    out_duration(out, durations[i], i % 2 == 0);
  }
  out_char(out, '\n');
}

void info_part_json(JsonWriter* json, const char* name, const double* durations,
                    std::size_t count) {
  json_key(json, name);
  json_begin_object(json);
  json_key(json, "pairs");
  json_unsigned(json, static_cast<unsigned long>(count / 2));
  json_key(json, "ms");
  json_fixed(json, part_ms(durations, count), 2);
  json_key(json, "durations");
  json_begin_array(json);
  for (std::size_t i = 0; i < count; ++i) {
    const long us = std::lround(durations[i]);
    json_signed(json, i % 2 == 0 ? us : -us);
  }
  json_end(json);
  json_end(json);
}

// An empty text is written as null.
void json_text_or_null(JsonWriter* json, const char* text) {
  if (*text == '\0') {
    json_null(json);
  } else {
    json_string(json, text);
  }
}

// A four-digit CCF word as a JSON string.
void json_hex_word(JsonWriter* json, unsigned value) {
  static const char kHex[] = "0123456789ABCDEF";
  const char word[4] = {kHex[value >> 12 & 0xF], kHex[value >> 8 & 0xF], kHex[value >> 4 & 0xF],
                        kHex[value & 0xF]};
  json_string(json, word, 4);
}

// The protocol, its parameters and the decode text: what info and decode
// both write.
void json_decode(JsonWriter* json, const IrDecode& decode, const char* decoded) {
  json_key(json, "protocol");
  json_text_or_null(json, decode.protocol ? protocol_name(decode.protocol) : "");
  json_key(json, "parameters");
  json_begin_object(json);
  for (int p = 0; decode.protocol != nullptr && p < kParameterCount; ++p) {
    const IrParameter parameter = static_cast<IrParameter>(p);
    if (!protocol_takes(decode.protocol, parameter)) continue;
    const char name[2] = {parameter_letter(parameter), '\0'};
    json_key(json, name);
    json_unsigned(json, decode.parameters.value[p]);
  }
  json_end(json);
  json_key(json, "decode");
  json_string(json, decoded);
}

void write_info_text(CcfRun* run, long line_number, bool has_signal, const IrDecode& decode,
                     const char* decoded) {
  Output* out = run->out;
  const CcfWords& words = run->words;
  const IrSignal& signal = run->signal;
  if (run->codes > 0) out_char(out, '\n');
  if (line_number > 0) {
    out_string(out, "line ");
    out_signed(out, line_number);
    out_char(out, '\n');
  }
  if (run->pronto_form != nullptr) {
    out_string(out, "pronto    ");
    out_string(out, run->pronto_form);
    out_string(out, ", a short form: shown as the learned code it stands for\n");
  }
  out_string(out, "carrier   ");
  if (words.frequency_word == 0) {
    out_string(out, "none (frequency word 0000)\n");
  } else {
    out_fixed(out, ccf_carrier_hz(words.frequency_word), 1);
    out_string(out, " Hz (frequency word ");
    out_hex_word(out, words.frequency_word);
    out_string(out, "); the gateway command carries ");
    out_unsigned(out, ccf_client_carrier_hz(words.frequency_word));
    out_string(out, " Hz\n");
  }
  if (has_signal) {
    info_part_text(out, "once      ", signal.durations, signal.once_length);
    info_part_text(out, "repeat    ", signal.durations + signal.once_length, signal.repeat_length);
  } else {
    out_string(out, "once      ");
    out_unsigned(out, words.once_pairs);
    out_string(out, words.once_pairs == 1 ? " pair" : " pairs");
    out_string(out, " announced; no durations without a carrier\nrepeat    ");
    out_unsigned(out, words.repeat_pairs);
    out_string(out, words.repeat_pairs == 1 ? " pair" : " pairs");
    out_string(out, " announced\n");
  }
  out_string(out, "protocol  ");
  out_string(out, decoded);
  // Worth saying only when there is a once part that did not decode.
  if (decode.from_repeat && signal.once_length > 0) out_string(out, " (from the repeat part)");
  out_string(out, "\nclient    ");
  if (words.client_accepts) {
    out_string(out, "sends it\n");
  } else {
    out_string(out, "refuses it: ");
    out_string(out, words.refusal);
    out_char(out, '\n');
  }
  if (words.warning[0] != '\0') {
    out_string(out, "note      ");
    out_string(out, words.warning);
    out_char(out, '\n');
  }
}

void write_info_json(CcfRun* run, long line_number, bool has_signal, const IrDecode& decode,
                     const char* decoded) {
  const CcfWords& words = run->words;
  const IrSignal& signal = run->signal;
  JsonWriter json;
  json_start(&json, run->out);
  json_begin_object(&json);
  json_line_number(&json, line_number);
  if (run->pronto_form != nullptr) {
    json_key(&json, "pronto_form");
    json_string(&json, run->pronto_form);
  }
  json_key(&json, "accepted");
  json_bool(&json, words.client_accepts);
  json_key(&json, "refusal");
  json_text_or_null(&json, words.refusal);
  json_key(&json, "warning");
  json_text_or_null(&json, words.warning);
  json_key(&json, "format");
  json_hex_word(&json, words.format);
  json_key(&json, "frequency_word");
  json_hex_word(&json, words.frequency_word);
  json_key(&json, "carrier_hz");
  if (words.frequency_word == 0) {
    json_null(&json);
    json_key(&json, "command_hz");
    json_null(&json);
  } else {
    json_fixed(&json, ccf_carrier_hz(words.frequency_word), 1);
    json_key(&json, "command_hz");
    json_unsigned(&json, ccf_client_carrier_hz(words.frequency_word));
  }
  if (has_signal) {
    info_part_json(&json, "once", signal.durations, signal.once_length);
    info_part_json(&json, "repeat", signal.durations + signal.once_length, signal.repeat_length);
  } else {
    json_key(&json, "once");
    json_null(&json);
    json_key(&json, "repeat");
    json_null(&json);
  }
  json_decode(&json, decode, decoded);
  json_key(&json, "from_repeat");
  json_bool(&json, decode.from_repeat);
  json_end(&json);
  out_char(run->out, '\n');
}

// Reads the line into the run's record and signal. False when it is not a
// CCF code at all (reported); `has_signal` says whether it has durations.
bool read_code(CcfRun* run, const Line& line, bool* has_signal) {
  parse_ccf(line.text, line.length, &run->words);
  if (!run->words.readable) {
    report(run, line.number, "not a CCF code: %s", run->words.refusal);
    return false;
  }
  *has_signal = ccf_to_signal(run->words, &run->signal);
  return true;
}

void decode_text(const CcfRun& run, bool has_signal, IrDecode* decode, char* text) {
  *decode = has_signal ? decode_signal(run.signal) : IrDecode{};
  if (format_decode(*decode, text, kDecodeText) == 0) format_text(text, kDecodeText, "unknown");
}

void handle_info(CcfRun* run, const Line& line) {
  bool has_signal = false;
  if (!read_code(run, line, &has_signal)) return;
  IrDecode decode;
  char decoded[kDecodeText];
  decode_text(*run, has_signal, &decode, decoded);
  if (run->options->json) {
    write_info_json(run, line.number, has_signal, decode, decoded);
  } else {
    write_info_text(run, line.number, has_signal, decode, decoded);
  }
  ++run->codes;
  if (!run->words.client_accepts) {
    report(run, line.number, "the client refuses it: %s", run->words.refusal);
  }
}

// ---- decode ----

void handle_decode(CcfRun* run, const Line& line) {
  bool has_signal = false;
  const bool readable = read_code(run, line, &has_signal);
  IrDecode decode;
  char decoded[kDecodeText];
  decode_text(*run, readable && has_signal, &decode, decoded);
  Output* out = run->out;
  if (run->options->json) {
    JsonWriter json;
    json_start(&json, out);
    json_begin_object(&json);
    json_line_number(&json, line.number);
    json_decode(&json, decode, decoded);
    if (!readable) {
      json_key(&json, "error");
      json_string(&json, run->words.refusal);
    }
    json_end(&json);
    out_char(out, '\n');
  } else {
    out_string(out, decoded);
    out_char(out, '\n');
  }
  ++run->codes;
  if (!readable) return;  // reported already
  if (!has_signal) {
    report(run, line.number, "no carrier (frequency word 0000): nothing to decode");
  } else if (decode.protocol == nullptr) {
    report(run, line.number, "no protocol matches");
  }
}

// ---- from-raw and to-raw ----

// A burst word counts at most FFFF carrier periods. A longer duration is
// refused rather than cut short: the code made would not be the one given.
bool bursts_hold_durations(CcfRun* run, long line_number, std::size_t count, double frequency) {
  const double periods_per_us = frequency / 1000000.0;
  for (std::size_t i = 0; i < count; ++i) {
    if (run->durations[i] * periods_per_us + 0.5 < 65536) continue;
    char hertz[32];
    const std::size_t length = format_text(hertz, sizeof hertz, "%.2f", frequency);
    if (length > 3 && std::strcmp(hertz + length - 3, ".00") == 0) hertz[length - 3] = '\0';
    report(run, line_number,
           "duration %lu (%c%.15g us) is longer than a burst can hold: at most 65535 periods, "
           "%.0f us at %s Hz",
           static_cast<unsigned long>(i + 1), i % 2 == 0 ? '+' : '-', run->durations[i],
           std::floor(65535 / periods_per_us), hertz);
    return false;
  }
  return true;
}

void handle_from_raw(CcfRun* run, const Line& line) {
  DurationList list{run->options->frequency, run->options->repeat_from, run->durations,
                    kMaxCcfBursts, 0};
  char problem[kMaxProblemText];
  if (!read_duration_list(line.text, line.length, &list, problem, sizeof problem)) {
    report(run, line.number, "%s", problem);
    return;
  }
  const double frequency = list.frequency;
  const long repeat_from = list.repeat_from;
  const std::size_t count = list.count;
  if (!bursts_hold_durations(run, line.number, count, frequency)) return;
  char why[kMaxProblemText];
  const std::size_t length =
      timings_to_ccf(run->durations, count, static_cast<std::size_t>(repeat_from) * 2, frequency,
                     run->text, sizeof run->text, why, sizeof why);
  if (length == 0) {
    report(run, line.number, "%s", why);
    return;
  }
  out_text(run->out, run->text, length);
  out_char(run->out, '\n');
  ++run->codes;
}

// A record that kept only the first bursts of a longer line: converting
// it would give another code, so that is refused (reported).
bool read_whole(CcfRun* run, const Line& line) {
  if (run->words.word_count <= 4 + run->words.burst_count) return true;
  report(run, line.number, "more than %lu bursts; too long to convert whole",
         static_cast<unsigned long>(kMaxCcfBursts));
  return false;
}

// Why the raw form of the code, whole microseconds at the carrier written
// as `hertz`, would not read back with from-raw as the same code, into
// `why`; false when it would.
bool why_not_read_back(const CcfRun* run, const char* hertz, char* why, std::size_t size) {
  const CcfWords& words = run->words;
  const IrSignal& signal = run->signal;
  const std::size_t total = signal.once_length + signal.repeat_length;
  for (std::size_t i = 0; i < words.burst_count; ++i) {
    if (words.bursts[i] != 0) continue;
    format_text(why, size, "burst %zu (word %zu) is 0000, and no duration is 0 us", i + 1, i + 4);
    return true;
  }
  double frequency = 0;
  std::from_chars(hertz, hertz + std::strlen(hertz), frequency);
  if (total == 0) {
    format_text(why, size, "it has no bursts");
  } else if (!(frequency >= 1000 && frequency <= 1000000)) {
    format_text(why, size, "its carrier, %s Hz, is outside 1000..1000000 Hz", hertz);
  } else if (signal.once_length % 2 != 0 || signal.repeat_length % 2 != 0) {
    const bool once = signal.once_length % 2 != 0;
    const std::size_t count = once ? signal.once_length : signal.repeat_length;
    format_text(why, size, "the %s part has %zu burst%s, not whole on and off pairs",
                once ? "once" : "repeat", count, count == 1 ? "" : "s");
  } else if (words.format != 0) {
    format_text(why, size, "format word %04X is not 0000", words.format);
  } else if (2 * (static_cast<std::size_t>(words.once_pairs) + words.repeat_pairs) != total) {
    format_text(why, size, "words 2 and 3 announce %zu bursts but %zu follow",
                2 * (static_cast<std::size_t>(words.once_pairs) + words.repeat_pairs), total);
  } else {
    // Anything else reads back: a duration written is at most half a
    // microsecond off and the carrier 0.005 Hz, which together stay under
    // half a period at 1 kHz to 1 MHz, even over 65535 periods.
    return false;
  }
  return true;
}

void handle_to_raw(CcfRun* run, const Line& line) {
  bool has_signal = false;
  if (!read_code(run, line, &has_signal) || !read_whole(run, line)) return;
  if (!has_signal) {
    report(run, line.number, "no carrier (frequency word 0000): no durations");
    return;
  }
  const IrSignal& signal = run->signal;
  char hertz[32];
  format_text(hertz, sizeof hertz, "%.2f", signal.frequency_hz);
  // Only a raw form that reads back is written: one that would come back
  // as another code is refused with the reason.
  char why[kMaxProblemText];
  if (why_not_read_back(run, hertz, why, sizeof why)) {
    report(run, line.number, "%s; from-raw could not read it back as this code", why);
    return;
  }
  Output* out = run->out;
  out_string(out, "frequency=");
  out_string(out, hertz);
  out_string(out, " repeat-from=");
  out_unsigned(out, static_cast<unsigned long>(signal.once_length / 2));
  const std::size_t total = signal.once_length + signal.repeat_length;
  for (std::size_t i = 0; i < total; ++i) {
    out_char(out, ' ');
    // Each part starts with a mark.
    const std::size_t in_part = i < signal.once_length ? i : i - signal.once_length;
    out_duration(out, signal.durations[i], in_part % 2 == 0);
  }
  out_char(out, '\n');
  ++run->codes;
}

// ---- to-sendir and from-sendir ----

void handle_to_sendir(CcfRun* run, const Line& line) {
  std::memcpy(run->text, line.text, line.length);
  run->text[line.length] = '\0';
  char command[kMaxCommandLength + 1];
  std::size_t length = 0;
  if (is_valid_ccf(run->text)) {
    length = build_sendir_command(run->text, run->options->module, run->options->connector,
                                  run->next_number, command, sizeof command);
  }
  if (length == 0) {
    parse_ccf(line.text, line.length, &run->words);
    report(run, line.number, "the client refuses it: %s",
           run->words.refusal[0] ? run->words.refusal : "the command does not fit");
    return;
  }
  run->next_number = next_command_number(run->next_number);  // the client's count
  out_text(run->out, command, length);
  out_char(run->out, '\n');
  ++run->codes;
}

void handle_from_sendir(CcfRun* run, const Line& line) {
  char why[kMaxProblemText];
  if (!sendir_to_ccf(line.text, line.length, run->out, why, sizeof why)) {
    report(run, line.number, "%s", why);
    return;
  }
  ++run->codes;
}

// ---- plot ----

void handle_plot(CcfRun* run, const Line& line) {
  if (run->codes > 0) {
    report(run, line.number, "plot draws one code; this one is left out");
    return;
  }
  bool has_signal = false;
  if (!read_code(run, line, &has_signal) || !read_whole(run, line)) return;
  if (!has_signal) {
    report(run, line.number, "no carrier (frequency word 0000): nothing to draw");
    return;
  }
  IrDecode decode;
  char decoded[kDecodeText];
  decode_text(*run, has_signal, &decode, decoded);
  char title[kDecodeText + 64];
  const std::size_t length =
      format_text(title, sizeof title, "%s%s, carrier %.0f Hz", decoded,
                  decode.protocol ? "" : " protocol", run->signal.frequency_hz);
  const IrSignal& signal = run->signal;
  write_plot(run->out, title, length, PlotPart{signal.durations, signal.once_length},
             PlotPart{signal.durations + signal.once_length, signal.repeat_length});
  ++run->codes;
}

// ---- render ----

// Render's messages echo an operand, as long as the shell allows: they keep
// to 255 bytes.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
bool render_error(Output* err, const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  format_text_v(text, sizeof text, format, arguments);
  va_end(arguments);
  out_error(err, nullptr, 0, "%s", text);
  return false;
}

bool parse_parameter(const char* text, const Protocol* protocol, IrParameters* parameters,
                     Output* err) {
  const char* equals = std::strchr(text, '=');
  if (equals == nullptr || equals - text != 1) {
    return render_error(err, "'%s' is not a parameter such as D=4", text);
  }
  const IrParameter parameter = parameter_from_letter(text[0]);
  if (parameter == kParameterCount) {
    return render_error(err, "'%s': the parameters are D, S, F and T", text);
  }
  if (!protocol_takes(protocol, parameter)) {
    return render_error(err, "%s takes no %c", protocol_name(protocol),
                        parameter_letter(parameter));
  }
  if (parameters->given[parameter]) {
    return render_error(err, "%c is given twice", parameter_letter(parameter));
  }
  const char* value = equals + 1;
  const char* end = value + std::strlen(value);
  unsigned number = 0;
  const std::from_chars_result r = std::from_chars(value, end, number);
  if (r.ec == std::errc::result_out_of_range) {
    return render_error(err, "%s is out of range 0..%u for %s", text,
                        parameter_max(protocol, parameter), protocol_name(protocol));
  }
  if (r.ec != std::errc() || r.ptr != end || value == end) {
    return render_error(err, "%s: the value is not a decimal number", text);
  }
  parameters->value[parameter] = number;
  parameters->given[parameter] = true;
  return true;
}

}  // namespace

void report(CcfRun* run, long line_number, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  out_error_v(run->err, run->file, line_number, format, arguments);
  va_end(arguments);
  run->failed = true;
}

void start_run(CcfRun* run, const ToolOptions* options, Output* out, Output* err) {
  run->options = options;
  run->out = out;
  run->err = err;
  run->file = nullptr;
  run->next_number = options->number;
  run->codes = 0;
  run->failed = false;
}

// decode keeps one line of output for each code line, a skipped one too.
void decode_skipped(CcfRun* run, long number, const char* why) {
  Output* out = run->out;
  if (run->options->json) {
    JsonWriter json;
    json_start(&json, out);
    json_begin_object(&json);
    json_line_number(&json, number);
    json_decode(&json, IrDecode{}, "unknown");
    json_key(&json, "error");
    json_string(&json, why);
    json_end(&json);
    out_char(out, '\n');
  } else {
    out_string(out, "unknown\n");
  }
  ++run->codes;
}

// A short Pronto form is read as the learned code it stands for; one no
// gateway can send is reported as that line's failure.
bool take_short_pronto(CcfRun* run, Line* line) {
  run->pronto_form = nullptr;
  const ToolCommand command = run->options->command;
  if (command == ToolCommand::kFromRaw || command == ToolCommand::kFromSendir) return true;
  char why[kMaxProblemText];
  std::size_t length = 0;
  switch (expand_short_pronto(line->text, line->length, run->rendered, sizeof run->rendered,
                              &length, &run->pronto_form, why, sizeof why)) {
    case ShortPronto::kAsIs: return true;
    case ShortPronto::kRendered:
      line->text = run->rendered;
      line->length = length;
      return true;
    case ShortPronto::kRefused: break;
  }
  if (command == ToolCommand::kDecode) decode_skipped(run, line->number, why);
  report(run, line->number, "%s", why);
  return false;
}

void handle_line(CcfRun* run, const Line& whole) {
  if (whole.too_long) {
    char why[64];
    format_text(why, sizeof why, "longer than %lu bytes; skipped",
                static_cast<unsigned long>(kLineLimit));
    if (run->options->command == ToolCommand::kDecode) decode_skipped(run, whole.number, why);
    report(run, whole.number, "%s", why);
    return;
  }
  // A zero byte ends a line's text, as it does for the client.
  Line line = whole;
  if (const void* zero = std::memchr(line.text, '\0', line.length)) {
    line.length = static_cast<std::size_t>(static_cast<const char*>(zero) - line.text);
  }
  if (line.length == 0 || line.text[0] == '#') return;
  if (!take_short_pronto(run, &line)) return;
  switch (run->options->command) {
    case ToolCommand::kInfo: handle_info(run, line); break;
    case ToolCommand::kDecode: handle_decode(run, line); break;
    case ToolCommand::kFromRaw: handle_from_raw(run, line); break;
    case ToolCommand::kToRaw: handle_to_raw(run, line); break;
    case ToolCommand::kToSendir: handle_to_sendir(run, line); break;
    case ToolCommand::kFromSendir: handle_from_sendir(run, line); break;
    case ToolCommand::kPlot: handle_plot(run, line); break;
    case ToolCommand::kRender:
    case ToolCommand::kImport:
    case ToolCommand::kExport:
    case ToolCommand::kHelp:
    case ToolCommand::kVersion: break;
  }
}

void finish_run(CcfRun* run) {
  if (run->options->command == ToolCommand::kPlot && run->codes == 0 && !run->failed) {
    report(run, 0, "no code to plot");
  }
}

int render_code(const ToolOptions& options, Output* out, Output* err) {
  const char* name = options.operands[0];
  const Protocol* protocol = find_protocol(name);
  if (protocol == nullptr) {
    // The name is written whole: a message buffer would cut it.
    out_error_place(err, nullptr, 0);
    out_string(err, "unknown protocol '");
    out_message(err, name, std::strlen(name));
    out_string(err, "'; known:");
    for (std::size_t i = 0; i < protocol_count(); ++i) {
      out_char(err, ' ');
      out_string(err, protocol_name(protocol_at(i)));
    }
    out_char(err, '\n');
    return 2;
  }
  IrParameters parameters;
  for (int i = 1; i < options.operand_count; ++i) {
    if (!parse_parameter(options.operands[i], protocol, &parameters, err)) return 2;
  }
  char line[kMaxCcfText];
  char why[kMaxProblemText];
  const std::size_t length = render_ccf(protocol, parameters, line, sizeof line, why, sizeof why);
  if (length == 0) {
    render_error(err, "%s", why);
    return 2;
  }
  out_text(out, line, length);
  out_char(out, '\n');
  return 0;
}

void write_protocol_names(Output* out) {
  for (std::size_t i = 0; i < protocol_count(); ++i) {
    if (i > 0) out_char(out, ' ');
    out_string(out, protocol_name(protocol_at(i)));
  }
}
