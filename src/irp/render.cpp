// SPDX-License-Identifier: MIT
#include "irp/render.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ircode/format_text.h"
#include "irp/expression.h"
#include "irp/print.h"
#include "irp/protocols.h"
#include "irp/variants.h"

namespace {

// Symbols whose fields go through another bit coding, and groups inside
// symbols: never deep in a real protocol.
constexpr int kMaxDepth = 16;

// Bits waiting to fill a chunk of a 4- or 16-symbol bit coding.
struct Bits {
  // The waiting bits all belong to this one coding; a bit or field for another coding may only
  // start once `count` is 0.
  std::uint16_t coding = kIrpNone;
  unsigned value = 0;
  int count = 0;
};

// A symbol of flashes and gaps only, its durations worked out once.
constexpr int kMaxPlainDurations = 4;
// No member initialisers, here and in Plan: the table's room for them is
// left as it is until a row's plan is written there. `{}` makes one empty.
struct PlainSymbol {
  bool plain;
  std::uint8_t count;
  double us[kMaxPlainDurations];
  bool flash[kMaxPlainDurations];
};

// Turns an amount with its unit into microseconds: 16 units of 564 us are 9024 us, and 10 periods
// at 40 kHz, 25 us each, are 250 us. It ignores `item.value`, so a duration given by a name has to
// be evaluated first, as Renderer::microseconds does.
double item_microseconds(const IrpItem& item, double unit_us, double period_us) {
  switch (item.unit) {
    case IrpUnit::kUnits: return item.amount * unit_us;
    case IrpUnit::kMicroseconds: return item.amount;
    case IrpUnit::kMilliseconds: return item.amount * 1000;
    case IrpUnit::kPeriods: return item.amount * period_us;
  }
  return 0;
}

// A symbol's durations, when it has only flashes and gaps.
PlainSymbol plain_symbol(const IrpTree& t, std::size_t b, std::size_t s) {
  PlainSymbol symbol{};
  // Each early return gives a symbol with `plain` false. That is no error here: the renderer then
  // walks the symbol's items one by one and reports a broken tree itself.
  if (b >= t.bit_coding_count || s >= t.bit_codings[b].symbol_count) return symbol;
  const std::uint16_t at = t.bit_codings[b].symbols[s];
  if (at >= t.item_count) return symbol;
  const IrpItem& group = t.items[at];
  if (group.count > kMaxPlainDurations || group.first + group.count > t.sequence_count) {
    return symbol;
  }
  // The carrier must be above 0 here; both ways to a plan are taken only after that was checked.
  const double period_us = 1000000.0 / t.carrier_hz;
  const double unit_us = t.unit_in_periods ? t.unit * period_us : t.unit;
  for (std::uint16_t i = 0; i < group.count; ++i) {
    const std::uint16_t index = t.sequence[group.first + i];
    // Besides fields and nested items, a duration given by an expression rules the symbol out: its
    // length depends on values known only while sending, and this result is kept across renders.
    if (index >= t.item_count ||
        (t.items[index].kind != IrpItemKind::kFlash && t.items[index].kind != IrpItemKind::kGap) ||
        t.items[index].value != kIrpNone) {
      // A fresh empty symbol, as `symbol` may already hold the durations of earlier items.
      return PlainSymbol{};
    }
    symbol.us[i] = item_microseconds(t.items[index], unit_us, period_us);
    symbol.flash[i] = t.items[index].kind == IrpItemKind::kFlash;
  }
  symbol.plain = true;
  symbol.count = static_cast<std::uint8_t>(group.count);
  return symbol;
}

// What a render needs from the tree alone: the parts and the symbols.
struct Plan {
  // Intro, repeat and ending, in that order: Renderer::part uses the IrpPass value as the index.
  // The steps are only pointed to, so their owner, the thread's cache or the table's plans, has to
  // outlive the render.
  const IrpStep* steps[3];
  std::uint16_t count[3];
  // For each coding, the one that the fields inside its symbols are sent with.
  std::uint16_t bit_coding_parent[kIrpMaxBitCodings];
  const PlainSymbol* symbols[kIrpMaxBitCodings];
  // How many entries of `symbols` may be read. It can be more than the coding has, the rest being
  // not plain, or 0 with a null pointer, so it is checked before the pointer is used.
  std::uint8_t symbol_count[kIrpMaxBitCodings];
};

// Field by field, as the records' padding holds whatever the parser's
// room held.
bool same_item(const IrpItem& a, const IrpItem& b) {
  return a.kind == b.kind && a.amount == b.amount && a.unit == b.unit && a.value == b.value &&
         a.width == b.width && a.offset == b.offset && a.complement == b.complement &&
         a.reversed == b.reversed && a.first == b.first && a.count == b.count &&
         a.bit_coding == b.bit_coding && a.repeat == b.repeat && a.repeat_count == b.repeat_count &&
         std::memcmp(a.alternatives, b.alternatives, sizeof a.alternatives) == 0 &&
         a.alternative_count == b.alternative_count && a.target == b.target;
}

// The whole symbol array is compared, places past `symbol_count` included. A difference there
// costs only a plan worked out again.
bool same_bit_coding(const IrpBitCoding& a, const IrpBitCoding& b) {
  return a.symbol_count == b.symbol_count &&
         std::memcmp(a.symbols, b.symbols, sizeof a.symbols) == 0;
}

// The plan of a tree not in the table, kept per thread for the last one.
// It is the same tree only when every byte the split and the symbols read
// is the same: a caller may parse another text into the same storage.
struct TreeCache {
  const IrpTree* tree = nullptr;
  bool valid = false;
  double carrier_hz = 0;
  double unit = 0;
  bool unit_in_periods = false;
  std::uint16_t stream = kIrpNone;
  std::uint16_t item_count = 0;
  std::uint16_t sequence_count = 0;
  std::uint8_t bit_coding_count = 0;
  IrpBitCoding bit_codings[kIrpMaxBitCodings];
  IrpItem items[kIrpMaxItems];
  std::uint16_t sequence[kIrpMaxSequence];
  IrpVariants variants;
  PlainSymbol symbols[kIrpMaxBitCodings][kIrpMaxSymbols];
  Plan plan;

