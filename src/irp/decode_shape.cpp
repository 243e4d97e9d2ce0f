// SPDX-License-Identifier: MIT
// The shapes of rows' pieces: the windows a piece's first two durations
// fall in, the keys rows whose bodies read alike share, which rows only
// a closing gap tells apart, and the index of rows by first duration.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "ircode/numbers.h"
#include "irp/decode.h"
#include "irp/decode_reader.h"

namespace irp_decode_internal {

// The window of a piece's first duration: its leading marks, joined to
// the first mark of the first field's symbol. False when it cannot tell.
bool Builder::first_window(const IrpDecodePiece& piece, double* low, double* high) const {
  double lead = 0;
  for (std::size_t j = piece.first; j < static_cast<std::size_t>(piece.first) + piece.count; ++j) {
    const IrpDecodeStep& step = steps[j];
    if (step.kind == IrpDecodeStepKind::kAssignment) continue;
    if (step.kind == IrpDecodeStepKind::kMark) {
      lead += step.us;
      continue;
    }
    double least = lead, most = lead;
    if (step.kind == IrpDecodeStepKind::kField) {
      if (step.width <= 0) return false;
      const IrpDecodeBitCoding& coding = codings[step.coding];
      least = 1e300;
      most = 0;
      for (std::uint8_t s = 0; s < coding.symbol_count; ++s) {
        const IrpDecodeSymbol& symbol = coding.symbols[s];
        if (symbol.first_on && symbol.count < 2) return false;  // a lone mark joins what follows
        const double first = lead + (symbol.first_on ? symbol.us[0] : 0);
        if (first < least) least = first;
        if (first > most) most = first;
      }
    }
    if (least <= 0) return false;
    *low = least - tolerance(*d, least);
    *high = most + tolerance(*d, most);
    return true;
  }
  return false;
}

// The window of a piece's second duration, when it is the lead-in's
// space: leading marks, then spaces, then what starts with a mark.
bool Builder::second_window(const IrpDecodePiece& piece, double* low, double* high) const {
  const std::size_t end = static_cast<std::size_t>(piece.first) + piece.count;
  std::size_t j = piece.first;
  const auto skip = [&] {
    while (j < end && steps[j].kind == IrpDecodeStepKind::kAssignment) ++j;
  };
  skip();
  if (j == end || steps[j].kind != IrpDecodeStepKind::kMark) return false;
  while (j < end && (steps[j].kind == IrpDecodeStepKind::kMark ||
                     steps[j].kind == IrpDecodeStepKind::kAssignment)) {
    ++j;
  }
  double space = 0;
  while (j < end && (steps[j].kind == IrpDecodeStepKind::kSpace ||
                     steps[j].kind == IrpDecodeStepKind::kAssignment)) {
    space += steps[j++].us;
  }
  skip();
  if (space <= 0 || j == end) return false;
  const IrpDecodeStep& next = steps[j];
  const bool mark_next = next.kind == IrpDecodeStepKind::kMark ||
                         (next.kind == IrpDecodeStepKind::kField && next.width > 0 &&
                          codings[next.coding].first_sign > 0);
  if (!mark_next) return false;
  *low = space - tolerance(*d, space);
  *high = space + tolerance(*d, space);
  return true;
}

namespace {

// round_to_int64's value, without its call for the durations keys are made
// of: a + 0.5 is exact below 2^52 but for a just under 0.5.
std::int64_t rounded(double x) {
  const double a = std::fabs(x);
  if (!(a < 4503599627370496.0)) return round_to_int64(x);
  const std::int64_t r = a < 0.5 ? 0 : static_cast<std::int64_t>(a + 0.5);
  return x < 0 ? -r : r;
}

}  // namespace

// A piece's durations and its runs of bits (fields of one bit coding, one
// after the other) before the gaps that close it, as a key; 0 when a
// width is known only once read.
std::uint64_t Builder::layout_key(const IrpDecodePiece& piece, bool* last_closes) const {
  std::uint64_t key = 1469598103934665603u;
  const auto mix = [&key](std::uint64_t x) { key = (key ^ x) * 1099511628211u; };
  std::uint64_t run_coding = 0;
  int run_bits = 0, bits = 0;
  const auto flush = [&] {
    if (run_bits == 0) return;
    mix(run_coding);
    mix(static_cast<std::uint64_t>(run_bits));
    run_bits = 0;
  };
  *last_closes = false;
  for (std::size_t j = piece.first; j < piece.closing; ++j) {
    const IrpDecodeStep& step = steps[j];
    if (step.kind == IrpDecodeStepKind::kAssignment) continue;
    *last_closes = false;
    if (step.kind == IrpDecodeStepKind::kField) {
      if (step.width < 0) return 0;
      const std::uint64_t coding = codings[step.coding].key;
      if (run_bits > 0 && coding != run_coding) flush();
      run_coding = coding;
      run_bits += step.width;
      bits += step.width;
      *last_closes = step.closes_after;
      continue;
    }
    flush();
    mix(static_cast<std::uint64_t>(step.kind) + 16);
    mix(static_cast<std::uint64_t>(rounded(step.us * 100)));
  }
  flush();
  if (bits > static_cast<int>(kPieceBitsRoom) * 64) return 0;
  return key | 1;
}

// The same read with the row's tolerance: rows whose bodies have the key
// read them alike.
std::uint64_t Builder::body_key(const IrpDecodePiece& piece) const {
  bool last_closes = false;
  const std::uint64_t layout = layout_key(piece, &last_closes);
  if (layout == 0) return 0;
  std::uint64_t key = (layout ^ tolerance_key()) * 1099511628211u;
  key = (key ^ (last_closes ? 0xC105E : 0)) * 1099511628211u;
  if (piece.fixed_in_body) {
    std::uint64_t at = 0;
    for (std::size_t j = piece.first; j < piece.closing; ++j) {
      const IrpDecodeStep& step = steps[j];
      if (step.kind != IrpDecodeStepKind::kField) continue;
      if (step.fixed) {
        key = (key ^ (at << 8 | static_cast<std::uint64_t>(step.width))) * 1099511628211u;
        key = (key ^ step.fixed_bits) * 1099511628211u;
      }
      at += static_cast<std::uint64_t>(step.width);
    }
    key = (key ^ 0xF15ED) * 1099511628211u;
  }
  return key | 1;
}

bool Builder::fixed_in_body(const IrpDecodePiece& piece) const {
  bool single = false, fixed = false;
  for (std::size_t j = piece.first; j < piece.closing; ++j) {
    const IrpDecodeStep& step = steps[j];
    if (step.kind != IrpDecodeStepKind::kField) continue;
    fixed = fixed || step.fixed;
    single = single || one_duration_symbols(codings[step.coding]);
  }
  return single && fixed;
}

namespace {

// A piece's body key, and the gaps that close it: their total, or the
// extent.
struct Body {
  std::uint64_t key;
  double gap;
  bool extent;
};

Body body_of(const IrpDecoder& dec, const IrpDecodePiece& piece) {
  Body body{piece.layout, 0, false};
  for (std::size_t j = static_cast<std::size_t>(piece.first) + piece.count; j > piece.closing;) {
    const IrpDecodeStep& step = dec.steps[--j];
    if (step.kind == IrpDecodeStepKind::kExtent) {
      body.extent = true;
      body.gap = step.us;
    } else if (step.kind == IrpDecodeStepKind::kSpace && !body.extent) {
      body.gap += step.us;
    }
  }
  return body;
}

}  // namespace

namespace {

// Whether pieces of one body are told apart by their closing gaps alone,
// by the tolerance of `dec`, the row that has `body`.
bool told_apart(const IrpDecoder& dec, const Body& body, const Body& theirs) {
  const double longer = body.gap > theirs.gap ? body.gap : theirs.gap;
  return theirs.extent != body.extent || std::fabs(theirs.gap - body.gap) > tolerance(dec, longer);
}

}  // namespace

// Whether the gap that closes one of the row's pieces is all that tells it
// from a piece of the same body, of this row or another: then its frames
// must close with their own gaps.
bool gap_tells_apart(const IrpDecoder* rows, std::size_t count, std::size_t row) {
  const IrpDecoder& dec = rows[row];
  const int pieces = dec.intro_count + dec.repeat_count + dec.ending_count;
  for (int p = 0; p < pieces; ++p) {
    const Body body = body_of(dec, dec.pieces[p]);
    if (body.key == 0) continue;
    for (std::size_t m = 0; m < count; ++m) {
      const IrpDecoder& other = rows[m];
      if (other.tree == nullptr) continue;
      const int others = other.intro_count + other.repeat_count + other.ending_count;
      for (int q = 0; q < others; ++q) {
        if (m == row && q == p) continue;
        const Body theirs = body_of(other, other.pieces[q]);
        if (theirs.key == body.key && told_apart(dec, body, theirs)) return true;
      }
    }
  }
  return false;
}

void gaps_tell_apart(const IrpDecoder* rows, std::size_t count, bool* tells) {
  // Every piece with a body, sorted by its key: only pieces of one key
  // are compared.
  struct Piece {
    Body body;
    std::uint32_t row;
    std::uint32_t piece;
  };
  std::size_t room = 0;
  for (std::size_t m = 0; m < count; ++m) {
    room += rows[m].intro_count + rows[m].repeat_count + rows[m].ending_count;
  }
  std::unique_ptr<Piece[]> all(new (std::nothrow) Piece[room > 0 ? room : 1]);
  if (all == nullptr) {  // no room to sort: row by row, every piece with every other
    for (std::size_t m = 0; m < count; ++m) {
      tells[m] = rows[m].tree != nullptr && gap_tells_apart(rows, count, m);
    }
    return;
  }
  std::size_t total = 0;
  for (std::size_t m = 0; m < count; ++m) {
    tells[m] = false;
    const IrpDecoder& dec = rows[m];
    if (dec.tree == nullptr) continue;
    const int pieces = dec.intro_count + dec.repeat_count + dec.ending_count;
    for (int p = 0; p < pieces; ++p) {
      const Body body = body_of(dec, dec.pieces[p]);
      if (body.key != 0) {
        all[total++] = Piece{body, static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(p)};
      }
    }
  }
  std::sort(all.get(), all.get() + total,
            [](const Piece& a, const Piece& b) { return a.body.key < b.body.key; });
  for (std::size_t first = 0, end = 0; first < total; first = end) {
    end = first + 1;
    while (end < total && all[end].body.key == all[first].body.key) ++end;
    for (std::size_t i = first; i < end; ++i) {
      const Piece& mine = all[i];
      if (tells[mine.row]) continue;
      for (std::size_t j = first; j < end; ++j) {
        if (j != i && told_apart(rows[mine.row], mine.body, all[j].body)) {
          tells[mine.row] = true;
          break;
        }
      }
    }
  }
}

}  // namespace irp_decode_internal

std::size_t irp_index_bucket(double us) {
  // Sixteen a doubling, from 1 us to 65 ms and past: the doubling by
  // halving (exact), the sixteenth against 2^(k/16).
  static constexpr double kSixteenths[15] = {
      1.0442737824274138, 1.0905077326652577, 1.1387886347566916, 1.189207115002721,
      1.241857812073484,  1.2968395546510096, 1.3542555469368927, 1.4142135623730951,
      1.4768261459394993, 1.5422108254079407, 1.6104903319492543, 1.681792830507429,
      1.7562521603732995, 1.8340080864093424, 1.9152065613971474};
  if (!(us > 1)) return 0;
  if (!(us < 65536)) return kIrpIndexBuckets - 1;
  std::size_t bucket = 0;
  while (us >= 2) {
    us /= 2;
    bucket += 16;
  }
  for (double sixteenth : kSixteenths) {
    if (!(us >= sixteenth)) break;
    ++bucket;
  }
  return bucket < kIrpIndexBuckets ? bucket : kIrpIndexBuckets - 1;
}
