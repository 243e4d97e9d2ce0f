// SPDX-License-Identifier: MIT
// Choosing among the rows a signal fits: each candidate row read, the
// fits ranked and the best named, noise before the first frame passed
// over, the codes of a capture that holds several named in turn.
#include <cmath>
#include <cstdint>

#include "irp/decode.h"
#include "irp/decode_reader.h"

namespace irp_decode_internal {
namespace {

bool valid_signal(const IrSignal& signal, Signal* s, bool any_carrier = false) {
  if (signal.once_length > kMaxCcfBursts ||
      signal.repeat_length > kMaxCcfBursts - signal.once_length) {
    return false;
  }
  s->d = signal.durations;
  s->once = signal.once_length;
  s->total = signal.once_length + signal.repeat_length;
  if (s->total == 0 ||
      (!any_carrier && (!(signal.frequency_hz > 0) || !std::isfinite(signal.frequency_hz)))) {
    return false;
  }
  // Written so that NaN and infinity fail too, and without a branch per
  // duration.
  bool bad = false;
  for (std::size_t i = 0; i < s->total; ++i) bad |= !(s->d[i] > 0 && s->d[i] < 1e12);
  return !bad;
}

bool carrier_fits(const IrpDecoder& dec, double hz) {
  return hz >= dec.carrier_low && hz <= dec.carrier_high;
}

// What ranks one row's fit against another's.
struct Rank {
  std::size_t row;
  bool added;  // a row the table lacks
  std::size_t unread;
  bool follows;
  std::uint16_t free_gaps;  // a row that closes its frames with its own gaps goes first
  double distance;          // from the code's carrier, Hz
  bool exact;
  bool parts_fit;
  int constrained;
};

bool ranks_before(const IrpDecodeTable& table, const Rank& a, const Rank& b) {
  if (a.added != b.added) {
    // A table row that reads one code and sees another of its own after it
    // gives way to an added row that reads them both as one.
    const Rank& own = a.added ? b : a;
    const Rank& added = a.added ? a : b;
    if (own.follows && own.unread > 0 && added.unread == 0) return a.added;
    return b.added;
  }
  if (a.unread != b.unread) return a.unread < b.unread;
  if (a.follows != b.follows) return b.follows;
  if (a.free_gaps != b.free_gaps) return a.free_gaps < b.free_gaps;
  if (a.distance != b.distance) return a.distance < b.distance;
  if (a.exact != b.exact) return a.exact;
  // Between the database's own rows its preferences hold before where the
  // parts split, which a capture all in one part (Flipper's) does not say:
  // two frames of Dyson's intro are Dyson, not Dyson_relaxed twice.
  if (a.added && b.added && table.preferred != nullptr) {
    if (table.preferred(a.row, b.row)) return true;
    if (table.preferred(b.row, a.row)) return false;
  }
  if (a.parts_fit != b.parts_fit) return a.parts_fit;
  if (a.constrained != b.constrained) return a.constrained > b.constrained;
  if (table.preferred != nullptr) {
    if (table.preferred(a.row, b.row)) return true;
    if (table.preferred(b.row, a.row)) return false;
  }
  return a.row < b.row;
}

// What the database says of the row allows the fit: a last gap read at
// least its minimum lead-out, a frame of the repeat when it needs one; a
// row the table lacks reads the whole signal.
bool facts_allow(const IrpDecoder& dec, const Signal& s, const Attempt& fit) {
  if (dec.added && fit.unread != 0) return false;
  if (dec.reject_repeatless && fit.frames[1] == 0) return false;
  const std::size_t last = s.total - fit.unread;
  return !(dec.minimum_leadout > 0 && last > 0 && s.d[last - 1] < dec.minimum_leadout);
}

// A row fits in two forms: the better one stays. False when `next` is the
// worse; when it is the better, the other leaves `ranked`.
bool drop_other_form(const IrpDecodeTable& table, const Rank& next, Rank* ranked,
                     std::size_t* count) {
  for (std::size_t n = 0; n < *count; ++n) {
    if (ranked[n].row != next.row) continue;
    if (!ranks_before(table, next, ranked[n])) return false;
    for (std::size_t m = n + 1; m < *count; ++m) ranked[m - 1] = ranked[m];
    --*count;
    return true;
  }
  return true;
}

// irp_decode of the signal `s` whose carrier is `hz`, or any carrier.
bool decode_table(const IrpDecodeTable& table, const Signal& s, double hz, bool any_carrier,
                  Workspace* ws, IrpDecode* decode) {
  *decode = IrpDecode{};
  ws->caches.clear();
  // The fits so far, best first; one more than `also` holds.
  Rank ranked[kIrpMaxAlso + 1];
  std::size_t ranked_count = 0;
  const std::uint64_t* candidates =
      table.index != nullptr ? table.index->rows[irp_index_bucket(s.d[0])] : nullptr;
  for (std::size_t row = 0; row < table.count; ++row) {
    if (candidates != nullptr) {
      // Straight to the next row the first duration may begin.
      std::uint64_t word = candidates[row / 64] >> (row % 64);
      while (word == 0 && row / 64 + 1 < kIrpIndexWords && row / 64 + 1 < (table.count + 63) / 64) {
        row = (row / 64 + 1) * 64;
        word = candidates[row / 64];
      }
      if (word == 0) break;
      row += static_cast<std::size_t>(popcount((word & (~word + 1)) - 1));
      if (row >= table.count) break;
    }
    // A row whose carrier cannot be the code's is not made.
    if (!any_carrier && table.slots != nullptr &&
        !(hz >= table.slots[row].carrier_low && hz <= table.slots[row].carrier_high)) {
      continue;
    }
    const IrpDecoder& dec = irp_decode_row(table, row);
    // decode_row looks at where the row may start.
    if (!(any_carrier || carrier_fits(dec, hz)) || dec.tree == nullptr) continue;
    const Attempt* fit = decode_row(dec, s, ws);
    if (fit == nullptr || !facts_allow(dec, s, *fit)) continue;
    const std::size_t named = dec.names_row >= 0 ? static_cast<std::size_t>(dec.names_row) : row;
    const Rank next{named,        dec.added,      fit->unread,
                    fit->follows, fit->free_gaps, any_carrier ? 0 : std::fabs(hz - dec.carrier_hz),
                    fit->exact,   fit->parts_fit, fit->reading.constrained};
    if (!drop_other_form(table, next, ranked, &ranked_count)) continue;
    std::size_t at = ranked_count;
    while (at > 0 && ranks_before(table, next, ranked[at - 1])) --at;
    if (at > kIrpMaxAlso) continue;
    if (at == 0) fill(dec, *fit, static_cast<int>(named), decode);
    const std::size_t last = ranked_count < kIrpMaxAlso + 1 ? ranked_count : kIrpMaxAlso;
    for (std::size_t n = last; n > at; --n) ranked[n] = ranked[n - 1];
    ranked[at] = next;
    if (ranked_count < kIrpMaxAlso + 1) ++ranked_count;
  }
  if (ranked_count == 0) return false;
  decode->also_count = 0;
  for (std::size_t n = 1; n < ranked_count; ++n) {
    decode->also[decode->also_count++] = static_cast<int>(ranked[n].row);
  }
  return true;
}

// The signal from its duration `from` (a mark) on.
Signal rest_of(const Signal& s, std::size_t from) {
  return Signal{s.d + from, from < s.once ? s.once - from : 0, s.total - from};
}

// Noise a decode passes over before the first frame: a short burst, then
// silence as long as a device leaves between frames.
inline constexpr std::size_t kMaxNoise = 16;
inline constexpr double kNoiseGapUs = 15000;

// Whether the durations of `s` before `from` are noise before the frame a
// decode from `from` names: a burst of a few, shorter than the gap after
// them, which is clearly longer than anything the frame holds, and not
// begun with the lead mark the row's frames begin with (that is the row's
// own signal, read wrong or out of order).
// Noise that opens with a whole symbol of the row's first field, mark and
// space, is the row's own frame read wrong: a frame of variable length
// reads on from a later bit.
bool opens_with_own_symbol(const IrpDecoder& dec, const IrpDecodeStep& step, const Signal& s) {
  if (step.kind != IrpDecodeStepKind::kField || s.total < 2) return false;
  const IrpDecodeBitCoding& coding = dec.codings[step.coding];
  for (std::uint8_t k = 0; k < coding.symbol_count; ++k) {
    const IrpDecodeSymbol& symbol = coding.symbols[k];
    if (symbol.count < 2 || !symbol.first_on) continue;
    if (std::fabs(s.d[0] - symbol.us[0]) <= tolerance(dec, symbol.us[0]) &&
        std::fabs(s.d[1] - symbol.us[1]) <= tolerance(dec, symbol.us[1])) {
      return true;
    }
  }
  return false;
}

bool noise_before(const Signal& s, std::size_t from, const IrpDecode& decode) {
  const IrpDecoder& dec = *decode.decoder;
  const int first = decode.intro_frames > 0 || dec.repeat_count == 0 ? 0 : dec.intro_count;
  const double gap = s.d[from - 1];
  if (from > kMaxNoise || gap < kNoiseGapUs || gap < dec.pieces[first].free_gap) return false;
  for (std::size_t i = 0; i + 1 < from; ++i) {
    if (s.d[i] >= gap) return false;
  }
  for (int start = 0; start < 2; ++start) {
    // A lead mark tells alone; a bit needs its mark and space.
    if (!dec.starts[start]) continue;
    const IrpDecodePiece& piece = dec.pieces[start == 0 ? 0 : dec.intro_count];
    if (dec.steps[piece.first].kind == IrpDecodeStepKind::kMark) {
      if (s.d[0] >= dec.first_low[start] && s.d[0] <= dec.first_high[start]) return false;
    } else if (opens_with_own_symbol(dec, dec.steps[piece.first], s) ||
               2 * from >= s.total - from - decode.unread) {
      // Without a lead mark to tell them apart, a burst half as long as
      // what was read after it may be a frame of another code.
      return false;
    }
  }
  return true;
}

// decode_table, skipping what comes before the first frame when nothing
// reads from the signal's start.
bool decode_skipping(const IrpDecodeTable& table, const Signal& s, double hz, bool any_carrier,
                     Workspace* ws, IrpDecode* decode) {
  if (decode_table(table, s, hz, any_carrier, ws, decode)) return true;
  for (std::size_t from = 2; from <= kMaxNoise && from + 2 <= s.total; from += 2) {
    if (decode_table(table, rest_of(s, from), hz, any_carrier, ws, decode) &&
        noise_before(s, from, *decode)) {
      decode->skipped = from;
      return true;
    }
  }
  *decode = IrpDecode{};
  return false;
}

bool decode_signal(const IrpDecodeTable& table, const IrSignal& signal, bool any_carrier,
                   IrpDecode* decode) {
  Signal s{};
  if (!valid_signal(signal, &s, any_carrier)) {
    *decode = IrpDecode{};
    return false;
  }
  Workspace ws;
  return decode_skipping(table, s, signal.frequency_hz, any_carrier, &ws, decode);
}

}  // namespace
}  // namespace irp_decode_internal

