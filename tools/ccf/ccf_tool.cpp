// SPDX-License-Identifier: MIT
#include "ccf_tool.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "ccf_error.h"
#include "ccf_fit.h"
#include "ccf_json.h"
#include "ccf_named.h"
#include "ccf_plot.h"
#include "ccf_pronto.h"
#include "ccf_sendir.h"
#include "formats/durations.h"
#include "ircode/format_text.h"
#include "ircode/numbers.h"
#include "ircode/sendir.h"
#include "irp/irp.h"
#include "irp/parse.h"
#include "irp/protocols.h"

namespace {

// Room for a decode's text: the longest name with every parameter at its
// widest fits.
constexpr std::size_t kDecodeText = 256;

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
  // The sign comes from `mark`, not from the value, so `us` must not be negative: the cast to
  // unsigned would turn a negative number into a huge one.
  out_char(out, mark ? '+' : '-');
  out_unsigned(out, static_cast<unsigned long>(round_to_long(us)));
}

// Sums in microseconds and divides once at the end. An empty part gives 0.
double part_ms(const double* durations, std::size_t count) {
  double total = 0;
  for (std::size_t i = 0; i < count; ++i) total += durations[i];
  return total / 1000;
}

// ---- info ----

void info_part_text(Output* out, const char* name, const double* durations, std::size_t count) {
  out_string(out, name);
  // An odd count ends in a mark without its space: five durations read "2 pairs and a mark". An
  // empty part reads "0 pairs, 0.00 ms" and gets no colon, as no list follows.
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
    // The sign carries the kind, as in the raw form: a mark of 560 us is 560, a space of 560 us is
    // -560. `pairs` is rounded down, so an unpaired last mark shows only in this list.
    const long us = round_to_long(durations[i]);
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
  // Each shift brings one hex digit down to the low four bits, highest first: 0x006D gives 0, 0,
  // 6, D. The array has no terminating zero, which is why the length is passed with it.
  const char word[4] = {kHex[value >> 12 & 0xF], kHex[value >> 8 & 0xF], kHex[value >> 4 & 0xF],
                        kHex[value & 0xF]};
  json_string(json, word, 4);
}

// The row a decode names, or nullptr for unknown.
const IrpTree* decoded_tree(const IrpDecode& decode) {
  // A null decoder is what marks a failed decode throughout this code, so this test must come
  // before any use of the decoder's tree or name.
  return decode.decoder != nullptr ? decode.decoder->tree : nullptr;
}

// The protocol, its parameters and the decode text: what info and decode
// both write.
void json_decode(JsonWriter* json, const IrpDecode& decode, const char* decoded) {
  // The keys are the same whether or not a protocol was found: an unknown one gives a null
  // protocol and an empty parameters object, so a reader of the records needs no special case.
  const IrpTree* tree = decoded_tree(decode);
  json_key(json, "protocol");
  json_text_or_null(json, tree != nullptr ? decode.decoder->name : "");
  json_key(json, "parameters");
  json_begin_object(json);
  for (std::uint8_t n = 0; tree != nullptr && n < decode.value_count; ++n) {
    // A parameter holds an index into the tree's names, not the name itself, and values[n] belongs
    // to parameters[n]. The loop tests the tree first, so an unknown decode never gets here.
    json_key(json, tree->names[tree->parameters[n].name]);
    json_int64(json, decode.values[n]);
  }
  json_end(json);
  json_key(json, "decode");
  json_string(json, decoded);
}

// How much of the signal the decode read, which other rows fit it too,
// and every code it holds in order; null (and no rows) when unknown.
void json_fit(JsonWriter* json, const IrpDecode& decode, const IrpDecodeCodes& codes) {
  // One flag steers the whole function: each key is written either way, with null or an empty
  // array for an unknown decode, so the record keeps its shape.
  const bool known = decoded_tree(decode) != nullptr;
  json_key(json, "frames");
  if (known) {
    json_begin_object(json);
    json_key(json, "intro");
    json_unsigned(json, decode.intro_frames);
    json_key(json, "repeat");
    json_unsigned(json, decode.repeat_frames);
    json_key(json, "ending");
    json_unsigned(json, decode.ending_frames);
    json_end(json);
  } else {
    json_null(json);
  }
  json_key(json, "unread");
  if (known) {
    json_unsigned(json, static_cast<unsigned long>(decode.unread));
  } else {
    json_null(json);
  }
  json_key(json, "also");
  json_begin_array(json);
  // `also` holds row numbers of the protocol table; a number that gives no row is left out of the
  // array.
  for (std::uint8_t n = 0; known && n < decode.also_count; ++n) {
    const IrpProtocol* row = irp_protocol_at(static_cast<std::size_t>(decode.also[n]));
    if (row != nullptr) json_string(json, row->name);
  }
  json_end(json);
  json_key(json, "skipped");
  if (known) {
    json_unsigned(json, static_cast<unsigned long>(decode.skipped));
  } else {
    json_null(json);
  }
  json_key(json, "codes");
  json_begin_array(json);
  for (std::uint8_t n = 0; known && n < codes.count; ++n) {
    char text[kDecodeText];
    // The first code is listed here as well, although the enclosing record already describes it,
    // so `codes` is complete by itself. Each entry gets the fields of json_decode but no nested
    // fit.
    irp_format_decode(codes.codes[n], text, sizeof text);
    json_begin_object(json);
    json_decode(json, codes.codes[n], text);
    json_end(json);
  }
  json_end(json);
}

