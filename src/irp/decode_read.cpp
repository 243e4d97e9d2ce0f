// SPDX-License-Identifier: MIT
// Reading a piece of a row: its fields' bits read as sent (once per
// decode for every row that reads them alike), what they say of the
// parameters learnt or checked, a piece's body read once at a place.
#include <cmath>
#include <cstdint>

#include "irp/decode.h"
#include "irp/decode_reader.h"
#include "irp/expression.h"

namespace irp_decode_internal {
namespace {

// The low `width` bits of `value` in the other order.
std::uint64_t reversed(std::uint64_t value, int width) {
  if (width <= 0) return 0;
  value = ((value >> 1) & 0x5555555555555555u) | ((value & 0x5555555555555555u) << 1);
  value = ((value >> 2) & 0x3333333333333333u) | ((value & 0x3333333333333333u) << 2);
  value = ((value >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((value & 0x0F0F0F0F0F0F0F0Fu) << 4);
  value = ((value >> 8) & 0x00FF00FF00FF00FFu) | ((value & 0x00FF00FF00FF00FFu) << 8);
  value = ((value >> 16) & 0x0000FFFF0000FFFFu) | ((value & 0x0000FFFF0000FFFFu) << 16);
  value = (value >> 32) | (value << 32);
  return width >= 64 ? value : value >> (64 - width);
}

// A name whose bits are all read now: known, if what they say fits.
inline bool complete(const IrpDecoder& dec, Reading* r, std::uint8_t name) {
  const std::uint64_t need = dec.names[name].mask;
  if (need != 0 && dec.names[name].min < 0) {
    // A range below 0: the sign bit fills the bits above, and the bits
    // read there must agree.
    const std::uint64_t sign = need ^ (need >> 1);
    const std::uint64_t v = static_cast<std::uint64_t>(r->values.value[name]);
    const std::uint64_t extended = (v & sign) != 0 ? v | ~need : v & need;
    if (((extended ^ v) & r->known[name]) != 0) return false;
    r->values.value[name] = static_cast<std::int64_t>(extended);
  }
  set_known(r, name);
  // Out of range is out at once: Tivo's D is 133 or it is no Tivo.
  const std::int64_t v = r->values.value[name];
  return v >= dec.names[name].min && v <= dec.names[name].max;
}

inline bool learn(const IrpDecoder& dec, Reading* r, std::uint8_t name, std::uint64_t value,
                  std::uint64_t mask) {
  if (name >= dec.name_count) return false;
  const auto bits = static_cast<std::uint64_t>(r->values.value[name]);
  const std::uint64_t overlap = r->known[name] & mask;
  if (((bits ^ value) & overlap) != 0) return false;
  if (overlap != 0) r->constrained += popcount(overlap);
  note(r, name);
  r->values.value[name] = static_cast<std::int64_t>((bits & ~mask) | (value & mask));
  r->known[name] |= mask;
  const std::uint64_t need = dec.names[name].mask;
  return (r->known[name] & need) != need || r->values.known[name] || complete(dec, r, name);
}

}  // namespace

// 1: the check holds, 0: it fails, -1: a name it uses is not known yet.
int check(const IrpDecoder& dec, const IrpDecodeStep& step, std::uint64_t bits, int width,
          const Reading& r) {
  if ((step.uses & ~r.known_names) != 0) return -1;
  std::int64_t x = 0;
  if (!evaluate_step(dec, static_cast<std::size_t>(&step - dec.steps), r.values, &x)) return -1;
  return field_bits(x, step.complement, width, step.offset) == bits ? 1 : 0;
}

namespace {

// Leftover bits of a multi-bit symbol, for the next field.
struct Chunk {
  std::uint8_t symbol;
  std::uint8_t left;
  std::uint8_t coding;
};

// Reads a field's bits as sent, the first at bit 0: `width` of them, or
// with `greedy` as many symbols as fit up to that, `*count` saying how many.
bool read_raw(const IrpDecoder& dec, const IrpDecodeStep& step, int width, const Signal& s,
              Cursor* c, Chunk* chunk, FieldCache* cache, std::uint64_t* out, bool greedy = false,
              int* count = nullptr) {
  const IrpDecodeBitCoding& coding = dec.codings[step.coding];
  int ignored = 0;
  if (count == nullptr) count = &ignored;
  if (chunk->left != 0 && chunk->coding != step.coding) return false;
  // Rows of one shape read the same field at the same place alike: a
  // field read whole from a closed symbol is read once per decode.
  const bool cacheable = !greedy && chunk->left == 0 && !c->extent && cache != nullptr;
  FieldRead* entry = nullptr;
  std::uint64_t raw = 0;  // the bits as sent, the first at bit 0
  int k = 0;
  if (cacheable) entry = cache->find(*c, coding.key, width, step.closes_after);
  if (entry != nullptr) {
    tell_longer(s, entry->longer);
    if (!entry->read) return false;
    const double ref = c->ref;
    *c = entry->after;
    c->ref = ref;
    raw = entry->raw;
    k = width;
  } else {
    Cursor before;
    if (cacheable) before = *c;
    const bool longer_before = begin_longer(s);
    const bool inside =
        coding.first_sign != 0 && coding.last_sign != 0 && coding.first_sign != coding.last_sign;
    bool read = true;
    if (coding.pulse_distance && coding.bits_per_symbol == 1 && inside && step.closes_after &&
        !greedy && c->sign <= 0) {
      // Most codes: one bit per mark and space, each symbol closed by the next.
      // The first may close what was pending; the rest start on a mark, so
      // they are read in place, with read_distance's arithmetic.
      if (k < width) {
        const int symbol = read_distance(coding, s, c);
        if (symbol < 0) {
          read = false;
        } else {
          raw |= static_cast<std::uint64_t>(symbol);
          k = 1;
        }
      }
      if (read && k < width) {
        const double* d = s.d;
        std::size_t i = c->i;
        double t = c->t;
        const std::size_t end = c->end;
        const double mark_us = coding.mark, mark_tolerance = coding.mark_tolerance;
        const double space0 = coding.symbols[0].us[1], space1 = coding.symbols[1].us[1];
        const double tolerance0 = coding.space_tolerance[0], tolerance1 = coding.space_tolerance[1];
        // Each bit takes a mark and a space: as many as the part holds pairs.
        const std::size_t pairs = (end - i) / 2;
        const int stop =
            static_cast<std::size_t>(width - k) <= pairs ? width : k + static_cast<int>(pairs);
        for (; k < stop; ++k) {
          const double mark = d[i];
          const double space = d[i + 1];
          const double e_mark = mark - mark_us;
          const double e0 = space - space0;
          const double e1 = space - space1;
          const bool fits0 = std::fabs(e0) <= tolerance0;
          const bool fits1 = std::fabs(e1) <= tolerance1;
          if (!(std::fabs(e_mark) <= mark_tolerance) || !(fits0 || fits1)) {
            // Perhaps an outlier: read_distance tells.
            c->i = i;
            c->t = t;
            const int symbol = read_distance(coding, s, c);
            if (symbol < 0) {
              read = false;
              break;
            }
            raw |= static_cast<std::uint64_t>(symbol) << k;
            i = c->i;
            t = c->t;
            continue;
          }
          const bool one = fits1 && (!fits0 || std::fabs(e_mark + e1) < std::fabs(e_mark + e0));
          raw |= static_cast<std::uint64_t>(one) << k;
          t = t + mark + space;
          i += 2;
        }
        if (k < width) read = false;
        c->i = i;
        c->t = t;
      }
    }
    const std::uint8_t shape = dec.shortcuts.shapes[step.coding];
    if (read && k < width && shape == kIrpSingleDurations && coding.bits_per_symbol == 1 &&
        chunk->left == 0 && !c->extent && !c->lone) {
      // A run of one-duration symbols, each left pending: all but a last
      // that closes are read in one go.
      const int run = greedy || !step.closes_after ? width - k : width - k - 1;
      if (run > 0) {
        std::uint64_t bits = 0;
        const int n = read_singles(coding, s, c, run, &bits);
        raw |= bits << k;
        k += n;
        if (n > 0) {
          chunk->symbol = static_cast<std::uint8_t>(bits >> (n - 1) & 1u);
          chunk->coding = step.coding;
        }
        read = n == run;
      }
    }
    if (read && k < width && coding.bits_per_symbol == 1 && chunk->left == 0) {
      // A bit a symbol: no leftovers to keep.
      int symbol = 0;
      for (; k < width; ++k) {
        const bool closes = greedy ? false : k + 1 == width ? step.closes_after : inside;
        symbol = read_symbol(coding, shape, closes, s, c);
        if (symbol < 0) {
          read = false;
          break;
        }
        raw |= static_cast<std::uint64_t>(symbol & 1) << k;
      }
      if (read) {
        chunk->symbol = static_cast<std::uint8_t>(symbol);
        chunk->coding = step.coding;
      }
    }
    for (; read && k < width; ++k) {
      if (chunk->left == 0) {
        const bool last = !greedy && width - k <= coding.bits_per_symbol;
        const bool closes = greedy ? false : last ? step.closes_after : inside;
        const int symbol = read_symbol(coding, shape, closes, s, c);
        if (symbol < 0) {
          read = false;
          break;
        }
        chunk->symbol = static_cast<std::uint8_t>(symbol);
        chunk->left = coding.bits_per_symbol;
        chunk->coding = step.coding;
      }
      // A symbol of several bits holds the first sent as its highest with
      // `msb`, as its lowest without, as render fills it.
      const int shift = dec.tree->msb ? chunk->left - 1 : coding.bits_per_symbol - chunk->left;
      const std::uint64_t bit = (chunk->symbol >> shift) & 1u;
      --chunk->left;
      raw |= bit << k;
    }
    const bool longer = end_longer(s, longer_before);
    if (cacheable && (!read || chunk->left == 0)) {
      cache->add(before, coding.key, width, step.closes_after, read, longer, raw, *c);
    }
    if (!read && !greedy) return false;
  }
  *out = raw;
  *count = k;
  return true;
}

inline bool apply_field(const IrpDecoder& dec, std::size_t index, std::uint64_t raw, int width,
                        Reading* r);

bool read_field(const IrpDecoder& dec, std::size_t index, const Signal& s, Cursor* c, Reading* r,
                Chunk* chunk, FieldCache* cache) {
  const IrpDecodeStep& step = dec.steps[index];
  int width = step.width;
  int greedy = -1;  // a width that is a parameter not known yet: read as many symbols as fit
  if (width < 0) {
    std::int64_t w = 0;
    if (irp_evaluate(*dec.tree, step.width_expression, r->values, &w)) {
      if (w < 0 || w > 64) return false;
      width = static_cast<int>(w);
    } else {
      const IrpExpression& e = dec.tree->expressions[step.width_expression];
      const int p = e.op == IrpOp::kName ? irp_parameter_index(*dec.tree, e.name) : -1;
      if (p < 0 || irp_definition_index(*dec.tree, e.name) >= 0) return false;
      greedy = p;
      const std::int64_t most = dec.tree->parameters[p].max;
      width = most > 64 ? 64 : static_cast<int>(most);
    }
  }
  std::uint64_t raw = 0;
  int k = width;
  if (!read_raw(dec, step, width, s, c, chunk, cache, &raw, greedy >= 0, &k)) return false;
  if (greedy >= 0) {
    const IrpParameter& parameter = dec.tree->parameters[greedy];
    if (k < parameter.min || k > parameter.max) return false;
    width = k;
    if (!learn(dec, r, parameter.name, static_cast<std::uint64_t>(k), ~std::uint64_t{0})) {
      return false;
    }
  }
  return apply_field(dec, index, raw, width, r);
}

// What a field's bits (`raw`, as sent, the first at bit 0) say: the
// parameter bits they carry are learnt, a check is made or left waiting.
inline bool apply_field(const IrpDecoder& dec, std::size_t index, std::uint64_t raw, int width,
                        Reading* r) {
  const IrpDecodeStep& step = dec.steps[index];
  const std::uint64_t bits = step.lsb_first ? raw : reversed(raw, width);
  const IrpDecodeStepShortcut& fast = dec.shortcuts.steps[index];
  if (fast.plain) {
    // irp_inverse_bits with its masks worked out once.
    std::uint64_t sent = (fast.flip_sent ? ~bits : bits) << step.offset & step.sent;
    if ((sent & step.below) != (fast.fill_low ? step.below : 0) ||
        (sent & step.above) != (fast.fill_high ? step.above : 0)) {
      return false;
    }
    sent = (fast.flip_value ? ~sent : sent) & step.carried;
    r->constrained += width - fast.mask_bits;
    return learn(dec, r, step.inverse.name, sent << fast.left >> fast.right, fast.mask);
  }
  if (step.fixed) {
    if (bits != step.fixed_bits) return false;
    r->constrained += width;
    return true;
  }
  if (step.inverse.invertible) {
    std::uint64_t value = 0, mask = 0;
    if (!irp_inverse_bits(step.inverse, bits, width, step.offset, step.complement, &value, &mask)) {
      return false;
    }
    // Bits that carry none of the parameter were checked: `(F*256):16`.
    r->constrained += width - popcount(mask);
    return learn(dec, r, step.inverse.name, value, mask);
  }
  const int holds = check(dec, step, bits, width, *r);
  if (holds == 0) return false;
  if (holds == 1) {
    r->constrained += width;
    return true;
  }
  if (r->check_count == kMaxChecks) return false;
  r->checks[r->check_count++] = {static_cast<std::uint16_t>(index),
                                 static_cast<std::uint8_t>(width), bits};
  return true;
}

}  // namespace

// Checks that wait: those that can be told now are told.
bool settle_checks(const IrpDecoder& dec, Reading* r) {
  std::uint8_t kept = 0;
  for (std::uint8_t n = 0; n < r->check_count; ++n) {
    const Check& waiting = r->checks[n];
    const int holds = check(dec, dec.steps[waiting.step], waiting.bits, waiting.width, *r);
    if (holds == 0) return false;
    if (holds == 1) {
      r->constrained += waiting.width;
    } else {
      r->checks[kept++] = waiting;
    }
  }
  r->check_count = kept;
  return true;
}

namespace {

void put_bits(std::uint64_t* stream, int at, std::uint64_t raw, int width) {
  if (width <= 0) return;
  stream[at / 64] |= raw << (at % 64);
  if (at % 64 + width > 64) stream[at / 64 + 1] |= raw >> (64 - at % 64);
}

std::uint64_t get_bits(const std::uint64_t* stream, int at, int width) {
  if (width <= 0) return 0;
  std::uint64_t raw = stream[at / 64] >> (at % 64);
  if (at % 64 + width > 64) raw |= stream[at / 64 + 1] << (64 - at % 64);
  return raw & mask_of(width);
}

// Reads a mark, space or extent step; false when the signal does not fit it.
bool push_timing(const Signal& s, Cursor* c, const IrpDecodeStep& step, bool first) {
  switch (step.kind) {
    case IrpDecodeStepKind::kMark:
      if (!push(s, c, 1, step.us)) return false;
      // A lead mark tells rows apart: only a later mark alone may stretch.
      c->lone = !first && c->pending == step.us;
      return true;
    case IrpDecodeStepKind::kSpace: return push(s, c, -1, step.us);
    default: return push_extent(s, c, step.us);
  }
}

// An assignment in the stream: its name takes the value, when it has one.
void assign(const IrpDecoder& dec, const IrpDecodeStep& step, Reading* r) {
  std::int64_t x = 0;
  if (step.target < kIrpMaxNames &&
      evaluate_step(dec, static_cast<std::size_t>(&step - dec.steps), r->values, &x)) {
    note(r, step.target);
    r->values.value[step.target] = x;
    set_known(r, step.target);
  }
}

// Reads a piece's body: its durations and its fields' bits as sent,
// leaving what they say to each row and the gaps that close it pending.
bool read_body(const IrpDecoder& dec, const IrpDecodePiece& piece, std::size_t lead,
               const Signal& s, Cursor* c, FieldCache* cache, std::uint64_t* stream) {
  Chunk chunk{};
  int at = 0;
  for (std::size_t j = piece.first; j < piece.closing; ++j) {
    const IrpDecodeStep& step = dec.steps[j];
    switch (step.kind) {
      case IrpDecodeStepKind::kMark:
      case IrpDecodeStepKind::kSpace:
      case IrpDecodeStepKind::kExtent:
        if (!push_timing(s, c, step, j == lead)) return false;
        break;
      case IrpDecodeStepKind::kField: {
        // A run of pulse-distance fields is read as one: bit by bit alike.
        const IrpDecodeStepShortcut& fast = dec.shortcuts.steps[j];
        const bool run = fast.run_steps > 1 && j + fast.run_steps <= piece.closing;
        const int width = run ? fast.run_width : step.width;
        std::uint64_t raw = 0;
        if (!read_raw(dec, step, width, s, c, &chunk, cache, &raw)) return false;
        if (piece.fixed_in_body && step.fixed && !run &&
            (step.lsb_first ? raw : reversed(raw, width)) != step.fixed_bits) {
          return false;
        }
        put_bits(stream, at, raw, width);
        at += width;
        if (run) j += fast.run_steps - 1u;
        break;
      }
      case IrpDecodeStepKind::kAssignment: break;
    }
  }
  return chunk.left == 0;
}

// What the bits of a piece's body say, for one row: its fields and
// assignments in turn, a plain field's worked out on the spot.
bool interpret(const IrpDecoder& dec, int p, const std::uint64_t* stream, Reading* r) {
  const IrpDecodeFieldOp* op = dec.shortcuts.ops + dec.shortcuts.op_first[p];
  const IrpDecodeFieldOp* const end = op + dec.shortcuts.op_count[p];
  for (; op != end; ++op) {
    if (op->assignment) {
      assign(dec, dec.steps[op->step], r);
      continue;
    }
    const std::uint64_t raw = get_bits(stream, op->at, op->width);
    if (!op->plain) {
      if (!apply_field(dec, op->step, raw, op->width, r)) return false;
      continue;
    }
    const IrpDecodeStep& step = dec.steps[op->step];
    const std::uint64_t bits = op->lsb_first ? raw : reversed(raw, op->width);
    std::uint64_t sent = (bits ^ op->flip_sent) << op->offset & step.sent;
    if ((sent & step.below) != op->below || (sent & step.above) != op->above) return false;
    sent = (sent ^ op->flip_value) & step.carried;
    r->constrained += op->width - op->mask_bits;
    // learn(), on the spot.
    const std::uint8_t name = op->name;
    if (name >= dec.name_count) return false;
    const std::uint64_t value = sent << op->left >> op->right, mask = op->mask;
    const auto held = static_cast<std::uint64_t>(r->values.value[name]);
    const std::uint64_t overlap = r->known[name] & mask;
    if (((held ^ value) & overlap) != 0) return false;
    if (overlap != 0) r->constrained += popcount(overlap);
    note(r, name);
    r->values.value[name] = static_cast<std::int64_t>((held & ~mask) | (value & mask));
    const std::uint64_t known = r->known[name] | mask;
    r->known[name] = known;
    if ((known & op->need) == op->need && !r->values.known[name] && !complete(dec, r, name)) {
      return false;
    }
  }
  return r->check_count == 0 || settle_checks(dec, r);
}

}  // namespace

bool read_piece(const IrpDecoder& dec, int p, const Signal& s, Cursor* c, Reading* r,
                Caches* caches, BodyRead* found) {
  const IrpDecodePiece& piece = dec.pieces[p];
  c->outliers = 0;
  c->free_closed = false;
  // Too few durations left to hold it, or a mark too long to begin it.
  if (c->end - c->i < dec.shortcuts.min_durations[p]) return false;
  if (c->sign == 0 && c->i < c->end && sign_at(*c) > 0 &&
      s.d[c->i] > dec.shortcuts.first_limit[p]) {
    return false;
  }
  const double free_gap = dec.free_frame_gaps ? piece.free_close : 0;
  const std::size_t end = static_cast<std::size_t>(piece.first) + piece.count;
  const std::size_t lead = dec.shortcuts.lead[p];
  if (piece.body != 0 && caches != nullptr) {
    BodyRead* e = found != nullptr ? found : caches->bodies.find(piece.body, *c);
    if (e == nullptr) {
      e = caches->bodies.take(piece.body, *c);
      e->body = piece.body;
      e->at = *c;
      e->after = *c;
      for (std::uint64_t& word : e->bits) word = 0;
      const bool before = begin_longer(s);
      e->read = read_body(dec, piece, lead, s, &e->after, nullptr, e->bits);
      e->longer = end_longer(s, before);
    } else {
      tell_longer(s, e->longer);
    }
    if (!e->read) return false;
    *c = e->after;
    for (std::size_t j = piece.closing; j < end; ++j) {
      const IrpDecodeStep& step = dec.steps[j];
      if (step.kind != IrpDecodeStepKind::kAssignment && !push_timing(s, c, step, j == lead)) {
        return false;
      }
    }
    return close_final(s, c, free_gap) && interpret(dec, p, e->bits, r);
  }
  Chunk chunk{};
  FieldCache* cache = caches != nullptr ? &caches->fields : nullptr;
  for (std::size_t j = piece.first; j < end; ++j) {
    const IrpDecodeStep& step = dec.steps[j];
    switch (step.kind) {
      case IrpDecodeStepKind::kMark:
      case IrpDecodeStepKind::kSpace:
      case IrpDecodeStepKind::kExtent:
        if (!push_timing(s, c, step, j == lead)) return false;
        break;
      case IrpDecodeStepKind::kField:
        if (!read_field(dec, j, s, c, r, &chunk, cache)) return false;
        break;
      case IrpDecodeStepKind::kAssignment: assign(dec, step, r); break;
    }
  }
  return chunk.left == 0 && close_final(s, c, free_gap) && settle_checks(dec, r);
}

}  // namespace irp_decode_internal
