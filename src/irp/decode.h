// SPDX-License-Identifier: MIT
// IR signals read back into protocol and parameters, against one compiled
// row or a whole table of them. A row is first made into a decoder: its
// stream flattened into pieces of steps, durations in microseconds, fields
// solved (irp/inverse.h). Decoding then reads the signal's durations once,
// allocating nothing; a decoder is read-only and serves any number of
// decodes at once.
//
// The rules a decode keeps:
// - A duration fits a nominal one when it is off by at most 150 us plus a
//   tenth of the nominal, either way. Same-sign durations that follow one
//   another join (bi-phase half bits) and are matched joined. Where several
//   symbols of a bit coding fit, the nearest is read, judged by where its
//   edges fall; a run of one-duration symbols (Lutron's) closes at the
//   length it is clearly nearest (off by under half as much as at the
//   first that fits), or at the first where that reads more. An
//   extent's gap is matched by where it ends: the frame's total, with the
//   same tolerance on the total.
// - The signal is the once part followed by the repeat part. It must read
//   from its first duration as whole pieces of the protocol, one after the
//   other as a device sends them: from the intro or from the repeat, the
//   repeat over and over, perhaps the ending. A piece is a frame, or a
//   lead-in that starts the intro (JVC's); no piece straddles the parts.
// - The signal's very last gap may have any length (the learner stopped
//   there). Every other gap must fit.
// - Durations after the last piece that reads are counted as `unread` and
//   do not stop a decode. When nothing reads from the first duration, a
//   burst of noise before the first frame is passed over and counted as
//   `skipped`: at most 16 durations, each shorter than the silence after
//   them, which is 15 ms or more and longer than anything the frame holds,
//   not begun with the lead mark the row begins with; for a row without
//   one, fewer than half the durations read after them.
// - Every frame read agrees on every parameter but a toggle (`@`), whose
//   value is the first frame's; a frame with other values is another code,
//   left unread (irp_decode_codes names every code); every check holds; every parameter is known
//   and within its range. A parameter no field carries plainly (NEC1-Yamaha's Y) is found by trying
//   its range when that is small: one value must fit. One the signal carries only some bits of
//   (Zenith's F past its D bits) has 0 for the others.
// - The code's carrier is within 8% of the row's (any, for irp_decode_any_carrier).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ircode/signal.h"
#include "irp/inverse.h"
#include "irp/tree.h"

// Room in a decoder, about half as much again as the table needs.
inline constexpr std::size_t kIrpMaxDecodeSteps = 48;  // the widest row needs 32
inline constexpr std::size_t kIrpMaxDecodePieces = 8;  // and 4
inline constexpr std::size_t kIrpMaxDecodeSymbolDurations = 8;
// Other rows a decode lists as fitting too.
inline constexpr std::size_t kIrpMaxAlso = 8;

// A symbol of a bit coding as durations in microseconds, same-sign ones
// joined, so they alternate in sign.
struct IrpDecodeSymbol {
  std::uint8_t count = 0;
  bool first_on = true;
  double us[kIrpMaxDecodeSymbolDurations] = {};
};

struct IrpDecodeBitCoding {
  std::uint8_t symbol_count = 0;
  std::uint8_t bits_per_symbol = 1;
  const IrpDecodeSymbol* symbols = nullptr;  // symbol_count of them
  // Every symbol starts with the sign (+1 mark, -1 space) or 0 when they differ.
  std::int8_t first_sign = 0;
  std::int8_t last_sign = 0;
  // One mark of the same length then a space, in every symbol.
  bool pulse_distance = false;
  double mark = 0;  // that mark, and the tolerances of it and of each space
  double mark_tolerance = 0;
  double space_tolerance[kIrpMaxSymbols] = {};
  // Bi-phase: two symbols, each two halves of `half` us, of opposite signs.
  bool biphase = false;
  double half = 0;
  // Equal for bit codings whose symbols are the same durations.
  std::uint64_t key = 0;
};

// What a decode checks a name's bits against: for a parameter, the bits
// its range reaches (`mask`), the range, and the bits that span it.
struct IrpDecodeName {
  std::uint64_t mask = 0;
  std::int64_t min = INT64_MIN;
  std::int64_t max = INT64_MAX;
  std::uint8_t range_bits = 0;
};

enum class IrpDecodeStepKind : std::uint8_t { kMark, kSpace, kExtent, kField, kAssignment };

struct IrpDecodeStep {
  // Widest first: a table holds thousands of steps.
  double us = 0;  // kMark, kSpace: the duration; kExtent: the extent

