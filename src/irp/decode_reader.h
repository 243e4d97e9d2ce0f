// SPDX-License-Identifier: MIT
// What the decoder's stages share: the builder of a row's decoder, the
// signal and the cursor read through it, what a reading keeps and the
// room a decode reads in. Inside the decoder only; irp/decode.h is what
// the rest of the program sees.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "irp/decode.h"

namespace irp_decode_internal {

// Bits a piece's reading keeps for the rows that share it: 64 a word.
inline constexpr std::size_t kPieceBitsRoom = 4;

// How far a duration may be from its nominal length, either way, for the
// row being made or read.
inline double tolerance(const IrpDecoder& d, double nominal) {
  return d.absolute_tolerance + d.relative_tolerance * nominal;
}

// A mark no other mark could be at its place (a bit's mark of pulse
// distance, a stop mark) may be off by half as much again, once a piece:
// learners stretch a mark here and there (784 us for 564).
inline constexpr std::uint8_t kMaxOutliers = 1;

// Whether every symbol of `coding` is one duration (Lutron's <-1|1>).
inline bool one_duration_symbols(const IrpDecodeBitCoding& coding) {
  bool ones = coding.symbol_count > 0;
  for (std::uint8_t k = 0; k < coding.symbol_count; ++k)
    ones = ones && coding.symbols[k].count == 1;
  return ones;
}

inline std::uint64_t mask_of(int width) {
  if (width <= 0) return 0;
  return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
}

inline int popcount(std::uint64_t value) {
  value -= (value >> 1) & 0x5555555555555555u;
  value = (value & 0x3333333333333333u) + ((value >> 2) & 0x3333333333333333u);
  value = (value + (value >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((value * 0x0101010101010101u) >> 56);
}

// The `width` bits of x from bit `offset` up, complemented first when asked.
inline std::uint64_t field_bits(std::int64_t x, bool complement, int width, int offset) {
  std::uint64_t v = static_cast<std::uint64_t>(complement ? ~x : x);
  v = offset >= 64 ? 0 : v >> offset;
  return v & mask_of(width);
}

// Makes one row's decoder: its stream walked into steps and pieces, its
// bit codings into symbols (decode_build.cpp); each piece's windows and
// keys (decode_shape.cpp).
struct Builder {
  const IrpTree& tree;
  IrpDecoder* d;
  char* error;
  std::size_t error_size;
  IrpDecodeBitCoding* codings;
  IrpDecodeSymbol (*symbols)[kIrpMaxSymbols];  // each bit coding's
  IrpDecodeStep* steps;
  IrpDecodeName* names;
  IrpDecodePiece* pieces;  // as many as kIrpMaxDecodePieces
  std::uint8_t pass = 0;   // 0 intro, 1 repeat, 2 ending
  bool ended[3] = {};      // a pass stopped by a written `[]`
  bool repeat_found = false;
  std::uint16_t piece_first = 0;
  bool compiled[kIrpMaxBitCodings] = {};

  bool fail(const char* why);
  std::uint64_t tolerance_key() const;
  double unit_us() const;
  double duration_us(const IrpItem& item) const;
  bool constant(std::uint16_t expression, std::int64_t* value) const;
  bool symbol_add(IrpDecodeSymbol* symbol, bool on, double us);
  bool symbol_items(const IrpItem& group, int outer, IrpDecodeSymbol* symbol);
  bool compile_coding(std::uint16_t index, int outer);
  IrpDecodeStep* add_step(IrpDecodeStepKind kind, const IrpItem& item);
  bool close_piece();
  bool field(const IrpItem& item, std::uint16_t coding);
  bool walk(const IrpItem& parent, std::uint16_t coding);
  bool group(const IrpItem& item, int enclosing);
  bool has_ending_alternative(const IrpItem& group, int depth) const;
  std::int8_t first_sign(std::size_t j, std::size_t end) const;
  std::uint32_t uses(std::uint16_t index, int depth) const;
  bool finish();

  // decode_shape.cpp
  bool first_window(const IrpDecodePiece& piece, double* low, double* high) const;
  bool second_window(const IrpDecodePiece& piece, double* low, double* high) const;
  std::uint64_t layout_key(const IrpDecodePiece& piece, bool* last_closes) const;
  std::uint64_t body_key(const IrpDecodePiece& piece) const;
  bool fixed_in_body(const IrpDecodePiece& piece) const;
};

struct Signal {
  const double* d;
  std::size_t once;
  std::size_t total;
  // Set when a run of one-duration symbols was read longer than the first
  // length that fits; none: not told.
  bool* longer_taken = nullptr;
  // Such runs close at the first length that fits, not the nearest; the
  // decode's caches are not used.
  bool first_fit = false;
};

// A reading kept for others to reuse keeps whether it took a run longer,
// and tells it again each time it is reused: begin_longer() before it,
// end_longer() after (what it took), tell_longer() on reuse.
inline bool begin_longer(const Signal& s) {
  if (s.longer_taken == nullptr) return false;
  const bool before = *s.longer_taken;
  *s.longer_taken = false;
  return before;
}
inline bool end_longer(const Signal& s, bool before) {
  if (s.longer_taken == nullptr) return false;
  const bool took = *s.longer_taken;
  *s.longer_taken = took || before;
  return took;
}
inline void tell_longer(const Signal& s, bool took) {
  if (took && s.longer_taken != nullptr) *s.longer_taken = true;
}

// A place in the signal, and the nominal duration being built there:
// same-sign steps join until one of the other sign closes it.
// Packed tight: a decode copies cursors often.
struct Cursor {
  std::size_t i;      // the next duration
  std::size_t begin;  // the part being read: durations alternate from here
  std::size_t end;
  double t;    // signal time at durations[i]
  double ref;  // where the next extent counts from
  // The duration being built: its nominal length (for an extent, the total
  // since `ref`), and its sign, +1, -1, 0 for none.
  double pending;
  double absolute;  // the row's tolerance (IrpDecoder)
  double relative;
  int sign;
  bool extent;
  bool lone;              // it is a mark step's alone, not a piece's first duration
  std::uint8_t outliers;  // durations of the piece read with outlier_tolerance
  bool free_closed;       // the piece closed with a free gap, not its own
};

inline double tolerance(const Cursor& c, double nominal) {
  return c.absolute + c.relative * nominal;
}
inline double outlier_tolerance(const Cursor& c, double nominal) {
  return 1.5 * tolerance(c, nominal);
}

inline int sign_at(const Cursor& c) { return ((c.i - c.begin) & 1) == 0 ? 1 : -1; }

// Matches the duration being built against the next one of the signal.
inline bool close(const Signal& s, Cursor* c, double* error) {
  if (c->i >= c->end || sign_at(*c) != c->sign) return false;
  const double x = s.d[c->i];
  const double e = c->extent ? c->t + x - (c->ref + c->pending) : x - c->pending;
  if (!(std::fabs(e) <= tolerance(*c, c->pending))) {
    if (!(c->lone && c->sign > 0 && c->outliers < kMaxOutliers &&
          std::fabs(e) <= outlier_tolerance(*c, c->pending))) {
      return false;
    }
    ++c->outliers;
  }
  c->lone = false;
  c->t += x;
  ++c->i;
  if (c->extent) c->ref = c->t;
  c->sign = 0;
  c->pending = 0;
  c->extent = false;
  *error = e;
  return true;
}

inline bool push(const Signal& s, Cursor* c, int sign, double us) {
  if (c->sign == sign) {
    c->pending += us;
    c->lone = false;
    return true;
  }
  double e = 0;
  if (c->sign != 0 && !close(s, c, &e)) return false;
  c->sign = sign;
  c->pending = us;
  c->lone = false;
  return true;
}

inline bool push_extent(const Signal& s, Cursor* c, double us) {
  double e = 0;
  if (c->sign == 1 && !close(s, c, &e)) return false;
  // A space before the extent lies inside it.
  c->sign = -1;
  c->pending = us;
  c->extent = true;
  return true;
}

// Works out `d->shortcuts` once the rest of `d` is made (decode_shortcuts.cpp).
void make_shortcuts(IrpDecoder* d);
// The value of step `step`'s value expression, as irp_evaluate gives it.
bool evaluate_step(const IrpDecoder& dec, std::size_t step, const IrpValues& values,
                   std::int64_t* value);

// Durations and symbols (decode_symbols.cpp).
bool close_final(const Signal& s, Cursor* c, double free_gap);
int read_distance(const IrpDecodeBitCoding& coding, const Signal& s, Cursor* c);
int read_biphase(const IrpDecodeBitCoding& coding, bool closes, const Signal& s, Cursor* c);
int read_single(const IrpDecodeBitCoding& coding, const Signal& s, Cursor* c);
// read_single `count` times over, a bit a symbol into `bits`, the first at
// bit 0; how many read. Nothing may be pending but a plain duration.
int read_singles(const IrpDecodeBitCoding& coding, const Signal& s, Cursor* c, int count,
                 std::uint64_t* bits);
int read_pair(const IrpDecodeBitCoding& coding, const Signal& s, Cursor* c);
int read_nearest(const IrpDecodeBitCoding& coding, bool closes, const Signal& s, Cursor* c);

// Reads one symbol of a bit coding whose symbols have the `shape`
// (IrpDecodeShortcuts); `closes` as read_nearest's.
inline int read_symbol(const IrpDecodeBitCoding& coding, std::uint8_t shape, bool closes,
                       const Signal& s, Cursor* c) {
  if (coding.pulse_distance && closes && c->sign <= 0) return read_distance(coding, s, c);
  if (coding.biphase && !c->extent) return read_biphase(coding, closes, s, c);
  if (!closes && shape == kIrpSingleDurations) return read_single(coding, s, c);
  if (closes && shape == kIrpMarkSpacePairs && !c->lone && (c->sign < 0 || !c->extent)) {
    return read_pair(coding, s, c);
  }
  return read_nearest(coding, closes, s, c);
}

// Checks waiting for the names they use.
inline constexpr std::size_t kMaxChecks = 8;

struct Check {
  std::uint16_t step;
  std::uint8_t width;
  std::uint64_t bits;
};

struct Journal;

// What the pieces read so far say. Only the names a row uses are kept up
// to date: a row's names are the first `tree.name_count`.
struct Reading {
  IrpValues values;  // the bits read; a parameter is known once all its bits are
  std::uint64_t known[kIrpMaxNames];
  std::uint32_t known_names;  // values.known, a bit per name (those below 32)
  Check checks[kMaxChecks];
  std::uint8_t check_count;
  int constrained;  // bits read that were checked against something
  // Where what a piece changes is noted, so that a piece that does not
  // read is undone; none when nothing is to be undone.
  Journal* journal;
};

// What a name held before the piece being read changed it, once a name.
struct Journal {
  struct Entry {
    std::int64_t value;
    std::uint64_t known;
    std::uint8_t name;
    bool was_known;
  };
  Entry entries[kIrpMaxNames];
  std::uint8_t count;
  std::uint64_t noted;  // the names in `entries`, a bit each
  std::uint32_t known_names;
  std::uint8_t check_count;
  int constrained;
  Check checks[kMaxChecks];
};
static_assert(kIrpMaxNames <= 64, "a journal notes a name in a bit");

// Called before a name of `r` changes.
inline void note(Reading* r, std::uint8_t name) {
  Journal* j = r->journal;
  if (j == nullptr || (j->noted >> name & 1) != 0) return;
  j->noted |= std::uint64_t{1} << name;
  j->entries[j->count++] = {r->values.value[name], r->known[name], name, r->values.known[name]};
}

// Begins a piece: what it changes from here on can be undone.
inline void mark(Reading* r, Journal* j) {
  r->journal = j;
  j->count = 0;
  j->noted = 0;
  j->known_names = r->known_names;
  j->check_count = r->check_count;
  j->constrained = r->constrained;
  for (std::uint8_t n = 0; n < r->check_count; ++n) j->checks[n] = r->checks[n];
}

// Puts `r` back as it was at mark().
inline void undo(Reading* r) {
  const Journal& j = *r->journal;
  for (std::uint8_t n = 0; n < j.count; ++n) {
    const Journal::Entry& e = j.entries[n];
    r->values.value[e.name] = e.value;
    r->values.known[e.name] = e.was_known;
    r->known[e.name] = e.known;
  }
  r->known_names = j.known_names;
  r->check_count = j.check_count;
  r->constrained = j.constrained;
  for (std::uint8_t n = 0; n < j.check_count; ++n) r->checks[n] = j.checks[n];
}

inline void set_known(Reading* r, std::uint8_t name) {
  r->values.known[name] = true;
  if (name < 32) r->known_names |= std::uint32_t{1} << name;
}

// Fields read in one decode, for the rows that read them alike.
struct FieldRead {
  // Where it was read: the place, and what was being built there.
  std::size_t i;
  std::size_t end;
  int sign;
  double pending;
  bool lone;
  std::uint8_t outliers;
  std::uint64_t coding;  // IrpDecodeBitCoding::key
  int width;
  bool closes;
  // What came of it.
  bool read;
  bool longer;  // Signal::longer_taken
  std::uint64_t raw;
  Cursor after;
};

inline constexpr std::size_t kFieldCacheRoom = 64;  // a power of two

// A field read is looked up by where it starts; a later one with the same
// slot takes it over.
struct FieldCache {
  FieldRead entries[kFieldCacheRoom];
  bool used[kFieldCacheRoom];

  static std::size_t slot(std::size_t i, std::uint64_t coding, int width) {
    return (i * 7 + static_cast<std::size_t>(width) * 13 + static_cast<std::size_t>(coding)) &
           (kFieldCacheRoom - 1);
  }

  FieldRead* find(const Cursor& c, std::uint64_t coding, int width, bool closes) {
    const std::size_t n = slot(c.i, coding, width);
    FieldRead& e = entries[n];
    if (used[n] && e.i == c.i && e.coding == coding && e.width == width && e.end == c.end &&
        e.sign == c.sign && e.pending == c.pending && e.lone == c.lone &&
        e.outliers == c.outliers && e.closes == closes) {
      return &e;
    }
    return nullptr;
  }

  void add(const Cursor& at, std::uint64_t coding, int width, bool closes, bool read, bool longer,
           std::uint64_t raw, const Cursor& after) {
    const std::size_t n = slot(at.i, coding, width);
    entries[n] = {at.i,  at.end, at.sign, at.pending, at.lone, at.outliers, coding,
                  width, closes, read,    longer,     raw,     after};
    used[n] = true;
  }

  void clear() {
    for (bool& u : used) u = false;
  }
};

// A piece's body read once per decode for every row that has it: where it
// began, whether it read, where it ended (what closes it still pending),
// its bits as sent.
struct BodyRead {
  std::uint64_t body;
  Cursor at;
  bool read;
  bool longer;  // Signal::longer_taken
  Cursor after;
  std::uint64_t bits[kPieceBitsRoom];
};

inline constexpr std::size_t kBodyCacheRoom = 64;  // a power of two

struct BodyCache {
  BodyRead entries[kBodyCacheRoom];
  bool used[kBodyCacheRoom];

  static std::size_t slot(std::uint64_t body, std::size_t i) {
    return static_cast<std::size_t>((body ^ (body >> 29) ^ (i * 0x9E3779B97F4A7C15u)) >> 7) &
           (kBodyCacheRoom - 1);
  }

  static bool same(const Cursor& a, const Cursor& b) {
    return a.i == b.i && a.begin == b.begin && a.end == b.end && a.t == b.t && a.ref == b.ref &&
           a.sign == b.sign && a.pending == b.pending && a.extent == b.extent && a.lone == b.lone;
  }

  // Open addressing: a few slots on from the first, the first free one
  // taken; bodies are few enough per code that a full run is rare.
  static constexpr std::size_t kProbes = 8;

  BodyRead* find(std::uint64_t body, const Cursor& c) {
    const std::size_t home = slot(body, c.i);
    for (std::size_t k = 0; k < kProbes; ++k) {
      const std::size_t n = (home + k) & (kBodyCacheRoom - 1);
      if (!used[n]) return nullptr;
      BodyRead& e = entries[n];
      if (e.body == body && same(e.at, c)) return &e;
    }
    return nullptr;
  }

  BodyRead* take(std::uint64_t body, const Cursor& c) {
    const std::size_t home = slot(body, c.i);
    for (std::size_t k = 0; k < kProbes; ++k) {
      const std::size_t n = (home + k) & (kBodyCacheRoom - 1);
      if (used[n]) continue;
      used[n] = true;
      return &entries[n];
    }
    return &entries[home];
  }

  void clear() {
    for (bool& u : used) u = false;
  }
};

// What a decode keeps of the signal's reading for every row.
struct Caches {
  FieldCache fields;
  BodyCache bodies;
  bool longer_taken;  // Signal::longer_taken, for the readings of the row being read

  void clear() {
    fields.clear();
    bodies.clear();
    longer_taken = false;
  }
};

// Fields and pieces (decode_read.cpp).
int check(const IrpDecoder& dec, const IrpDecodeStep& step, std::uint64_t bits, int width,
          const Reading& r);
bool settle_checks(const IrpDecoder& dec, Reading* r);
// `found`, when given, is piece p's body as read at `c`, looked up already.
bool read_piece(const IrpDecoder& dec, int p, const Signal& s, Cursor* c, Reading* r,
                Caches* caches, BodyRead* found = nullptr);

// What one way through the signal found.
struct Attempt {
  Reading reading;
  std::size_t unread;
  std::uint16_t frames[3];
  bool parts_fit;
  bool follows;  // another code of the row follows what was read
  bool exact;    // the row's own layout: its intro in the once part, one repeat in the repeat part
  std::uint16_t free_gaps;  // frames closed by a gap not their own
};

// Room for one decode: made once per call, reused for every row.
struct Workspace {
  Attempt attempts[2];
  Attempt nearest;  // decode_row's, kept while it reads the row again
  Reading work;
  Reading trial;
  Journal journal;
  Caches caches;  // emptied for each signal
};

// Whether the signal's first two durations may begin a decode of the row
// from `start`.
inline bool may_start(const IrpDecoder& dec, int start, double first, double second) {
  return dec.starts[start] && first >= dec.first_low[start] && first <= dec.first_high[start] &&
         second >= dec.second_low[start] && second <= dec.second_high[start];
}

// Attempts (decode_attempt.cpp).
void fill(const IrpDecoder& dec, const Attempt& a, int row, IrpDecode* decode);
const Attempt* decode_row(const IrpDecoder& dec, const Signal& s, Workspace* ws);

// Shapes the table's rows share (decode_shape.cpp).
bool gap_tells_apart(const IrpDecoder* rows, std::size_t count, std::size_t row);

}  // namespace irp_decode_internal