// The lines info adds after a decode: frames read, durations left, other
// fits, and the codes after the first.
void info_fit_text(Output* out, const IrpDecode& decode, const IrpDecodeCodes& codes) {
  // With no protocol found there are no frames to count, and the protocol line written before this
  // has already said "unknown".
  if (decoded_tree(decode) == nullptr) return;
  out_string(out, "frames    ");
  out_unsigned(out, decode.intro_frames);
  out_string(out, " intro, ");
  out_unsigned(out, decode.repeat_frames);
  out_string(out, " repeat");
  if (decode.ending_frames > 0) {
    out_string(out, ", ");
    out_unsigned(out, decode.ending_frames);
    out_string(out, " ending");
  }
  out_string(out, "\nunread    ");
  if (decode.unread == 0) {
    out_string(out, "none");
  } else {
    out_unsigned(out, static_cast<unsigned long>(decode.unread));
    out_string(out, decode.unread == 1 ? " duration" : " durations");
    out_string(out, " after the last frame");
  }
  out_char(out, '\n');
  if (decode.skipped > 0) {
    out_string(out, "skipped   ");
    out_unsigned(out, static_cast<unsigned long>(decode.skipped));
    out_string(out, " durations of noise before the first frame\n");
  }
  // Starts at 1 because codes[0] is the decode already shown on the protocol line. The first of
  // the rest is labelled "then", the later ones are indented by the same ten columns.
  for (std::uint8_t n = 1; n < codes.count; ++n) {
    char text[kDecodeText];
    irp_format_decode(codes.codes[n], text, sizeof text);
    out_string(out, n == 1 ? "then      " : "          ");
    out_string(out, text);
    out_char(out, '\n');
  }
  if (decode.also_count == 0) return;
  out_string(out, "also      ");
  for (std::uint8_t n = 0; n < decode.also_count; ++n) {
    const IrpProtocol* row = irp_protocol_at(static_cast<std::size_t>(decode.also[n]));
    if (row == nullptr) continue;
    if (n > 0) out_string(out, ", ");
    out_string(out, row->name);
  }
  out_char(out, '\n');
}

// A short Pronto form's words as they stand, as the client reads them.
CcfWords short_words;

void write_info_text(CcfRun* run, long line_number, bool has_signal, const IrpDecode& decode,
                     const IrpDecodeCodes& codes, const char* decoded) {
  Output* out = run->out;
  const CcfWords& words = run->words;
  const IrSignal& signal = run->signal;
  // handle_info raises the count after a record is written, so it is still 0 for the first one:
  // blank lines stand between records, not before them.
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
  // Word 0000 means no carrier, so neither frequency function is called for it.
  if (words.frequency_word == 0) {
    out_string(out, "none (frequency word 0000)\n");
  } else {
    // Two figures are shown because they can differ: the frequency the word itself stands for, to
    // a tenth of a hertz, and the whole number of hertz that goes into the gateway command.
    out_fixed(out, ccf_carrier_hz(words.frequency_word), 1);
    out_string(out, " Hz (frequency word ");
    out_hex_word(out, words.frequency_word);
    out_string(out, "); the gateway command carries ");
    out_unsigned(out, ccf_client_carrier_hz(words.frequency_word));
    out_string(out, " Hz\n");
  }
  if (has_signal) {
    info_part_text(out, "once      ", signal.durations, signal.once_length);
    // Both parts share one array, the repeat durations directly behind the once ones, so the
    // repeat part starts at once_length.
    info_part_text(out, "repeat    ", signal.durations + signal.once_length, signal.repeat_length);
  } else {
    out_string(out, "once      ");
    // Without a carrier there are no durations to measure, so these counts come from the code's
    // own header words and say what it announces, not what follows.
    out_unsigned(out, words.once_pairs);
    out_string(out, words.once_pairs == 1 ? " pair" : " pairs");
    out_string(out, " announced; no durations without a carrier\nrepeat    ");
    out_unsigned(out, words.repeat_pairs);
    out_string(out, words.repeat_pairs == 1 ? " pair" : " pairs");
    out_string(out, " announced\n");
  }
  out_string(out, "protocol  ");
  out_string(out, decoded);
  out_char(out, '\n');
  info_fit_text(out, decode, codes);
  out_string(out, "client    ");
  // short_words is filled by check_gateway, and only for a short form, so that call has to come
  // before this one. `words` describes the converted code here and would give the wrong answer
  // about what the client does with the text as typed.
  if (run->pronto_form != nullptr) {
    // The client knows no short forms: the gateway gets the words themselves.
    if (short_words.client_accepts) {
      out_string(out, "sends the words as they stand, not the code they stand for");
    } else {
      out_string(out, "refuses the words as they stand (");
      out_string(out, short_words.refusal);
      out_string(out, "), and knows no short form");
    }
    out_string(out, "; to send the code, convert it: echo '");
    out_text(out, run->short_text, run->short_length);
    out_string(out, "' | quillet-ccf import | cut -f 2\n");
  } else if (words.client_accepts && run->gateway_refusal[0] != '\0') {
    out_string(out, "sends it, and the gateway refuses it: ");
    out_string(out, run->gateway_refusal);
    out_char(out, '\n');
  } else if (words.client_accepts) {
    out_string(out, "sends it\n");
  } else {
    out_string(out, "refuses it: ");
    out_string(out, words.refusal);
    out_char(out, '\n');
  }
  // A warning is independent of the verdict above, so it is shown for accepted and refused codes
  // alike.
  if (words.warning[0] != '\0') {
    out_string(out, "note      ");
    out_string(out, words.warning);
    out_char(out, '\n');
  }
}

