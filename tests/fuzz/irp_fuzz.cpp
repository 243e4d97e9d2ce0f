// SPDX-License-Identifier: MIT
// Fuzzing the IRP engine: the parser on arbitrary text, the table's decoder
// on arbitrary codes. Byte 0 picks what the rest is:
//   0  IRP text: parsed; what parses prints to a text that parses back to
//      the same print, makes a decoder or says why, renders or says why,
//      and what renders is decoded by its own decoder and by the table;
//   1  a signal: a carrier, where the repeat part starts, then durations
//      as 16-bit counts of carrier periods;
//   2  a CCF line, read as quillet-ccf reads it.
// A decode must name a row of the table with values in its ranges, count
// no more unread durations than there are, list other rows only, and come
// out the same twice.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ircode/signal.h"
#include "irp/decode.h"
#include "irp/parse.h"
#include "irp/print.h"
#include "irp/protocols.h"
#include "irp/render.h"

namespace {

// Static: most are far larger than a fuzzer's stack wants.
IrpTree tree;
IrpTree again;
IrpDecoder decoder;
IrSignal signal;
CcfWords words;
char printed[8192];
char reprinted[8192];

void check_printable(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) >= 0x7f) {
      std::abort();
    }
  }
}

void check_table_decode(const IrSignal& s) {
  IrpDecode decode;
  const IrpDecodeTable& table = irp_decode_table();
  const bool found = irp_decode(s, &decode);
  char text[256];
  irp_format_decode(decode, text, sizeof text);
  check_printable(text);
  if (!found) {
    if (decode.row != -1 || decode.decoder != nullptr || std::strcmp(text, "unknown") != 0) {
      std::abort();
    }
    return;
  }
  if (decode.row < 0 || static_cast<std::size_t>(decode.row) >= table.count) std::abort();
  // The row's own decoder, or another form of it that names the row.
  if (decode.decoder != &irp_decode_row(table, static_cast<std::size_t>(decode.row)) &&
      decode.decoder->names_row != decode.row) {
    std::abort();
  }
  const IrpTree& row = *decode.decoder->tree;
  if (decode.value_count != row.parameter_count) std::abort();
  for (std::uint8_t n = 0; n < decode.value_count; ++n) {
    if (decode.values[n] < row.parameters[n].min || decode.values[n] > row.parameters[n].max) {
      std::abort();
    }
  }
  if (decode.unread + decode.skipped > s.once_length + s.repeat_length) std::abort();
  if (decode.intro_frames + decode.repeat_frames + decode.ending_frames == 0) std::abort();
  const std::size_t name = std::strlen(decode.decoder->name);
  if (std::strncmp(text, decode.decoder->name, name) != 0) std::abort();
  for (std::uint8_t n = 0; n < decode.also_count; ++n) {
    if (decode.also[n] < 0 || static_cast<std::size_t>(decode.also[n]) >= table.count ||
        decode.also[n] == decode.row) {
      std::abort();
    }
  }
  IrpDecode twice;
  irp_decode(s, &twice);
  char twice_text[256];
  irp_format_decode(twice, twice_text, sizeof twice_text);
  if (std::strcmp(text, twice_text) != 0 || twice.unread != decode.unread) std::abort();
  // Every code of the signal: the first is the decode, and each reads on
  // from where the one before stopped.
  IrpDecodeCodes codes;
  if (!irp_decode_codes(s, &codes) || codes.count == 0 || codes.count > kIrpMaxCodes) std::abort();
  irp_format_decode(codes.codes[0], twice_text, sizeof twice_text);
  if (std::strcmp(text, twice_text) != 0 || codes.skipped != decode.skipped) std::abort();
  for (std::uint8_t n = 1; n < codes.count; ++n) {
    if (codes.codes[n].unread >= codes.codes[n - 1].unread) std::abort();
  }
  if (codes.unread != codes.codes[codes.count - 1].unread) std::abort();
}

void fuzz_irp(const char* text, std::size_t size) {
  IrpError error;
  if (!irp_parse(std::string_view(text, size), &tree, &error)) {
    if (error.column < 1 || error.column > size + 1 || error.message[0] == '\0') std::abort();
    if (tree.block != nullptr || tree.item_count != 0 || tree.name_count != 0) std::abort();
    return;
  }
  const std::size_t length = irp_print(tree, printed, sizeof printed);
  if (length >= sizeof printed) return;
  if (!irp_parse(std::string_view(printed, length), &again, &error)) std::abort();
  irp_print(again, reprinted, sizeof reprinted);
  if (std::strcmp(printed, reprinted) != 0) std::abort();
  // A copy holds all of the tree, in a block of its own.
  if (!irp_tree_copy(tree, &again) || again.block == tree.block) std::abort();
  irp_print(again, reprinted, sizeof reprinted);
  if (std::strcmp(printed, reprinted) != 0) std::abort();

  char message[160] = "";
  const bool decodable = irp_make_decoder(tree, "X", &decoder, message, sizeof message);
  if (!decodable && message[0] == '\0') std::abort();
  IrpValues values;
  for (std::uint8_t p = 0; p < tree.parameter_count; ++p) {
    values.value[tree.parameters[p].name] = tree.parameters[p].min;
    values.known[tree.parameters[p].name] = true;
  }
  message[0] = '\0';
  bool dropped = false;
  if (!irp_render(tree, "X", values, &signal, &dropped, message, sizeof message)) {
    if (message[0] == '\0') std::abort();
    return;
  }
  if (signal.once_length + signal.repeat_length > kMaxCcfBursts) std::abort();
  if (decodable) {
    IrpDecode decode;
    irp_decode_with(decoder, signal, &decode);
  }
  check_table_decode(signal);
}

void fuzz_signal(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return;
  // Mostly a carrier of the table's, so that rows are tried at all.
  const std::size_t rows = irp_protocol_count();
  const IrpProtocol* row = irp_protocol_at(data[0] % (rows + 1));
  signal.frequency_hz = row != nullptr ? row->tree.carrier_hz : 1000.0 + data[1] * 400.0;
  const std::size_t once_pairs = data[2];
  data += 3;
  size -= 3;
  std::size_t count = size / 2;
  if (count > kMaxCcfBursts) count = kMaxCcfBursts;
  const double period_us = signal.frequency_hz > 0 ? 1e6 / signal.frequency_hz : 1;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned periods = static_cast<unsigned>(data[2 * i] | data[2 * i + 1] << 8);
    signal.durations[i] = periods * period_us;
  }
  signal.once_length = 2 * once_pairs < count ? 2 * once_pairs : count;
  signal.repeat_length = count - signal.once_length;
  check_table_decode(signal);
}

void fuzz_ccf(const char* text, std::size_t size) {
  parse_ccf(text, size, &words);
  if (!words.readable || !ccf_to_signal(words, &signal)) return;
  check_table_decode(signal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  switch (data[0] % 3) {
    case 0: fuzz_irp(text, size - 1); break;
    case 1: fuzz_signal(data + 1, size - 1); break;
    default: fuzz_ccf(text, size - 1); break;
  }
  return 0;
}
