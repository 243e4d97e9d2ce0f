// SPDX-License-Identifier: MIT
#include "ccf_fit.h"

#include <cmath>
#include <cstring>

#include "ccf_named.h"
#include "formats/code.h"
#include "ircode/format_text.h"
#include "ircode/signal.h"
#include "irp/decode.h"
#include "irp/protocols.h"

namespace {

// Large records, once for the program: only long codes use them.
CcfWords words;
IrSignal long_code;  // not `signal`: <csignal> may name one
IrSignal folded;
IrSignal held;
NamedCode decoded_code;
char rendered[kMaxCcfText];

// Copies of one frame in a capture differ by the learner's jitter, no more.
bool same_duration(double a, double b) {
  const double larger = a > b ? a : b;
  return std::fabs(a - b) <= 100 + 0.05 * larger;
}

bool same_decode(const IrpDecode& a, const IrpDecode& b) {
  if (a.row != b.row || a.value_count != b.value_count) return false;
  for (std::uint8_t i = 0; i < a.value_count; ++i) {
    if (a.values[i] != b.values[i]) return false;
  }
  return true;
}

// The shortest once part and frame whose copies, one after another, end
// the code of one part (the last gap may have any length: the learner
// stopped there). At least two copies, `*copies` of them. False when there
// is none that fits.
bool fold(const IrSignal& from, IrSignal* to, std::size_t* copies_found) {
  const double* d = from.durations;
  const std::size_t n = from.once_length + from.repeat_length;
  if (n % 2 != 0 || (from.once_length != 0 && from.repeat_length != 0)) return false;
  const std::size_t room = kClientMaxWords - 4;
  std::size_t best_words = 0, best_start = 0, best_period = 0;
  for (std::size_t p = 2; p <= n / 2 && p <= room; p += 2) {
    std::size_t start = 0;
    for (std::size_t i = n - p; i-- > 0;) {
      if (i + p == n - 1) continue;
      if (!same_duration(d[i], d[i + p])) {
        start = i + 1;
        break;
      }
    }
    // Frames start on a mark. What follows the last whole copy is the
    // start of another, cut short where the learner stopped: left out.
    const std::size_t once = start + start % 2;
    const std::size_t copies = (n - once) / p;
    if (copies < 2) continue;
    const std::size_t used = once + p;
    if (used > room || (best_words != 0 && used >= best_words)) continue;
    best_words = used;
    best_start = once;
    best_period = p;
    *copies_found = copies;
  }
  if (best_words == 0) return false;
  to->frequency_hz = from.frequency_hz;
  to->once_length = best_start;
  to->repeat_length = best_period;
  std::memcpy(to->durations, d, (best_start + best_period) * sizeof(double));
  return true;
}

// The decode as a code of the table's protocol, every value given.
void decode_to_code(const IrpDecode& decode, NamedCode* code) {
  code_clear(code, 0);
  const IrpProtocol* row = irp_protocol_at(static_cast<std::size_t>(decode.row));
  if (row == nullptr) return;
  code_set_protocol(code, row->name);
  const IrpTree& tree = row->tree;
  for (std::uint8_t i = 0; i < decode.value_count && i < tree.parameter_count; ++i) {
    code_add_parameter(code, tree.names[tree.parameters[i].name], decode.values[i]);
  }
}

// The folded code as the gateway sends it held: its once part, then its
// repeat `copies` times, all in the part the capture was in.
void held_for(const IrSignal& capture, const IrSignal& fold, std::size_t copies, IrSignal* out) {
  out->frequency_hz = fold.frequency_hz;
  std::size_t n = fold.once_length;
  std::memcpy(out->durations, fold.durations, n * sizeof(double));
  for (std::size_t k = 0; k < copies && n + fold.repeat_length <= kMaxCcfBursts; ++k) {
    std::memcpy(out->durations + n, fold.durations + fold.once_length,
                fold.repeat_length * sizeof(double));
    n += fold.repeat_length;
  }
  out->once_length = capture.once_length != 0 ? n : 0;
  out->repeat_length = capture.once_length != 0 ? 0 : n;
}

// Whether `fold`, held for two frames, as long as the capture and a frame
// longer, reads as `want` each time: a fold of less than a frame does not.
bool held_reads_as(const IrSignal& capture, const IrSignal& fold, std::size_t copies,
                   const IrpDecode& want) {
  for (const std::size_t times : {std::size_t{2}, copies, copies + 1}) {
    held_for(capture, fold, times, &held);
    IrpDecode again;
    if (!irp_decode(held, &again) || !same_decode(want, again)) return false;
  }
  return true;
}

std::size_t write_if_same(const IrSignal& s, bool decodes, const IrpDecode& want, char* line,
                          std::size_t size);

// A row that reads its last frame as an ending of the same shape (F12x)
// reads the folded code only as sent while the key is held (tried only for
// a capture whose decode read an ending). The repeat
// may begin anywhere in the frame the capture repeats: the first place
// where the folded code, held, reads as the capture's is taken.
std::size_t write_held(const IrSignal& capture, const IrpDecode& want, const std::size_t* copies,
                       char* line, std::size_t size) {
  const std::size_t n = capture.once_length + capture.repeat_length;
  const std::size_t start = folded.once_length, period = folded.repeat_length;
  for (std::size_t once = start; once < start + period && once + period <= n; once += 2) {
    const std::size_t times = (n - once) / period;
    if (times < 2 || once + period > kClientMaxWords - 4) break;
    folded.once_length = once;
    std::memcpy(folded.durations, capture.durations, (once + period) * sizeof(double));
    if (held_reads_as(capture, folded, once == start ? *copies : times, want)) {
      return write_if_same(folded, false, want, line, size);
    }
  }
  return 0;
}

// The line for `s` into `line`, when it fits the client and decodes
// as `want` (when that is known).
std::size_t write_if_same(const IrSignal& s, bool decodes, const IrpDecode& want, char* line,
                          std::size_t size) {
  if (decodes) {
    IrpDecode again;
    if (!irp_decode(s, &again) || !same_decode(want, again)) return 0;
  }
  char why[kMaxProblemText];
  const std::size_t length =
      timings_to_ccf(s.durations, s.once_length + s.repeat_length, s.once_length, s.frequency_hz,
                     rendered, sizeof rendered, why, sizeof why);
  if (length == 0 || ccf_line_words(length) > kClientMaxWords || length >= size) return 0;
  std::memcpy(line, rendered, length + 1);
  return length;
}

}  // namespace