using irp_decode_internal::Attempt;
using irp_decode_internal::carrier_fits;
using irp_decode_internal::decode_row;
using irp_decode_internal::decode_signal;
using irp_decode_internal::decode_skipping;
using irp_decode_internal::fill;
using irp_decode_internal::rest_of;
using irp_decode_internal::Signal;
using irp_decode_internal::valid_signal;
using irp_decode_internal::Workspace;

bool irp_decode_with(const IrpDecoder& decoder, const IrSignal& signal, IrpDecode* decode) {
  *decode = IrpDecode{};
  Signal s{};
  if (decoder.tree == nullptr || !valid_signal(signal, &s) ||
      !carrier_fits(decoder, signal.frequency_hz)) {
    return false;
  }
  Workspace ws;
  ws.caches.clear();
  const Attempt* best = decode_row(decoder, s, &ws);
  if (best == nullptr) return false;
  fill(decoder, *best, 0, decode);
  return true;
}

bool irp_decode(const IrpDecodeTable& table, const IrSignal& signal, IrpDecode* decode) {
  return decode_signal(table, signal, false, decode);
}

bool irp_decode(const IrSignal& signal, IrpDecode* decode) {
  return irp_decode(irp_decode_table(), signal, decode);
}

bool irp_decode_any_carrier(const IrpDecodeTable& table, const IrSignal& signal,
                            IrpDecode* decode) {
  return decode_signal(table, signal, true, decode);
}