  // kField.
  std::uint64_t fixed_bits = 0;
  // For an invertible field of constant width, the value bits it sends
  // (`sent`) and, of those, the ones below and above what the inverse
  // carries and the ones it carries.
  std::uint64_t sent = 0;
  std::uint64_t below = 0;
  std::uint64_t above = 0;
  std::uint64_t carried = 0;
  IrpInverse inverse;      // not invertible: a check
  std::uint32_t uses = 0;  // the names it needs known, a bit each

  std::uint16_t item = kIrpNone;  // the tree's item it comes from
  std::int16_t width = 0;         // bits, or -1: the value of `width_expression`
  std::uint16_t width_expression = kIrpNone;
  std::uint16_t value = kIrpNone;  // the value expression
  IrpDecodeStepKind kind = IrpDecodeStepKind::kMark;
  std::uint8_t coding = 0;  // index into IrpDecoder::codings
  std::uint8_t offset = 0;
  bool complement = false;
  bool lsb_first = true;      // the field's lowest bit is sent first
  bool closes_after = false;  // its last symbol's last duration ends where the next step begins
  bool fixed = false;         // the bits are known before reading: `fixed_bits`

  // kAssignment: names[target] = expression `value`.
  std::uint8_t target = 0;
};

// A run of steps read as a whole: a frame, or a lead-in.
struct IrpDecodePiece {
  std::uint16_t first = 0;
  std::uint16_t count = 0;
  std::uint8_t pass = 0;  // 0 intro, 1 repeat, 2 ending
  bool lead_in = false;   // no fields, more of the intro after it: not a frame
  // With free frame gaps, the shortest closing gap: clearly longer than any
  // duration the piece holds.
  double free_gap = 0;
  // The shortest gap that closes it when free frame gaps are on (0: only
  // its own): free_gap, or more for a row freed by the table.
  double free_close = 0;
  // Its body: its durations and runs of bits before the gaps that close
  // it, which begin at step `closing`, as a key (0: widths it cannot know
  // before reading). A decode reads a body once at a place, for every row.
  std::uint64_t body = 0;
  std::uint16_t closing = 0;
  // Its body's fixed fields are part of its key and checked as read: a
  // run of one-duration symbols reads on through nearly any signal, and
  // its fixed bits tell soonest that it is not the row's.
  bool fixed_in_body = false;
  // The body's durations and bit runs alone, whatever the tolerance.
  std::uint64_t layout = 0;
};

// What a decoder works out once so that decodes cost less
// (decode_shortcuts.cpp), kept in IrpDecoder::shortcuts; none of it changes
// what a decode reads. These records go together, ahead of IrpDecoder.

// A field or an assignment of a piece as its body's interpreting reads it.
struct IrpDecodeFieldOp {
  // `plain`: an invertible field of constant width, not fixed. The
  // parameter bits it carries (shifted into place), how many, what its
  // bits are xored with before and after the shift, and the shift; which
  // bits it sends, which of them lie below and above what it carries and
  // what it carries are its step's own (IrpDecodeStep::sent and so on).
  std::uint64_t mask = 0;
  std::uint64_t flip_sent = 0;
  std::uint64_t flip_value = 0;
  // What the bits it sends below and above the carried ones must be.
  std::uint64_t below = 0;
  std::uint64_t above = 0;
  std::uint64_t need = 0;  // the bits of its parameter that make it known
  std::uint16_t step = 0;
  std::uint16_t at = 0;  // where its bits begin in its piece's body
  // A field that begins a run of pulse-distance fields read as one in a
  // body: the run's bits and its steps (this one's, assignments between
  // included); 0: none.
  std::uint16_t run_steps = 0;
  std::uint8_t run_width = 0;
  std::uint8_t mask_bits = 0;
  std::uint8_t left = 0;
  std::uint8_t right = 0;
  std::uint8_t width = 0;
  std::uint8_t offset = 0;
  std::uint8_t name = 0;
  bool plain = false;
  bool lsb_first = true;
  bool assignment = false;
};

// By step, what apply_field and a body's reading need of it.
struct IrpDecodeStepShortcut {
  std::uint64_t mask = 0;  // as IrpDecodeFieldOp's
  std::uint8_t mask_bits = 0;
  std::uint8_t left = 0;
  std::uint8_t right = 0;
  bool plain = false;
  bool flip_sent = false;   // its bits complemented before the shift
  bool flip_value = false;  // and after
  bool fill_low = false;    // the bits it sends below the carried ones are all 1s, else 0s
  bool fill_high = false;   // and above
  std::uint8_t run_width = 0;
  std::uint16_t run_steps = 0;
};