void too_long_for_client(std::size_t count, char* why, std::size_t why_size) {
  format_text(why, why_size, "%zu words, more than the %zu the client sends", count,
              kClientMaxWords);
}

ClientFit fit_for_client(char* line, std::size_t* length, std::size_t size, char* why,
                         std::size_t why_size) {
  const std::size_t count = ccf_line_words(*length);
  if (count <= kClientMaxWords) return ClientFit::kAsIs;
  parse_ccf(line, *length, &words);
  if (!words.readable || !ccf_to_signal(words, &long_code)) {
    too_long_for_client(count, why, why_size);
    return ClientFit::kRefused;
  }
  IrpDecode decode;
  const bool decodes = irp_decode(long_code, &decode);
  // A capture of a held key: its first frame, then the same again.
  std::size_t copies = 0;
  if (fold(long_code, &folded, &copies)) {
    std::size_t made = write_if_same(folded, decodes, decode, line, size);
    if (made == 0 && decodes && decode.ending_frames > 0) {
      made = write_held(long_code, decode, &copies, line, size);
    }
    if (made > 0) {
      *length = made;
      return ClientFit::kFolded;
    }
  }
  if (decodes) {
    decode_to_code(decode, &decoded_code);
    const std::size_t made = protocol_code_to_ccf(
        decoded_code, nullptr, 0, rendered, sizeof rendered, nullptr, nullptr, 0, why, why_size);
    if (made > 0 && ccf_line_words(made) <= kClientMaxWords && made < size) {
      parse_ccf(rendered, made, &words);
      IrpDecode again;
      if (ccf_to_signal(words, &long_code) && irp_decode(long_code, &again) &&
          same_decode(decode, again)) {
        std::memcpy(line, rendered, made + 1);
        *length = made;
        return ClientFit::kFromDecode;
      }
    }
  }
  format_text(why, why_size,
              "%zu words, more than the %zu the client sends, with no repeated frame to fold "
              "%sinto a repeat part",
              count, kClientMaxWords, decodes ? "nor a decode that renders shorter " : "");
  return ClientFit::kRefused;
}