bool irp_decode_any_carrier(const IrSignal& signal, IrpDecode* decode) {
  return irp_decode_any_carrier(irp_decode_table(), signal, decode);
}

bool irp_decode_codes(const IrpDecodeTable& table, const IrSignal& signal, IrpDecodeCodes* codes) {
  codes->count = 0;
  codes->skipped = 0;
  codes->unread = 0;
  Signal s{};
  if (!valid_signal(signal, &s)) return false;
  Workspace ws;
  // Each code is decoded from where the one before it stopped reading.
  std::size_t from = 0;
  while (codes->count < kIrpMaxCodes && from < s.total && (from & 1) == 0) {
    IrpDecode& code = codes->codes[codes->count];
    if (!decode_skipping(table, rest_of(s, from), signal.frequency_hz, false, &ws, &code)) break;
    ++codes->count;
    from = s.total - code.unread;
  }
  if (codes->count == 0) return false;
  codes->skipped = codes->codes[0].skipped;
  codes->unread = s.total - from;
  return true;
}

bool irp_decode_codes(const IrSignal& signal, IrpDecodeCodes* codes) {
  return irp_decode_codes(irp_decode_table(), signal, codes);
}

namespace {

// Text appended to a buffer of `size`, cut short to fit with its NUL.
struct TextOut {
  char* text;
  std::size_t size;
  std::size_t length;

  void put(const char* s) {
    while (*s != '\0' && length + 1 < size) text[length++] = *s++;
    text[length] = '\0';
  }

  void put(long long v) {
    char digits[24];
    std::size_t n = sizeof digits - 1;
    digits[n] = '\0';
    // Unsigned, so that the lowest value turns positive too.
    unsigned long long u =
        v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
      digits[--n] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (v < 0) digits[--n] = '-';
    put(digits + n);
  }
};

}  // namespace

std::size_t irp_format_decode(const IrpDecode& decode, char* text, std::size_t size) {
  if (size == 0) return 0;
  text[0] = '\0';
  TextOut out{text, size, 0};
  if (decode.decoder == nullptr || decode.decoder->tree == nullptr) {
    out.put("unknown");
    return out.length;
  }
  const IrpTree& tree = *decode.decoder->tree;
  out.put(decode.decoder->name);
  for (std::uint8_t n = 0; n < decode.value_count && n < tree.parameter_count; ++n) {
    out.put(" ");
    out.put(tree.names[tree.parameters[n].name]);
    out.put("=");
    out.put(static_cast<long long>(decode.values[n]));
  }
  return out.length;
}