// The symbols of a bit coding: each one duration, each a mark then a
// space, or other.
inline constexpr std::uint8_t kIrpOtherSymbols = 0;
inline constexpr std::uint8_t kIrpSingleDurations = 1;
inline constexpr std::uint8_t kIrpMarkSpacePairs = 2;

// A step's value expression as a program for a stack, irp_evaluate's
// values to the bit (made only for expressions without `&&`, `||`, `?:`).
// A definition's name is followed by its definition's program, `skip`
// long, which a name known in the values passes over.
struct IrpDecodeTapeOp {
  IrpOp op = IrpOp::kNumber;
  std::uint8_t name = 0;
  bool definition = false;
  bool offset = false;  // kField: an offset was given
  // The right operand (a field's width) is `number`, a field's offset
  // `operand`: numbers both, not on the stack.
  bool immediate = false;
  std::uint16_t skip = 0;
  std::int64_t number = 0;
  std::int64_t operand = 0;
};

struct IrpDecodeShortcuts {
  std::uint8_t shapes[kIrpMaxBitCodings] = {};  // by bit coding
  bool single_durations = false;                // some bit coding has kIrpSingleDurations
  // By step: its program, `tape_length` ops from `tape_first` (0: none).
  std::unique_ptr<IrpDecodeTapeOp[]> tape_room;
  std::unique_ptr<std::uint16_t[]> tape_first;
  std::unique_ptr<std::uint8_t[]> tape_length;
  std::unique_ptr<IrpDecodeStepShortcut[]> step_room;
  const IrpDecodeStepShortcut* steps = nullptr;  // by step
  // By piece, for a piece with a body: its fields and assignments in order,
  // `op_count` of them from `op_first` in `ops`.
  std::unique_ptr<IrpDecodeFieldOp[]> op_room;
  const IrpDecodeFieldOp* ops = nullptr;
  std::uint16_t op_first[kIrpMaxDecodePieces] = {};
  std::uint16_t op_count[kIrpMaxDecodePieces] = {};
  // By piece: the fewest of the signal's durations its body takes (fewer
  // left and it cannot read), and its lead step (the first that is not an
  // assignment).
  std::uint16_t min_durations[kIrpMaxDecodePieces] = {};
  std::uint16_t lead[kIrpMaxDecodePieces] = {};
  // A mark of the signal longer than this cannot begin it: the longest
  // first mark it can have with its tolerance, half as much again where an
  // outlier's may stretch it, and a microsecond (1e300: not told).
  double first_limit[kIrpMaxDecodePieces] = {};
};

struct IrpDecoder {
  const IrpTree* tree = nullptr;
  const char* name = "";
  double carrier_hz = 0;
  // What is looked at for every signal, together: the carrier's window
  // (within 8%), and where a decode may begin, at the intro (0) and at the
  // repeat (1), with the window the signal's first duration must fall in.
  double carrier_low = 1;
  double carrier_high = 0;
  bool starts[2] = {};
  double first_low[2] = {};
  double first_high[2] = {};
  double second_low[2] = {};  // and the second's, when it is the lead-in's space
  double second_high[2] = {};

  // Made once, as many as the row has.
  const IrpDecodeBitCoding* codings = nullptr;
  std::uint8_t coding_count = 0;
  const IrpDecodeStep* steps = nullptr;
  std::uint16_t step_count = 0;
  std::unique_ptr<IrpDecodeBitCoding[]> coding_room;
  std::unique_ptr<IrpDecodeSymbol[]> symbol_room;
  std::unique_ptr<IrpDecodeStep[]> step_room;
  std::unique_ptr<IrpDecodeName[]> name_room;
  // Intro pieces, then the repeat's, then the ending's.
  IrpDecodePiece* pieces = nullptr;
  std::unique_ptr<IrpDecodePiece[]> piece_room;
  std::uint8_t intro_count = 0;
  std::uint8_t repeat_count = 0;
  std::uint8_t ending_count = 0;

  // The toggles (`@` parameters), by name index.
  std::uint8_t toggles[kIrpMaxNames] = {};
  std::uint8_t toggle_count = 0;

  // By name index, one for each of the tree's names: a parameter's bits as
  // far as its range reaches, and the range.
  const IrpDecodeName* names = nullptr;
  std::uint8_t name_count = 0;