  // Cheap fields come first, and the counts must agree before any array is read, since the cached
  // counts, which fit the arrays, bound the comparisons.
  bool same(const IrpTree& t) const {
    if (!(valid && tree == &t && carrier_hz == t.carrier_hz && unit == t.unit &&
          unit_in_periods == t.unit_in_periods && stream == t.stream &&
          item_count == t.item_count && sequence_count == t.sequence_count &&
          bit_coding_count == t.bit_coding_count &&
          std::memcmp(sequence, t.sequence, sizeof(std::uint16_t) * sequence_count) == 0)) {
      return false;
    }
    for (std::uint8_t b = 0; b < bit_coding_count; ++b) {
      if (!same_bit_coding(bit_codings[b], t.bit_codings[b])) return false;
    }
    for (std::uint16_t i = 0; i < item_count; ++i) {
      if (!same_item(items[i], t.items[i])) return false;
    }
    return true;
  }

  // After irp_variants has filled `variants`.
  void keep(const IrpTree& t) {
    // Copies what `same` will compare and builds the plan. The plan points into this object's own
    // `variants` and `symbols`, so it holds only until the next tree is kept in the same thread.
    tree = &t;
    carrier_hz = t.carrier_hz;
    unit = t.unit;
    unit_in_periods = t.unit_in_periods;
    stream = t.stream;
    // The counts are cut to the arrays' room so that the copies below stay inside them.
    item_count = t.item_count < kIrpMaxItems ? t.item_count : kIrpMaxItems;
    sequence_count = t.sequence_count < kIrpMaxSequence ? t.sequence_count : kIrpMaxSequence;
    bit_coding_count =
        t.bit_coding_count < kIrpMaxBitCodings ? t.bit_coding_count : kIrpMaxBitCodings;
    std::memcpy(bit_codings, t.bit_codings, sizeof(IrpBitCoding) * bit_coding_count);
    std::memcpy(items, t.items, sizeof(IrpItem) * item_count);
    std::memcpy(sequence, t.sequence, sizeof(std::uint16_t) * sequence_count);
    // A tree that had to be cut is never taken as known: its plan serves the present render and is
    // worked out again for the next one.
    valid = item_count == t.item_count && sequence_count == t.sequence_count &&
            bit_coding_count == t.bit_coding_count;
    plan = Plan{};
    plan.steps[0] = variants.intro.steps;
    plan.steps[1] = variants.repeat.steps;
    plan.steps[2] = variants.ending.steps;
    plan.count[0] = variants.intro.count;
    plan.count[1] = variants.repeat.count;
    plan.count[2] = variants.ending.count;
    for (std::size_t b = 0; b < kIrpMaxBitCodings; ++b) {
      plan.bit_coding_parent[b] = variants.bit_coding_parent[b];
      // Places past the tree's codings or symbols come out as not plain, so filling the whole
      // table is harmless and `symbol_count` can be the maximum.
      for (std::size_t s = 0; s < kIrpMaxSymbols; ++s) symbols[b][s] = plain_symbol(t, b, s);
      plan.symbols[b] = symbols[b];
      plan.symbol_count[b] = kIrpMaxSymbols;
    }
  }
};

// The table's rows never change: a row's plan is worked out once, at its
// first render, into shared read-only room. The table needs about 2,100
// steps and 500 symbols; a row that does not fit, or whose plan another
// thread is working out at that moment, is rendered as any other tree.
constexpr std::size_t kMaxRows = 320;
constexpr std::size_t kStepRoom = 4096;
constexpr std::size_t kSymbolRoom = 1024;

// What a row's plan is: not looked at yet, being worked out, ready, or
// none (no carrier, or no room).
enum : std::uint8_t { kPlanUnknown, kPlanMaking, kPlanReady, kPlanNone };

// Plans of the table's rows, shared by all threads. Each row has a state that decides who may
// write its plan; steps and symbols come from two common pools, handed out from the front and
// never given back.
struct TablePlans {
  std::size_t rows = 0;
  const IrpProtocol* first = nullptr;
  std::atomic<std::uint8_t> state[kMaxRows] = {};
  std::atomic<std::size_t> used_steps{0};
  std::atomic<std::size_t> used_symbols{0};
  Plan plans[kMaxRows];
  IrpStep steps[kStepRoom];
  PlainSymbol symbols[kSymbolRoom];