void write_info_json(CcfRun* run, long line_number, bool has_signal, const IrpDecode& decode,
                     const IrpDecodeCodes& codes, const char* decoded) {
  const CcfWords& words = run->words;
  const IrSignal& signal = run->signal;
  JsonWriter json;
  json_start(&json, run->out);
  json_begin_object(&json);
  json_line_number(&json, line_number);
  // This key appears only for a short form; the keys after it are written for each code, with null
  // where there is nothing to say.
  if (run->pronto_form != nullptr) {
    json_key(&json, "pronto_form");
    json_string(&json, run->pronto_form);
  }
  json_key(&json, "accepted");
  // For a short form, `accepted` and `refusal` speak of the learned code it was converted to,
  // which is what run->words holds. `gateway_refusal` comes from check_gateway, which judges the
  // words as typed.
  json_bool(&json, words.client_accepts);
  json_key(&json, "refusal");
  json_text_or_null(&json, words.refusal);
  json_key(&json, "gateway_refusal");
  json_text_or_null(&json, run->gateway_refusal);
  json_key(&json, "warning");
  json_text_or_null(&json, words.warning);
  json_key(&json, "format");
  json_hex_word(&json, words.format);
  json_key(&json, "frequency_word");
  json_hex_word(&json, words.frequency_word);
  json_key(&json, "carrier_hz");
  if (words.frequency_word == 0) {
    // Both frequencies are null together, as neither can be worked out from word 0000.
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
  json_fit(&json, decode, codes);
  json_end(&json);
  // The line feed after the closing brace sets one record apart from the next.
  out_char(run->out, '\n');
}

// Reads the line into the run's record and signal. False when it is not a
// CCF code at all (reported); `has_signal` says whether it has durations.
bool read_code(CcfRun* run, const Line& line, bool* has_signal) {
  // By now a short Pronto form has been swapped for its learned code, so the parser sees that
  // text. When the line is not readable, `has_signal` is left as it was, which is why callers set
  // it to false first. run->signal may be used only when `has_signal` is true, since the record is
  // reused from line to line.
  parse_ccf(line.text, line.length, &run->words);
  if (!run->words.readable) {
    report(run, line.number, "not a CCF code: %s", run->words.refusal);
    return false;
  }
  *has_signal = ccf_to_signal(run->words, &run->signal);
  return true;
}

// Decodes the run's signal by the user's protocol (--irp) or the table,
// and names the result ("unknown" for none).
void decode_text(const CcfRun& run, bool has_signal, IrpDecode* decode, char* text) {
  *decode = IrpDecode{};
  if (has_signal) {
    // A protocol given by the user replaces the table rather than adding to it: a signal it does
    // not match stays unknown even if a table row would fit.
    const bool found = run.own_protocol ? irp_decode_with(run.own_decoder, run.signal, decode)
                                        : irp_decode(run.signal, decode);
    // Clears whatever a failed attempt left behind, so that the null decoder reliably means
    // unknown.
    if (!found) *decode = IrpDecode{};
  }
  // The size is not passed in, so the caller's buffer must have kDecodeText bytes.
  irp_format_decode(*decode, text, kDecodeText);
}

// Why the gateway answers an error to the command the client sends for
// the line, by the rules it applies; "" when it takes it. For a short form
// the client sends the words as they stand.
void check_gateway(CcfRun* run) {
  // Cleared for each line, since the run's record is reused and an earlier refusal would otherwise
  // stick to this code.
  run->gateway_refusal[0] = '\0';
  const CcfWords* words = &run->words;
  if (run->pronto_form != nullptr) {
    parse_ccf(run->short_text, run->short_length, &short_words);
    words = &short_words;
  }
  // If the client refuses the line, no command reaches the gateway, so there is nothing for it to
  // refuse and the text stays empty.
  if (!words->client_accepts) return;
  // The first four words are the header, so the rest are bursts: a line of 72 words has 68 of
  // them. The once count is in pairs, while this number counts single words.
  gateway_takes_line(words->frequency_word, words->once_pairs, words->word_count - 4,
                     run->gateway_refusal, sizeof run->gateway_refusal);
}

// Every code the run's signal holds, the first being `decode`.
void decode_codes(const CcfRun& run, const IrpDecode& decode, IrpDecodeCodes* codes) {
  // An empty list is the answer when nothing was decoded. Readers go by `count` alone and do not
  // look at entries past it.
  codes->count = 0;
  // Only what the first code leaves unread may hold more.
  if (!run.own_protocol && decode.unread > 0 && irp_decode_codes(run.signal, codes)) return;
  // Reached when the user's own protocol is in use, when nothing was left unread, or when the
  // search for more codes returned false; the first decode is then the whole list.
  if (decode.decoder != nullptr) {
    codes->codes[0] = decode;
    codes->count = 1;
  }
}

void handle_info(CcfRun* run, const Line& line) {
  bool has_signal = false;
  if (!read_code(run, line, &has_signal)) return;
  // Must run before either writer, since both read gateway_refusal and the text form also reads
  // short_words.
  check_gateway(run);
  IrpDecode decode;
  char decoded[kDecodeText];
  decode_text(*run, has_signal, &decode, decoded);
  IrpDecodeCodes codes;
  decode_codes(*run, decode, &codes);
  if (run->options->json) {
    write_info_json(run, line.number, has_signal, decode, codes, decoded);
  } else {
    write_info_text(run, line.number, has_signal, decode, codes, decoded);
  }
  // The record counts even if the code is refused below. It is raised only after writing, because
  // write_info_text uses the old value to decide on the blank line.
  ++run->codes;
  // The record has already told of the refusal; reporting it as well puts it among the errors and
  // marks the run as failed. The client comes first, because without its consent the gateway is
  // never asked.
  if (!run->words.client_accepts) {
    report(run, line.number, "the client refuses it: %s", run->words.refusal);
  } else if (run->gateway_refusal[0] != '\0') {
    report(run, line.number, "the gateway refuses it: %s", run->gateway_refusal);
  }
}

// ---- decode ----

// What a decode record says of the line besides its decode: why the
// client refuses it, what is odd about it.
void json_line_notes(JsonWriter* json, const char* refusal, const char* warning) {
  json_key(json, "refusal");
  json_text_or_null(json, refusal);
  json_key(json, "warning");
  json_text_or_null(json, warning);
}

// Unlike info, decode writes its output even for a line that is not a CCF code, so that the output
// can be matched with the code lines one by one.
void handle_decode(CcfRun* run, const Line& line) {
  bool has_signal = false;
  const bool readable = read_code(run, line, &has_signal);
  IrpDecode decode;
  char decoded[kDecodeText];
  // An unreadable line passes false here, so it is named "unknown" without touching the signal of
  // an earlier line.
  decode_text(*run, readable && has_signal, &decode, decoded);
  const CcfWords& words = run->words;
  Output* out = run->out;
  if (run->options->json) {
    JsonWriter json;
    json_start(&json, out);
    json_begin_object(&json);
    json_line_number(&json, line.number);
    json_decode(&json, decode, decoded);
    IrpDecodeCodes codes;
    decode_codes(*run, decode, &codes);
    json_fit(&json, decode, codes);
    // An unreadable line gives no warning here. What tells it from a code the client merely
    // refuses is the `error` key, which is added only in that case.
    json_line_notes(&json, words.client_accepts ? "" : words.refusal,
                    readable ? words.warning : "");
    if (!readable) {
      json_key(&json, "error");
      json_string(&json, words.refusal);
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
  } else if (decoded_tree(decode) == nullptr) {
    report(run, line.number, "no protocol matches");
  }
  // A decode is no promise that the client sends the line: say when it
  // would not.
  if (has_signal && !words.client_accepts) {
    report(run, line.number, "the client refuses it: %s", words.refusal);
  }
  // A note goes to the same place as a report but does not mark the run as failed.
  if (words.warning[0] != '\0') note(run, line.number, "note: %s", words.warning);
}

// ---- from-raw and to-raw ----

// A burst word counts at most FFFF carrier periods. A longer duration is
// refused rather than cut short: the code made would not be the one given.
bool bursts_hold_durations(CcfRun* run, long line_number, std::size_t count, double frequency) {
  // At 38000 Hz a microsecond is 0.038 periods, so 65535 periods last 1724605 us.
  const double periods_per_us = frequency / 1000000.0;
  for (std::size_t i = 0; i < count; ++i) {
    // The half mirrors rounding to the nearest period: a duration that would round up to 65536 no
    // longer fits four hex digits. At 38000 Hz, 1724650 us gives 65536.7 periods and is refused,
    // while 1724600 us gives 65534.8 and passes.
    if (run->durations[i] * periods_per_us + 0.5 < 65536) continue;
    char hertz[32];
    const std::size_t length = format_text(hertz, sizeof hertz, "%.2f", frequency);
    // Drops a fraction of zero so that a whole frequency reads naturally: "38000.00" becomes
    // "38000", while "37999.50" stays as it is.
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
  // The options only seed the list. The frequency and repeat position used below are read back
  // from it after the call, so whatever the reader leaves there is what counts.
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
  // Checked before the conversion so that the message can name the offending duration and the
  // longest one possible at this carrier.
  if (!bursts_hold_durations(run, line.number, count, frequency)) return;
  char why[kMaxProblemText];
  const std::size_t length =
      timings_to_ccf(run->durations, count, static_cast<std::size_t>(repeat_from) * 2, frequency,
                     run->text, sizeof run->text, why, sizeof why);
  if (length == 0) {
    report(run, line.number, "%s", why);
    return;
  }
  // The finished code waits in run->text until its length in words is known, so a code too long
  // for the client leaves no part of a line in the output.
  if (ccf_line_words(length) > kClientMaxWords) {
    too_long_for_client(ccf_line_words(length), why, sizeof why);
    report(run, line.number, "the code is %s: it is not written", why);
    return;
  }
  out_text(run->out, run->text, length);
  out_char(run->out, '\n');
  // Reached only by lines that produced a code; each failure above returns without counting.
  ++run->codes;
}

// A record that kept only the first bursts of a longer line: converting
// it would give another code, so that is refused (reported).
bool read_whole(CcfRun* run, const Line& line) {
  // word_count covers the whole line, burst_count only the bursts that were kept. With 100 bursts
  // kept, a line of 104 words is whole and one of 105 has lost something.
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
    // Bursts are counted from 1 but words from 0, as in "words 2 and 3" below, so the first burst
    // is word 4.
    format_text(why, size, "burst %zu (word %zu) is 0000, and no duration is 0 us", i + 1, i + 4);
    return true;
  }
  double frequency = 0;
  // The frequency is read back from the text, not taken from the signal, because the two printed
  // decimals are what from-raw will be given.
  read_decimal(hertz, hertz + std::strlen(hertz), &frequency);
  if (total == 0) {
    format_text(why, size, "it has no bursts");
  } else if (!(frequency >= 1000 && frequency <= 1000000)) {
    format_text(why, size, "its carrier, %s Hz, is outside 1000..1000000 Hz", hertz);
  } else if (signal.once_length % 2 != 0 || signal.repeat_length % 2 != 0) {
    // When both parts are odd the message names the once part, the one that comes first in the
    // line.
    const bool once = signal.once_length % 2 != 0;
    const std::size_t count = once ? signal.once_length : signal.repeat_length;
    format_text(why, size, "the %s part has %zu burst%s, not whole on and off pairs",
                once ? "once" : "repeat", count, count == 1 ? "" : "s");
  } else if (words.format != 0) {
    format_text(why, size, "format word %04X is not 0000", words.format);
  } else if (2 * (static_cast<std::size_t>(words.once_pairs) + words.repeat_pairs) != total) {
    // The header counts pairs and each pair is two bursts: 34 once and 2 repeat pairs announce 72
    // bursts. A mismatch is refused because the raw form carries no announced counts, only the
    // durations themselves.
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
  // The order matters: read_whole looks at the counts that read_code has just filled in, and a
  // line that failed to parse has been reported already.
  if (!read_code(run, line, &has_signal) || !read_whole(run, line)) return;
  if (!has_signal) {
    report(run, line.number, "no carrier (frequency word 0000): no durations");
    return;
  }
  const IrSignal& signal = run->signal;
  char hertz[32];
  // This same text is tested below and then printed, so the check judges exactly the carrier that
  // is written.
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
  // The unit is pairs, which from-raw doubles again. The division loses nothing, since an odd once
  // part was refused above.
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
  // The two functions below take a string without a length, so the line is copied and ended with a
  // zero. This relies on handle_line having dropped lines over the limit and on run->text having
  // room for the line and its terminator. A short form arrives here already converted, so its
  // command carries the learned code.
  std::memcpy(run->text, line.text, line.length);
  run->text[line.length] = '\0';
  char command[kMaxCommandLength + 1];
  std::size_t length = 0;
  if (is_valid_ccf(run->text)) {
    length = build_sendir_command(run->text, run->options->module, run->options->connector,
                                  run->next_number, command, sizeof command);
  }
  // A length of 0 covers both an invalid code and a command that could not be built. The full
  // parse is done only now, to find the reason; if it has none, the code itself was acceptable and
  // the command is said not to fit.
  if (length == 0) {
    parse_ccf(line.text, line.length, &run->words);
    report(run, line.number, "the client refuses it: %s",
           run->words.refusal[0] ? run->words.refusal : "the command does not fit");
    return;
  }
  // The number moves on only after a command was built, so a refused line leaves no gap in the
  // sequence.
  run->next_number = next_command_number(run->next_number);  // the client's count
  out_text(run->out, command, length);
  out_char(run->out, '\n');
  ++run->codes;
}

void handle_from_sendir(CcfRun* run, const Line& line) {
  char why[kMaxProblemText];
  // The callee writes straight to the output, line feed included, so none is added here. On
  // failure it has written nothing.
  if (!sendir_to_ccf(line.text, line.length, run->out, why, sizeof why)) {
    report(run, line.number, "%s", why);
    return;
  }
  ++run->codes;
}

// ---- plot ----

void handle_plot(CcfRun* run, const Line& line) {
  // The count rises only once a picture is drawn, so an earlier line that failed does not use up
  // the one picture. Later code lines are reported, which makes the run fail although the first
  // picture stands.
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
  IrpDecode decode;
  char decoded[kDecodeText];
  decode_text(*run, has_signal, &decode, decoded);
  // The carrier the gateway is told, then the word's own when that differs.
  const unsigned sent_hz = ccf_client_carrier_hz(run->words.frequency_word);
  // The exact figure is printed to a tenth of a hertz, so a difference under 0.05 Hz would not be
  // worth showing. A word standing for 38028.9 Hz with 38029 sent differs by 0.1 and adds "
  // (exactly 38028.9 Hz)".
  const double exact_hz = ccf_carrier_hz(run->words.frequency_word);
  char exact[48] = "";
  if (std::fabs(exact_hz - sent_hz) >= 0.05) {
    format_text(exact, sizeof exact, " (exactly %.1f Hz)", exact_hz);
  }
  char title[kDecodeText + 96];
  const std::size_t length =
      format_text(title, sizeof title, "%s%s, carrier %u Hz%s", decoded,
                  decoded_tree(decode) != nullptr ? "" : " protocol", sent_hz, exact);
  const IrSignal& signal = run->signal;
  // The parts point into run->signal without copying it, and an empty part is passed with a count
  // of 0.
  write_plot(run->out, title, length, PlotPart{signal.durations, signal.once_length},
             PlotPart{signal.durations + signal.once_length, signal.repeat_length});
  ++run->codes;
}

// ---- render ----

// Render's messages echo an operand, as long as the shell allows: they keep
// to 255 bytes.
QUILLET_PRINTF_FORMAT(2, 3)
bool render_error(Output* err, const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  format_text_v(text, sizeof text, format, arguments);
  va_end(arguments);
  // The finished message goes through "%s", so a percent sign echoed from an operand is not taken
  // for a conversion.
  out_error(err, nullptr, 0, "%s", text);
  return false;
}

// What decodes and messages call a protocol the user gives in IRP.
constexpr char kOwnName[] = "IRP";

// "unknown protocol 'NEC3'; ...", the name written whole: a message buffer
// would cut it.
int unknown_protocol(Output* err, const char* name) {
  // Built piece by piece, the name through out_message so that its unprintable bytes come out
  // escaped. This path also writes its own line feed. The result is the status callers hand on
  // directly.
  out_error_place(err, nullptr, 0);
  out_string(err, "unknown protocol '");
  out_message(err, name, std::strlen(name));
  out_string(err, "'; 'quillet-ccf protocols' lists them\n");
  return 2;
}

// A row's carrier as the table gives it, or why there is none to send.
void carrier_text(const IrpTree& tree, char* text, std::size_t size) {
  if (tree.carrier_hz > 0) {
    // Up to fifteen significant digits without trailing zeros: 38000 stays "38000", and a
    // fractional carrier keeps its fraction.
    format_text(text, size, "%.15g Hz", tree.carrier_hz);
  } else {
    format_text(text, size, "none (0k); CCF cannot send it");
  }
}

void protocol_text(Output* out, const IrpCode& code) {
  const IrpProtocol& row = *code.protocol;
  out_string(out, "protocol  ");
  out_string(out, row.name);
  out_char(out, '\n');
  if (row.also_called_count > 0) {
    out_string(out, "also      ");
    for (std::uint8_t n = 0; n < row.also_called_count; ++n) {
      if (n > 0) out_string(out, ", ");
      out_string(out, row.also_called[n]);
    }
    out_char(out, '\n');
  }
  // Scratch space used in turn for the carrier, each range and each fixed value; every text is
  // written out before the next one replaces it.
  char text[64];
  carrier_text(row.tree, text, sizeof text);
  out_string(out, "carrier   ");
  out_string(out, text);
  out_char(out, '\n');
  if (row.unmodulated) out_string(out, "sent      unmodulated: a gateway cannot send it\n");
  if (row.from_database) out_string(out, "source    the public IRP database\n");
  if (row.facts.decode_only) out_string(out, "use       decoding only\n");
  if (row.facts.never_decoded) out_string(out, "use       rendering only: never a decode\n");
  for (std::size_t n = 0; n < irp_code_parameter_count(code); ++n) {
    IrpParameterInfo info;
    irp_code_parameter(code, n, &info);
    format_text(text, sizeof text, "%lld..%lld", static_cast<long long>(info.min),
                static_cast<long long>(info.max));
    out_string(out, "parameter ");
    out_string(out, info.name);
    out_char(out, ' ');
    out_string(out, text);
    // A value set by the name is tested first, so it is shown in place of any default. A required
    // parameter shows just its range, as it has neither.
    if (info.fixed) {
      format_text(text, sizeof text, "%lld",
                  static_cast<long long>(code.fixed.value[code.tree->parameters[n].name]));
      out_string(out, ", set to ");
      out_string(out, text);
      out_string(out, " by the name ");
      // The name is repeated as it was asked for, not as the table spells it, because that
      // spelling is what set the value. It therefore goes through the escaping writer.
      out_message(out, code.spelling, std::strlen(code.spelling));
    } else if (!info.required) {
      out_string(out, ", default ");
      out_string(out, info.default_text);
    }
    if (info.memory) out_string(out, ", memory");
    out_char(out, '\n');
  }
  out_string(out, "irp       ");
  out_string(out, row.irp);
  out_char(out, '\n');
  if (row.note[0] != '\0') {
    out_string(out, "note      ");
    out_string(out, row.note);
    out_char(out, '\n');
  }
}

// What the public IRP database says of a row's decodes, null when it does
// not list the row; a fact it does not state is null.
void facts_json(JsonWriter* json, const IrpProtocol& row) {
  // A row outside the database is told apart from a listed row with no stated facts: the first is
  // a single null, the second an object whose numbers are null.
  if (!row.in_database) {
    json_null(json);
    return;
  }
  const IrpRowFacts& f = row.facts;
  const auto number = [json](const char* key, double value, bool stated) {
    json_key(json, key);
    if (stated) {
      // Whole values are written without a fraction and others with three digits: 100 stays 100,
      // while 0.3 becomes 0.300.
      json_fixed(json, value, value == std::floor(value) ? 0 : 3);
    } else {
      json_null(json);
    }
  };
  json_begin_object(json);
  json_key(json, "decode_only");
  json_bool(json, f.decode_only);
  json_key(json, "decodable");
  // The field is negated, so true here means that the row can be the result of a decode.
  json_bool(json, !f.never_decoded);
  json_key(json, "prefer_over");
  json_begin_array(json);
  for (std::uint8_t n = 0; n < row.preferred_over_count; ++n) {
    json_string(json, irp_protocol_at(row.preferred_over[n])->name);
  }
  json_end(json);
  // What counts as stated differs by fact. Most use 0 for unstated, but an absolute tolerance of 0
  // is a real value and only a negative one is unstated; for the carrier tolerance anything but 0
  // is stated, negative numbers included.
  number("relative_tolerance", f.relative_tolerance, f.relative_tolerance > 0);
  number("absolute_tolerance_us", f.absolute_tolerance, f.absolute_tolerance >= 0);
  number("carrier_tolerance_hz", f.carrier_tolerance, f.carrier_tolerance != 0);
  number("carrier_low_hz", f.carrier_low, f.carrier_low > 0);
  number("carrier_high_hz", f.carrier_high, f.carrier_high > 0);
  number("minimum_leadout_us", f.minimum_leadout, f.minimum_leadout > 0);
  json_key(json, "reject_repeatless");
  json_bool(json, f.reject_repeatless);
  json_end(json);
}

void protocol_json(Output* out, const IrpCode& code) {
  const IrpProtocol& row = *code.protocol;
  JsonWriter json;
  json_start(&json, out);
  json_begin_object(&json);
  json_key(&json, "name");
  json_string(&json, row.name);
  json_key(&json, "also");
  json_begin_array(&json);
  for (std::uint8_t n = 0; n < row.also_called_count; ++n) json_string(&json, row.also_called[n]);
  json_end(&json);
  json_key(&json, "carrier_hz");
  if (row.tree.carrier_hz > 0) {
    json_fixed(&json, row.tree.carrier_hz, 0);
  } else {
    json_null(&json);
  }
  json_key(&json, "parameters");
  json_begin_array(&json);
  for (std::size_t n = 0; n < irp_code_parameter_count(code); ++n) {
    IrpParameterInfo info;
    irp_code_parameter(code, n, &info);
    json_begin_object(&json);
    json_key(&json, "name");
    json_string(&json, info.name);
    json_key(&json, "min");
    json_int64(&json, info.min);
    json_key(&json, "max");
    json_int64(&json, info.max);
    json_key(&json, "default");
    // The default is given whatever `fixed` says, whereas the text form shows the fixed value
    // alone. An empty default becomes null.
    json_text_or_null(&json, info.default_text);
    json_key(&json, "memory");
    json_bool(&json, info.memory);
    json_key(&json, "fixed");
    if (info.fixed) {
      // Looked up by name index, as in protocol_text. A parameter the name does not set is null,
      // which keeps it distinct from one set to 0.
      json_int64(&json, code.fixed.value[code.tree->parameters[n].name]);
    } else {
      json_null(&json);
    }
    json_end(&json);
  }
  json_end(&json);
  json_key(&json, "irp");
  json_string(&json, row.irp);
  json_key(&json, "note");
  json_text_or_null(&json, row.note);
  json_key(&json, "source");
  json_string(&json, row.from_database ? "database" : "table");
  json_key(&json, "unmodulated");
  json_bool(&json, row.unmodulated);
  json_key(&json, "facts");
  facts_json(&json, row);
  json_end(&json);
  out_char(out, '\n');
}

}  // namespace

// The one place besides start_run that touches `failed`: once set it stays set for the run, and
// finish_run relies on it to know that an error was already given.
void report(CcfRun* run, long line_number, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  out_error_v(run->err, run->file, line_number, format, arguments);
  va_end(arguments);
  run->failed = true;
}

// Shares the format and destination of report but leaves `failed` alone, for remarks about lines
// that were handled.
void note(CcfRun* run, long line_number, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  out_error_v(run->err, run->file, line_number, format, arguments);
  va_end(arguments);
}

bool start_run(CcfRun* run, const ToolOptions* options, Output* out, Output* err) {
  run->options = options;
  run->out = out;
  run->err = err;
  // Errors read the file from the run, so it has to be set after this call and before the lines of
  // a file are handled; until then they name none.
  run->file = nullptr;
  run->next_number = options->number;
  run->codes = 0;
  run->failed = false;
  // Stays false until the user's protocol has been both parsed and turned into a decoder, so a
  // failed start cannot leave decode_text using half-built state.
  run->own_protocol = false;
  if (options->irp == nullptr) return true;
  IrpError parse_error;
  char why[kErrorText];
  // These errors go directly to `err`, not through report, so `failed` stays false: the caller has
  // to act on the returned false. The tree and decoder live in the run because each line's decode
  // uses them.
  if (!irp_parse(options->irp, &run->own_tree, &parse_error)) {
    irp_format_error(parse_error, why, sizeof why);
    out_error(err, nullptr, 0, "%s", why);
    return false;
  }
  if (!irp_make_decoder(run->own_tree, kOwnName, &run->own_decoder, why, sizeof why)) {
    out_error(err, nullptr, 0, "%s", why);
    return false;
  }
  run->own_protocol = true;
  return true;
}

// decode keeps one line of output for each code line, a skipped one too.
void decode_skipped(CcfRun* run, long number, const char* why) {
  // Builds the same record as handle_decode from an empty decode and an empty list of codes, so a
  // skipped line has the same keys as any other. The reason appears as both `refusal` and `error`.
  // It does not report the line; callers do that themselves.
  Output* out = run->out;
  if (run->options->json) {
    JsonWriter json;
    json_start(&json, out);
    json_begin_object(&json);
    json_line_number(&json, number);
    json_decode(&json, IrpDecode{}, "unknown");
    json_fit(&json, IrpDecode{}, IrpDecodeCodes{});
    json_line_notes(&json, why, "");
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
  // Reset for each line, as the info writers and check_gateway take a non-null form to mean that
  // this very line was a short form.
  run->pronto_form = nullptr;
  const ToolCommand command = run->options->command;
  // These two commands read durations and gateway commands, not CCF text, so a line that happens
  // to begin with four hex digits must not be converted.
  if (command == ToolCommand::kFromRaw || command == ToolCommand::kFromSendir) return true;
  char why[kMaxProblemText];
  std::size_t length = 0;
  switch (expand_short_pronto(line->text, line->length, run->rendered, sizeof run->rendered,
                              &length, &run->pronto_form, why, sizeof why)) {
    case ShortPronto::kAsIs: return true;
    case ShortPronto::kRendered:
      // The typed text is remembered before the line is pointed at the converted one, because
      // check_gateway and the info text still need it. Both pointers are borrowed: the original
      // lasts as long as the caller's line, the converted one until run->rendered is next written.
      run->short_text = line->text;
      run->short_length = line->length;
      line->text = run->rendered;
      line->length = length;
      return true;
    case ShortPronto::kRefused: break;
  }
  // Only decode owes a line of output for each code, so the other commands just report the
  // failure.
  if (command == ToolCommand::kDecode) decode_skipped(run, line->number, why);
  report(run, line->number, "%s", why);
  return false;
}

void handle_line(CcfRun* run, const Line& whole) {
  // Tested before the text is looked at, so an overlong line is reported even if it is a comment.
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
  // The cut is made before the test for an empty line, so a line that begins with a zero byte is
  // passed over silently.
  if (const void* zero = std::memchr(line.text, '\0', line.length)) {
    line.length = static_cast<std::size_t>(static_cast<const char*>(zero) - line.text);
  }
  // A comment needs its # in the first column. Empty and comment lines write nothing, not even for
  // decode.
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
    // These commands do no work on input lines. Naming them instead of using a default lets a
    // compiler that checks enum switches point out a newly added command.
    case ToolCommand::kRender:
    case ToolCommand::kImport:
    case ToolCommand::kExport:
    case ToolCommand::kFind:
    case ToolCommand::kProtocols:
    case ToolCommand::kHelp:
    case ToolCommand::kVersion: break;
  }
}

void finish_run(CcfRun* run) {
  // An error already given explains the missing picture, so this message is kept for input that
  // held no code lines.
  if (run->options->command == ToolCommand::kPlot && run->codes == 0 && !run->failed) {
    report(run, 0, "no code to plot");
  }
}

int render_code(const ToolOptions& options, Output* out, Output* err) {
  static IrpTree own_tree;  // --irp's protocol; one per run
  IrpCode code;
  char why[kErrorText];
  // Index of the first operand that is a parameter value. Without --irp, operand 0 is the
  // protocol's name and this becomes 1; with it, all operands are values.
  int first = 0;
  if (options.irp != nullptr) {
    if (!irp_code_for_irp(options.irp, kOwnName, &own_tree, &code, why, sizeof why)) {
      render_error(err, "%s", why);
      return 2;
    }
  } else {
    if (!irp_code_for_protocol(options.operands[0], &code)) {
      return unknown_protocol(err, options.operands[0]);
    }
    // Refused before any value is read, so the user is not asked to correct parameters of a code
    // that cannot be sent anyway. The row is known to exist on this path, as it was just found by
    // name.
    if (code.protocol->unmodulated) {
      unmodulated_message(options.operands[0], why, sizeof why);
      render_error(err, "%s", why);
      return 2;
    }
    first = 1;
  }
  for (int i = first; i < options.operand_count; ++i) {
    // Values are applied to the same code in the order given, and the first bad one ends the run
    // with nothing written.
    if (!irp_code_value(&code, options.operands[i], why, sizeof why)) {
      render_error(err, "%s", why);
      return 2;
    }
  }
  char line[kMaxCcfText];
  bool ending_dropped = false;
  const std::size_t length =
      irp_code_render_ccf(code, line, sizeof line, &ending_dropped, why, sizeof why);
  if (length == 0) {
    render_error(err, "%s", why);
    return 2;
  }
  // The status is 1 here, not 2: the request was understood and the code was made, but the client
  // would not send it. The failures above return 2.
  if (ccf_line_words(length) > kClientMaxWords) {
    too_long_for_client(ccf_line_words(length), why, sizeof why);
    render_error(err, "the code is %s: it is not written", why);
    return 1;
  }
  out_text(out, line, length);
  out_char(out, '\n');
  // The code is already written, so this is advice and the status stays 0. A protocol given in IRP
  // may have no table row, hence the null test.
  if (code.protocol != nullptr && code.protocol->facts.decode_only) {
    render_error(err,
                 "%s is for decoding only in the IRP database: its codes are what receivers "
                 "read, not what a remote sends",
                 code.protocol->name);
  }
  // The code is still the one asked for, less what CCF cannot carry.
  if (ending_dropped) {
    irp_ending_warning(code, why, sizeof why);
    render_error(err, "%s", why);
  }
  return 0;
}

int list_protocols(const ToolOptions& options, Output* out, Output* err) {
  const std::size_t count = options.operand_count > 0
                                ? static_cast<std::size_t>(options.operand_count)
                                : irp_protocol_count();
  // Every name is checked before anything is written.
  IrpCode code;
  // `code` is only scratch here and is filled again in the loop below. With a wrong name anywhere
  // in the list, the output stays empty.
  for (int i = 0; i < options.operand_count; ++i) {
    if (!irp_code_for_protocol(options.operands[i], &code)) {
      return unknown_protocol(err, options.operands[i]);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    const char* name = options.operand_count > 0 ? options.operands[i] : irp_protocol_at(i)->name;
    // Rows of the full table are looked up by name like the operands, so both paths give the
    // writers a filled-in IrpCode.
    if (!irp_code_for_protocol(name, &code) || code.protocol == nullptr) continue;
    if (options.json) {
      protocol_json(out, code);
    } else {
      // A blank line parts the text descriptions; JSON records need none, since each ends with a
      // line feed.
      if (i > 0) out_char(out, '\n');
      protocol_text(out, code);
    }
  }
  return 0;
}

void write_protocol_names(Output* out) {
  constexpr std::size_t kWidth = 79;
  static const char kLead[] = "Protocols: ";
  out_string(out, kLead);
  // The terminating zero is not counted, so the lead is 11 columns wide and the names start in
  // column 11, counted from 0.
  std::size_t column = sizeof kLead - 1;
  for (std::size_t i = 0; i < irp_protocol_count(); ++i) {
    const char* name = irp_protocol_at(i)->name;
    const std::size_t length = std::strlen(name);
    // The 1 is the space before the name. From column 75 a name of three letters ends at 79 and
    // fits, while one of four would reach 80 and moves to the next line. The first name never
    // breaks, and no name is split.
    if (i > 0 && column + 1 + length > kWidth) {
      out_char(out, '\n');
      // Indents to line up with the names above, and leaves `column` at 11, just where the next
      // name begins.
      for (column = 0; column < sizeof kLead - 1; ++column) out_char(out, ' ');
    } else if (i > 0) {
      out_char(out, ' ');
      ++column;
    }
    out_string(out, name);
    column += length;
  }
  out_string(out, "\n'quillet-ccf protocols' shows each one's parameters, carrier and IRP.\n");
}