  // The gap that closes a frame may have any length clearly longer than
  // what the frame holds, not only the row's: for rows whose devices are
  // known to space their frames otherwise than documented. Off unless set.
  bool free_frame_gaps = false;

  // How far a duration may be from its nominal length: `absolute_tolerance`
  // us plus `relative_tolerance` of the nominal, either way.
  double absolute_tolerance = 150;
  double relative_tolerance = 0.1;
  // A fit whose signal ends with a shorter gap (us) is no code of the row;
  // 0 for none.
  double minimum_leadout = 0;
  // A fit that reads no frame of the repeat is no code of the row.
  bool reject_repeatless = false;
  // A row the table lacks, from the IRP database: it must read the whole
  // signal, and a row of the table that fits as well is named before it.
  bool added = false;
  // The row a decode with it names, in the table it is part of: another
  // form of that row. -1: its own.
  int names_row = -1;
  IrpDecodeShortcuts shortcuts;
};

// The tolerance a decoder is made with (see IrpDecoder).
struct IrpDecodeTolerance {
  double absolute = 150;
  double relative = 0.1;
};

// Makes `decoder` from `tree` (which must outlive it) for the row named
// `name`. False with a one-line reason in `error` (room for `error_size`)
// when the row holds what this decoder cannot read: more than one endless
// repeat, a 4- or 16-symbol bit coding inside a symbol, no room.
bool irp_make_decoder(const IrpTree& tree, const char* name, IrpDecoder* decoder, char* error,
                      std::size_t error_size);
// The same with a tolerance of the row's own.
bool irp_make_decoder(const IrpTree& tree, const char* name, const IrpDecodeTolerance& tolerance,
                      IrpDecoder* decoder, char* error, std::size_t error_size);

// What a decode found.
struct IrpDecode {
  int row = -1;  // the row's index in the table decoded against; -1: unknown
  const IrpDecoder* decoder = nullptr;
  // The parameters, in the order of the row's parameter list.
  std::int64_t values[kIrpMaxNames] = {};
  std::uint8_t value_count = 0;
  // Frames read: from the intro, the repeat, the ending.
  std::uint16_t intro_frames = 0;
  std::uint16_t repeat_frames = 0;
  std::uint16_t ending_frames = 0;
  std::size_t unread = 0;   // durations after the last piece read
  std::size_t skipped = 0;  // durations before the first, noise the decode passed over
  double carrier_hz = 0;    // the row's carrier
  // What ranks one fit against another (see irp_decode).
  bool follows = false;    // another code of the row follows what it read
  bool exact = false;      // the row's own layout: its intro once, one pass of its repeat repeated
  bool parts_fit = false;  // the once part holds only intro pieces, the repeat part none
  int constrained_bits = 0;
  // Other rows that fit, best first.
  int also[kIrpMaxAlso] = {};
  std::uint8_t also_count = 0;
};

// Decodes `signal` against one row. True with `decode` filled (row 0) when
// it fits; false with `decode` cleared to unknown.
bool irp_decode_with(const IrpDecoder& decoder, const IrSignal& signal, IrpDecode* decode);

// Rows to decode against, in table order, and the table's preference data:
// `preferred(a, b)` is true when row a is to be named rather than row b.
// `index`, when given, says which rows a signal's first duration may begin:
// a bit per row for each range of it (irp_index_bucket); without one every
// row is looked at.
inline constexpr std::size_t kIrpIndexBuckets = 256;
inline constexpr std::size_t kIrpIndexWords = 5;  // rows, 64 a word
struct IrpDecodeIndex {
  std::uint64_t rows[kIrpIndexBuckets][kIrpIndexWords];
};
static_assert(kIrpIndexBuckets <= 256, "a bucket fits a byte");
std::size_t irp_index_bucket(double us);

namespace irp_decode_internal {
// What a decode must know of a row of irp_decode_table before it makes it:
// which row or form it is, whether a closing gap of its is all that tells
// it from another, the index ranges its first duration takes from either
// start (irp_index_bucket of its first window's ends), and its carrier's
// bounds.
struct IrpDecodeSlot {
  std::int16_t form;  // -1: protocol row n of slot n; else irp_protocol_form_candidate_at(form)
  bool tells;
  bool starts[2];
  std::uint8_t first_bucket[2];
  std::uint8_t last_bucket[2];
  double carrier_low;
  double carrier_high;
};
}  // namespace irp_decode_internal

inline constexpr std::uint8_t kIrpRowMade = 2;