  TablePlans() {
    rows = irp_protocol_count();
    // Rows past the limit get no plan here; `find` turns them away and they go through the
    // thread's cache.
    if (rows > kMaxRows) rows = kMaxRows;
    first = irp_protocol_at(0);
  }

  // Row r's plan into plans[r]; false when it has none.
  bool make(std::size_t r) {
    // Runs in one thread at most for a row, the one that moved its state to kPlanMaking, so
    // plans[r] needs no lock. Other rows may be made at the same moment and share only the two
    // counters.
    const IrpTree& t = irp_protocol_at(r)->tree;
    IrpVariants variants;
    char why[96];
    if (!(t.carrier_hz > 0) || !irp_variants(t, &variants, why, sizeof why)) return false;
    const IrpPart* parts[3] = {&variants.intro, &variants.repeat, &variants.ending};
    std::size_t need_steps = 0, need_symbols = 0;
    for (const IrpPart* part : parts) need_steps += part->count;
    for (std::size_t b = 0; b < t.bit_coding_count && b < kIrpMaxBitCodings; ++b) {
      need_symbols += t.bit_codings[b].symbol_count;
    }
    // Adding first and checking afterwards gives each thread its own stretch: with 100 steps used
    // and 12 needed, this row gets 100 to 111 and the next one starts at 112.
    std::size_t at_step = used_steps.fetch_add(need_steps);
    std::size_t at_symbol = used_symbols.fetch_add(need_symbols);
    // The claim stays counted even when it does not fit. Later rows may then be refused too, which
    // makes them slower to render but changes no result.
    if (at_step + need_steps > kStepRoom || at_symbol + need_symbols > kSymbolRoom) return false;
    Plan& plan = plans[r];
    plan = Plan{};
    for (std::size_t p = 0; p < 3; ++p) {
      plan.steps[p] = steps + at_step;
      plan.count[p] = parts[p]->count;
      // Copied, because `variants` is a local and is gone when this returns.
      for (std::uint16_t i = 0; i < parts[p]->count; ++i) steps[at_step++] = parts[p]->steps[i];
    }
    for (std::size_t b = 0; b < kIrpMaxBitCodings; ++b) {
      plan.bit_coding_parent[b] = variants.bit_coding_parent[b];
      // Codings the row lacks keep the null pointer and the count 0 from `Plan{}`.
      if (b >= t.bit_coding_count) continue;
      const std::uint8_t n = t.bit_codings[b].symbol_count;
      plan.symbols[b] = symbols + at_symbol;
      plan.symbol_count[b] = n;
      for (std::size_t s = 0; s < n; ++s) symbols[at_symbol++] = plain_symbol(t, b, s);
    }
    return true;
  }

