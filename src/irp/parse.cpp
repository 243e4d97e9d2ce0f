// SPDX-License-Identifier: MIT
#include "irp/parse.h"
#include "ircode/format_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Groups, bit codings, variations, parentheses and unary operators inside
// each other: far beyond any protocol, and a bound on the parser's stack.
constexpr int kMaxDepth = 64;

// Indexed by the distance between scale and decimals: decimal() stops at 18 decimals and the scale
// is at most 3, so both directions stay inside the table. Powers up to 1e18 are exact as doubles.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

// What each byte is to the parser, looked up rather than compared.
enum : std::uint8_t { kDigit = 1, kNameStart = 2, kBlank = 4, kSlash = 8 };
// One flag byte for each possible char value; 0 means a byte in none of the classes, such as most
// punctuation or the bytes from 0x80 up.
struct CharClasses {
  std::uint8_t of[256] = {};
};
constexpr CharClasses char_classes() {
  CharClasses classes;
  for (int c = '0'; c <= '9'; ++c) classes.of[c] = kDigit;
  for (int c = 'A'; c <= 'Z'; ++c) classes.of[c] = kNameStart;
  for (int c = 'a'; c <= 'z'; ++c) classes.of[c] = kNameStart;
  classes.of[static_cast<unsigned char>('_')] = kNameStart;
  for (char c : {' ', '\t', '\n', '\r'}) classes.of[static_cast<unsigned char>(c)] = kBlank;
  classes.of[static_cast<unsigned char>('/')] = kSlash;
  return classes;
}
constexpr CharClasses kClasses = char_classes();
// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
std::uint8_t class_of(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }

bool is_digit(char c) { return (class_of(c) & kDigit) != 0; }
bool is_name_start(char c) { return (class_of(c) & kNameStart) != 0; }
bool is_name_char(char c) { return (class_of(c) & (kNameStart | kDigit)) != 0; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A number as written: `mantissa` with `decimals` digits after the point.
struct Decimal {
  std::int64_t mantissa = 0;
  int decimals = 0;
  // The value times 10^scale (scale 0..3), exact while it is a whole number.
  double scaled(int scale) const {
    // `38.4k` arrives as mantissa 384 with 1 decimal; scale 3 gives shift 2, hence 384 * 100 =
    // 38400. With scale 0, `1.5` has shift -1 and is 15 / 10.
    const int shift = scale - decimals;
    const double m = static_cast<double>(mantissa);
    return shift >= 0 ? m * kPowersOfTen[shift] : m / kPowersOfTen[-shift];
  }
};

// The most a tree holds: the parser fills this, and the tree then keeps
// only what was used. One per thread, made once: every record is written
// whole before it is read, so a parse does not clear it first.
struct IrpTreeRoom {
  // A coding's symbols are themselves group items in `items`.
  IrpBitCoding bit_codings[kIrpMaxBitCodings];
  IrpItem items[kIrpMaxItems];
  // Item indexes: a group's contents are one unbroken run, described by its `first` and `count`.
  std::uint16_t sequence[kIrpMaxSequence] = {};
  IrpExpression expressions[kIrpMaxExpressions];
  // Zero-padded spellings; a name elsewhere in the tree is an index into this array.
  char names[kIrpMaxNames][kIrpNameRoom] = {};
  IrpParameter parameters[kIrpMaxNames];
  IrpDefinition definitions[kIrpMaxNames];
};

// A recursive-descent parser that works from left to right, going back only where a number or name
// turns out to start a field or a duration. Records go into the room and refer to each other by
// index; the counts in the tree say where the next one goes. A method returns false on failure and
// its caller passes that up at once, so counters such as depth_ need restoring only on success.
class Parser {
 public:
  // The tree must come in with its counts at 0; the room may hold leftovers of an earlier parse.
  Parser(std::string_view text, IrpTree* tree, IrpTreeRoom* room, IrpError* error)
      : text_(text), tree_(tree), room_(room), error_(error) {}

  // The order is fixed up to the stream: general part, bit coding, group. After it, any number of
  // `{...}` blocks may mix with at most one `[...]` parameter list.
  bool protocol() {
    skip();
    if (!general_part()) return false;
    if (peek() != '<') return fail("expected '<'");
    std::uint16_t bit_coding = kIrpNone;
    if (!bit_coding_(&bit_coding)) return false;
    if (peek() != '(') return fail("expected '('");
    if (!group(bit_coding, &tree_->stream)) return false;
    // Checked only now, because the group that repeats may close long after the variation was
    // read.
    if (first_variation_ != kNowhere && endless_ == kNowhere) {
      return fail_at(first_variation_,
                     "a variation, but no group repeats without limit: it has no repeat pass");
    }
    bool have_parameters = false;
    for (;;) {
      const char c = peek();
      // A zero byte in the text also peeks as '\0', so the position decides whether this is the
      // end. `failed_` is consulted because skip() can meet an unclosed comment and jump to the
      // end without its caller noticing.
      if (c == '\0' && at_ >= text_.size()) return !failed_;
      if (c == '{') {
        if (!definitions()) return false;
      } else if (c == '[' && !have_parameters) {
        if (!parameter_list()) return false;
        have_parameters = true;
      } else if (c == '[') {
        return fail("the parameter list is given twice");
      } else {
        return fail("expected '{', '[' or the end");
      }
    }
  }

 private:
  // ---- text ----

  // Steps over blanks and comments.
  void skip() {
    while (at_ < text_.size()) {
      if (is_blank(text_[at_])) {
        ++at_;
      } else if (text_[at_] == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '*') {
        const std::size_t end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos) {
          // skip() has no result to return, so it records the failure and moves to the end, where
          // the token a caller expects is missing.
          fail_at(at_, "the comment has no end");
          at_ = text_.size();
          return;
        }
        at_ = end + 2;
      } else {
        return;
      }
    }
  }

  // The next byte after blanks and comments; '\0' at the end.
  char peek() {
    // Fast path for a byte that is neither blank nor '/'. Either way `at_` ends up on the byte
    // returned, which lets callers follow with at(1) or take `at_` as the token's start.
    if (at_ < text_.size() && (class_of(text_[at_]) & (kBlank | kSlash)) == 0) return text_[at_];
    return peek_after_blanks();
  }
  char peek_after_blanks() {
    skip();
    return at_ < text_.size() ? text_[at_] : '\0';
  }
  // Looks at the raw text without skipping blanks, so the two halves of an operator, or a number
  // and its suffix, must touch.
  char at(std::size_t offset) const {
    return at_ + offset < text_.size() ? text_[at_ + offset] : '\0';
  }
  bool accept(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  // The array of 3 is two characters and the terminating zero. `**` matches but `* *` does not.
  bool accept(const char (&two)[3]) {
    if (peek() != two[0] || at(1) != two[1]) return false;
    at_ += 2;
    return true;
  }
  bool expect(char c, const char* message) { return accept(c) || fail(message); }

  bool fail_at(std::size_t where, const char* format, ...) QUILLET_PRINTF_FORMAT(3, 4) {
    // Only the first failure is kept, as callers further up may fail again with a vaguer message.
    // Columns count from 1.
    if (!failed_) {
      failed_ = true;
      error_->column = where + 1;
      va_list arguments;
      va_start(arguments, format);
      std::vsnprintf(error_->message, sizeof error_->message, format, arguments);
      va_end(arguments);
    }
    return false;
  }
  bool fail(const char* message) {
    // Moves past blanks first, so the column is that of the offending token. The message goes
    // through %s, which keeps a percent sign in it from being taken as a format.
    skip();
    return fail_at(at_, "%s", message);
  }

  bool deeper() {
    // The caller pairs this with a `--depth_` once the nested part has been read; a failed parse
    // leaves the count as it is.
    if (++depth_ > kMaxDepth) return fail("nested too deep");
    return true;
  }

  // ---- tokens ----

  // A name at the current position (blanks skipped) into `name`.
  bool name(std::uint8_t* index) {
    if (!is_name_start(peek())) return fail("expected a name");
    // peek() has already skipped blanks, so this is the name's first character.
    const std::size_t start = at_;
    while (at_ < text_.size() && is_name_char(text_[at_])) ++at_;
    return intern(start, text_.substr(start, at_ - start), index);
  }

  bool intern(std::size_t where, std::string_view spelling, std::uint8_t* index) {
    // `>=` leaves room for the terminating zero.
    if (spelling.size() >= kIrpNameRoom) {
      return fail_at(where, "the name %.*s... is longer than %zu characters", 8, spelling.data(),
                     kIrpNameRoom - 1);
    }
    for (std::uint8_t i = 0; i < tree_->name_count; ++i) {
      // Comparing lengths first stops `D` from matching `D1`. Looking at the first character is
      // valid since name() passes at least one.
      if (spelling.size() == name_length_[i] && spelling[0] == room_->names[i][0] &&
          std::memcmp(spelling.data(), room_->names[i], spelling.size()) == 0) {
        *index = i;
        return true;
      }
    }
    if (tree_->name_count >= kIrpMaxNames) {
      return fail_at(where, "more than %zu names", kIrpMaxNames);
    }
    char* room = room_->names[tree_->name_count];
    // The slot may still hold a name from an earlier parse; clearing it ends a short name that
    // replaces a longer one.
    std::memset(room, 0, kIrpNameRoom);
    std::memcpy(room, spelling.data(), spelling.size());
    name_length_[tree_->name_count] = static_cast<std::uint8_t>(spelling.size());
    *index = tree_->name_count++;
    return true;
  }

  // Digits with maybe a decimal point and more digits.
  bool decimal(Decimal* number) {
    if (!is_digit(peek())) return fail("expected a number");
    const std::size_t start = at_;
    number->mantissa = 0;
    number->decimals = 0;
    // Hex and binary forms have no decimal point, so `decimals` stays 0.
    if (radix_prefix()) {
      if (!integer(&number->mantissa)) return false;
      if (static_cast<double>(number->mantissa) > 9007199254740992.0) {
        return fail_at(start, "the number is too large");
      }
      return true;
    }
    bool point = false;
    for (;;) {
      const char c = at(0);
      if (is_digit(c)) {
        // Tested before the digit is added, so the multiplication cannot overflow; the limit on
        // decimals keeps scaled() inside its table.
        if (number->mantissa > (std::numeric_limits<std::int64_t>::max() - 9) / 10 ||
            number->decimals >= 18) {
          return fail_at(start, "the number is too large");
        }
        number->mantissa = number->mantissa * 10 + (c - '0');
        if (point) ++number->decimals;
        ++at_;
      } else if (c == '.' && !point && is_digit(at(1))) {
        // A point counts only with a digit right after it, and only once: `1.5.2` stops before the
        // second point.
        point = true;
        ++at_;
      } else {
        break;
      }
    }
    // This is 2^53: whole numbers up to here have an exact double, the type that scaled() works
    // in.
    if (static_cast<double>(number->mantissa) > 9007199254740992.0) {
      return fail_at(start, "the number is too large");
    }
    return true;
  }

  // Whether a hexadecimal (0x) or binary (0b) number starts here.
  bool radix_prefix() const {
    // Two characters decide; `0x` without digits after it is left for integer() to report.
    if (at(0) != '0') return false;
    const char c = at(1);
    return c == 'x' || c == 'X' || c == 'b' || c == 'B';
  }

  // A whole number: decimal, hexadecimal after 0x or binary after 0b.
  bool integer(std::int64_t* value) {
    if (!is_digit(peek())) return fail("expected a number");
    const std::size_t start = at_;
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    std::int64_t v = 0;
    if (at(0) == '0' && (at(1) == 'x' || at(1) == 'X')) {
      at_ += 2;
      int digits = 0;
      for (;; ++digits, ++at_) {
        const char c = at(0);
        int d = -1;
        if (is_digit(c)) d = c - '0';
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        // The first byte that is no hex digit ends the number; what follows is the caller's to
        // judge.
        if (d < 0) break;
        // Tests v * 16 + d against the maximum without computing it, since signed overflow is
        // undefined.
        if (v > max / 16 || (v == max / 16 && d > max % 16)) {
          return fail_at(start, "the number is too large");
        }
        v = v * 16 + d;
      }
      if (digits == 0) return fail_at(start, "expected hex digits after 0x");
    } else if (at(0) == '0' && (at(1) == 'b' || at(1) == 'B')) {
      at_ += 2;
      int digits = 0;
      for (; at(0) == '0' || at(0) == '1'; ++digits, ++at_) {
        // v * 2 + 1 must still fit, so v may be at most 2^62 - 1 before another digit.
        if (v > (max - 1) / 2) return fail_at(start, "the number is too large");
        v = v * 2 + (at(0) - '0');
      }
      if (digits == 0) return fail_at(start, "expected binary digits after 0b");
    } else {
      while (is_digit(at(0))) {
        const int d = at(0) - '0';
        // 9223372036854775807 passes, as v is then max / 10 with d = 7; with a last digit of 8 it
        // is refused.
        if (v > max / 10 || (v == max / 10 && d > max % 10)) {
          return fail_at(start, "the number is too large");
        }
        v = v * 10 + d;
        ++at_;
      }
    }
    *value = v;
    return true;
  }

  // UINT8_MAX .. UINT64_MAX here, as a name would stand: its value into
  // `value` (UINT64_MAX wraps to -1, as its 64 bits read signed).
  bool limit_constant(std::int64_t* value) {
    static constexpr const char* kNames[] = {"UINT8_MAX", "UINT16_MAX", "UINT32_MAX", "UINT64_MAX"};
    static constexpr std::int64_t kValues[] = {0xFF, 0xFFFF, 0xFFFFFFFF, -1};
    if (peek() != 'U') return false;
    std::size_t end = at_;
    while (end < text_.size() && is_name_char(text_[end])) ++end;
    const std::string_view word = text_.substr(at_, end - at_);
    for (std::size_t i = 0; i < 4; ++i) {
      // The whole word must match: `UINT8_MAXIMUM` stays a name, and `at_` does not move for it.
      if (word == kNames[i]) {
        at_ = end;
        *value = kValues[i];
        return true;
      }
    }
    return false;
  }

  bool signed_integer(std::int64_t* value) {
    const bool negative = accept('-');
    // Skips blanks after the sign, so that the error column falls on the constant.
    const std::size_t start = (skip(), at_);
    if (limit_constant(value)) {
      // Only UINT64_MAX comes back negative, so this catches it with or without a sign in front.
      if (*value < 0) return fail_at(start, "UINT64_MAX is past a range's largest end");
      if (negative) *value = -*value;
      return true;
    }
    if (!integer(value)) return false;
    // The digits are read as a positive number first, so negating cannot overflow, and the lowest
    // value that can be written is -(2^63 - 1).
    if (negative) *value = -*value;
    return true;
  }

  // ---- tree ----

  bool new_item(IrpItemKind kind, std::uint16_t* index) {
    if (tree_->item_count >= kIrpMaxItems) return fail_at(at_, "more than %zu items", kIrpMaxItems);
    *index = tree_->item_count++;
    // Overwrites what an earlier parse left in this slot, so fields the caller does not set have
    // their defaults.
    room_->items[*index] = IrpItem{};
    room_->items[*index].kind = kind;
    return true;
  }

  bool new_expression(IrpOp op, std::uint16_t* index) {
    if (tree_->expression_count >= kIrpMaxExpressions)
      return fail_at(at_, "more than %zu expressions", kIrpMaxExpressions);
    *index = tree_->expression_count++;
    room_->expressions[*index] = IrpExpression{};
    room_->expressions[*index].op = op;
    return true;
  }

  // Operands are passed by value, so `index` may point to the same variable that supplied one of
  // them, as binary() does to grow `left`.
  bool operation(IrpOp op, std::uint16_t a, std::uint16_t b, std::uint16_t c,
                 std::uint16_t* index) {
    if (!new_expression(op, index)) return false;
    IrpExpression& e = room_->expressions[*index];
    e.a = a;
    e.b = b;
    e.c = c;
    return true;
  }

  bool push(std::uint16_t item) {
    if (scratch_count_ >= kIrpMaxItems) return fail_at(at_, "more than %zu items", kIrpMaxItems);
    // `scratch_` is a stack shared by the groups still open: a group notes the count as its base
    // before it pushes.
    scratch_[scratch_count_++] = item;
    return true;
  }

  // Moves the items pushed since `base` into the tree's sequence as the
  // contents of group `group`.
  bool close_group(std::uint16_t group, std::uint16_t base) {
    // Inner groups close before the outer one, so the runs do not interleave. For `((1,2),3)`
    // taken alone, the inner run gets sequence places 0..1 and scratch drops back to 0; the outer
    // run then holds the inner group and the 3 at places 2..3.
    const std::uint16_t count = static_cast<std::uint16_t>(scratch_count_ - base);
    if (tree_->sequence_count + count > kIrpMaxSequence)
      return fail_at(at_, "more than %zu items", kIrpMaxSequence);
    IrpItem& item = room_->items[group];
    item.first = tree_->sequence_count;
    item.count = count;
    std::memcpy(room_->sequence + tree_->sequence_count, scratch_ + base,
                count * sizeof scratch_[0]);
    tree_->sequence_count = static_cast<std::uint16_t>(tree_->sequence_count + count);
    scratch_count_ = base;
    return true;
  }

  // ---- general part ----

  bool general_part() {
    if (!expect('{', "expected '{'")) return false;
    // `{}` is allowed and leaves the tree's initial carrier, unit, order and duty cycle as they
    // are.
    if (accept('}')) return true;
    // Which entries have been seen: they may come in any order, but each at most once.
    bool carrier = false, unit = false, order = false, duty = false;
    for (;;) {
      const char c = peek();
      const std::size_t start = at_;
      if (is_name_start(c)) {
        while (at_ < text_.size() && is_name_char(text_[at_])) ++at_;
        const std::string_view word = text_.substr(start, at_ - start);
        if (word != "msb" && word != "lsb") {
          return fail_at(start, "expected a carrier, unit, msb, lsb or duty cycle");
        }
        if (order) return fail_at(start, "msb or lsb is given twice");
        order = true;
        tree_->msb = word == "msb";
      } else if (is_digit(c)) {
        Decimal number;
        if (!decimal(&number)) return false;
        // The suffix must touch the number: in `{38 k}` the 38 is taken as a unit, and the k then
        // fails where a comma should be.
        const char suffix = at(0);
        if (suffix == 'k') {
          ++at_;
          if (carrier) return fail_at(start, "the carrier is given twice");
          carrier = true;
          tree_->carrier_hz = number.scaled(3);
        } else if (suffix == '%') {
          ++at_;
          if (duty) return fail_at(start, "the duty cycle is given twice");
          duty = true;
          tree_->duty_cycle = number.scaled(0);
          if (tree_->duty_cycle <= 0 || tree_->duty_cycle >= 100) {
            // The message is itself a format, so its percent sign is doubled.
            return fail_at(start, "the duty cycle is not 1..99%%");
          }
        } else {
          // No suffix and `u` mean the same here; `p` marks the unit as a number of carrier
          // periods.
          tree_->unit_in_periods = suffix == 'p';
          if (suffix == 'p' || suffix == 'u') ++at_;
          if (unit) return fail_at(start, "the unit is given twice");
          unit = true;
          tree_->unit = number.scaled(0);
          if (!(tree_->unit > 0)) return fail_at(start, "the unit is 0");
        }
      } else {
        return fail("expected a carrier, unit, msb, lsb or duty cycle");
      }
      if (accept(',')) continue;
      if (accept('}')) return true;
      return fail("expected ',' or '}'");
    }
  }

  // ---- bit codings, groups and items ----

  // `<a|b|...>` into a new bit coding.
  bool bit_coding_(std::uint16_t* index) {
    // The callers have just peeked at '<', so `at_` is on it and later errors can point there.
    const std::size_t start = at_;
    if (!expect('<', "expected '<'") || !deeper()) return false;
    if (tree_->bit_coding_count >= kIrpMaxBitCodings) {
      return fail_at(start, "more than %zu bit codings", kIrpMaxBitCodings);
    }
    *index = tree_->bit_coding_count++;
    // The reference stays valid while symbols are parsed, even if they hold codings of their own,
    // since the room's arrays do not move.
    IrpBitCoding& coding = room_->bit_codings[*index];
    coding = IrpBitCoding{};
    for (;;) {
      // Stops before a symbol is written past the array; counts in between, such as 3, are caught
      // after the loop.
      if (coding.symbol_count >= kIrpMaxSymbols) {
        return fail_at(start, "a bit coding has 2, 4 or 16 symbols");
      }
      std::uint16_t symbol = kIrpNone;
      if (!new_item(IrpItemKind::kGroup, &symbol)) return false;
      coding.symbols[coding.symbol_count++] = symbol;
      const std::uint16_t base = scratch_count_;
      // Raised for the symbol's items only: it makes a bare '|' or '>' end the symbol instead of
      // being an operator, and lets a name stand for a duration.
      ++in_bit_coding_;
      for (;;) {
        std::uint16_t item = kIrpNone;
        if (!stream_item(&item) || !push(item)) return false;
        if (accept(',')) continue;
        if (peek() == '|' || peek() == '>') break;
        return fail("expected ',', '|' or '>'");
      }
      --in_bit_coding_;
      if (!close_group(symbol, base)) return false;
      if (accept('|')) continue;
      // Cannot fail: the inner loop ends without error only at '|' or '>', and '|' has just been
      // ruled out.
      accept('>');
      break;
    }
    if (coding.symbol_count != 2 && coding.symbol_count != 4 && coding.symbol_count != 16) {
      return fail_at(start, "a bit coding has 2, 4 or 16 symbols");
    }
    --depth_;
    return true;
  }

  // `(items)` and its repeat marker into a new group item.
  bool group(std::uint16_t bit_coding, std::uint16_t* index) {
    const std::size_t start = (skip(), at_);
    if (!new_item(IrpItemKind::kGroup, index)) return false;
    if (!expect('(', "expected '('") || !deeper()) return false;
    // Set aside so that the group sees only the variations found inside itself;
    // repeats_once_at_most() brings the two together again.
    const std::size_t outer = star_variation_;
    star_variation_ = kNowhere;
    room_->items[*index].bit_coding = bit_coding;
    const std::uint16_t base = scratch_count_;
    if (!accept(')')) {
      for (;;) {
        std::uint16_t item = kIrpNone;
        if (!stream_item(&item) || !push(item)) return false;
        if (accept(',')) continue;
        if (accept(')')) break;
        return fail("expected ',' or ')'");
      }
    }
    if (!close_group(*index, base)) return false;
    --depth_;
    IrpItem& item = room_->items[*index];
    // For the endless forms repeat_count is the least number of passes: 0 for `*`, 1 for `+`, 3
    // for `3+`. A plain `3` is the exact number.
    const char c = peek();
    if (c == '*') {
      ++at_;
      item.repeat = IrpRepeat::kStar;
      item.repeat_count = 0;
    } else if (c == '+') {
      ++at_;
      item.repeat = IrpRepeat::kPlus;
      item.repeat_count = 1;
    } else if (is_digit(c)) {
      const std::size_t start = at_;
      std::int64_t count = 0;
      if (!integer(&count)) return false;
      // Keeps the cast to 16 bits below from cutting the number.
      if (count > 0xFFFF) return fail_at(start, "the repeat count is more than 65535");
      item.repeat_count = static_cast<std::uint16_t>(count);
      item.repeat = accept('+') ? IrpRepeat::kCountOrMore : IrpRepeat::kCount;
    }
    return repeats_once_at_most(start, item.repeat, outer);
  }

  static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

  // What IRP refuses of repeats: a second group that repeats without
  // limit, and a variation with a first alternative in a `*` group, which
  // has no first pass. `outer` is star_variation_ as the group found it.
  bool repeats_once_at_most(std::size_t start, IrpRepeat repeat, std::size_t outer) {
    const bool endless = repeat == IrpRepeat::kStar || repeat == IrpRepeat::kPlus ||
                         repeat == IrpRepeat::kCountOrMore;
    if (endless) {
      // Groups report here as they close, so with one endless group inside another the inner is
      // recorded and the outer refused.
      if (endless_ != kNowhere) {
        return fail_at(start, "a second group repeats without limit (the first is at column %zu)",
                       endless_ + 1);
      }
      endless_ = start;
      if (repeat == IrpRepeat::kStar && star_variation_ != kNowhere) {
        return fail_at(star_variation_,
                       "a variation's first alternative is never used: its group repeats with *"
                       " (write [] first)");
      }
      // Once its endless group is known the variation is settled, and enclosing groups no longer
      // consider it.
      star_variation_ = kNowhere;
    }
    // An earlier variation takes precedence. When there was none, one found in this group stays
    // set, so in `(([1][2])2)*` the outer group still refuses it.
    if (outer != kNowhere) star_variation_ = outer;
    return true;
  }

  // Whether the '(' here closes and is followed by ':': a bit field whose
  // value is an expression, `(D^S^F):8`, rather than a group.
  bool parenthesis_starts_field() const {
    // Looks ahead without moving `at_`. Comments are stepped over because they may contain
    // parentheses of their own.
    int depth = 0;
    std::size_t i = at_;
    for (; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == '/' && i + 1 < text_.size() && text_[i + 1] == '*') {
        const std::size_t end = text_.find("*/", i + 2);
        if (end == std::string_view::npos) return false;
        // One short of the text after the comment, as the loop's ++i makes the last step.
        i = end + 1;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        break;
      }
    }
    // Without a closing parenthesis `i` is already at the end and the answer is false; parsing the
    // text as a group then reports the error.
    for (++i; i < text_.size();) {
      if (is_blank(text_[i])) {
        ++i;
      } else if (text_[i] == '/' && i + 1 < text_.size() && text_[i + 1] == '*') {
        const std::size_t end = text_.find("*/", i + 2);
        if (end == std::string_view::npos) return false;
        i = end + 2;
      } else {
        return text_[i] == ':';
      }
    }
    return false;
  }

  // The suffix of a duration: none, m, u or p.
  IrpUnit unit_suffix() {
    // Read with at(0), so a blank after the number means no suffix.
    const char c = at(0);
    if (c == 'm' || c == 'u' || c == 'p') {
      ++at_;
      return c == 'm'   ? IrpUnit::kMilliseconds
             : c == 'u' ? IrpUnit::kMicroseconds
                        : IrpUnit::kPeriods;
    }
    return IrpUnit::kUnits;
  }

  bool duration(IrpItemKind kind, std::uint16_t* index) {
    if (in_bit_coding_ > 0 && is_name_start(peek())) {
      const std::size_t start = at_;
      std::int64_t constant = 0;
      // Tried before name(), which would otherwise take the constant for an ordinary name.
      if (limit_constant(&constant)) {
        if (constant < 0) return fail_at(start, "the number is too large");
        if (!new_item(kind, index)) return false;
        room_->items[*index].amount = static_cast<double>(constant);
        return true;
      }
      // A name in units, as B&O's `-zeroGap`: its value where it is sent.
      std::uint8_t name_index = 0;
      std::uint16_t value = kIrpNone;
      if (!name(&name_index) || !new_expression(IrpOp::kName, &value) || !new_item(kind, index)) {
        return false;
      }
      room_->expressions[value].name = name_index;
      room_->items[*index].value = value;
      return true;
    }
    Decimal number;
    return decimal(&number) && timed(kind, number, index);
  }

  // A duration of `number`, just read, and its suffix.
  bool timed(IrpItemKind kind, const Decimal& number, std::uint16_t* index) {
    if (!new_item(kind, index)) return false;
    IrpItem& item = room_->items[*index];
    item.amount = number.scaled(0);
    item.unit = unit_suffix();
    return true;
  }

  bool stream_item(std::uint16_t* index) {
    // The first byte settles the kind of item except for '(', a digit or a name, which need a look
    // at what follows.
    const char c = peek();
    if (c == '(') {
      if (parenthesis_starts_field()) return stream_field(index);
      return group(kIrpNone, index);
    }
    if (c == '<') {
      std::uint16_t coding = kIrpNone;
      if (!bit_coding_(&coding)) return false;
      if (peek() != '(') return fail("expected '(' after a bit coding");
      return group(coding, index);
    }
    if (c == '[') return variation(index);
    if (c == '^') {
      ++at_;
      return duration(IrpItemKind::kExtent, index);
    }
    if (c == '-') {
      ++at_;
      // Outside a bit coding a gap's length must be a number; inside one, a name or a limit
      // constant will do too.
      if (!is_digit(peek()) && !(in_bit_coding_ > 0 && is_name_start(peek()))) {
        return fail("expected a number");
      }
      return duration(IrpItemKind::kGap, index);
    }
    if (c == '~') return stream_field(index);
    if (is_digit(c)) {
      // A flash, or a field whose value is a number (`1:1`).
      const std::size_t start = at_;
      Decimal number;
      if (!decimal(&number)) return false;
      const std::size_t end = at_;
      // The field is read again from its start, because its value has to become an expression and
      // not a duration.
      if (number.decimals == 0 && peek() == ':') {
        at_ = start;
        return stream_field(index);
      }
      // peek() may have moved over blanks, and a suffix has to touch its number: `16 u` must not
      // become 16 microseconds.
      at_ = end;
      return timed(IrpItemKind::kFlash, number, index);
    }
    if (is_name_start(c)) {
      const std::size_t start = at_;
      std::uint8_t target = 0;
      if (!name(&target)) return false;
      // `==` is a comparison, so only a single '=' makes an assignment.
      if (peek() == '=' && at(1) != '=') {
        ++at_;
        std::uint16_t value = kIrpNone;
        if (!expression(&value) || !new_item(IrpItemKind::kAssignment, index)) return false;
        room_->items[*index].target = target;
        room_->items[*index].value = value;
        return true;
      }
      if (peek() != ':') {
        if (in_bit_coding_ == 0) return fail("expected ':' or '='");
        // Going back makes name() run again on the same spelling, which adds nothing, as intern()
        // finds the entry just made.
        at_ = start;
        return duration(IrpItemKind::kFlash, index);
      }
      at_ = start;
      return stream_field(index);
    }
    return fail("expected a duration, bit field, group, variation or assignment");
  }

  // `~value:width:offset` in a stream, each a name, number or (expression).
  bool stream_field(std::uint16_t* index) {
    const bool complement = accept('~');
    std::uint16_t value = kIrpNone, width = kIrpNone, offset = kIrpNone;
    if (!atom(&value)) return false;
    // `value::offset` exists in expressions only; a field in the stream has to say how many bits
    // it sends.
    if (peek() == ':' && at(1) == ':') {
      ++at_;
      return fail("expected a width");
    }
    if (!expect(':', "expected ':'")) return false;
    // Kept as a flag on the item, like the '~' above. In expressions, field_suffix() negates the
    // width instead and unary() builds a complement.
    const bool reversed = accept('-');
    if (!atom(&width)) return false;
    if (peek() == ':' && at(1) != ':') {
      ++at_;
      if (!atom(&offset)) return false;
    }
    if (!new_item(IrpItemKind::kField, index)) return false;
    IrpItem& item = room_->items[*index];
    item.value = value;
    item.width = width;
    item.offset = offset;
    item.complement = complement;
    item.reversed = reversed;
    return true;
  }

  // `[a][b][c]`, each alternative a list of items or empty.
  bool variation(std::uint16_t* index) {
    const std::size_t start = at_;
    if (!new_item(IrpItemKind::kVariation, index) || !deeper()) return false;
    std::uint8_t count = 0;
    // Brackets that follow each other belong to one variation; blanks between them make no
    // difference.
    while (peek() == '[') {
      if (count >= kIrpMaxAlternatives) {
        return fail("a variation has at most 3 alternatives");
      }
      ++at_;
      // An empty `[]` stays kIrpNone and takes up no item.
      std::uint16_t alternative = kIrpNone;
      if (!accept(']')) {
        if (!new_item(IrpItemKind::kGroup, &alternative)) return false;
        const std::uint16_t base = scratch_count_;
        for (;;) {
          std::uint16_t item = kIrpNone;
          if (!stream_item(&item) || !push(item)) return false;
          if (accept(',')) continue;
          if (accept(']')) break;
          return fail("expected ',' or ']'");
        }
        if (!close_group(alternative, base)) return false;
      }
      room_->items[*index].alternatives[count++] = alternative;
    }
    if (count < 2) return fail_at(start, "a variation has 2 or 3 alternatives");
    room_->items[*index].alternative_count = count;
    if (first_variation_ == kNowhere) first_variation_ = start;
    if (star_variation_ == kNowhere && room_->items[*index].alternatives[0] != kIrpNone) {
      star_variation_ = start;
    }
    --depth_;
    return true;
  }

  // ---- definitions and parameters ----

  bool definitions() {
    if (!expect('{', "expected '{'")) return false;
    if (accept('}')) return true;
    for (;;) {
      const std::size_t start = (skip(), at_);
      std::uint8_t target = 0;
      if (!name(&target)) return false;
      // This covers earlier `{...}` blocks too, as they share one array.
      for (std::uint8_t i = 0; i < tree_->definition_count; ++i) {
        if (room_->definitions[i].name == target) {
          return fail_at(start, "%s is defined twice", room_->names[target]);
        }
      }
      if (!expect('=', "expected '='")) return false;
      std::uint16_t value = kIrpNone;
      // Names used here need no definition yet: they are stored as indexes, so a later definition
      // or parameter can supply them.
      if (!expression(&value)) return false;
      if (tree_->definition_count >= kIrpMaxNames) {
        return fail_at(start, "more than %zu definitions", kIrpMaxNames);
      }
      IrpDefinition& definition = room_->definitions[tree_->definition_count++];
      definition = IrpDefinition{};
      definition.name = target;
      definition.value = value;
      if (accept(',')) continue;
      if (accept('}')) return true;
      return fail("expected ',' or '}'");
    }
  }

  bool parameter_list() {
    if (!expect('[', "expected '['")) return false;
    if (accept(']')) return true;
    for (;;) {
      const std::size_t start = (skip(), at_);
      std::uint8_t target = 0;
      if (!name(&target)) return false;
      for (std::uint8_t i = 0; i < tree_->parameter_count; ++i) {
        if (room_->parameters[i].name == target) {
          return fail_at(start, "%s is in the parameter list twice", room_->names[target]);
        }
      }
      if (tree_->parameter_count >= kIrpMaxNames) {
        return fail_at(start, "more than %zu parameters", kIrpMaxNames);
      }
      // Built aside and stored at the end, so the count covers only complete parameters.
      IrpParameter param;
      param.name = target;
      param.memory = accept('@');
      if (!expect(':', "expected ':'")) return false;
      const std::size_t range = (skip(), at_);
      if (!signed_integer(&param.min)) return false;
      if (!accept("..")) return fail("expected '..'");
      if (!signed_integer(&param.max)) return false;
      // Equal ends are allowed: `0..0` is a range of one value.
      if (param.min > param.max) {
        return fail_at(range, "the range %lld..%lld is empty", static_cast<long long>(param.min),
                       static_cast<long long>(param.max));
      }
      // The default is a full expression, so it can name other parameters, as in `S:0..255=255-D`.
      if (accept('=') && !expression(&param.default_value)) return false;
      room_->parameters[tree_->parameter_count++] = param;
      if (accept(',')) continue;
      if (accept(']')) return true;
      return fail("expected ',' or ']'");
    }
  }

  // ---- expressions ----

  bool expression(std::uint16_t* index) {
    if (!deeper()) return false;
    std::uint16_t condition = kIrpNone;
    if (!binary(0, &condition)) return false;
    if (accept('?')) {
      std::uint16_t yes = kIrpNone, no = kIrpNone;
      // Only the middle part is affected: a single ':' must end it, so in `a?b:c` the b does not
      // become the field `b:c`. A field with a width needs parentheses there.
      ++conditional_;
      const bool ok = expression(&yes);
      --conditional_;
      // Recursing for the last part groups to the right: `a?b:c?d:e` is `a?b:(c?d:e)`.
      if (!ok || !expect(':', "expected ':'") || !expression(&no)) return false;
      if (!operation(IrpOp::kConditional, condition, yes, no, &condition)) return false;
    }
    *index = condition;
    --depth_;
    return true;
  }

  // The binary operator here, or false: its level, 0 (||) to 9 (* / %),
  // and its length. No two levels take the same text.
  bool binary_operator(int* level, IrpOp* op, int* length) {
    // peek() must come first, as it moves `at_` onto the operator and at(1) is relative to that.
    const char c = peek(), d = at(1);
    *length = 1;
    // Two-character operators are tested before the one-character ones they begin with. Nothing is
    // consumed here: binary() steps over the operator once it decides to take it, so one that
    // binds too loosely is left for the caller.
    switch (c) {
      case '|':
        if (d == '|') return *level = 0, *op = IrpOp::kLogicalOr, *length = 2, true;
        // In a bit coding, a bare '|' ends the symbol.
        if (in_bit_coding_ == 0) return *level = 2, *op = IrpOp::kOr, true;
        return false;
      case '&':
        if (d == '&') return *level = 1, *op = IrpOp::kLogicalAnd, *length = 2, true;
        return *level = 4, *op = IrpOp::kAnd, true;
      case '^': return *level = 3, *op = IrpOp::kXor, true;
      case '=':
        if (d == '=') return *level = 5, *op = IrpOp::kEqual, *length = 2, true;
        return false;
      case '!':
        if (d == '=') return *level = 5, *op = IrpOp::kNotEqual, *length = 2, true;
        return false;
      case '<':
        if (d == '<') return *level = 7, *op = IrpOp::kShiftLeft, *length = 2, true;
        if (d == '=') return *level = 6, *op = IrpOp::kLessEqual, *length = 2, true;
        return *level = 6, *op = IrpOp::kLess, true;
      case '>':
        // `>>` is tested ahead of the bit-coding rule, so a shift remains usable inside a symbol
        // while `>=` does not.
        if (d == '>') return *level = 7, *op = IrpOp::kShiftRight, *length = 2, true;
        // ... and a bare '>' the bit coding.
        if (in_bit_coding_ > 0) return false;
        if (d == '=') return *level = 6, *op = IrpOp::kGreaterEqual, *length = 2, true;
        return *level = 6, *op = IrpOp::kGreater, true;
      case '+': return *level = 8, *op = IrpOp::kAdd, true;
      case '-': return *level = 8, *op = IrpOp::kSubtract, true;
      case '*':
        // `**` belongs to power() and must not be read as a multiplication.
        if (d == '*') return false;
        return *level = 9, *op = IrpOp::kMultiply, true;
      case '/': return *level = 9, *op = IrpOp::kDivide, true;
      case '%': return *level = 9, *op = IrpOp::kModulo, true;
      default: return false;
    }
  }

  // Operators of `level` and tighter, left-associative, over ** and
  // unary: levels 0 (||) to 9 (* / %), 10 for none.
  bool binary(int level, std::uint16_t* index) {
    std::uint16_t left = kIrpNone;
    if (!power(&left)) return false;
    int found = 0, length = 0;
    IrpOp op = IrpOp::kNumber;
    // The right side takes only tighter operators. In `8-3-2` it is read at level 9 and stops at
    // the second '-' (level 8), giving 8-3 = 5 and then 5-2 = 3. In `2+3*4` the '*' has level 9,
    // so the right side becomes 12 and the sum 14.
    while (binary_operator(&found, &op, &length) && found >= level) {
      at_ += static_cast<std::size_t>(length);
      std::uint16_t right = kIrpNone;
      if (!binary(found + 1, &right) || !operation(op, left, right, kIrpNone, &left)) {
        return false;
      }
    }
    *index = left;
    return true;
  }

  bool power(std::uint16_t* index) {
    std::uint16_t base = kIrpNone;
    // The base includes its unary operator, so `-2**2` is (-2)**2 = 4.
    if (!unary(&base)) return false;
    if (accept("**")) {
      std::uint16_t exponent = kIrpNone;
      // Recursing into power() groups to the right: `2**3**2` is 2**9 = 512. deeper() bounds the
      // recursion for a long chain.
      if (!deeper() || !power(&exponent)) return false;
      --depth_;
      return operation(IrpOp::kPower, base, exponent, kIrpNone, index);
    }
    *index = base;
    return true;
  }

  bool unary(std::uint16_t* index) {
    const char c = peek();
    // kNumber stands for no unary operator here.
    IrpOp op = IrpOp::kNumber;
    if (c == '-') op = IrpOp::kNegate;
    if (c == '!' && at(1) != '=') op = IrpOp::kNot;
    if (c == '#') op = IrpOp::kBitCount;
    if (c == '~') op = IrpOp::kComplement;
    if (op == IrpOp::kNumber) {
      std::uint16_t value = kIrpNone;
      return atom(&value) && field_suffix(value, index);
    }
    ++at_;
    if (!deeper()) return false;
    const char next = peek();
    if (op == IrpOp::kComplement && (is_name_start(next) || is_digit(next) || next == '(')) {
      // `~x:w` is the field of the complement.
      std::uint16_t value = kIrpNone;
      // The complement is made before the field is cut: with F = 1, `~F:8` is (~1) & 255 = 254.
      // The other operators work on the finished field, so `-F:8` negates the value of `F:8`.
      if (!atom(&value) || !operation(IrpOp::kComplement, value, kIrpNone, kIrpNone, &value) ||
          !field_suffix(value, index)) {
        return false;
      }
      --depth_;
      return true;
    }
    std::uint16_t operand = kIrpNone;
    if (!unary(&operand)) return false;
    --depth_;
    return operation(op, operand, kIrpNone, kIrpNone, index);
  }

  // After a value: `:width`, `:width:offset` or `::offset`.
  bool field_suffix(std::uint16_t value, std::uint16_t* index) {
    if (peek() != ':' || (conditional_ > 0 && at(1) != ':')) {
      *index = value;
      return true;
    }
    if (at(1) == ':') {
      // `F::4` has an offset but no width and becomes a shift, with the offset in operand c, where
      // a field keeps its own.
      at_ += 2;
      std::uint16_t offset = kIrpNone;
      return atom(&offset) && operation(IrpOp::kShift, value, kIrpNone, offset, index);
    }
    ++at_;
    std::uint16_t width = kIrpNone, offset = kIrpNone;
    if (accept('-')) {
      // The evaluator reverses the bits when a width is below 0, so the sign is kept in the tree
      // as a negation.
      if (!atom(&width) || !operation(IrpOp::kNegate, width, kIrpNone, kIrpNone, &width)) {
        return false;
      }
    } else if (!atom(&width)) {
      return false;
    }
    // Only a single ':' starts an offset; a double one is left unread.
    if (peek() == ':' && at(1) != ':') {
      ++at_;
      if (!atom(&offset)) return false;
    }
    return operation(IrpOp::kField, value, width, offset, index);
  }

  // A name, a number or a parenthesised expression.
  bool atom(std::uint16_t* index) {
    const char c = peek();
    if (c == '(') {
      ++at_;
      const int conditional = conditional_, bit_coding = in_bit_coding_;
      // Parentheses start afresh: inside them ':' makes a field again and a bare '|' or '>' is an
      // operator again, as in `a?(b:4):c`. The surrounding state returns after the closing one.
      conditional_ = in_bit_coding_ = 0;
      const bool ok = expression(index) && expect(')', "expected ')'");
      conditional_ = conditional;
      in_bit_coding_ = bit_coding;
      return ok;
    }
    std::int64_t value = 0;
    // A word starting with U that is none of the constants falls through to the name case.
    // UINT64_MAX is accepted as -1, which has all 64 bits set.
    if ((c == 'U' && limit_constant(&value)) || is_digit(c)) {
      if ((!is_digit(c) || integer(&value)) && new_expression(IrpOp::kNumber, index)) {
        room_->expressions[*index].number = value;
        return true;
      }
      return false;
    }
    if (is_name_start(c)) {
      std::uint8_t name_index = 0;
      if (!name(&name_index) || !new_expression(IrpOp::kName, index)) return false;
      room_->expressions[*index].name = name_index;
      return true;
    }
    return fail("expected a name, a number or '('");
  }

  std::string_view text_;
  // Byte offset of the next unread character.
  std::size_t at_ = 0;
  IrpTree* tree_;      // the general part and the counts
  IrpTreeRoom* room_;  // the arrays
  IrpError* error_;
  // Stays set once set, which is what preserves the first error.
  bool failed_ = false;
  int depth_ = 0;
  int conditional_ = 0;             // inside `?` ... `:`, where a single ':' is not a field
  int in_bit_coding_ = 0;           // inside a bit coding's symbols, where a name may be a duration
  std::size_t endless_ = kNowhere;  // the group that repeats without limit
  std::size_t first_variation_ = kNowhere;  // the first variation of the stream
  std::size_t star_variation_ = kNowhere;   // one with a first alternative, in no endless group yet
  // Item indexes belonging to the groups still open, innermost last.
  std::uint16_t scratch_[kIrpMaxItems] = {};
  std::uint16_t scratch_count_ = 0;
  std::uint8_t name_length_[kIrpMaxNames] = {};  // of each of room_->names
};

}  // namespace