struct IrpDecodeTable {
  const IrpDecoder* rows = nullptr;  // made; with `row_at`, those `made` says are
  std::size_t count = 0;
  bool (*preferred)(std::size_t a, std::size_t b) = nullptr;
  const IrpDecodeIndex* index = nullptr;
  // Where rows are made at first use (irp_decode_table's): row n, made,
  // and by row whether it is (kIrpRowMade).
  const IrpDecoder& (*row_at)(std::size_t n) = nullptr;
  const std::atomic<std::uint8_t>* made = nullptr;
  // By row, what is known of it before it is made; null for none.
  const irp_decode_internal::IrpDecodeSlot* slots = nullptr;
};

// Row `n` of `table` (below `table.count`), made if it was not yet.
inline const IrpDecoder& irp_decode_row(const IrpDecodeTable& table, std::size_t n) {
  if (table.row_at == nullptr || table.made[n].load(std::memory_order_acquire) == kIrpRowMade) {
    return table.rows[n];
  }
  return table.row_at(n);
}

// Decodes `signal` against every row of `table` and names the best fit:
// 1. a row of the table before one the IRP database adds; then the one
//    that reads more of the signal (fewer unread durations); then one that
//    reads no other code of its own row after it;
// 2. then the one whose carrier is nearest the code's;
// 3. then the one whose own layout the signal is, exactly as it renders
//    (Denon{2}'s half frame repeated is Denon{2}, not Denon);
// 4. then the one whose parts split where the row splits intro and
//    repeat (a lone NEC frame in the once part is NEC1, in the repeat
//    part NEC2);
// 5. then the one whose fixed and checked bits (constants, complements,
//    checksums, narrow ranges) constrain the signal most;
// 6. then the preference data; then table order.
// The other fits are listed in `also`, best first. False (unknown) when
// no row fits.
bool irp_decode(const IrpDecodeTable& table, const IrSignal& signal, IrpDecode* decode);

// The protocol table (irp/protocols.h) made into decoders, each row on its
// first use (irp_decode_row), with its preference data; safe from any thread.
// The rows data/decode-free-gaps.tsv lists get free frame gaps; every row
// the IRP database states decoder facts for (tolerances, carrier bounds,
// minimum lead-out, a repeat required, never a decode) gets them; a row's
// other forms (irp_protocol_form_at) follow the rows, naming their row.
const IrpDecodeTable& irp_decode_table();

// irp_decode against that table; `decode->row` indexes irp_protocol_at.
bool irp_decode(const IrSignal& signal, IrpDecode* decode);

// irp_decode of a code whose carrier is not known (read from a format that
// stores none): every row's carrier fits, and none is nearer than another.
// `decode->carrier_hz` is the named row's carrier, to send it with.
bool irp_decode_any_carrier(const IrpDecodeTable& table, const IrSignal& signal, IrpDecode* decode);
bool irp_decode_any_carrier(const IrSignal& signal, IrpDecode* decode);

// Every code of a capture that holds several one after another (two keys,
// or a learner that went on): the first as irp_decode names it, then each
// from where the one before stopped reading, noise between them skipped.
inline constexpr std::size_t kIrpMaxCodes = 8;
struct IrpDecodeCodes {
  IrpDecode codes[kIrpMaxCodes];
  std::uint8_t count = 0;
  std::size_t skipped = 0;  // durations before the first code
  std::size_t unread = 0;   // durations after the last (or past the room)
};

// False (count 0) when not even the first reads.
bool irp_decode_codes(const IrpDecodeTable& table, const IrSignal& signal, IrpDecodeCodes* codes);
bool irp_decode_codes(const IrSignal& signal, IrpDecodeCodes* codes);

// "NEC1 D=4 S=251 F=8", or "unknown", into `text` (room for `size`,
// terminated, cut to fit). Returns the length written.
std::size_t irp_format_decode(const IrpDecode& decode, char* text, std::size_t size);

// ---- Made with the table (irp/decode_table.cpp, irp/decode_shape.cpp) ----
namespace irp_decode_internal {
// For each of `count` rows, into `tells` (room for `count`): whether the
// gap that closes one of its pieces is all that tells it from a piece of
// the same body, of this row or another (then its frames must close with
// their own gaps). A row without a tree is false.
void gaps_tell_apart(const IrpDecoder* rows, std::size_t count, bool* tells);

// The slots of the table with every row made, into `slots` (room for
// `room`): how many. The compiled-in ones (irp/decode_slot_data.h) are
// these, written by scripts/decode-slots.
std::size_t whole_table_slots(IrpDecodeSlot* slots, std::size_t room);
}  // namespace irp_decode_internal