  // The plan of a table row's tree, or nullptr.
  const Plan* find(const IrpTree& t) {
    // Finds the row from the address of its tree, without a search. The distance from the first
    // row's tree divided by the row size is the index: three row sizes further on is row 3.
    // Integers are used because the tree may lie in unrelated storage.
    if (first == nullptr) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(&t);
    const auto base = reinterpret_cast<std::uintptr_t>(&first->tree);
    if (at < base) return nullptr;
    const std::size_t r = (at - base) / sizeof(IrpProtocol);
    // The division rounds down, so an address inside a row, or somewhere after the table, could
    // also give an index. Only the exact address of that row's tree counts.
    if (r >= rows || &irp_protocol_at(r)->tree != &t) return nullptr;
    // Pairs with the release store below: a thread that reads kPlanReady also sees the finished
    // plan, steps and symbols.
    std::uint8_t now = state[r].load(std::memory_order_acquire);
    if (now == kPlanReady) return &plans[r];
    // One thread wins the change from unknown to making. The others, and callers for a row marked
    // kPlanNone, get nullptr at once and never wait.
    if (now != kPlanUnknown ||
        !state[r].compare_exchange_strong(now, kPlanMaking, std::memory_order_acq_rel)) {
      return nullptr;
    }
    const bool made = make(r);
    // Must come after `make` has written everything. A failure is stored as well, so it is not
    // tried again at each render.
    state[r].store(made ? kPlanReady : kPlanNone, std::memory_order_release);
    return made ? &plans[r] : nullptr;
  }
};

// Built on first use, once even with several threads calling; the constructor asks for the
// protocol table, which builds that too if need be.
TablePlans& table_plans() {
  static TablePlans plans;
  return plans;
}

// Sends one signal: `part` walks the steps of a pass, `step` handles one item, `field` and
// `push_bit` turn values into symbols, and durations end up in `emit` or its inlined copy in
// `field`. Stored durations and assigned values carry on from part to part, so the parts must be
// sent in the order of the signal.
class Renderer {
 public:
  // Tree, plan and signal are held by reference or pointer and must outlive the renderer, and the
  // carrier must be above 0. The values are copied.
  Renderer(const IrpTree& tree, const Plan& plan, std::string_view name, const IrpValues& values,
           IrSignal* signal, char* error, std::size_t error_size)
      : tree_(tree),
        plan_(plan),
        name_(name),
        values_(values),
        signal_(signal),
        error_(error),
        error_size_(error_size),
        period_us_(1000000.0 / tree.carrier_hz),
        unit_us_(tree.unit_in_periods ? tree.unit * period_us_ : tree.unit) {}

  // Sends a part's steps: stored in the signal, or (`store` false) only
  // counted. False on the first error.
  bool part(IrpPass pass, const char* part_name, bool store) {
    const auto p = static_cast<std::uint8_t>(pass);
    const IrpStep* steps = plan_.steps[p];
    const std::uint16_t count = plan_.count[p];
    pass_ = pass;
    store_ = store;
    // Only the state of the part is reset. `count_` goes on, so the repeat's durations follow the
    // intro's in the signal, and `values_` keeps what the intro assigned.
    sent_ = 0;
    since_extent_ = 0;
    first_flash_ = last_flash_ = false;
    Bits bits;
    for (std::uint16_t s = 0; s < count; ++s) {
      if (!step(steps[s].item, steps[s].bit_coding, &bits, 0)) return false;
    }
    // Bits may wait from one step to the next, but not past the end of the part.
    if (!flush(&bits)) return false;
    // Both checks look at the joined result, so a part that opens with a zero-length flash and
    // then a gap fails. A part that sends nothing passes, and so does one that is only counted.
    if (store_ && sent_ > 0 && !first_flash_) {
      return fail("%.*s: the %s starts with a gap", name_length(), name_.data(), part_name);
    }
    if (store_ && sent_ > 0 && last_flash_) {
      return fail("%.*s: the %s ends with a flash", name_length(), name_.data(), part_name);
    }
    return true;
  }

  // Durations stored over all parts so far, while `sent` covers the last part alone, stored or
  // not.
  std::size_t count() const { return count_; }
  std::size_t sent() const { return sent_; }
  const IrpValues& values() const { return values_; }

 private:
  int name_length() const { return static_cast<int>(name_.size()); }

  // Returns false every time, so that a caller can write the message and give up in one statement.
  // A long message is cut to the buffer.
  bool fail(const char* format, ...) QUILLET_PRINTF_FORMAT(2, 3) {
    if (error_size_ > 0) {
      va_list arguments;
      va_start(arguments, format);
      std::vsnprintf(error_, error_size_, format, arguments);
      va_end(arguments);
    }
    return false;
  }

  // Gives an expression's value under the current `values_`, assignments already sent included.
  // The two commonest cases are answered here; the rest, an index out of range or an unknown name
  // among them, goes to irp_evaluate, whose failure is put into words.
  bool evaluate(std::uint16_t expression, std::int64_t* value) {
    // Most field parts are a number or a known name.
    if (expression < tree_.expression_count) {
      const IrpExpression& e = tree_.expressions[expression];
      if (e.op == IrpOp::kNumber) {
        *value = e.number;
        return true;
      }
      if (e.op == IrpOp::kName && e.name < kIrpMaxNames && values_.known[e.name]) {
        *value = values_.value[e.name];
        return true;
      }
    }
    IrpEvaluationFailure failure;
    if (irp_evaluate(tree_, expression, values_, value, &failure)) return true;
    char why[96];
    irp_describe_failure(tree_, failure, why, sizeof why);
    return fail("%.*s: %s", name_length(), name_.data(), why);
  }

