// SPDX-License-Identifier: MIT
// Reading a signal's durations against the nominal ones a row sends:
// the gaps that close a piece, and the symbols of a bit coding (pulse
// distance, bi-phase, any other) read nearest first.
#include <cmath>
#include <cstdint>

#include "irp/decode.h"
#include "irp/decode_reader.h"

namespace irp_decode_internal {

// Closes a piece: its last duration, a gap, fits; or it is the signal's
// last gap, which may have any length.
bool close_final(const Signal& s, Cursor* c, double free_gap) {
  if (c->sign == 0) return true;
  if (c->sign < 0) {
    // A row whose frames are known to come with gaps of their own: any gap
    // clearly longer than what the frame holds ends it.
    if (free_gap > 0 && c->i < c->end && sign_at(*c) < 0 && s.d[c->i] >= free_gap) {
      const double x = s.d[c->i];
      const double e = c->extent ? c->t + x - (c->ref + c->pending) : x - c->pending;
      c->free_closed = !(std::fabs(e) <= tolerance(*c, c->pending)) && c->i + 1 < s.total;
      c->t += s.d[c->i++];
      if (c->extent) c->ref = c->t;
      c->sign = 0;
      c->pending = 0;
      c->extent = false;
      return true;
    }
    const bool ended = c->i == s.total && c->end == s.total;
    const bool last = c->i + 1 == s.total && c->i < c->end && sign_at(*c) < 0;
    if (ended || last) {
      if (last) c->t += s.d[c->i++];
      if (c->extent) c->ref = c->t;
      c->sign = 0;
      c->pending = 0;
      c->extent = false;
      return true;
    }
  }
  double e = 0;
  return close(s, c, &e);
}

// Pulse distance: one mark, then the space picks the symbol. The nearest
// space wins, measured from where the mark began, so a mark learned long
// and its space short still read as sent.
int read_distance(const IrpDecodeBitCoding& coding, const Signal& s, Cursor* c) {
  // On locals: this runs once per bit of most codes.
  std::size_t i = c->i;
  double t = c->t;
  if (c->sign < 0) {
    if (c->extent) {
      Cursor at = *c;
      double e = 0;
      if (!close(s, &at, &e)) return -1;
      *c = at;
      i = c->i;
      t = c->t;
    } else {
      if (i >= c->end || ((i - c->begin) & 1) == 0) return -1;
      const double gap = s.d[i];
      if (!(std::fabs(gap - c->pending) <= tolerance(*c, c->pending))) return -1;
      t += gap;
      ++i;
    }
  }
  if (i + 1 >= c->end || ((i - c->begin) & 1) != 0) return -1;
  const double mark = s.d[i];
  const double space = s.d[i + 1];
  const double e_mark = mark - coding.mark;
  const bool outlier = !(std::fabs(e_mark) <= coding.mark_tolerance);
  if (outlier &&
      !(c->outliers < kMaxOutliers && std::fabs(e_mark) <= 1.5 * coding.mark_tolerance)) {
    return -1;
  }
  int best = -1;
  double best_score = 0;
  for (std::uint8_t k = 0; k < coding.symbol_count; ++k) {
    const double e_space = space - coding.symbols[k].us[1];
    // A stretched mark's space is often short by as much: its end counts.
    if (!(std::fabs(e_space) <= coding.space_tolerance[k]) &&
        !(outlier && std::fabs(e_mark + e_space) <= coding.space_tolerance[k])) {
      continue;
    }
    const double score = std::fabs(e_mark + e_space);
    if (best < 0 || score < best_score) {
      best = k;
      best_score = score;
    }
  }
  if (best < 0) return -1;
  c->i = i + 2;
  c->t = t + mark + space;
  c->outliers = static_cast<std::uint8_t>(c->outliers + (outlier ? 1 : 0));
  c->sign = 0;
  c->pending = 0;
  c->extent = false;
  return best;
}

// Bi-phase: what is being built either joins the symbol's first half or
// ends before it, and the durations say which. One duration or two are
// matched, the nearer reading kept when both would fit.
int read_biphase(const IrpDecodeBitCoding& coding, bool closes, const Signal& s, Cursor* c) {
  const double h = coding.half;
  const int first_on = coding.symbols[0].first_on ? 0 : 1;  // the symbol whose first half is a mark
  std::size_t i = c->i;
  double t = c->t;
  int sign = c->sign;  // of the tail left pending
  int symbol = -1;
  if (i >= c->end) return -1;
  if (c->sign == 0) {
    // The first half starts a duration and the second ends it.
    const int at = ((i - c->begin) & 1) == 0 ? 1 : -1;
    if (!(std::fabs(s.d[i] - h) <= coding.mark_tolerance)) return -1;
    symbol = at > 0 ? first_on : 1 - first_on;
    t += s.d[i++];
    sign = -at;
  } else {
    const double x = s.d[i];
    const double joined = c->pending + h;
    const double e_joined = std::fabs(x - joined);
    const bool joins = e_joined <= tolerance(*c, joined);
    const bool ends = std::fabs(x - c->pending) <= tolerance(*c, c->pending) && i + 1 < c->end &&
                      std::fabs(s.d[i + 1] - h) <= coding.mark_tolerance;
    if (joins && (!ends || e_joined <= std::fabs(s.d[i + 1] - h))) {
      // The first half joins: the symbol starts with the pending sign.
      symbol = c->sign > 0 ? first_on : 1 - first_on;
      t += x;
      ++i;
      sign = -c->sign;
    } else if (ends) {
      symbol = c->sign > 0 ? 1 - first_on : first_on;
      t += x + s.d[i + 1];
      i += 2;
      sign = c->sign;
    } else {
      return -1;
    }
  }
  // The second half is pending now.
  if (closes) {
    if (i >= c->end || !(std::fabs(s.d[i] - h) <= coding.mark_tolerance)) return -1;
    t += s.d[i++];
    sign = 0;
  } else if (i < c->end && !(s.d[i] >= 0.9 * h - 150) && !(i + 1 == s.total && sign < 0)) {
    return -1;  // too short to hold it, and not the signal's last gap
  }
  c->i = i;
  c->t = t;
  c->sign = sign;
  c->pending = sign != 0 ? h : 0;
  c->extent = false;
  c->lone = false;
  return symbol;
}

namespace {

// Whether the duration at `i`, which what is pending (of `sign`) would
// close, is clearly nearer that and one more symbol of the same sign: off
// by under half as much. Near the middle it may be a stretched mark, read
// at the first length that fits.
bool longer_is_nearer(const IrpDecodeBitCoding& coding, const Signal& s, const Cursor& c,
                      std::size_t i, int sign, double pending) {
  if (i >= c.end || (((i - c.begin) & 1) == 0 ? 1 : -1) != sign) return false;
  const double now = std::fabs(s.d[i] - pending);
  // Not closing there either way.
  if (!(now <= tolerance(c, pending))) return false;
  for (std::uint8_t k = 0; k < coding.symbol_count; ++k) {
    const IrpDecodeSymbol& symbol = coding.symbols[k];
    if ((symbol.first_on ? 1 : -1) == sign &&
        2 * std::fabs(s.d[i] - pending - symbol.us[0]) < now) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Symbols of one duration each, left pending (the next closes it): the
// first whose duration what follows can hold is read, as read_symbol's
// trials, which score these alike, would read it.
int read_single(const IrpDecodeBitCoding& coding, const Signal& s, Cursor* c) {
  Cursor closed;
  bool tried = false, fits = false;  // closing what is pending, which is the same for every symbol
  // A clearly nearer longer length first, as read_singles.
  const bool longer =
      !s.first_fit && c->sign != 0 && longer_is_nearer(coding, s, *c, c->i, c->sign, c->pending);
  for (int pass = longer ? 0 : 1; pass < 2; ++pass) {
    for (std::uint8_t k = 0; k < coding.symbol_count; ++k) {
      const IrpDecodeSymbol& symbol = coding.symbols[k];
      const int sign = symbol.first_on ? 1 : -1;
      const Cursor* from = c;
      if (c->sign != 0 && c->sign != sign) {
        if (pass == 0) continue;
        if (!tried) {
          closed = *c;
          double e = 0;
          fits = close(s, &closed, &e);
          tried = true;
        }
        if (!fits) continue;
        from = &closed;
      }
      const double pending = from->sign == sign ? from->pending + symbol.us[0] : symbol.us[0];
      const std::size_t i = from->i;
      if (i < from->end && (sign_at(*from) != sign || (!(s.d[i] >= 0.9 * pending - 150) &&
                                                       !(i + 1 == s.total && sign < 0)))) {
        continue;
      }
      tell_longer(s, pass == 0);
      if (from != c) *c = closed;
      if (c->sign == sign) {
        c->pending = pending;
        c->lone = false;
      } else {
        c->sign = sign;
        c->pending = pending;
      }
      return k;
    }
  }
  return -1;
}

int read_singles(const IrpDecodeBitCoding& coding, const Signal& s, Cursor* c, int count,
                 std::uint64_t* bits) {
  // On locals: what close() and read_single would change, nothing pending
  // being an extent or a lone mark.
  std::size_t i = c->i;
  double t = c->t;
  int sign = c->sign;
  double pending = c->pending;
  const std::size_t begin = c->begin, end = c->end;
  std::uint64_t raw = 0;
  int n = 0;
  for (; n < count; ++n) {
    // Closing what is pending is the same for every symbol: told once.
    int closes = -1;
    int read = -1;
    // A run of one sign closes at the length it is clearly nearest: a mark
    // of 14 units, within the tolerance of 13, is not 13 and a unit of the
    // next. When going on cannot read, it closes where it fits.
    const bool longer =
        !s.first_fit && sign != 0 && longer_is_nearer(coding, s, *c, i, sign, pending);
    for (int pass = longer ? 0 : 1; pass < 2 && read < 0; ++pass) {
      for (std::uint8_t k = 0; k < coding.symbol_count && read < 0; ++k) {
        const IrpDecodeSymbol& symbol = coding.symbols[k];
        const int next = symbol.first_on ? 1 : -1;
        std::size_t at = i;
        double held = sign == next ? pending + symbol.us[0] : symbol.us[0];
        if (sign != 0 && sign != next) {
          if (pass == 0) continue;
          if (closes < 0) {
            closes = i < end && (((i - begin) & 1) == 0 ? 1 : -1) == sign &&
                     std::fabs(s.d[i] - pending) <= tolerance(*c, pending);
          }
          if (closes == 0) continue;
          at = i + 1;
          held = symbol.us[0];
        }
        if (at < end && ((((at - begin) & 1) == 0 ? 1 : -1) != next ||
                         (!(s.d[at] >= 0.9 * held - 150) && !(at + 1 == s.total && next < 0)))) {
          continue;
        }
        if (at != i) t += s.d[i];
        i = at;
        sign = next;
        pending = held;
        read = k;
        tell_longer(s, pass == 0);
      }
    }
    if (read < 0) break;
    raw |= static_cast<std::uint64_t>(read & 1) << n;
  }
  if (n > 0) {
    c->i = i;
    c->t = t;
    c->sign = sign;
    c->pending = pending;
  }
  *bits = raw;
  return n;
}

// Symbols of a mark then a space each (pulse width), the space closed by
// what follows, nothing pending but a space or a joined mark: read_nearest's
// trials worked out on the two durations in place, scored alike.
int read_pair(const IrpDecodeBitCoding& coding, const Signal& s, Cursor* c) {
  Cursor at = *c;
  double e = 0;
  if (at.sign < 0 && !close(s, &at, &e)) return -1;
  const std::size_t i = at.i;
  if (i + 1 >= at.end || sign_at(at) != 1) return -1;
  const double mark = s.d[i];
  const double space = s.d[i + 1];
  const bool joined = at.sign > 0;
  int best = -1;
  double best_score = 0;
  for (std::uint8_t k = 0; k < coding.symbol_count; ++k) {
    const IrpDecodeSymbol& symbol = coding.symbols[k];
    const double nominal = joined ? at.pending + symbol.us[0] : symbol.us[0];
    const double e_mark = mark - nominal;
    if (!(std::fabs(e_mark) <= tolerance(at, nominal))) continue;
    const double e_space = space - symbol.us[1];
    if (!(std::fabs(e_space) <= tolerance(at, symbol.us[1]))) continue;
    double drift = e_mark;
    double score = std::fabs(drift);
    drift += e_space;
    score += std::fabs(drift);
    if (best < 0 || score < best_score) {
      best = k;
      best_score = score;
    }
  }
  if (best < 0) return -1;
  at.t += mark;
  at.t += space;
  at.i = i + 2;
  at.sign = 0;
  at.pending = 0;
  at.extent = false;
  at.lone = false;
  *c = at;
  return best;
}

// Reads one symbol: tries each, keeps the one whose edges fall nearest.
// `closes`: what follows starts with the other sign than the symbol ends
// with, so its last duration can be matched now.
int read_nearest(const IrpDecodeBitCoding& coding, bool closes, const Signal& s, Cursor* c) {
  int best = -1;
  double best_score = 0;
  Cursor best_cursor{};
  for (std::uint8_t k = 0; k < coding.symbol_count; ++k) {
    const IrpDecodeSymbol& symbol = coding.symbols[k];
    Cursor at = *c;
    double drift = 0, score = 0, e = 0;
    bool fits = true;
    int sign = symbol.first_on ? 1 : -1;
    // What was being built before this symbol closes alike for all:
    // it does not count towards the score.
    if (at.sign != 0 && at.sign != sign && !close(s, &at, &e)) continue;
    for (std::uint8_t j = 0; j < symbol.count && fits; ++j, sign = -sign) {
      if (at.sign != 0 && at.sign != sign) {
        fits = close(s, &at, &e);
        drift += e;
        score += std::fabs(drift);
      }
      if (at.sign == sign) {
        at.pending += symbol.us[j];
        at.lone = false;
      } else {
        at.sign = sign;
        at.pending = symbol.us[j];
      }
    }
    if (!fits) continue;
    if (closes) {
      if (!close(s, &at, &e)) continue;
      drift += e;
      score += std::fabs(drift);
    } else if (at.i < at.end &&
               (sign_at(at) != at.sign || (!(s.d[at.i] >= 0.9 * at.pending - 150) &&
                                           !(at.i + 1 == s.total && at.sign < 0)))) {
      // The signal's duration is too short to hold this symbol's last,
      // unless it is the signal's last gap, which may have any length.
      continue;
    }
    if (best < 0 || score < best_score) {
      best = k;
      best_score = score;
      best_cursor = at;
    }
  }
  if (best >= 0) *c = best_cursor;
  return best;
}

}  // namespace irp_decode_internal
