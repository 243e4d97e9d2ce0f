// SPDX-License-Identifier: MIT
// Reading a whole signal as one row's pieces, from its intro or its
// repeat: the parameters no field carries found, another code of the row
// after it told, the better of the two ways kept.
#include <cstdint>
#include <cstring>

#include "irp/decode.h"
#include "irp/decode_reader.h"
#include "irp/expression.h"

namespace irp_decode_internal {
namespace {

void reset(Reading* r, std::size_t names) {
  std::memset(r->values.value, 0, names * sizeof r->values.value[0]);
  std::memset(r->values.known, 0, names * sizeof r->values.known[0]);
  std::memset(r->known, 0, names * sizeof r->known[0]);
  r->known_names = 0;
  r->check_count = 0;
  r->constrained = 0;
  r->journal = nullptr;
}

void copy(Reading* to, const Reading& from, std::size_t names) {
  for (std::size_t n = 0; n < names; ++n) {
    to->values.value[n] = from.values.value[n];
    to->values.known[n] = from.values.known[n];
    to->known[n] = from.known[n];
  }
  for (std::uint8_t n = 0; n < from.check_count; ++n) to->checks[n] = from.checks[n];
  to->known_names = from.known_names;
  to->check_count = from.check_count;
  to->constrained = from.constrained;
  to->journal = nullptr;
}

// Clears what a new frame may read afresh: the toggles.
void forget_toggles(const IrpDecoder& dec, Reading* r) {
  for (std::uint8_t n = 0; n < dec.toggle_count; ++n) {
    const std::uint8_t name = dec.toggles[n];
    note(r, name);
    r->values.value[name] = 0;
    r->known[name] = 0;
    r->values.known[name] = false;
    if (name < 32) r->known_names &= ~(std::uint32_t{1} << name);
  }
}

// Whether only the ending's fields carry parameter `name`. A CCF code has
// no part for the ending: read without one, a signal says nothing of the
// name, and any of its values renders the very same code.
bool only_the_ending_carries(const IrpDecoder& dec, std::uint8_t name) {
  if (name >= 32 || dec.ending_count == 0) return false;
  const std::uint32_t bit = std::uint32_t{1} << name;
  const int before = dec.intro_count + dec.repeat_count;
  bool in_ending = false;
  for (int p = 0; p < before + dec.ending_count; ++p) {
    const IrpDecodePiece& piece = dec.pieces[p];
    for (std::size_t j = piece.first; j < static_cast<std::size_t>(piece.first) + piece.count;
         ++j) {
      const IrpDecodeStep& step = dec.steps[j];
      if (step.kind != IrpDecodeStepKind::kField) continue;
      if (p < before && (step.width < 0 || (step.uses & bit) != 0)) return false;
      if (p >= before && (step.uses & bit) != 0) in_ending = true;
    }
  }
  return in_ending;
}

// The unknowns that checks of their own tell: an unknown that some waiting
// checks use with no other unknown, and just one of whose values passes
// them all, has that value in every solution (`fixed`, `found`). False when
// one has no value that passes: there is no solution. The rest are left to
// be tried together. `trial` holds `r` and the values fixed.
bool fix_alone(const IrpDecoder& dec, const Reading& r, const std::uint8_t* unknown,
               std::size_t unknown_count, Reading* trial, std::int64_t* found, bool* fixed) {
  std::uint32_t unknown_bits = 0;
  for (std::size_t n = 0; n < unknown_count; ++n) {
    const std::uint8_t name = dec.tree->parameters[unknown[n]].name;
    if (name >= 32) return true;  // a check's names are kept for the first 32 only
    unknown_bits |= std::uint32_t{1} << name;
  }
  for (std::size_t n = 0; n < unknown_count; ++n) {
    const IrpParameter& parameter = dec.tree->parameters[unknown[n]];
    const std::uint8_t name = parameter.name;
    const std::uint32_t bit = std::uint32_t{1} << name;
    bool own = false;
    for (std::uint8_t c = 0; c < trial->check_count; ++c) {
      own = own || (dec.steps[trial->checks[c].step].uses & unknown_bits) == bit;
    }
    if (!own) continue;
    int passing = 0;
    std::int64_t value = 0;
    const std::uint64_t span =
        static_cast<std::uint64_t>(parameter.max) - static_cast<std::uint64_t>(parameter.min);
    for (std::uint64_t k = 0; k <= span && passing < 2; ++k) {
      const auto v = static_cast<std::int64_t>(static_cast<std::uint64_t>(parameter.min) + k);
      if ((static_cast<std::uint64_t>(v ^ r.values.value[name]) & r.known[name]) != 0) continue;
      trial->values.value[name] = v;
      set_known(trial, name);
      bool all = true;
      for (std::uint8_t c = 0; c < trial->check_count && all; ++c) {
        const Check& waiting = trial->checks[c];
        if ((dec.steps[waiting.step].uses & unknown_bits) != bit) continue;
        all = check(dec, dec.steps[waiting.step], waiting.bits, waiting.width, *trial) == 1;
      }
      if (!all) continue;
      ++passing;
      value = v;
    }
    if (passing == 0) return false;
    // Tried together with the others, it is set again each try.
    if (passing > 1) continue;
    fixed[n] = true;
    found[n] = value;
    trial->values.value[name] = value;
    set_known(trial, name);
  }
  return true;
}

// Parameters no field carried: when the waiting checks use them and their
// ranges are small, the one set of values that satisfies every check.
bool solve_unknown(const IrpDecoder& dec, bool ending_read, Reading* r, Reading* trial) {
  std::uint8_t unknown[kIrpMaxNames];
  std::size_t unknown_count = 0;
  std::int64_t tries = 1;
  bool narrow = true;  // few enough values to try them all
  for (std::uint8_t p = 0; p < dec.tree->parameter_count; ++p) {
    const IrpParameter& parameter = dec.tree->parameters[p];
    if (r->values.known[parameter.name]) continue;
    unknown[unknown_count++] = p;
    // Unsigned: a range may span all 64 bits.
    const std::uint64_t span =
        static_cast<std::uint64_t>(parameter.max) - static_cast<std::uint64_t>(parameter.min);
    if (span >= 4096 || tries * static_cast<std::int64_t>(span + 1) > 4096) {
      narrow = false;
    } else {
      tries *= static_cast<std::int64_t>(span + 1);
    }
  }
  if (unknown_count == 0) return true;
  if (r->check_count == 0) {
    // Nothing in the signal depends on them: their defaults.
    for (std::size_t n = 0; n < unknown_count; ++n) {
      const IrpParameter& parameter = dec.tree->parameters[unknown[n]];
      std::int64_t x = 0;
      if (parameter.default_value == kIrpNone ||
          !irp_evaluate(*dec.tree, parameter.default_value, r->values, &x)) {
        if (ending_read || !only_the_ending_carries(dec, parameter.name)) return false;
        x = parameter.min;
      }
      r->values.value[parameter.name] = x;
      set_known(r, parameter.name);
    }
    return true;
  }
  if (!narrow) return false;
  copy(trial, *r, dec.tree->name_count);
  std::int64_t found[kIrpMaxNames];  // by unknown
  bool fixed[kIrpMaxNames];          // by unknown: every solution has found[n]
  for (std::size_t n = 0; n < unknown_count; ++n) {
    found[n] = 0;
    fixed[n] = false;
  }
  if (!fix_alone(dec, *r, unknown, unknown_count, trial, found, fixed)) return false;
  std::int64_t joint = 1;
  for (std::size_t n = 0; n < unknown_count; ++n) {
    const IrpParameter& parameter = dec.tree->parameters[unknown[n]];
    if (!fixed[n]) joint *= parameter.max - parameter.min + 1;
  }
  int solutions = 0;
  for (std::int64_t t = 0; t < joint && solutions < 2; ++t) {
    std::int64_t rest = t;
    bool all = true;
    for (std::size_t n = 0; n < unknown_count; ++n) {
      if (fixed[n]) continue;
      const IrpParameter& parameter = dec.tree->parameters[unknown[n]];
      const std::int64_t range = parameter.max - parameter.min + 1;
      const std::int64_t value = parameter.min + rest % range;
      // Bits a field did carry (G.I.4DTV sends two of D's three) hold.
      const std::uint8_t name = parameter.name;
      all = all &&
            ((static_cast<std::uint64_t>(value ^ r->values.value[name]) & r->known[name]) == 0);
      trial->values.value[name] = value;
      set_known(trial, name);
      rest /= range;
    }
    for (std::uint8_t c = 0; c < trial->check_count && all; ++c) {
      const Check& waiting = trial->checks[c];
      all = check(dec, dec.steps[waiting.step], waiting.bits, waiting.width, *trial) == 1;
    }
    if (!all) continue;
    ++solutions;
    for (std::size_t n = 0; n < unknown_count; ++n) {
      if (!fixed[n]) found[n] = trial->values.value[dec.tree->parameters[unknown[n]].name];
    }
  }
  // None fits, or more than one: no guess.
  if (solutions != 1) return false;
  for (std::size_t n = 0; n < unknown_count; ++n) {
    const std::uint8_t name = dec.tree->parameters[unknown[n]].name;
    r->values.value[name] = found[n];
    set_known(r, name);
  }
  return true;
}

// The piece after `p` in the order a device sends them; -1 after the last.
int next_piece(const IrpDecoder& dec, int p) {
  const int intro = dec.intro_count, repeat = dec.repeat_count, ending = dec.ending_count;
  if (p < intro) {
    if (p + 1 < intro) return p + 1;
    if (repeat > 0) return intro;
    return ending > 0 ? intro + repeat : -1;
  }
  if (p < intro + repeat) return p + 1 < intro + repeat ? p + 1 : intro;
  return p + 1 < intro + repeat + ending ? p + 1 : -1;
}

// Whether what follows the pieces read is a frame of the row by itself,
// with other values than they have: then the signal is not one code.
bool other_code_follows(const IrpDecoder& dec, const Signal& s, const Cursor& c,
                        const Reading& read, Reading* work, Journal* journal, Caches* cache) {
  const int pieces = dec.intro_count + dec.repeat_count + dec.ending_count;
  reset(work, dec.tree->name_count);
  for (int p = 0; p < pieces; ++p) {
    if (dec.pieces[p].lead_in) continue;
    Cursor at = c;
    // Each piece read from nothing known: what the one before read undone.
    if (work->journal != nullptr) undo(work);
    mark(work, journal);
    if (!read_piece(dec, p, s, &at, work, cache)) continue;
    for (std::uint8_t n = 0; n < dec.tree->parameter_count; ++n) {
      const IrpParameter& parameter = dec.tree->parameters[n];
      if (parameter.memory) continue;
      const std::uint64_t both = read.known[parameter.name] & work->known[parameter.name];
      const auto a = static_cast<std::uint64_t>(read.values.value[parameter.name]);
      const auto b = static_cast<std::uint64_t>(work->values.value[parameter.name]);
      if (((a ^ b) & both) != 0) return true;
    }
  }
  return false;
}

// Reads the signal from its start as the row's pieces, beginning at the
// intro (start 0) or the repeat (start 1).
// `found`: the first piece's body as read at the signal's start, when
// looked up already.
bool attempt(const IrpDecoder& dec, const Signal& s, int start, BodyRead* found, Workspace* ws,
             Attempt* out) {
  const std::size_t names = dec.tree->name_count;
  Cursor c{};
  c.end = s.once > 0 ? s.once : s.total;
  c.absolute = dec.absolute_tolerance;
  c.relative = dec.relative_tolerance;
  Caches* caches = s.first_fit ? nullptr : &ws->caches;
  // What the pieces read so far say; a piece that does not read is undone.
  Reading* kept = &out->reading;
  reset(kept, names);
  out->frames[0] = out->frames[1] = out->frames[2] = 0;
  out->parts_fit = true;
  out->free_gaps = 0;
  bool toggle_seen[kIrpMaxNames];
  std::int64_t toggle[kIrpMaxNames];
  for (std::uint8_t n = 0; n < dec.toggle_count; ++n) toggle_seen[n] = false;
  const int intro = dec.intro_count, repeat = dec.repeat_count;
  const int ending_first = dec.ending_count > 0 ? intro + repeat : -1;
  int p = start == 0 ? 0 : intro;
  std::size_t pieces_read = 0;
  std::size_t frames = 0;
  std::size_t in_parts[2] = {};  // pieces read in the once part, in the repeat part
  bool passes_fit = start == 0 || intro == 0;
  while (p >= 0) {
    if (c.i == c.end) {
      if (c.end == s.total) break;
      c.begin = c.end;
      c.end = s.total;
    }
    const bool in_once = s.once > 0 && c.begin == 0;
    // After the intro or a whole repeat, the ending may come instead. An
    // ending that reads the rest of the signal is what was sent last: it is
    // tried first, as it tells what a repeat cannot (F12x's E).
    int tries[3] = {p, -1, -1};
    const bool may_end = p == intro && repeat > 0 && ending_first >= 0 && pieces_read > 0;
    if (may_end) {
      tries[0] = ending_first;
      tries[1] = p;
      tries[2] = ending_first;
    }
    Cursor at = c;
    bool read = false;
    for (int n = 0; n < 3 && !read && tries[n] >= 0; ++n) {
      if (n > 0) at = c;
      mark(kept, &ws->journal);
      if (pieces_read > 0 && dec.toggle_count > 0) forget_toggles(dec, kept);
      read = read_piece(dec, tries[n], s, &at, kept, caches, pieces_read == 0 ? found : nullptr);
      // One widening a frame: a stretched mark and a gap not its own is
      // too far from the row to name it.
      read = read && !(at.free_closed && at.outliers > 0);
      if (may_end && n == 0 && at.i != s.total) read = false;
      if (read) {
        p = tries[n];
      } else {
        undo(kept);
      }
    }
    // Read, but nothing of the signal: as if it had not.
    if (read && at.i == c.i) undo(kept);
    kept->journal = nullptr;
    if (!read || at.i == c.i) break;
    if (at.free_closed) ++out->free_gaps;
    c = at;
    // Toggles: the first frame's is the one shown.
    for (std::uint8_t n = 0; n < dec.toggle_count; ++n) {
      const std::uint8_t name = dec.toggles[n];
      if (kept->values.known[name] && !toggle_seen[n]) {
        toggle_seen[n] = true;
        toggle[n] = kept->values.value[name];
      }
    }
    const IrpDecodePiece& piece = dec.pieces[p];
    ++pieces_read;
    if (!piece.lead_in) {
      ++frames;
      ++out->frames[piece.pass];
    }
    if (in_once != (piece.pass == 0)) out->parts_fit = false;
    ++in_parts[in_once ? 0 : 1];
    if (piece.pass != (in_once ? 0 : 1)) passes_fit = false;
    p = next_piece(dec, p);
  }
  if (frames == 0) return false;
  if (c.i == c.end && c.end < s.total) {
    c.begin = c.end;
    c.end = s.total;
  }
  // Another code of the row after this one: the rest is unread, and the
  // row is named only when no row reads as far without one.
  out->follows =
      c.i < s.total && other_code_follows(dec, s, c, *kept, &ws->work, &ws->journal, caches);
  out->unread = s.total - c.i;
  // A signal with nothing repeated says nothing of a repeat: it may be a
  // learner's first frame of any row of the frame's, so none is exact.
  out->exact = passes_fit && out->unread == 0 && repeat > 0 &&
               in_parts[0] == static_cast<std::size_t>(intro) &&
               in_parts[1] == static_cast<std::size_t>(repeat);
  Reading& r = out->reading;
  for (std::uint8_t n = 0; n < dec.toggle_count; ++n) {
    if (!toggle_seen[n]) continue;
    r.values.value[dec.toggles[n]] = toggle[n];
    set_known(&r, dec.toggles[n]);
  }
  std::uint32_t checked = 0;
  for (std::uint8_t n = 0; n < r.check_count; ++n) checked |= dec.steps[r.checks[n].step].uses;
  bool all_known = true;  // then nothing is left to solve
  for (std::uint8_t n = 0; n < dec.tree->parameter_count; ++n) {
    const std::uint8_t name = dec.tree->parameters[n].name;
    // The signal carries only some of its bits (Zenith's F past its D
    // bits): the rest are 0, which renders the same signal. When a waiting
    // check uses the rest (G.I.4DTV's D:1:2), the checks tell them.
    if (name >= kIrpMaxNames) continue;
    if ((checked >> name & 1) == 0 && r.known[name] != 0) set_known(&r, name);
    all_known = all_known && r.values.known[name];
  }
  if (!(all_known || solve_unknown(dec, out->frames[2] > 0, &r, &ws->trial)) ||
      !(r.check_count == 0 || settle_checks(dec, &r)) || r.check_count != 0) {
    return false;
  }
  for (std::uint8_t n = 0; n < dec.tree->parameter_count; ++n) {
    const IrpParameter& parameter = dec.tree->parameters[n];
    const std::int64_t v = r.values.value[parameter.name];
    if (!r.values.known[parameter.name] || v < parameter.min || v > parameter.max) return false;
    // A range narrower than the bits that carry it fixes the rest (which
    // bits below its width cannot be).
    const std::uint8_t range_bits = dec.names[parameter.name].range_bits;
    if (r.known[parameter.name] <= mask_of(range_bits)) continue;
    const int carried = popcount(r.known[parameter.name]);
    if (carried > range_bits) r.constrained += carried - range_bits;
  }
  return true;
}

// The better of two ways through a signal for one row.
bool better_attempt(const Attempt& a, const Attempt& b) {
  if (a.unread != b.unread) return a.unread < b.unread;
  if (a.follows != b.follows) return b.follows;
  if (a.free_gaps != b.free_gaps) return a.free_gaps < b.free_gaps;
  if (a.exact != b.exact) return a.exact;
  if (a.parts_fit != b.parts_fit) return a.parts_fit;
  return a.reading.constrained > b.reading.constrained;
}

}  // namespace

void fill(const IrpDecoder& dec, const Attempt& a, int row, IrpDecode* decode) {
  *decode = IrpDecode{};
  decode->row = row;
  decode->decoder = &dec;
  for (std::uint8_t n = 0; n < dec.tree->parameter_count; ++n) {
    decode->values[n] = a.reading.values.value[dec.tree->parameters[n].name];
  }
  decode->value_count = dec.tree->parameter_count;
  decode->intro_frames = a.frames[0];
  decode->repeat_frames = a.frames[1];
  decode->ending_frames = a.frames[2];
  decode->unread = a.unread;
  decode->parts_fit = a.parts_fit;
  decode->exact = a.exact;
  decode->follows = a.follows;
  decode->constrained_bits = a.reading.constrained;
  decode->carrier_hz = dec.carrier_hz;
}

namespace {

// Whether the first piece from `start` may read: durations enough for its
// body, a first mark not too long for it, and the body not already found
// not to read at the signal's start.
bool first_may_read(const IrpDecoder& dec, const Signal& s, int start, Workspace* ws,
                    BodyRead** found) {
  *found = nullptr;
  const int p = start == 0 ? 0 : dec.intro_count;
  Cursor c{};
  c.end = s.once > 0 ? s.once : s.total;
  if (c.end < dec.shortcuts.min_durations[p] || s.d[0] > dec.shortcuts.first_limit[p]) return false;
  const IrpDecodePiece& piece = dec.pieces[p];
  if (piece.body == 0 || s.first_fit) return true;
  c.absolute = dec.absolute_tolerance;
  c.relative = dec.relative_tolerance;
  *found = ws->caches.bodies.find(piece.body, c);
  if (*found == nullptr) return true;
  // Another row's reading that took a run longer tells this row to try
  // the first fit too, as if this row had read it.
  tell_longer(s, (*found)->longer);
  return (*found)->read;
}

// decode_row with what `ws` says of the reading.
const Attempt* read_row(const IrpDecoder& dec, const Signal& s, Workspace* ws) {
  const Attempt* best = nullptr;
  const double second = s.total > 1 ? s.d[1] : 0;
  for (int start = 0; start < 2; ++start) {
    BodyRead* found = nullptr;
    if (!may_start(dec, start, s.d[0], second) || !first_may_read(dec, s, start, ws, &found)) {
      continue;
    }
    Attempt* into = &ws->attempts[best == &ws->attempts[0] ? 1 : 0];
    if (!attempt(dec, s, start, found, ws, into)) continue;
    if (best == nullptr || better_attempt(*into, *best)) best = into;
  }
  return best;
}

}  // namespace

// The best way through the signal for one row, or nullptr.
const Attempt* decode_row(const IrpDecoder& dec, const Signal& s, Workspace* ws) {
  if (!dec.shortcuts.single_durations) return read_row(dec, s, ws);
  Signal told = s;
  told.longer_taken = &ws->caches.longer_taken;
  ws->caches.longer_taken = false;  // this row's readings alone
  const Attempt* best = read_row(dec, told, ws);
  // Runs of one-duration symbols are read at their nearest lengths; a
  // learner's stretched mark may fit the row only at the first. Read
  // again only when a run was read longer than that, and the row did not
  // read the whole signal (a later frame's mark may be the stretched one).
  if ((best == nullptr || best->unread > 0) && ws->caches.longer_taken) {
    if (best != nullptr) {
      ws->nearest = *best;
      best = &ws->nearest;
    }
    told.first_fit = true;
    const Attempt* first = read_row(dec, told, ws);
    if (first != nullptr && (best == nullptr || better_attempt(*first, *best))) best = first;
  }
  return best;
}

}  // namespace irp_decode_internal