  // A duration's length; one given by a name (B&O's `-zeroGap`) is that
  // many units, its value where it is sent.
  bool microseconds(const IrpItem& item, double* us) {
    if (item.value == kIrpNone) {
      *us = item_microseconds(item, unit_us_, period_us_);
      return true;
    }
    std::int64_t units = 0;
    if (!evaluate(item.value, &units)) return false;
    // A negative length is an error, but 0 is allowed: `emit` then drops the duration.
    if (units < 0) {
      return fail("%.*s: a duration of %lld units", name_length(), name_.data(),
                  static_cast<long long>(units));
    }
    *us = static_cast<double>(units) * unit_us_;
    return true;
  }

  bool too_many() {
    return fail("%.*s renders to more than %zu durations", name_length(), name_.data(),
                kMaxCcfBursts);
  }

  // A flash or a gap, joined to the one before when of the same sign.
  bool emit(double us, bool flash) {
    // A length of 0 leaves no trace, not even in `last_flash_`, so its neighbours can join: flash
    // 500, gap 0, flash 500 becomes one flash of 1000. The form of the test drops a NaN too.
    if (!(us > 0)) return true;
    // Counted before the join, and also when nothing is stored, since an extent measures all the
    // time that has passed.
    since_extent_ += us;
    // `sent_` is 0 at the start of a part, which keeps its first duration from being joined to the
    // last one of the part before.
    if (sent_ > 0 && flash == last_flash_) {
      if (store_) signal_->durations[count_ - 1] += us;
      return true;
    }
    if (sent_ == 0) first_flash_ = flash;
    last_flash_ = flash;
    ++sent_;
    if (!store_) return true;
    if (count_ >= kMaxCcfBursts) return too_many();
    signal_->durations[count_++] = us;
    return true;
  }

  bool flush(Bits* bits) {
    // Sends nothing: it only checks that no chunk is half full. Three bits for a 4-symbol coding
    // send one symbol of two bits and leave one over, which is the error reported here.
    if (bits->count == 0) return true;
    const IrpBitCoding& coding = tree_.bit_codings[bits->coding];
    return fail("%.*s: %d bit%s left over: a %d-symbol bit coding sends %d bits at a time",
                name_length(), name_.data(), bits->count, bits->count == 1 ? "" : "s",
                coding.symbol_count, chunk_of(coding));
  }

  // The shape for which `field` can skip the joining: both lengths must be above 0, or `emit`
  // would have dropped one.
  static bool flash_then_gap(const PlainSymbol& symbol) {
    return symbol.count == 2 && symbol.flash[0] && !symbol.flash[1] && symbol.us[0] > 0 &&
           symbol.us[1] > 0;
  }

  // Bits to a symbol: 2 symbols take 1, 4 take 2, 16 take 4. For other sizes the 0 makes `field`
  // refuse the coding.
  static int chunk_of(const IrpBitCoding& coding) {
    switch (coding.symbol_count) {
      case 2: return 1;
      case 4: return 2;
      case 16: return 4;
      default: return 0;
    }
  }