bool irp_parse(std::string_view text, IrpTree* tree, IrpError* error) {
  *tree = IrpTree{};
  error->column = 0;
  error->message[0] = '\0';
  // Shared by the parses of one thread: the next one overwrites it, so the tree may point here
  // only until irp_tree_own has succeeded.
  static thread_local IrpTreeRoom room;
  Parser parser(text, tree, &room, error);
  // A failed parse hands back an empty tree rather than the counts reached so far.
  if (!parser.protocol()) {
    *tree = IrpTree{};
    return false;
  }
  // The parser has filled in the general part and the counts; the arrays are attached only after
  // success.
  tree->bit_codings = room.bit_codings;
  tree->items = room.items;
  tree->sequence = room.sequence;
  tree->expressions = room.expressions;
  tree->names = room.names;
  tree->parameters = room.parameters;
  tree->definitions = room.definitions;
  if (irp_tree_own(tree)) return true;
  error->column = 1;
  std::snprintf(error->message, sizeof error->message, "no memory for the compiled IRP");
  return false;
}

std::size_t irp_format_error(const IrpError& error, char* text, std::size_t size) {
  if (size == 0) return 0;
  const int length = std::snprintf(text, size, "IRP column %zu: %s", error.column, error.message);
  if (length < 0) {
    text[0] = '\0';
    return 0;
  }
  // snprintf returns the length the whole text would need, so a cut text is reported as the size -
  // 1 characters that fit.
  return static_cast<std::size_t>(length) < size ? static_cast<std::size_t>(length) : size - 1;
}

// Compares spellings exactly, case included, and gives -1 when the tree has no such name.
int irp_name_index(const IrpTree& tree, std::string_view name) {
  for (std::uint8_t i = 0; i < tree.name_count; ++i) {
    if (name == tree.names[i]) return i;
  }
  return -1;
}