  bool step(std::uint16_t index, std::uint16_t coding, Bits* bits, int depth) {
    // The depth limit also ends a tree whose items lead back to themselves.
    if (index >= tree_.item_count || depth > kMaxDepth) {
      return fail("%.*s: the tree is broken", name_length(), name_.data());
    }
    const IrpItem& item = tree_.items[index];
    switch (item.kind) {
      case IrpItemKind::kFlash:
      case IrpItemKind::kGap: {
        double us = 0;
        // The flush comes first, as a duration may not fall in the middle of a chunk.
        return flush(bits) && microseconds(item, &us) && emit(us, item.kind == IrpItemKind::kFlash);
      }
      case IrpItemKind::kExtent: {
        double us = 0;
        if (!flush(bits) || !microseconds(item, &us)) return false;
        // An extent is the length of the whole frame, so only the rest is sent: with an extent of
        // 108000 us and 67500 us already sent, the gap is 40500 us. It joins a gap that ends the
        // frame.
        const double gap = us - since_extent_;
        // The small allowance is for rounding in the sum of many durations. A gap between it and 0
        // passes and is then dropped by `emit`.
        if (gap < -1e-6) {
          char extent[48];
          irp_print_item(tree_, index, extent, sizeof extent);
          return fail("%.*s: the frame is longer than its extent %s", name_length(), name_.data(),
                      extent);
        }
        if (!emit(gap, false)) return false;
        // After `emit`, which has just added the gap; the next extent is measured from here.
        since_extent_ = 0;
        return true;
      }
      case IrpItemKind::kField: return field(item, coding, bits, depth);
      case IrpItemKind::kAssignment: {
        // Evaluated before it is stored, so T=1-T with T at 0 uses the old value and leaves 1.
        // Later steps and parts see the new value, and bits that wait are left alone.
        std::int64_t value = 0;
        if (!evaluate(item.value, &value)) return false;
        values_.value[item.target] = value;
        values_.known[item.target] = true;
        return true;
      }
      case IrpItemKind::kGroup: {
        // Only inside a symbol: the stream's groups are steps already.
        const std::uint16_t inside = item.bit_coding != kIrpNone ? item.bit_coding : coding;
        // The same `bits` go through all copies, so a chunk may begin in one copy and be filled in
        // the next.
        for (std::uint16_t copy = 0; copy < item.repeat_count; ++copy) {
          for (std::uint16_t i = 0; i < item.count; ++i) {
            if (!step(tree_.sequence[item.first + i], inside, bits, depth + 1)) return false;
          }
        }
        return true;
      }
      case IrpItemKind::kVariation: {
        // The part being sent picks the alternative, the intro the first one. Where there is none
        // for this part, nothing is sent and that is no error.
        const auto a = static_cast<std::uint8_t>(pass_);
        if (a >= item.alternative_count || item.alternatives[a] == kIrpNone) return true;
        return step(item.alternatives[a], coding, bits, depth + 1);
      }
    }
    // Reached only for a kind the switch does not list; `error_` is not written here.
    return false;
  }

  // Cuts `width` bits out of the value, starting at `offset`, and sends them in the order that the
  // tree's bit order and the field's reversal give.
  bool field(const IrpItem& item, std::uint16_t coding, Bits* bits, int depth) {
    std::int64_t value = 0, width = 0, offset = 0;
    if (!evaluate(item.value, &value) || !evaluate(item.width, &width)) return false;
    if (item.offset != kIrpNone && !evaluate(item.offset, &offset)) return false;
    // Taken before the sign of the width is removed: a negative width turns the order round, and
    // on a field already marked reversed it turns it back.
    const bool reversed = item.reversed != (width < 0);
    // Checked before the negation below, which could overflow for the lowest 64-bit value.
    if (width < -64 || width > 64) {
      return fail("%.*s: the field width %lld is %s", name_length(), name_.data(),
                  static_cast<long long>(width), width > 0 ? "more than 64" : "less than -64");
    }
    if (width < 0) width = -width;
    if (offset < 0) {
      return fail("%.*s: the field offset %lld is less than 0", name_length(), name_.data(),
                  static_cast<long long>(offset));
    }
    if (coding == kIrpNone || coding >= tree_.bit_coding_count ||
        chunk_of(tree_.bit_codings[coding]) == 0) {
      return fail("%.*s: a field has no bit coding to be sent with", name_length(), name_.data());
    }
    // The complement is taken over all 64 bits, before offset and width cut it: 5 in 8 bits is
    // sent as 250.
    if (item.complement) value = ~value;
    // A right shift that fills with the sign, written without shifting a negative number: -8 with
    // offset 2 goes through ~(7 >> 2), which is -2. Shifting by 64 or more is undefined in C++, so
    // only the sign is left for such offsets.
    const std::uint64_t data =
        offset >= 64 ? (value < 0 ? ~std::uint64_t{0} : 0)
                     : irp_low_bits(value >= 0 ? value >> offset : ~(~value >> offset), 64);
    // A reversal swaps the tree's order: with `msb` set and no reversal bit w-1 goes first, with
    // just one of the two swapped bit 0 does.
    const bool highest_first = tree_.msb != reversed;
    const int w = static_cast<int>(width);
    if (w > 0 && depth < kMaxDepth && tree_.bit_codings[coding].symbol_count == 2 &&
        plan_.symbol_count[coding] >= 2 && plan_.symbols[coding][0].plain &&
        plan_.symbols[coding][1].plain) {
      // One bit a symbol, each its durations: nothing waits in `bits`.
      if (bits->coding != coding) {
        // Succeeds only when nothing waits, so the coding can be changed without losing a bit.
        if (!flush(bits)) return false;
        bits->coding = coding;
      }
      // emit() on locals: the stores to the signal cannot then touch them.
      const PlainSymbol* symbols = plan_.symbols[coding];
      double* out = signal_->durations;
      const bool store = store_;
      double since = since_extent_;
      std::size_t sent = sent_, count = count_;
      bool first = first_flash_, last = last_flash_;
      bool ok = true;
      const PlainSymbol& zero = symbols[0];
      const PlainSymbol& one = symbols[1];
      // The room for the whole field is checked beforehand, 16 places for 8 bits, as the short
      // loop has no check of its own. A field that would not fit takes the loop below, which finds
      // the exact place where the room ends. The part must also be empty or end in a gap.
      const bool two_each = flash_then_gap(zero) && flash_then_gap(one) && (sent == 0 || !last) &&
                            (!store || count + 2 * static_cast<std::size_t>(w) <= kMaxCcfBursts);
      if (two_each) {
        // Each bit a flash then a gap, after a gap: no duration joins the
        // one before, so a bit is two more durations.
        if (sent == 0) first = true;
        for (int i = 0; i < w; ++i) {
          const int bit = highest_first ? w - 1 - i : i;
          const PlainSymbol& symbol = symbols[data >> bit & 1];
          since += symbol.us[0];
          since += symbol.us[1];
          if (store) {
            out[count] = symbol.us[0];
            out[count + 1] = symbol.us[1];
            count += 2;
          }
        }
        sent += 2 * static_cast<std::size_t>(w);
        last = false;
      }
      // The rules of `emit` again, on the locals; keep the two alike. With 0 as flash 889, gap 889
      // and 1 as gap 889, flash 889, the bits 0, 1 give 889, 1778, 889: the gaps in the middle
      // join.
      for (int i = 0; i < w && ok && !two_each; ++i) {
        const int bit = highest_first ? w - 1 - i : i;
        const PlainSymbol& symbol = symbols[data >> bit & 1];
        for (std::uint8_t d = 0; d < symbol.count; ++d) {
          const double us = symbol.us[d];
          const bool flash = symbol.flash[d];
          if (!(us > 0)) continue;
          since += us;
          if (sent > 0 && flash == last) {
            if (store) out[count - 1] += us;
            continue;
          }
          if (sent == 0) first = flash;
          last = flash;
          ++sent;
          if (!store) continue;
          if (count >= kMaxCcfBursts) {
            ok = false;
            // Leaves the inner loop only; `ok` ends the outer one. The state is still written back
            // before the error is reported.
            break;
          }
          out[count++] = us;
        }
      }
      since_extent_ = since;
      sent_ = sent;
      count_ = count;
      first_flash_ = first;
      last_flash_ = last;
      return ok || too_many();
    }
    // The general way, for larger codings and symbols that hold more than fixed durations. A field
    // of width 0 comes here too and sends nothing.
    for (int i = 0; i < w; ++i) {
      const int bit = highest_first ? w - 1 - i : i;
      if (!push_bit(coding, static_cast<unsigned>(data >> bit & 1), bits, depth)) return false;
    }
    return true;
  }

  bool push_bit(std::uint16_t coding, unsigned bit, Bits* bits, int depth) {
    if (bits->coding != coding) {
      if (!flush(bits)) return false;
      bits->coding = coding;
    }
    const IrpBitCoding& bit_coding = tree_.bit_codings[coding];
    const int chunk = chunk_of(bit_coding);
    // With `msb` set the first bit ends up highest in the symbol number, otherwise lowest: the
    // bits 1, 0 of a 4-symbol coding pick symbol 2 or symbol 1.
    bits->value = tree_.msb ? bits->value << 1 | bit : bits->value | bit << bits->count;
    if (++bits->count < chunk) return true;
    const unsigned symbol = bits->value;
    // Emptied before the symbol is sent, ready for the next chunk; `symbol` keeps the number.
    bits->value = 0;
    bits->count = 0;
    return send_symbol(coding, symbol, depth);
  }

  bool send_symbol(std::uint16_t coding, unsigned symbol, int depth) {
    // The count is tested first, since the pointer may be null when it is 0. A symbol that is not
    // plain falls through to the walk below.
    if (symbol < plan_.symbol_count[coding] && depth < kMaxDepth) {
      const PlainSymbol& plain = plan_.symbols[coding][symbol];
      if (plain.plain) {
        for (std::uint8_t i = 0; i < plain.count; ++i) {
          if (!emit(plain.us[i], plain.flash[i])) return false;
        }
        return true;
      }
    }
    const IrpBitCoding& bit_coding = tree_.bit_codings[coding];
    if (symbol >= bit_coding.symbol_count || bit_coding.symbols[symbol] >= tree_.item_count) {
      return fail("%.*s: the tree is broken", name_length(), name_.data());
    }
    const IrpItem& group = tree_.items[bit_coding.symbols[symbol]];
    // Fields inside the symbol are sent with the coding around this one, not with this one, which
    // would lead back here without end.
    const std::uint16_t around = plan_.bit_coding_parent[coding];
    // The symbol's own bits are gathered apart from the caller's, and have to fill whole chunks by
    // the end of the symbol.
    Bits inner;
    for (std::uint16_t i = 0; i < group.count; ++i) {
      if (!step(tree_.sequence[group.first + i], around, &inner, depth + 1)) return false;
    }
    return flush(&inner);
  }

  const IrpTree& tree_;
  const Plan& plan_;
  std::string_view name_;
  // A copy, so assignments never reach the caller's values; irp_render hands the final ones out
  // through `after`.
  IrpValues values_;
  IrSignal* signal_;
  char* error_;
  std::size_t error_size_;
  const double period_us_;
  const double unit_us_;

  IrpPass pass_ = IrpPass::kIntro;
  bool store_ = true;
  std::size_t count_ = 0;    // durations stored
  std::size_t sent_ = 0;     // durations of this part, joined
  double since_extent_ = 0;  // microseconds since the last extent or the part's start
  bool first_flash_ = false;
  bool last_flash_ = false;
};

}  // namespace

// Renders intro and repeat into the signal and runs the ending without storing it. On failure the
// signal has frequency and lengths of 0, though `durations` may be partly written, and `after` is
// untouched.
bool irp_render(const IrpTree& tree, std::string_view name, const IrpValues& values,
                IrSignal* signal, bool* ending_dropped, char* error, std::size_t error_size,
                IrpValues* after) {
  signal->frequency_hz = 0;
  signal->once_length = signal->repeat_length = 0;
  if (ending_dropped != nullptr) *ending_dropped = false;
  if (error_size > 0) error[0] = '\0';
  const int name_length = static_cast<int>(name.size());
  // Also turns away a NaN. The plan and the renderer divide by the carrier, so this has to come
  // first.
  if (!(tree.carrier_hz > 0)) {
    format_text(error, error_size, "%.*s has no carrier (0k), which CCF cannot send", name_length,
                name.data());
    return false;
  }
  const Plan* plan = table_plans().find(tree);
  if (plan == nullptr) {
    static thread_local TreeCache cache;
    if (!cache.same(tree)) {
      // irp_variants is about to overwrite the steps the cached plan points to. Were the cache
      // still valid and the call to fail, the next render of the old tree would use a plan whose
      // steps are gone.
      cache.valid = false;
      char why[96];
      if (!irp_variants(tree, &cache.variants, why, sizeof why)) {
        format_text(error, error_size, "%.*s: %s", name_length, name.data(), why);
        return false;
      }
      cache.keep(tree);
    }
    plan = &cache.plan;
  }
  Renderer renderer(tree, *plan, name, values, signal, error, error_size);
  if (!renderer.part(IrpPass::kIntro, "intro", true)) return false;
  // The renderer's count runs on through the repeat, so the intro's share has to be noted now.
  const std::size_t once = renderer.count();
  if (!renderer.part(IrpPass::kRepeat, "repeat part", true)) return false;
  const std::size_t total = renderer.count();
  // Run although not stored: its errors still fail the render, its assignments reach `after`, and
  // `sent` tells whether it held anything.
  if (!renderer.part(IrpPass::kEnding, "ending", false)) return false;
  // An intro or a repeat alone is enough; a signal with nothing but an ending fails here.
  if (total == 0) {
    format_text(error, error_size, "%.*s renders no durations", name_length, name.data());
    return false;
  }
  // The ending was the last part run, so this count is its own.
  if (ending_dropped != nullptr) *ending_dropped = renderer.sent() > 0;
  if (after != nullptr) *after = renderer.values();
  signal->frequency_hz = tree.carrier_hz;
  signal->once_length = once;
  signal->repeat_length = total - once;
  return true;
}

std::size_t irp_render_ccf(const IrpTree& tree, std::string_view name, const IrpValues& values,
                           char* line, std::size_t line_size, bool* ending_dropped, char* error,
                           std::size_t error_size) {
  // Emptied first, so a failed render leaves an empty line and the result 0, with the reason in
  // `error`.
  if (line_size > 0) line[0] = '\0';
  IrSignal signal;
  if (!irp_render(tree, name, values, &signal, ending_dropped, error, error_size)) return 0;
  return signal_to_ccf(signal, line, line_size, error, error_size);
}
