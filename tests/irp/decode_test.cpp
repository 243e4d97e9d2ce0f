// SPDX-License-Identifier: MIT
#include "irp/decode.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "irp/decode_test_data.h"  // generated: the samples
#include "irp/expression.h"
#include "irp/parse.h"
#include "irp/protocols.h"
#include "irp/render.h"
#include "irp/test_data.h"  // generated: the independent renders
#include "irp/variants.h"
#include "tsv.h"

namespace {

using Durations = std::vector<double>;

// Appends a signed duration (us), joining it to the last when of one sign.
void add(Durations* d, double signed_us) {
  if (!d->empty() && (d->back() > 0) == (signed_us > 0)) {
    d->back() += signed_us;
  } else {
    d->push_back(signed_us);
  }
}

Durations joined(std::initializer_list<Durations> parts) {
  Durations all;
  for (const Durations& part : parts) {
    for (double x : part) add(&all, x);
  }
  return all;
}

// Builds a frame the way a protocol's IRP lays it out, durations in units.
struct Frame {
  double unit;
  Durations zero, one;  // a bit's symbols, signed units
  bool msb;
  Durations d;

  Frame(double unit_us, Durations zero_symbol, Durations one_symbol, bool msb_first = false)
      : unit(unit_us), zero(std::move(zero_symbol)), one(std::move(one_symbol)), msb(msb_first) {}

  Frame& on(double units) {
    add(&d, units * unit);
    return *this;
  }
  Frame& off(double units) {
    add(&d, -units * unit);
    return *this;
  }
  Frame& bits(std::uint64_t value, int width) {
    for (int k = 0; k < width; ++k) {
      const int at = msb ? width - 1 - k : k;
      for (double x : (value >> at & 1) ? one : zero) add(&d, x * unit);
    }
    return *this;
  }
  // Off until `us` have passed since the frame began.
  Frame& extent(double us) {
    double length = 0;
    for (double x : d) length += std::fabs(x);
    add(&d, -(us - length));
    return *this;
  }
  Durations done() const { return d; }
};

Frame nec_shape() { return Frame(564, {1, -1}, {1, -3}); }

Durations nec_frame(unsigned d, unsigned s, unsigned f, unsigned e) {
  return nec_shape()
      .on(16)
      .off(8)
      .bits(d, 8)
      .bits(s, 8)
      .bits(f, 8)
      .bits(e, 8)
      .on(1)
      .extent(108000)
      .done();
}
Durations nec1_frame(unsigned d, unsigned f) { return nec_frame(d, 255 - d, f, 255 - f); }
Durations nec_ditto() { return nec_shape().on(16).off(4).on(1).extent(108000).done(); }

Frame jvc_shape() { return Frame(525, {1, -1}, {1, -3}); }
Durations jvc_lead() { return jvc_shape().on(16).off(8).done(); }
Durations jvc_frame(unsigned d, unsigned f) {
  return jvc_shape().bits(d, 8).bits(f, 8).on(1).off(45).done();
}

Frame denon_shape() { return Frame(264, {1, -3}, {1, -7}); }
Durations denon_first(unsigned d, unsigned f) {
  return denon_shape().bits(d, 5).bits(f, 8).bits(0, 2).on(1).extent(67000).done();
}
Durations denon_second(unsigned d, unsigned f) {
  return denon_shape().bits(d, 5).bits(~f & 0xFF, 8).bits(3, 2).on(1).extent(67000).done();
}

Durations f12x_frame(unsigned d, unsigned s, unsigned f) {
  return Frame(422, {1, -3}, {3, -1}).bits(d, 3).bits(s, 1).bits(f, 8).off(16).done();
}

Durations rc5_frame(unsigned d, unsigned f, unsigned t) {
  Frame rc5(889, {1, -1}, {-1, 1}, true);
  return rc5.on(1).bits(~f >> 6 & 1, 1).bits(t, 1).bits(d, 5).bits(f, 6).extent(114000).done();
}

// G.I.Cable's frame closing with `gap` us (the table gives 84 units), and its ditto.
Durations gi_cable_frame(unsigned d, unsigned f, double gap) {
  const unsigned c = (16 - (d + (f & 15) + (f >> 4)) % 16) % 16;
  Frame gi(490, {1, -4.5}, {1, -9});
  Durations frame = gi.on(18).off(9).bits(f, 8).bits(d, 4).bits(c, 4).on(1).done();
  frame.push_back(-gap);
  return frame;
}
Durations gi_cable_ditto() { return Frame(490, {}, {}).on(18).off(4.5).on(1).off(178).done(); }

Durations rc6_frame(unsigned d, unsigned f, unsigned t) {
  Frame rc6(444, {-1, 1}, {1, -1}, true);
  rc6.on(6).off(2).bits(1, 1).bits(0, 3);
  for (double x : t ? Durations{2, -2} : Durations{-2, 2}) add(&rc6.d, x * 444);
  return rc6.bits(d, 8).bits(f, 8).extent(107000).done();
}

// `frame` with the duration at `at` made `us` long, its sign kept.
Durations with(Durations frame, std::size_t at, double us) {
  frame[at] = frame[at] > 0 ? us : -us;
  return frame;
}

std::unique_ptr<IrSignal> signal_of(const Durations& once, const Durations& repeat, double hz) {
  auto signal = std::make_unique<IrSignal>();
  signal->frequency_hz = hz;
  signal->once_length = once.size();
  signal->repeat_length = repeat.size();
  std::size_t n = 0;
  for (double x : once) signal->durations[n++] = std::fabs(x);
  for (double x : repeat) signal->durations[n++] = std::fabs(x);
  return signal;
}

std::string text_of(const IrpDecode& decode) {
  char text[160];
  irp_format_decode(decode, text, sizeof text);
  return text;
}

std::string decoded(const IrSignal& signal, IrpDecode* out = nullptr) {
  IrpDecode decode;
  irp_decode(signal, &decode);
  if (out != nullptr) *out = decode;
  return text_of(decode);
}

const IrpDecoder& decoder(const char* name) {
  const IrpProtocol* protocol = irp_find_protocol(name);
  EXPECT_NE(protocol, nullptr) << name;
  return irp_decode_row(irp_decode_table(), protocol != nullptr ? protocol->index : 0);
}

// Decoded against one row only.
std::string decoded_as(const char* name, const IrSignal& signal) {
  IrpDecode decode;
  irp_decode_with(decoder(name), signal, &decode);
  return text_of(decode);
}

// Two rows made from IRP texts, each named `name`, and a table of them.
struct TwoRows {
  std::unique_ptr<IrpTree> trees[2];
  std::unique_ptr<IrpDecoder[]> rows{new IrpDecoder[2]};
  IrpDecodeTable table;
};

void make_two_rows(const char* const (&texts)[2], const char* name, TwoRows* two) {
  for (int n = 0; n < 2; ++n) {
    two->trees[n] = std::make_unique<IrpTree>();
    IrpError error;
    ASSERT_TRUE(irp_parse(texts[n], two->trees[n].get(), &error)) << error.message;
    char why[160];
    ASSERT_TRUE(irp_make_decoder(*two->trees[n], name, &two->rows[n], why, sizeof why)) << why;
  }
  two->table.rows = two->rows.get();
  two->table.count = 2;
}

std::string also_of(const IrpDecode& decode) {
  std::string names;
  for (std::uint8_t n = 0; n < decode.also_count; ++n) {
    names += (n > 0 ? " " : "") + std::string(irp_protocol_at(decode.also[n])->name);
  }
  return names;
}

// Every row of the table has a decoder; a row the IRP database adds has
// one unless it is sent without a carrier, is never a decode, or holds
// what the decoder cannot read (a duration given by a name). The rows'
// other forms follow, each naming its row.
TEST(DecodeTable, EveryRowHasADecoder) {
  const IrpDecodeTable& table = irp_decode_table();
  ASSERT_EQ(table.count, irp_protocol_count() + irp_protocol_form_count());
  int without = 0;
  for (std::size_t n = 0; n < irp_protocol_count(); ++n) {
    const IrpProtocol* row = irp_protocol_at(n);
    IrpDecoder made;
    char error[160];
    const bool makes = irp_make_decoder(row->tree, row->name, &made, error, sizeof error);
    if (row->from_database && (!makes || row->facts.never_decoded)) {
      EXPECT_EQ(irp_decode_row(table, n).tree, nullptr) << row->name;
      EXPECT_TRUE(makes || row->unmodulated || std::strstr(error, "given by a name") != nullptr)
          << error;
      ++without;
      continue;
    }
    EXPECT_TRUE(makes) << error;
    EXPECT_EQ(irp_decode_row(table, n).tree, &row->tree) << row->name;
    EXPECT_STREQ(irp_decode_row(table, n).name, row->name);
    EXPECT_EQ(irp_decode_row(table, n).names_row, -1);
    EXPECT_EQ(irp_decode_row(table, n).added, row->from_database);
  }
  EXPECT_EQ(without, 10 + 3 + 2);  // unmodulated, never decoded, B&O's two
  for (std::size_t f = 0; f < irp_protocol_form_count(); ++f) {
    const IrpDecoder& form = irp_decode_row(table, irp_protocol_count() + f);
    EXPECT_EQ(form.names_row, irp_protocol_form_at(f)->row->index);
    EXPECT_STREQ(form.name, irp_protocol_form_at(f)->row->name);
  }
}

// Render and decode walk the same steps: a decoder's pieces, joined pass
// by pass, are the row's variants (less the ending's assignments, which
// are for the next press).
TEST(DecodeTable, PiecesJoinedAreTheVariants) {
  auto variants = std::make_unique<IrpVariants>();
  for (std::size_t n = 0; n < irp_protocol_count(); ++n) {
    const IrpProtocol* row = irp_protocol_at(n);
    const IrpDecoder& dec = irp_decode_row(irp_decode_table(), n);
    if (row->from_database) continue;  // the table's rows
    char error[160];
    ASSERT_TRUE(irp_variants(row->tree, variants.get(), error, sizeof error)) << error;
    const IrpPart* parts[] = {&variants->intro, &variants->repeat, &variants->ending};
    std::size_t piece = 0;
    for (std::uint8_t pass = 0; pass < 3; ++pass) {
      std::vector<std::uint16_t> mine, theirs;
      std::vector<std::uint16_t> my_codings, their_codings;
      const std::size_t count = pass == 0   ? dec.intro_count
                                : pass == 1 ? dec.repeat_count
                                            : dec.ending_count;
      for (std::size_t k = 0; k < count; ++k, ++piece) {
        const IrpDecodePiece& p = dec.pieces[piece];
        EXPECT_EQ(p.pass, pass) << row->name;
        for (std::uint16_t j = p.first; j < p.first + p.count; ++j) {
          mine.push_back(dec.steps[j].item);
          if (dec.steps[j].kind == IrpDecodeStepKind::kField)
            my_codings.push_back(dec.steps[j].coding);
        }
      }
      const IrpPart& part = *parts[pass];
      for (std::uint16_t k = 0; k < part.count; ++k) {
        const IrpItem& item = row->tree.items[part.steps[k].item];
        if (pass == 2 && item.kind == IrpItemKind::kAssignment) continue;
        theirs.push_back(part.steps[k].item);
        if (item.kind == IrpItemKind::kField) their_codings.push_back(part.steps[k].bit_coding);
      }
      EXPECT_EQ(mine, theirs) << row->name << " pass " << int{pass};
      EXPECT_EQ(my_codings, their_codings) << row->name << " pass " << int{pass};
    }
  }
}

// A duration fits when it is off by at most 150 us plus a tenth of its
// nominal length, either way: one microsecond past that, it does not.
TEST(DecodeTolerance, AtMost150usAndATenthEitherWay) {
  const Durations frame = nec1_frame(4, 8);
  const Durations ditto = nec_ditto();
  struct Case {
    const char* what;
    std::size_t at;  // in frame, ditto, ditto
    double nominal;
    double stretch;  // of the tolerance: a mark no other mark may be at its place stretches
  };
  const Case cases[] = {
      {"the lead-in mark", 0, 9024, 1},
      {"the lead-in space", 1, 4512, 1},
      {"a bit's mark", 2, 564, 1.5},
      {"a zero's space", 3, 564, 1},
      {"a one's space", 7, 1692, 1},
      {"the stop mark", 66, 564, 1.5},
      {"the ditto's space", frame.size() + 1, 2256, 1},
  };
  for (const Case& c : cases) {
    for (double sign : {-1.0, 1.0}) {
      for (double beyond : {-1.0, 1.0}) {
        Durations all = joined({frame, ditto, ditto});
        const double change = sign * (c.stretch * (150 + c.nominal / 10) + beyond);
        ASSERT_NEAR(std::fabs(all[c.at]), c.nominal, 0.5) << c.what;
        all[c.at] += (all[c.at] > 0 ? 1 : -1) * change;
        // Read to the end, or not: past the first frame a duration out of
        // place only ends the reading.
        IrpDecode decode;
        const bool read = irp_decode_with(decoder("NEC1"), *signal_of(all, {}, 38400), &decode) &&
                          decode.unread == 0;
        EXPECT_EQ(read, beyond < 0) << c.what << " changed by " << change << " us";
      }
    }
  }
}

// A frame's lead mark does not stretch, whatever the row sets before it,
// and a row reads a signal alike alone and in a table after a row whose
// frames have the same durations (whose reading of them it may share).
TEST(DecodeTolerance, ALeadMarkStretchesNeitherAloneNorInATable) {
  struct Case {
    const char* row;
    const char* before;  // the same durations; it never fits: Q is never sent
  };
  const Case cases[] = {
      {"{38k,500}<1,-1|1,-3>(16,-8,D:8,1,-50m)*[D:0..255]",
       "{38k,500}<1,-1|1,-3>(X=1,16,-8,D:8,1,-50m)*[D:0..255,Q:0..1000]"},
      {"{38k,500}<1,-1|1,-3>(X=1,16,-8,D:8,1,-50m)*[D:0..255]",
       "{38k,500}<1,-1|1,-3>(16,-8,D:8,1,-50m)*[D:0..255,Q:0..1000]"},
  };
  const Frame shape(500, {1, -1}, {1, -3});
  const Durations frame = Frame(shape).on(16).off(8).bits(5, 8).on(1).off(100).done();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const char* const texts[2] = {c.before, c.row};
    TwoRows two;
    ASSERT_NO_FATAL_FAILURE(make_two_rows(texts, "X", &two));
    const IrpDecoder* rows = two.rows.get();
    const IrpDecodeTable& table = two.table;
    // The second frame's lead mark, 8,000 us, off by its tolerance and 1 us
    // less or more: within it both frames read, past it only the first.
    for (double beyond : {-1.0, 1.0}) {
      const Durations second = with(frame, 0, 8000 + 950 + beyond);
      const auto signal = signal_of({}, joined({frame, second}), 38000);
      const std::size_t unread = beyond < 0 ? 0 : second.size();
      IrpDecode alone, in_table;
      ASSERT_TRUE(irp_decode_with(rows[1], *signal, &alone)) << beyond;
      EXPECT_EQ(alone.unread, unread) << beyond;
      ASSERT_TRUE(irp_decode(table, *signal, &in_table)) << beyond;
      EXPECT_EQ(in_table.row, 1) << beyond;
      EXPECT_EQ(in_table.unread, unread) << beyond;
    }
  }
}
// Half bits of one sign join into one duration; the joined duration is
// held to the tolerance of its joined length, so a pulse-width code whose
// long marks are 1,367 us is no RC5 code (two half bits are 1,778 us).
TEST(DecodeTolerance, JoinedHalfBitsKeepTheJoinedTolerance) {
  const Durations rc5 = rc5_frame(0, 64, 0);
  const auto exact = signal_of({}, rc5, 36000);
  EXPECT_EQ(decoded(*exact), "RC5 D=0 F=64 T=0");
  ASSERT_NEAR(rc5[0], 1778, 0.5);
  Durations pulse_width = rc5;
  for (double& x : pulse_width) {
    if (x > 0) x = x > 1000 ? 1367 : 684;
  }
  EXPECT_EQ(decoded(*signal_of({}, pulse_width, 36000)), "unknown");
  // 1,778 us less 150 and a tenth of it is the shortest two half bits.
  for (double first : {1778 - 327.8 - 1, 1778 - 327.8 + 1, 1778 + 327.8 - 1, 1778 + 327.8 + 1}) {
    Durations changed = rc5;
    changed[0] = first;
    const bool fits = std::fabs(first - 1778) < 327.8;
    EXPECT_EQ(decoded_as("RC5", *signal_of({}, changed, 36000)),
              fits ? "RC5 D=0 F=64 T=0" : "unknown")
        << first;
  }
}

// A run of one-duration symbols closes at its nearest length: Lutron's
// first mark of 14 units fits 13 as well, within a tenth. Where only the
// first length that fits reads the frame (a learner's stretched mark),
// that reading stands.
TEST(DecodeTolerance, OneDurationRunsCloseAtTheNearestLength) {
  const auto lutron = [](std::uint32_t x, double first_stretch, double scale) {
    // 255:8, X:24, 0:4 at 2,300 us, the highest bit first.
    std::vector<bool> bits(8, true);
    for (int n = 23; n >= 0; --n) bits.push_back((x >> n & 1u) != 0);
    bits.insert(bits.end(), 4, false);
    Durations frame;
    for (std::size_t n = 0; n < bits.size();) {
      std::size_t run = 1;
      while (n + run < bits.size() && bits[n + run] == bits[n]) ++run;
      frame.push_back((bits[n] ? 1 : -1) * 2300.0 * static_cast<double>(run));
      n += run;
    }
    for (double& d : frame) d *= scale;
    frame[0] *= first_stretch;
    return frame;
  };
  struct Case {
    const char* what;
    Durations frame;
    const char* expected;
  };
  const Case cases[] = {
      {"a first mark of 14 units", lutron(0xFDFA74, 1, 1), "Lutron X=16644724"},
      {"a mark of 11 units inside", lutron(0x3FF800, 1, 1), "Lutron X=4192256"},
      {"a learner's first mark of 8 units nearer 9", lutron(0x117D1D, 1.12, 0.984),
       "Lutron X=1146141"},
      // Near the middle of 8 and 9 units, which a whole frame reads either way.
      {"a first mark of 8 units stretched 7%", lutron(0x4D3C1A, 1.07, 1), "Lutron X=5061658"},
      // The first frame reads at the nearest lengths, the second only at the first fit.
      {"that mark in the second frame",
       joined({lutron(0x117D1D, 1, 0.984), lutron(0x117D1D, 1.12, 0.984)}), "Lutron X=1146141"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decoded(*signal_of({}, c.frame, 40000)), c.expected) << c.what;
  }
  // A row whose body another row read first, which did not read at the
  // nearest lengths, still reads at the first fit.
  const char* const texts[2] = {"{40k,2300,msb}<-1|1>(255:8,X:24,0:4)*[X:0..15]",
                                "{40k,2300,msb}<-1|1>(255:8,X:24,0:4)*[X:0..0xFFFFFF]"};
  TwoRows two;
  ASSERT_NO_FATAL_FAILURE(make_two_rows(texts, "Lutron", &two));
  ASSERT_EQ(two.rows[0].pieces[0].body, two.rows[1].pieces[0].body);
  IrpDecode decode;
  ASSERT_TRUE(irp_decode(two.table, *signal_of({}, lutron(0x117D1D, 1.12, 0.984), 40000), &decode));
  EXPECT_EQ(decode.row, 1);
  EXPECT_EQ(decode.values[0], 0x117D1D);
}

// An extent is matched by where its gap ends: the frame's whole length,
// with the tolerance of that length.
TEST(DecodeTolerance, AnExtentIsMatchedOnTheTotal) {
  for (double change : {-10949.0, -10951.0, 10949.0, 10951.0}) {
    Durations frame = nec1_frame(4, 8);
    frame.back() -= change;  // a gap is negative: the frame grows by `change`
    const auto signal = signal_of(joined({frame, nec_ditto()}), nec_ditto(), 38400);
    EXPECT_EQ(decoded_as("NEC1", *signal),
              std::fabs(change) < 10950 ? "NEC1 D=4 S=251 F=8" : "unknown")
        << change;
  }
}

// Frames sit anywhere in the two parts: a decode reads the once part and
// then the repeat part as one run of the row's pieces, from its intro or
// from its repeat.
TEST(DecodePlacement, FramesAnywhereInTheParts) {
  const Durations f = nec1_frame(4, 8), r = nec_ditto();
  const Durations lead = jvc_lead(), j = jvc_frame(3, 9);
  const Durations a = denon_first(9, 77), b = denon_second(9, 77);
  struct Case {
    const char* what;
    Durations once, repeat;
    double hz;
    const char* expected;
    int intro, repeats;  // frames read
  };
  const Case cases[] = {
      {"NEC1 as a code list writes it", f, r, 38400, "NEC1 D=4 S=251 F=8", 1, 1},
      {"an NEC frame alone in the once part", f, {}, 38400, "NEC1 D=4 S=251 F=8", 1, 0},
      {"frame and dittos, all in the once part",
       joined({f, r, r}),
       {},
       38400,
       "NEC1 D=4 S=251 F=8",
       1,
       2},
      {"frame and a ditto once, a ditto repeated", joined({f, r}), r, 38400, "NEC1 D=4 S=251 F=8",
       1, 2},
      {"frame and ditto, all in the repeat part",
       {},
       joined({f, r}),
       38400,
       "NEC1 D=4 S=251 F=8",
       1,
       1},
      {"an NEC frame alone in the repeat part", {}, f, 38400, "NEC2 D=4 S=251 F=8", 0, 1},
      {"an NEC frame in both parts", f, f, 38400, "NEC2 D=4 S=251 F=8", 0, 2},
      {"two NEC frames in the repeat part", {}, joined({f, f}), 38400, "NEC2 D=4 S=251 F=8", 0, 2},
      // A lead-in is no frame: JVC's intro is its lead-in and one frame.
      {"JVC as rendered", joined({lead, j}), j, 38000, "JVC D=3 F=9", 1, 1},
      {"JVC's lead-in alone in the once part", lead, j, 38000, "JVC D=3 F=9", 1, 0},
      {"JVC all in the repeat part", {}, joined({lead, j, j}), 38000, "JVC D=3 F=9", 1, 1},
      {"JVC frames without the lead-in, once and repeated", j, j, 38000, "JVC{2} D=3 F=9", 1, 1},
      {"Denon as rendered", a, joined({b, a}), 38000, "Denon D=9 F=77", 1, 2},
      {"Denon's halves, all in the once part",
       joined({a, b, a, b}),
       {},
       38000,
       "Denon D=9 F=77",
       1,
       3},
      {"Denon's first half alone in the once part", a, {}, 38000, "Denon D=9 F=77", 1, 0},
      {"Denon's first half alone in the repeat part", {}, a, 38000, "Denon{1} D=9 F=77", 0, 1},
      // Denon{2}'s own layout: its render, though Denon's repeat begins there too.
      {"Denon's second half alone in the repeat part", {}, b, 38000, "Denon{2} D=9 F=77", 0, 1},
  };
  for (const Case& c : cases) {
    IrpDecode decode;
    EXPECT_EQ(decoded(*signal_of(c.once, c.repeat, c.hz), &decode), c.expected) << c.what;
    EXPECT_EQ(decode.intro_frames, c.intro) << c.what;
    EXPECT_EQ(decode.repeat_frames, c.repeats) << c.what;
    EXPECT_EQ(decode.unread, 0u) << c.what;
  }
}

// Signals of near relatives, or pieces in an order no device sends.
TEST(DecodePlacement, OutOfOrderIsUnknown) {
  const Durations f = nec1_frame(4, 8), r = nec_ditto();
  const Durations lead = jvc_lead(), j = jvc_frame(3, 9);
  struct Case {
    const char* what;
    Durations once, repeat;
    double hz;
  };
  const Case cases[] = {
      {"NEC1's ditto alone", {}, r, 38400},
      {"NEC1's ditto before its frame", r, f, 38400},
      {"JVC's lead-in alone", lead, {}, 38000},
      {"JVC's lead-in twice", joined({lead, lead}), j, 38000},
      {"an NEC frame cut in two across the parts", Durations(f.begin(), f.begin() + 32),
       Durations(f.begin() + 32, f.end()), 38400},
      {"nothing", {}, {}, 38000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decoded(*signal_of(c.once, c.repeat, c.hz)), "unknown") << c.what;
  }
}

// The signal's very last gap is where the learner stopped: any length.
// Every other gap must fit.
TEST(DecodeGaps, OnlyTheLastGapMayHaveAnyLength) {
  const Durations f = nec1_frame(4, 8), r = nec_ditto();
  const auto cut = [](Durations d, double gap) {
    d.back() = -gap;
    return d;
  };
  struct Case {
    const char* what;
    Durations once, repeat;
    const char* expected;
  };
  const Case cases[] = {
      {"the frame's gap cut short, nothing after", cut(f, 600), {}, "NEC1 D=4 S=251 F=8"},
      {"the frame's gap very long, nothing after", cut(f, 900000), {}, "NEC1 D=4 S=251 F=8"},
      {"the last ditto's gap cut short", f, cut(r, 4500), "NEC1 D=4 S=251 F=8"},
      {"the last ditto's gap cut, once part all",
       joined({f, r, cut(r, 100)}),
       {},
       "NEC1 D=4 S=251 F=8"},
      {"no last gap at all (an odd count)", f, Durations(r.begin(), r.end() - 1),
       "NEC1 D=4 S=251 F=8"},
      {"the frame's gap cut short before a ditto", cut(f, 4500), r, "unknown"},
      {"the frame's gap cut short before a ditto, once part all",
       joined({cut(f, 4500), r}),
       {},
       "unknown"},
      {"the first ditto's gap cut short before another", joined({f, cut(r, 4500)}), r,
       "NEC1 D=4 S=251 F=8"},
  };
  for (const Case& c : cases) {
    IrpDecode decode;
    EXPECT_EQ(decoded(*signal_of(c.once, c.repeat, 38400), &decode), c.expected) << c.what;
  }
  // The once part's cut ditto ends the reading: what follows is unread.
  IrpDecode decode;
  decoded(*signal_of(joined({f, cut(r, 4500)}), r, 38400), &decode);
  EXPECT_EQ(decode.repeat_frames, 0);
  EXPECT_EQ(decode.unread, 2 * r.size());
}

// What follows the last frame that reads does not stop a decode and is
// counted; before the first, a burst of noise is skipped and counted, and
// anything else stops it.
TEST(DecodeUnread, AfterTheFramesIsCountedNoiseBeforeIsSkipped) {
  const Durations f = nec1_frame(4, 8), r = nec_ditto();
  const Durations half(f.begin(), f.begin() + 34);
  const Durations noise = {300, -1900, 4100, -700, 150, -150, 9000, -30000};
  const Durations rc5 = rc5_frame(3, 4, 1);
  // GwtS D=127 F=87 CRC=253: one-unit symbols of 417 us, runs joined.
  const Durations gwts = {417, -2919, 417, -417, 417, -1251, 417, -417,
                          417, -417,  417, -417, 417, -417,  417, -30000};
  struct Case {
    const char* what;
    Durations once, repeat;
    double hz;
    const char* expected;
    std::size_t unread, skipped;
  };
  const Case cases[] = {
      {"half a frame after the ditto",
       joined({f, r, half}),
       {},
       38400,
       "NEC1 D=4 S=251 F=8",
       half.size(),
       0},
      {"noise after the frame", f, noise, 38400, "NEC1 D=4 S=251 F=8", noise.size(), 0},
      {"half an RC5 frame after one",
       joined({rc5, Durations(rc5.begin(), rc5.begin() + 9)}),
       {},
       36000,
       "RC5 D=3 F=4 T=1",
       9,
       0},
      {"noise before the frame", noise, f, 38400, "NEC2 D=4 S=251 F=8", 0, noise.size()},
      {"noise before the frame and ditto", joined({noise, f}), r, 38400, "NEC1 D=4 S=251 F=8", 0,
       noise.size()},
      // No silence after it: the end of some frame, not noise.
      {"half a frame before the frame", half, f, 38400, "unknown", 0, 0},
      {"noise too long to be a burst", joined({noise, noise, noise}), f, 38400, "unknown", 0, 0},
      // Half as many durations as the frame after it: a frame of some other code.
      {"a burst half as long as the frame", noise, gwts, 38005, "unknown", 0, 0},
      {"a burst under half as long as the frame", Durations{300, -1900, 4100, -30000}, gwts, 38005,
       "GwtS D=127 F=87 CRC=253", 0, 4},
      // Begun with NEC's lead-in mark: an NEC signal read wrong, not noise.
      {"NEC's lead-in and noise before the frame", joined({Durations{9000, -700}, noise}), f, 38400,
       "unknown", 0, 0},
  };
  for (const Case& c : cases) {
    IrpDecode decode;
    EXPECT_EQ(decoded(*signal_of(c.once, c.repeat, c.hz), &decode), c.expected) << c.what;
    EXPECT_EQ(decode.unread, c.unread) << c.what;
    EXPECT_EQ(decode.skipped, c.skipped) << c.what;
  }
}

// Frames that read agree on every parameter but a toggle; a frame that
// reads by itself with other values is another code, after the first.
TEST(DecodeUnread, FramesAgreeButForTheToggle) {
  struct Case {
    const char* what;
    Durations repeat;
    double hz;
    const char* expected;
  };
  const Case cases[] = {
      {"RC5 with the toggle flipped in its second frame",
       joined({rc5_frame(1, 2, 0), rc5_frame(1, 2, 1)}), 36000, "RC5 D=1 F=2 T=0"},
      {"two RC5 codes in one", joined({rc5_frame(1, 2, 0), rc5_frame(1, 3, 0)}), 36000,
       "RC5 D=1 F=2 T=0"},
      // Not Denon; but Denon{1} reads the first and leaves the rest unread.
      {"Denon's halves of two codes", joined({denon_first(9, 77), denon_second(9, 78)}), 38000,
       "Denon{1} D=9 F=77"},
      {"an NEC1 frame then another code's frame", joined({nec1_frame(4, 8), nec1_frame(4, 9)}),
       38400, "NEC2 D=4 S=251 F=8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decoded(*signal_of({}, c.repeat, c.hz)), c.expected) << c.what;
  }
}

// Every code of a capture, in order, as learners give them: two keys one
// after the other, noise around them, a toggle, a row's own layout.
std::string codes_text(const IrpDecodeCodes& codes) {
  std::string text;
  for (std::uint8_t n = 0; n < codes.count; ++n)
    text += (n > 0 ? "; " : "") + text_of(codes.codes[n]);
  return codes.count == 0 ? "unknown" : text;
}

TEST(DecodeCodes, EveryCodeOfALearnedLayoutInOrder) {
  const Durations f = nec1_frame(4, 8), g = nec1_frame(4, 9), r = nec_ditto();
  const Durations noise = {300, -1900, 4100, -700, 150, -150, 9000, -30000};
  const Durations a = denon_first(9, 77), b = denon_second(9, 77);
  const Durations six = rc6_frame(4, 12, 1);
  struct Case {
    const char* what;
    Durations once, repeat;
    double hz;
    const char* first;  // what irp_decode names
    const char* codes;  // what irp_decode_codes names
    std::size_t skipped, unread;
  };
  const Case cases[] = {
      {"two NEC1 frames",
       joined({f, g}),
       {},
       38400,
       "NEC1 D=4 S=251 F=8",
       "NEC1 D=4 S=251 F=8; NEC1 D=4 S=251 F=9",
       0,
       0},
      {"two NEC1 codes with their dittos", joined({f, r, r, g}), r, 38400, "NEC1 D=4 S=251 F=8",
       "NEC1 D=4 S=251 F=8; NEC1 D=4 S=251 F=9", 0, 0},
      {"three keys",
       joined({f, g, f}),
       {},
       38400,
       "NEC1 D=4 S=251 F=8",
       "NEC1 D=4 S=251 F=8; NEC1 D=4 S=251 F=9; NEC1 D=4 S=251 F=8",
       0,
       0},
      {"noise before the frame", joined({noise, f}), r, 38400, "NEC1 D=4 S=251 F=8",
       "NEC1 D=4 S=251 F=8", noise.size(), 0},
      {"noise between two codes",
       joined({f, noise, g}),
       {},
       38400,
       "NEC1 D=4 S=251 F=8",
       "NEC1 D=4 S=251 F=8; NEC1 D=4 S=251 F=9",
       0,
       0},
      {"noise after the last", joined({f, g}), noise, 38400, "NEC1 D=4 S=251 F=8",
       "NEC1 D=4 S=251 F=8; NEC1 D=4 S=251 F=9", 0, noise.size()},
      {"codes of two rows",
       joined({f, rc5_frame(3, 4, 1)}),
       {},
       38000,
       "NEC1 D=4 S=251 F=8",
       "NEC1 D=4 S=251 F=8; RC5 D=3 F=4 T=1",
       0,
       0},
      // A toggle is no other code: one press.
      {"RC5 with the toggle flipped",
       {},
       joined({rc5_frame(1, 2, 0), rc5_frame(1, 2, 1)}),
       36000,
       "RC5 D=1 F=2 T=0",
       "RC5 D=1 F=2 T=0",
       0,
       0},
      {"two RC5 codes",
       {},
       joined({rc5_frame(1, 2, 0), rc5_frame(1, 3, 0)}),
       36000,
       "RC5 D=1 F=2 T=0",
       "RC5 D=1 F=2 T=0; RC5 D=1 F=3 T=0",
       0,
       0},
      // A row's own layout is that row, over one the table prefers.
      {"Denon{2} as rendered", {}, b, 38000, "Denon{2} D=9 F=77", "Denon{2} D=9 F=77", 0, 0},
      {"Denon as rendered", a, joined({b, a}), 38000, "Denon D=9 F=77", "Denon D=9 F=77", 0, 0},
      {"Denon{1} as rendered", {}, a, 38000, "Denon{1} D=9 F=77", "Denon{1} D=9 F=77", 0, 0},
      {"noise alone", noise, {}, 38400, "unknown", "unknown", 0, 0},
      // A mark stretched where no other mark could be (a bit's, the stop
      // mark) is the one it stands for; one a frame.
      {"a bit's mark of 784 us",
       joined({with(f, 24, 784), r}),
       {},
       38400,
       "NEC1 D=4 S=251 F=8",
       "NEC1 D=4 S=251 F=8",
       0,
       0},
      {"a stretched mark and its space short by as much",
       joined({with(with(f, 34, 860), 35, 268), r}),
       {},
       38400,
       "NEC1 D=4 S=251 F=8",
       "NEC1 D=4 S=251 F=8",
       0,
       0},
      {"the stop mark of 834 us, and the ditto's",
       joined({with(f, 66, 834), with(r, 2, 834)}),
       {},
       38400,
       "NEC1 D=4 S=251 F=8",
       "NEC1 D=4 S=251 F=8",
       0,
       0},
      {"two stretched marks in one frame",
       joined({with(with(f, 24, 784), 66, 834), r}),
       {},
       38400,
       "unknown",
       "unknown",
       0,
       0},
      {"a bit's mark past half as much again",
       joined({with(f, 24, 564 + 1.5 * 206.4 + 1), r}),
       {},
       38400,
       "unknown",
       "unknown",
       0,
       0},
      // A frame's gap may be anything clearly longer than what it holds:
      // G.I.Cable's learned with 30 ms for the 41 ms the table gives.
      {"G.I.Cable closing with 30 ms",
       joined({gi_cable_frame(3, 77, 30000), gi_cable_ditto(), gi_cable_ditto()}),
       {},
       38700,
       "G.I.Cable D=3 F=77",
       "G.I.Cable D=3 F=77",
       0,
       0},
      {"G.I.Cable's gap no longer than its lead-in",
       joined({gi_cable_frame(3, 77, 9000), gi_cable_ditto()}),
       {},
       38700,
       "unknown",
       "unknown",
       0,
       0},
      // The last frame of repeats that an ending of the same shape closes
      // is that ending: F12x's E is the key's last frame.
      {"F12x repeats, the ending the same key",
       {},
       joined({f12x_frame(3, 1, 129), f12x_frame(3, 1, 129)}),
       37900,
       "F12x D=3 S=1 F=129 E=129",
       "F12x D=3 S=1 F=129 E=129",
       0,
       0},
      {"F12x repeats, then another ending",
       joined({f12x_frame(3, 1, 129), f12x_frame(3, 1, 129), f12x_frame(3, 1, 7)}),
       {},
       37900,
       "F12x D=3 S=1 F=129 E=7",
       "F12x D=3 S=1 F=129 E=7",
       0,
       0},
      // A frame, a short gap, a fragment of the next: the frame, the rest unread.
      {"RC6, a short gap and a fragment",
       joined({with(six, six.size() - 1, 18000), Durations(six.begin(), six.begin() + 9)}),
       {},
       36000,
       "RC6 D=4 F=12 T=1",
       "RC6 D=4 F=12 T=1",
       0,
       9},
  };
  for (const Case& c : cases) {
    const auto signal = signal_of(c.once, c.repeat, c.hz);
    IrpDecode decode;
    EXPECT_EQ(decoded(*signal, &decode), c.first) << c.what;
    IrpDecodeCodes codes;
    EXPECT_EQ(irp_decode_codes(*signal, &codes), std::string(c.codes) != "unknown") << c.what;
    EXPECT_EQ(codes_text(codes), c.codes) << c.what;
    if (codes.count == 0) continue;
    EXPECT_EQ(text_of(codes.codes[0]), c.first) << c.what;
    EXPECT_EQ(codes.skipped, c.skipped) << c.what;
    EXPECT_EQ(codes.unread, c.unread) << c.what;
  }
}

// A row is tried within 8% of its carrier; among rows of one shape the
// nearest carrier wins.
TEST(DecodeCarrier, WithinEightPercentNearestWins) {
  const Durations f = nec1_frame(4, 8);
  struct Case {
    double hz;
    const char* expected;
  };
  const Case cases[] = {
      {38400, "NEC2 D=4 S=251 F=8"},
      {36000, "NEC2 D=4 S=251 F=8"},
      {38400 * 0.92 + 1, "NEC2 D=4 S=251 F=8"},
      // Past NEC's window; Roku-8bit's (38.0k) still holds it, as its repeat frame.
      {38400 * 0.92 - 1, "Roku-8bit D=4 S=251 F=136"},
      {38000 * 0.92 - 1, "unknown"},
      {40000, "Pioneer D=4 S=251 F=8"},
      {43200 - 1, "Pioneer D=4 S=251 F=8"},
      {43200 + 1, "unknown"},
      {39199, "NEC2 D=4 S=251 F=8"},
      {39201, "Pioneer D=4 S=251 F=8"},
  };
  for (const Case& c : cases) {
    IrpDecode decode;
    EXPECT_EQ(decoded(*signal_of({}, f, c.hz), &decode), c.expected) << c.hz << " Hz";
  }
  // A Pioneer capture: frames 25 ms apart, which no ^108m row reads.
  Durations pioneer = f;
  pioneer.back() = -25000;
  IrpDecode decode;
  EXPECT_EQ(decoded(*signal_of(joined({pioneer, pioneer}), {}, 38400), &decode),
            "Pioneer D=4 S=251 F=8");
  EXPECT_EQ(decode.repeat_frames, 2);
}

// A code from a format that stores no carrier: every row's fits, none is
// nearer, and the decode gives the named row's carrier to send it with.
TEST(DecodeCarrier, UnknownCarrierEveryRowFits) {
  struct Case {
    const char* what;
    Durations once, repeat;
    double hz;  // what the signal says, which the decode does not look at
    const char* expected;
    double carrier;
  };
  const Case cases[] = {
      {"NEC1 with no carrier", nec1_frame(4, 8), nec_ditto(), 0, "NEC1 D=4 S=251 F=8", 38400},
      {"RC5 with no carrier", {}, rc5_frame(3, 4, 1), 0, "RC5 D=3 F=4 T=1", 36000},
      {"Denon with a carrier no row has", denon_first(9, 77), {}, 455000, "Denon D=9 F=77", 38000},
      // Pioneer is NEC's frame at 40 kHz: with no carrier to tell, NEC's rows are preferred.
      {"Pioneer's frame with no carrier", {}, nec1_frame(4, 8), 0, "NEC2 D=4 S=251 F=8", 38400},
      {"noise with no carrier", {300, -1900, 4100, -700}, {}, 0, "unknown", 0},
  };
  for (const Case& c : cases) {
    const auto signal = signal_of(c.once, c.repeat, c.hz);
    IrpDecode decode;
    EXPECT_FALSE(irp_decode(*signal, &decode)) << c.what;
    EXPECT_EQ(irp_decode_any_carrier(*signal, &decode), std::string(c.expected) != "unknown")
        << c.what;
    EXPECT_EQ(text_of(decode), c.expected) << c.what;
    EXPECT_EQ(decode.carrier_hz, c.carrier) << c.what;
  }
}

int ones(unsigned x) {
  int n = 0;
  for (; x != 0; x &= x - 1) ++n;
  return n;
}

Durations apple_frame(unsigned f, unsigned pair, bool parity_wrong = false) {
  const unsigned c = 1 - (ones(238) + ones(135) + ones(f) + ones(pair)) % 2;
  return nec_frame(238, 135, (parity_wrong ? 1 - c : c) | f << 1, pair);
}

// When several rows fit, the decode names one by a fixed rule (fewest
// unread, nearest carrier, parts split as the row splits them, most bits
// constrained, the table's preferences) and lists the others.
TEST(DecodeRanking, OneRowIsNamedTheOthersListed) {
  const Durations r = nec_ditto();
  struct Case {
    const char* what;
    Durations once, repeat;
    const char* expected;
    const char* also;  // rows that must be listed too
  };
  const Case cases[] = {
      {"NEC1: also NEC (its IRP under a code list's name) and NEC1-f16", nec1_frame(4, 8), r,
       "NEC1 D=4 S=251 F=8", "NEC NEC1-f16"},
      {"an NEC frame alone in the once part",
       nec1_frame(4, 8),
       {},
       "NEC1 D=4 S=251 F=8",
       "NEC NEC1-f16 NEC2"},
      {"an NEC frame alone in the repeat part",
       {},
       nec1_frame(4, 8),
       "NEC2 D=4 S=251 F=8",
       "NEC1 NEC"},
      {"a 16-bit command is NEC1-f16", nec_frame(4, 251, 8, 9), r, "NEC1-f16 D=4 S=251 F=8 E=9",
       ""},
      {"NEC1-rnc: ~F's halves swapped", nec_frame(1, 254, 0x12, 0xDE), r, "NEC1-rnc D=1 S=254 F=18",
       "NEC1-f16"},
      {"NEC1 and NEC1-rnc alike when F's halves are equal", nec1_frame(1, 0x11), r,
       "NEC1 D=1 S=254 F=17", "NEC1-rnc"},
      {"Apple: S is 135 and C its parity", apple_frame(77, 9), r, "Apple D=238 F=77 PairID=9",
       "NEC1-f16"},
      {"Apple's frame with the parity wrong is NEC1-f16", apple_frame(77, 9, true), r,
       "NEC1-f16 D=238 S=135 F=154 E=9", ""},
  };
  for (const Case& c : cases) {
    IrpDecode decode;
    EXPECT_EQ(decoded(*signal_of(c.once, c.repeat, 38400), &decode), c.expected) << c.what;
    const std::string listed = " " + also_of(decode) + " ";
    std::string want = c.also;
    for (std::size_t at = 0; !want.empty() && at != std::string::npos;) {
      const std::size_t next = want.find(' ', at);
      const std::string name = want.substr(at, next == std::string::npos ? next : next - at);
      EXPECT_NE(listed.find(" " + name + " "), std::string::npos)
          << c.what << ": " << name << " not in" << listed;
      at = next == std::string::npos ? next : next + 1;
    }
    // NEC is NEC1's IRP under a code list's name: it fits, never named.
    ASSERT_GE(decode.row, 0) << c.what;
    EXPECT_STRNE(irp_protocol_at(static_cast<std::size_t>(decode.row))->name, "NEC") << c.what;
  }
}

// Invalid signals are unknown, whatever they hold.
TEST(DecodeUnread, InvalidSignalsAreUnknown) {
  const Durations rc5 = rc5_frame(1, 2, 0);
  auto signal = signal_of({}, rc5, 36000);
  signal->durations[3] = std::nan("");
  EXPECT_EQ(decoded(*signal), "unknown");
  signal = signal_of({}, rc5, 36000);
  signal->durations[rc5.size() - 1] = std::nan("");
  EXPECT_EQ(decoded(*signal), "unknown");
  signal = signal_of({}, rc5, 36000);
  signal->durations[2] = -889;
  EXPECT_EQ(decoded(*signal), "unknown");
  signal = signal_of({}, rc5, 36000);
  signal->once_length = kMaxCcfBursts;
  EXPECT_EQ(decoded(*signal), "unknown");
  signal = signal_of({}, rc5, 0);
  EXPECT_EQ(decoded(*signal), "unknown");
}

// ---- Round trips ----

std::unique_ptr<IrSignal> ccf_signal(const std::string& line);
bool states(const std::string& decoded_text, const std::string& stated);
Durations part_of(const IrSignal& s, bool repeat);

// Values for a row: one per parameter, by name index.
IrpValues values_of(const IrpTree& tree, const std::vector<std::int64_t>& in_order) {
  IrpValues values;
  for (std::size_t n = 0; n < in_order.size() && n < tree.parameter_count; ++n) {
    values.value[tree.parameters[n].name] = in_order[n];
    values.known[tree.parameters[n].name] = true;
  }
  return values;
}

std::string values_text(const IrpTree& tree, const IrpValues& values) {
  std::string text;
  for (std::uint8_t n = 0; n < tree.parameter_count; ++n) {
    const std::uint8_t name = tree.parameters[n].name;
    text +=
        std::string(n > 0 ? " " : "") + tree.names[name] + "=" + std::to_string(values.value[name]);
  }
  return text;
}

std::unique_ptr<IrSignal> render(const IrpProtocol& row, const IrpValues& values) {
  auto signal = std::make_unique<IrSignal>();
  char error[160];
  EXPECT_TRUE(irp_render(row.tree, row.name, values, signal.get(), nullptr, error, sizeof error))
      << error;
  return signal;
}

bool same_signal(const IrSignal& a, const IrSignal& b) {
  if (a.once_length != b.once_length || a.repeat_length != b.repeat_length) return false;
  for (std::size_t n = 0; n < a.once_length + a.repeat_length; ++n) {
    if (std::fabs(a.durations[n] - b.durations[n]) > 0.5) return false;
  }
  return true;
}

// A row's values over its ranges: every parameter at its least, at its
// most, in the middle, and in a spread of mixes.
std::vector<std::vector<std::int64_t>> value_sets(const IrpTree& tree) {
  std::vector<std::vector<std::int64_t>> sets;
  std::uint32_t seed = 12345;
  for (int set = 0; set < 12; ++set) {
    std::vector<std::int64_t> values;
    for (std::uint8_t n = 0; n < tree.parameter_count; ++n) {
      const IrpParameter& p = tree.parameters[n];
      seed = seed * 1103515245u + 12345u;
      const std::int64_t span = p.max - p.min + 1;
      const std::int64_t spread = p.min + static_cast<std::int64_t>((seed >> 8) % span);
      const std::int64_t pick[] = {p.min, p.max, p.min + (p.max - p.min) / 2,
                                   p.max - (p.max - p.min) / 3};
      values.push_back(set < 4 ? pick[set] : spread);
    }
    sets.push_back(values);
  }
  return sets;
}

// Render, decode against the row: the same values; or, where the values
// hold bits the signal does not carry (Zenith's F past its D bits), values
// that render the very same signal.
TEST(DecodeRoundTrip, EveryRowOverItsRanges) {
  auto again = std::make_unique<IrSignal>();
  for (std::size_t r = 0; r < irp_protocol_count(); ++r) {
    const IrpProtocol& row = *irp_protocol_at(r);
    // The table's rows (the database's: IrpDatabase.EveryRenderDecodesBack).
    if (row.from_database) continue;
    for (const std::vector<std::int64_t>& set : value_sets(row.tree)) {
      const IrpValues values = values_of(row.tree, set);
      const auto signal = render(row, values);
      const std::string given = values_text(row.tree, values);
      IrpDecode decode;
      ASSERT_TRUE(irp_decode_with(irp_decode_row(irp_decode_table(), r), *signal, &decode))
          << row.name << " " << given;
      EXPECT_EQ(decode.unread, 0u) << row.name << " " << given;
      const std::string text = text_of(decode);
      if (text == std::string(row.name) + " " + given) continue;
      std::vector<std::int64_t> read(decode.values, decode.values + decode.value_count);
      char error[160];
      ASSERT_TRUE(irp_render(row.tree, row.name, values_of(row.tree, read), again.get(), nullptr,
                             error, sizeof error))
          << error;
      EXPECT_TRUE(same_signal(*signal, *again)) << row.name << " " << given << " read as " << text;
    }
  }
}

// Against the whole table a render names its own row, or one the table
// prefers to it (NEC1 for NEC, Denon for the Denon{2} half), listing its
// own among the others.
// Ranges the table's rows do not have: below 0, past 4096 values for a
// parameter no field carries (its default), and near the 64-bit ends.
TEST(DecodeRoundTrip, RangesBelowZeroWideAndAtTheEndsAndWideSymbols) {
  struct Case {
    const char* irp;
    std::vector<std::int64_t> given;  // in parameter order; a missing one takes its default
    const char* decoded;
  };
  const Case cases[] = {
      {"{38k,100}<1,-1|1,-3>(A:8,1,-50)*[A:-128..127]", {-5}, "A=-5"},
      {"{38k,100}<1,-1|1,-3>(A:8,1,-50)*[A:-128..127]", {-128}, "A=-128"},
      {"{38k,100}<1,-1|1,-3>(A:8,1,-50)*[A:-128..127]", {127}, "A=127"},
      {"{38k,100}<1,-1|1,-3>(A:2,1,-50)*[A:-1..1]", {-1}, "A=-1"},
      {"{38k,100}<1,-1|1,-3>(A:6,1,-50)*[A:-20..-3]", {-20}, "A=-20"},
      {"{38k,100}<1,-1|1,-3>(A:8,1,-50)*[A:0..255,B:0..100000=7]", {9}, "A=9 B=7"},
      {"{38k,100}<1,-1|1,-3>(A:64,1,-50)*[A:-9223372036854775807..9223372036854775807]",
       {-3},
       "A=-3"},
      {"{38k,100}<1,-1|1,-3>(A:8,1,-50)*[A:0..255,B:-9223372036854775807..9223372036854775807=3]",
       {200},
       "A=200 B=3"},

      // Two bits a symbol: the first sent is a symbol's lowest bit, or with
      // msb its highest; a symbol may hold the end of one field and the
      // start of the next.
      {"{38k,500}<1,-1|1,-3|1,-5|1,-7>(16,-8,D:8,1,-50m)*[D:0..255]", {5}, "D=5"},
      {"{38k,500}<1,-1|1,-3|1,-5|1,-7>(16,-8,D:8,1,-50m)*[D:0..255]", {200}, "D=200"},
      {"{38k,500,msb}<1,-1|1,-3|1,-5|1,-7>(16,-8,D:8,1,-50m)*[D:0..255]", {200}, "D=200"},
      {"{38k,500}<1,-1|1,-3|1,-5|1,-7>(16,-8,D:3,F:5,1,-50m)*[D:0..7,F:0..31]",
       {5, 18},
       "D=5 F=18"},
      {"{38k,500,msb}<1,-1|1,-3|1,-5|1,-7>(16,-8,D:3,F:5,1,-50m)*[D:0..7,F:0..31]",
       {5, 18},
       "D=5 F=18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.irp);
    auto tree = std::make_unique<IrpTree>();
    IrpError error;
    ASSERT_TRUE(irp_parse(c.irp, tree.get(), &error)) << error.message;
    IrpValues values = values_of(*tree, c.given);
    char why[160];
    ASSERT_TRUE(irp_complete_values(*tree, "X", &values, why, sizeof why)) << why;
    auto signal = std::make_unique<IrSignal>();
    ASSERT_TRUE(irp_render(*tree, "X", values, signal.get(), nullptr, why, sizeof why)) << why;
    auto dec = std::make_unique<IrpDecoder>();
    ASSERT_TRUE(irp_make_decoder(*tree, "X", dec.get(), why, sizeof why)) << why;
    IrpDecode decode;
    ASSERT_TRUE(irp_decode_with(*dec, *signal, &decode));
    IrpValues found;
    for (std::uint8_t n = 0; n < decode.value_count; ++n) {
      found.value[tree->parameters[n].name] = decode.values[n];
    }
    EXPECT_EQ(values_text(*tree, found), c.decoded);
  }
}

// (The rows the IRP database adds: IrpDatabase.EveryRenderDecodesBack.)
TEST(DecodeRoundTrip, TheTableNamesTheRowOrOneItPrefers) {
  for (std::size_t r = 0; r < irp_protocol_count(); ++r) {
    const IrpProtocol& row = *irp_protocol_at(r);
    if (row.from_database) continue;
    for (const std::vector<std::int64_t>& set : value_sets(row.tree)) {
      const IrpValues values = values_of(row.tree, set);
      IrpDecode decode;
      ASSERT_TRUE(irp_decode(*render(row, values), &decode))
          << row.name << " " << values_text(row.tree, values);
      // NEC is NEC1's IRP under a code list's name: a decode names NEC1 or NEC2.
      EXPECT_STRNE(irp_protocol_at(static_cast<std::size_t>(decode.row))->name, "NEC") << row.name;
      if (decode.row == static_cast<int>(r)) continue;
      const IrpProtocol& named = *irp_protocol_at(static_cast<std::size_t>(decode.row));
      EXPECT_TRUE(irp_preferred_over(named, row))
          << row.name << " " << values_text(row.tree, values) << " read as " << text_of(decode);
      EXPECT_NE(also_of(decode).find(row.name), std::string::npos) << row.name;
    }
  }
}

// Every row's render after a burst of noise is the same code, the noise
// skipped (a burst begun like the row's lead mark is not taken for noise:
// one of two bursts serves); and its frames after an NEC1 code name both
// in order.
TEST(DecodeCodes, EveryRowAfterNoiseAndAfterAnotherCode) {
  const Durations noises[] = {{400, -200, 60, -2500, 1300, -700, 3000, -60000},
                              {1300, -200, 60, -2500, 400, -700, 3000, -60000}};
  const IrpProtocol& nec1 = *irp_find_protocol("NEC1");
  const Durations nec_frame = part_of(*render(nec1, values_of(nec1.tree, {4, 251, 8})), false);
  for (std::size_t r = 0; r < irp_protocol_count(); ++r) {
    const IrpProtocol& row = *irp_protocol_at(r);
    // The table's rows; the added ones read back in the database's own test.
    if (row.from_database || row.unmodulated) continue;
    const auto exact = render(row, values_of(row.tree, value_sets(row.tree)[0]));
    const std::string original = decoded(*exact);
    const Durations once = part_of(*exact, false), repeat = part_of(*exact, true);
    std::string after_noise[2];
    for (int n = 0; n < 2; ++n) {
      IrpDecode decode;
      after_noise[n] =
          decoded(*signal_of(joined({noises[n], once}), repeat, exact->frequency_hz), &decode);
      if (after_noise[n] == "unknown") continue;
      EXPECT_EQ(after_noise[n], original) << row.name;
      EXPECT_EQ(decode.skipped, noises[n].size()) << row.name;
    }
    EXPECT_TRUE(after_noise[0] == original || after_noise[1] == original)
        << row.name << ": " << after_noise[0] << ", " << after_noise[1];
    if (once.empty()) continue;
    IrpDecodeCodes codes;
    irp_decode_codes(*signal_of(joined({nec_frame, once}), repeat, exact->frequency_hz), &codes);
    if (codes.count == 0 || text_of(codes.codes[0]) != "NEC1 D=4 S=251 F=8") continue;
    ASSERT_EQ(codes.count, 2) << row.name << ": " << codes_text(codes);
    EXPECT_EQ(text_of(codes.codes[1]), original) << row.name;
  }
}

// Another implementation's renders of the table's rows decode to the
// values they were made from.
TEST(DecodeRoundTrip, IndependentRendersDecodeToTheirValues) {
  const std::vector<TsvRow> rows = tsv_rows(kIrpRendersTsv);
  ASSERT_EQ(rows.size(), 68u);
  for (const TsvRow& row : rows) {
    ASSERT_GE(row.size(), 3u);
    const std::string text = decoded_as(row[0].c_str(), *ccf_signal(row[2]));
    EXPECT_TRUE(states(text, " " + row[1])) << row[0] << " " << row[1] << " read as " << text;
  }
}

// Variations send one thing the first time through and another in
// repeats: frames read from the intro take the first, from the repeat the
// second, and a frame of the one is not read where the other belongs.
TEST(DecodePlacement, VariationsTellFirstPassFromRepeats) {
  struct Case {
    const char* row;
    std::vector<std::int64_t> values;
  };
  const Case cases[] = {
      {"DirecTV_P3", {9, 77}},     // lead-in mark [10] first, [5] in repeats
      {"XMP", {1000, 9, 77, 68}},  // T=0 first, T=8 in repeats
      {"RCA(Old)", {15, 48}},      // lead-in mark [40] first, [8] in repeats
  };
  for (const Case& c : cases) {
    const IrpProtocol& row = *irp_find_protocol(c.row);
    const auto rendered = render(row, values_of(row.tree, c.values));
    const std::string expected =
        std::string(c.row) + " " + values_text(row.tree, values_of(row.tree, c.values));
    const Durations first = part_of(*rendered, false), repeat = part_of(*rendered, true);
    ASSERT_FALSE(first.empty()) << c.row;
    IrpDecode decode;
    // As rendered: the first frame, then repeats.
    EXPECT_EQ(decoded(*signal_of(first, repeat, rendered->frequency_hz), &decode), expected)
        << c.row;
    EXPECT_EQ(decode.intro_frames, 1) << c.row;
    EXPECT_EQ(decode.repeat_frames, 1) << c.row;
    // Repeats only, as a capture that missed the first frame holds them.
    EXPECT_EQ(decoded(*signal_of({}, joined({repeat, repeat}), rendered->frequency_hz), &decode),
              expected)
        << c.row;
    EXPECT_EQ(decode.intro_frames, 0) << c.row;
    EXPECT_EQ(decode.repeat_frames, 2) << c.row;
    // A first frame where a repeat belongs ends the reading there.
    EXPECT_EQ(decoded(*signal_of(joined({first, first}), {}, rendered->frequency_hz), &decode),
              expected)
        << c.row;
    EXPECT_EQ(decode.intro_frames, 1) << c.row;
    EXPECT_EQ(decode.repeat_frames, 0) << c.row;
    EXPECT_EQ(decode.unread, first.size()) << c.row;
  }
}

// The render of `irp` with `values` (in parameter order), or its repeat
// part alone, decoded against that row alone, as text.
std::string decoded_with_irp(const char* irp, const std::vector<std::int64_t>& values,
                             bool repeat_alone = false) {
  IrpTree tree;
  IrpError parse_error;
  if (!irp_parse(irp, &tree, &parse_error)) return parse_error.message;
  IrpDecoder made;
  char error[160];
  if (!irp_make_decoder(tree, "X", &made, error, sizeof error)) return error;
  auto rendered = std::make_unique<IrSignal>();
  bool ending_dropped = false;
  if (!irp_render(tree, "X", values_of(tree, values), rendered.get(), &ending_dropped, error,
                  sizeof error)) {
    return error;
  }
  const auto signal = repeat_alone ? signal_of({}, part_of(*rendered, true), rendered->frequency_hz)
                                   : signal_of(part_of(*rendered, false), part_of(*rendered, true),
                                               rendered->frequency_hz);
  IrpDecode decode;
  irp_decode_with(made, *signal, &decode);
  return text_of(decode);
}

// A CCF code has no part for the ending: a parameter only the ending
// carries is not in the signal, and any of its values sends the very same
// code, so a decode takes its default, else its lowest. Nothing the signal
// would carry is made up: the first frame's D, read from repeats alone.
TEST(DecodePlacement, AParameterOnlyTheEndingCarriesIsItsLowest) {
  struct Case {
    const char* irp;
    std::vector<std::int64_t> values;
    bool repeat_alone;
    const char* decoded;
  };
  const Case cases[] = {
      {"{38k,500}<1,-1|1,-3>((16,-8,D:8,1,-50m)*,(16,-8,E:8,1,-80m))[D:0..255,E:10..20]",
       {77, 15},
       false,
       "X D=77 E=10"},
      {"{38k,500}<1,-1|1,-3>((16,-8,D:8,1,-50m)*,(16,-8,E:8,1,-80m))[D:0..255,E:10..20=12]",
       {77, 15},
       false,
       "X D=77 E=12"},
      {"{38k,500}<1,-1|1,-3>((16,-8,D:8,E:8,1,-50m)*,(16,-8,~E:8,1,-80m))[D:0..255,E:10..20]",
       {77, 15},
       false,
       "X D=77 E=15"},
      {"{38k,500}<1,-1|1,-3>((16,-8,D:8,1,-50m),(16,-4,1,-50m)*)[D:0..255]", {77}, true, "unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decoded_with_irp(c.irp, c.values, c.repeat_alone), c.decoded) << c.irp;
  }
}

// Parameters no field carries are solved from the checks that use them: a
// check of one alone narrows it, and only a value every solution shares is
// taken before the rest are tried together. A's own check passes 1 and 3;
// only A=1 with B=3 passes the checks of both.
TEST(DecodeUnknowns, SolvedFromTheChecksAloneThenTogether) {
  const char* irp =
      "{38k,500}<1,-1|1,-3>(16,-8,D:8,(A%2):1,(A+B):4,(A-B):4,1,-50m)[D:0..255,A:0..3,B:0..3]";
  EXPECT_EQ(decoded_with_irp(irp, {77, 1, 3}), "X D=77 A=1 B=3");
  EXPECT_EQ(decoded_with_irp(irp, {77, 3, 1}), "X D=77 A=3 B=1");
  EXPECT_EQ(decoded_with_irp(irp, {77, 2, 2}), "X D=77 A=2 B=2");
  // Two solutions, A=1 B=1 and A=3 B=3 (A-B is 0 and A+B is 2 or 6, so
  // they differ): one each. With (A+B)%4 both would fit: no guess.
  const char* ambiguous =
      "{38k,500}<1,-1|1,-3>(16,-8,D:8,(A%2):1,((A+B)%4):2,(A-B):4,1,-50m)[D:0..255,A:0..3,B:0..3]";
  EXPECT_EQ(decoded_with_irp(ambiguous, {77, 1, 1}), "unknown");
}

// ---- Neighbours ----

// Flips bit `k` of a pulse-distance frame that starts with a two-duration
// lead-in: its space from one unit to three, or back.
std::unique_ptr<IrSignal> flipped(std::unique_ptr<IrSignal> signal, int k) {
  const std::size_t at = (signal->once_length > 0 ? 0 : signal->once_length) + 2 + 2 * k;
  double& space = signal->durations[at + 1];
  space = space < 1.5 * signal->durations[at] ? space * 3 : space / 3;
  return signal;
}

// Rows of one shape are told apart, and a signal one constrained bit away
// from a row is not named as that row: it is the row it is, or unknown.
TEST(DecodeNeighbours, RowsOfOneShapeAndSignalsOneBitAway) {
  struct Case {
    const char* row;
    std::vector<std::int64_t> values;
    int flip;  // the bit flipped, or -1
    const char* expected;
  };
  const Case cases[] = {
      // The NEC family: one lead-in, one bit coding, 32 bits.
      {"NEC1", {4, 251, 8}, -1, "NEC1 D=4 S=251 F=8"},
      {"NEC1", {4, 251, 8}, 3, "NEC1 D=12 S=251 F=8"},
      // ~F's lowest bit wrong is a sound NEC1-Yamaha code.
      {"NEC1", {4, 251, 8}, 24, "NEC1-Yamaha D=4 S=251 F=8 Y=2"},
      {"NEC1-f16", {4, 251, 8, 9}, -1, "NEC1-f16 D=4 S=251 F=8 E=9"},
      {"NEC1-rnc", {1, 254, 18}, -1, "NEC1-rnc D=1 S=254 F=18"},
      {"NEC1-Yamaha", {127, 1, 88, 1}, -1, "NEC1-Yamaha D=127 S=1 F=88 Y=1"},
      {"NEC1-Yamaha", {127, 1, 88, 2}, -1, "NEC1-Yamaha D=127 S=1 F=88 Y=2"},
      {"NEC1-Yamaha", {127, 1, 88, 3}, -1, "NEC1-Yamaha D=127 S=1 F=88 Y=3"},
      {"NEC1-Yamaha", {127, 1, 88, 1}, 31, "NEC1 D=127 S=1 F=88"},
      {"Apple", {238, 2, 0}, -1, "Apple D=238 F=2 PairID=0"},
      {"Apple", {238, 2, 0}, 16, "NEC1-f16 D=238 S=135 F=5 E=0"},  // the parity bit
      {"Apple", {238, 2, 0}, 24, "NEC1-f16 D=238 S=135 F=4 E=1"},  // the parity now wrong
      {"Tivo", {133, 48, 49, 0}, -1, "Tivo D=133 S=48 F=49 U=0"},
      {"Tivo", {133, 48, 49, 0}, 0, "NEC1-f16 D=132 S=48 F=49 E=192"},
      {"NECx1", {7, 7, 200}, -1, "NECx1 D=7 S=7 F=200"},
      {"NECx2", {7, 7, 200}, -1, "NECx2 D=7 S=7 F=200"},
      {"NECx-f16", {7, 7, 200, 9}, -1, "NECx-f16 D=7 S=7 F=200 E=9"},
      {"NECx-f16", {7, 7, 200, 55}, -1, "NECx1 D=7 S=7 F=200"},
      {"Samsung20", {1, 0, 56}, -1, "Samsung20 D=1 S=0 F=56"},
      {"Pioneer", {173, 82, 11}, -1, "Pioneer D=173 S=82 F=11"},
      // RC5 and its wider forms.
      {"RC5", {31, 127, 1}, -1, "RC5 D=31 F=127 T=1"},
      {"RC5-7F", {39, 55, 0}, -1, "RC5-7F D=39 F=55 T=0"},
      {"RC5-7F", {5, 100, 0}, -1, "RC5-7F D=5 F=100 T=0"},
      {"RC5x", {16, 1, 3, 1}, -1, "RC5x D=16 S=1 F=3 T=1"},
      // RC6's modes.
      {"RC6", {9, 200, 1}, -1, "RC6 D=9 F=200 T=1"},
      {"RC6-6-20", {0, 12, 0, 0}, -1, "RC6-6-20 D=0 S=12 F=0 T=0"},
      {"Replay", {230, 3, 7, 0}, -1, "Replay D=230 S=3 F=7 T=0"},
      {"MCE", {12, 56, 34, 1}, -1, "MCE D=12 S=56 F=34 T=1"},
      // The 48-bit Japanese family: the maker's code and checksum tell.
      {"Panasonic", {176, 0, 54}, -1, "Panasonic D=176 S=0 F=54"},
      {"Panasonic", {176, 0, 54}, 2, "unknown"},   // the maker's code
      {"Panasonic", {176, 0, 54}, 17, "unknown"},  // D
      {"Panasonic", {176, 0, 54}, 40, "unknown"},  // the checksum
      {"Panasonic2", {128, 72, 32, 0}, -1, "Panasonic2 D=128 S=72 F=32 X=0"},
      {"JVC-48", {1, 2, 3}, -1, "JVC-48 D=1 S=2 F=3"},
      {"JVC-48", {1, 2, 3}, 40, "unknown"},
      {"Denon-K", {4, 1, 28}, -1, "Denon-K D=4 S=1 F=28"},
      {"Denon-K", {4, 1, 28}, 44, "unknown"},
      {"Fujitsu", {132, 132, 0, 0}, -1, "Fujitsu D=132 S=132 F=0 E=0"},
      {"Fujitsu", {132, 132, 0, 0}, 20, "Fujitsu D=132 S=132 F=0 E=1"},  // E is free
      {"Teac-K", {0, 4, 32, 1}, -1, "Teac-K D=0 S=4 F=32 X=1"},
      {"Teac-K", {0, 4, 32, 1}, 40, "unknown"},
      {"Mitsubishi-K", {34, 41, 4}, -1, "Mitsubishi-K D=34 F=41 S=4"},
      {"Kaseikyo", {10, 18, 3, 11, 1, 170}, -1, "Kaseikyo D=10 S=18 F=3 E=11 M=1 N=170"},
      {"Kaseikyo", {10, 18, 3, 11, 1, 170}, 44, "unknown"},
      {"Kaseikyo", {0, 1, 2, 3, 2, 32}, -1, "Panasonic D=0 S=1 F=2"},  // Panasonic's maker code
      {"Kaseikyo", {3, 1, 2, 3, 3, 1}, -1, "Kaseikyo D=3 S=1 F=2 E=3 M=3 N=1"},
  };
  for (const Case& c : cases) {
    const IrpProtocol* row = irp_find_protocol(c.row);
    ASSERT_NE(row, nullptr) << c.row;
    auto signal = render(*row, values_of(row->tree, c.values));
    if (c.flip >= 0) signal = flipped(std::move(signal), c.flip);
    EXPECT_EQ(decoded(*signal), c.expected) << c.row << " bit " << c.flip;
  }
}

// A render changed in one place: the changed signal.
enum class Change { kStretch, kRemovePair, kDoublePair };

void change(const IrSignal& exact, Change how, std::size_t at, double factor, IrSignal* out) {
  *out = exact;
  const std::size_t count = exact.once_length + exact.repeat_length;
  std::size_t* part_length = at < exact.once_length ? &out->once_length : &out->repeat_length;
  switch (how) {
    case Change::kStretch: out->durations[at] *= factor; break;
    case Change::kRemovePair:
      for (std::size_t n = at; n + 2 < count; ++n) out->durations[n] = exact.durations[n + 2];
      *part_length -= 2;
      break;
    case Change::kDoublePair:
      for (std::size_t n = at + 2; n < count + 2; ++n) out->durations[n] = exact.durations[n - 2];
      *part_length += 2;
      break;
  }
}

// A render with one duration stretched or shrunk, or a pair of durations
// left out or sent twice: the decode stays, or is unknown, or names a code
// whose own render the changed signal is, within the tolerance, as far as
// it was read; never a guess.
// Every row, three value sets, every duration changed every way: the run
// is shared out by value set and by every other row, so that each share
// ends well inside a test's time under the sanitizers.
class OneChange : public ::testing::TestWithParam<int> {};

TEST_P(OneChange, IsNeverAGuess) {
  const std::size_t set = static_cast<std::size_t>(GetParam() / 2);
  const std::size_t half = static_cast<std::size_t>(GetParam() % 2);
  auto changed = std::make_unique<IrSignal>();
  auto again = std::make_unique<IrSignal>();
  struct Way {
    Change how;
    double factor;
  };
  // Times 3 and a third are a pulse-distance bit flipped either way.
  const Way ways[] = {{Change::kStretch, 1.0 / 3}, {Change::kStretch, 0.5}, {Change::kStretch, 0.7},
                      {Change::kStretch, 1.4},     {Change::kStretch, 2.0}, {Change::kStretch, 3.0},
                      {Change::kRemovePair, 1},    {Change::kDoublePair, 1}};
  for (std::size_t r = half; r < irp_protocol_count(); r += 2) {
    const IrpProtocol& row = *irp_protocol_at(r);
    if (irp_decode_row(irp_decode_table(), r).tree == nullptr) continue;
    const std::vector<std::vector<std::int64_t>> sets = value_sets(row.tree);
    const auto exact = render(row, values_of(row.tree, sets[set]));
    const std::string original = decoded(*exact);
    const std::size_t exact_count = exact->once_length + exact->repeat_length;
    for (std::size_t at = 0; at < exact_count; ++at) {
      for (const Way& way : ways) {
        if (way.how != Change::kStretch && ((at & 1) != 0 || at + 2 > exact_count)) continue;
        if (way.how == Change::kDoublePair && exact_count + 2 > kMaxCcfBursts) continue;
        change(*exact, way.how, at, way.factor, changed.get());
        IrpDecode decode;
        const std::string text = decoded(*changed, &decode);
        if (text == "unknown" || text == original) continue;
        // A render has no ending to compare with.
        if (decode.ending_frames > 0) continue;
        const IrpProtocol& named = *irp_protocol_at(static_cast<std::size_t>(decode.row));
        std::vector<std::int64_t> read(decode.values, decode.values + decode.value_count);
        char error[160];
        ASSERT_TRUE(irp_render(named.tree, named.name, values_of(named.tree, read), again.get(),
                               nullptr, error, sizeof error))
            << error;
        // What the named row sends, from where the decode began: its intro
        // then repeats, or repeats alone.
        const std::size_t count = changed->once_length + changed->repeat_length;
        Durations sent = decode.intro_frames > 0 ? part_of(*again, false) : Durations{};
        while (sent.size() < count) {
          const Durations repeat = part_of(*again, true);
          if (repeat.empty()) break;
          sent.insert(sent.end(), repeat.begin(), repeat.end());
        }
        // Compare the durations read but the last, which may be a cut gap.
        // Frame gaps (an extent's is matched on the frame's total) have
        // tests of their own.
        const std::size_t read_count = count - decode.unread;
        bool close = sent.size() + 1 >= read_count;
        // An extent is matched on the frame's total: a bit flipped in a
        // long frame leaves its short closing gap off by the bit's change.
        double got_total = 0, want_total = 0, frame_start = 0;
        for (std::size_t n = 0; close && n + 1 < read_count; ++n) {
          const double want = std::fabs(sent[n]);
          got_total += changed->durations[n];
          want_total += want;
          const double longer = std::max(want, changed->durations[n]);
          const bool gap = (n & 1) == 1 && longer > 3000;
          close = ((n & 1) == 1 && longer > 5000) ||
                  std::fabs(changed->durations[n] - want) <= 150 + want / 10 + 0.5 ||
                  (gap && std::fabs(got_total - want_total) <=
                              150 + (want_total - frame_start) / 10 + 0.5);
          if (gap) {
            frame_start = want_total;
            got_total = want_total;
          }
        }
        EXPECT_TRUE(close) << row.name << " " << original << ": change "
                           << static_cast<int>(way.how) << " at " << at << " x" << way.factor
                           << " read as " << text;
      }
    }
  }
}

// Value sets 0 to 2, each over the even rows and the odd ones.
INSTANTIATE_TEST_SUITE_P(DecodeNeighbours, OneChange, ::testing::Range(0, 6));

// ---- Learned codes ----

// A render as a learner might give it back.
enum class Layout {
  kRendered,
  kAllOnce,       // frame and repeats one after the other, all in the once part
  kAllRepeat,     // the same, all in the repeat part
  kLeadInAlone,   // the once part's first two durations alone in it (JVC's lead-in)
  kHalfAppended,  // a repeat and half of another after it
  kLastGapCut,    // the last gap cut to 600 us
};

struct Learned {
  Layout layout;
  double skew;     // marks this much longer, spaces this much shorter (us)
  double carrier;  // rounded to whole periods of the row's carrier times this
  double clock;    // every duration times this: a learner's clock a little off
};

Durations part_of(const IrSignal& s, bool repeat) {
  const std::size_t from = repeat ? s.once_length : 0;
  const std::size_t count = repeat ? s.repeat_length : s.once_length;
  Durations d;
  for (std::size_t n = 0; n < count; ++n) d.push_back(((n & 1) ? -1 : 1) * s.durations[from + n]);
  return d;
}

std::unique_ptr<IrSignal> learned(const IrSignal& rendered, const Learned& how) {
  const Durations once = part_of(rendered, false), repeat = part_of(rendered, true);
  Durations a = once, b = repeat;
  switch (how.layout) {
    case Layout::kRendered: break;
    case Layout::kAllOnce: a = joined({once, repeat, repeat, repeat}), b = {}; break;
    case Layout::kAllRepeat: a = {}, b = joined({once, repeat, repeat}); break;
    case Layout::kLeadInAlone:
      a = Durations(once.begin(), once.begin() + 2);
      b = Durations(once.begin() + 2, once.end());
      b = joined({b, repeat});
      break;
    case Layout::kHalfAppended: {
      const Durations& whole = repeat.empty() ? once : repeat;
      const Durations half(whole.begin(), whole.begin() + (whole.size() / 2 & ~std::size_t{1}));
      a = joined({once, repeat, half}), b = {};
      break;
    }
    case Layout::kLastGapCut:
      if (b.empty()) {
        a.back() = -600;
      } else {
        b.back() = -600;
      }
      break;
  }
  // A space is negative here: adding the skew shortens it.
  for (Durations* part : {&a, &b}) {
    for (double& x : *part) x = x * how.clock + how.skew;
  }
  // Round to whole periods of a carrier a little off the row's.
  const double hz = rendered.frequency_hz * how.carrier;
  auto signal = signal_of(a, b, hz);
  for (std::size_t n = 0; n < signal->once_length + signal->repeat_length; ++n) {
    const double periods = std::round(signal->durations[n] * hz / 1e6);
    signal->durations[n] = (periods < 1 ? 1 : periods) * 1e6 / hz;
  }
  return signal;
}

// A render of each shape of protocol, laid out and timed as learned codes
// come: it decodes to the same row and values. (Not NEC2: its lone frame
// is NEC1's intro, so where it lands decides between them, as the
// placement tests show; and 3% fast it is Pioneer's.)
TEST(DecodeLearned, RendersAsALearnerGivesThemBack) {
  struct Code {
    const char* row;
    std::vector<std::int64_t> values;  // in the row's parameter order
  };
  const Code codes[] = {
      {"NEC1", {4, 251, 8}},
      {"NEC1", {0, 0, 0}},
      {"NECx1", {7, 7, 200}},
      {"JVC", {3, 9}},
      {"Denon", {9, 77}},
      {"Panasonic", {176, 0, 54}},
      {"Kaseikyo", {10, 18, 3, 11, 1, 170}},
      {"Sony12", {1, 127}},
      {"Sony20", {26, 73, 50}},
      {"RC5", {3, 4, 1}},
      {"RC5x", {16, 1, 3, 1}},
      {"RC6", {255, 170, 0}},
      {"MCE", {12, 56, 34, 1}},
      {"Nokia32", {37, 240, 128, 1, 5}},
      {"XMP", {1000, 9, 77, 68}},
      {"DirecTV_P3", {9, 77}},
      {"Zenith", {1, 21, 6}},
      {"Grundig16", {127, 83, 1}},
      {"Dish_Network", {33, 7, 9}},
      {"G.I.Cable", {9, 77}},
      {"Samsung36", {32, 0, 24, 7}},
      {"F12", {5, 1, 77}},
      {"Blaupunkt", {33, 5}},
      {"Proton", {20, 0}},
      {"RCA(Old)", {15, 48}},
  };
  const Layout layouts[] = {Layout::kRendered, Layout::kAllOnce, Layout::kAllRepeat,
                            Layout::kHalfAppended, Layout::kLastGapCut};
  const Learned timings[] = {{Layout::kRendered, 0, 1, 1},
                             {Layout::kRendered, 150, 1, 1},
                             {Layout::kRendered, -100, 1, 1},
                             {Layout::kRendered, 0, 0.96, 1},
                             {Layout::kRendered, 0, 1.04, 1},
                             {Layout::kRendered, 150, 0.97, 1},
                             // A clock 2% off: XMP's longest spaces, 136 us apart, allow no more.
                             {Layout::kRendered, 100, 1.03, 1},
                             {Layout::kRendered, 0, 1, 0.98},
                             {Layout::kRendered, 100, 1, 1.02},
                             {Layout::kRendered, 100, 0.98, 0.99}};
  for (const Code& code : codes) {
    const IrpProtocol* row = irp_find_protocol(code.row);
    ASSERT_NE(row, nullptr) << code.row;
    const IrpValues values = values_of(row->tree, code.values);
    const auto rendered = render(*row, values);
    const std::string expected = std::string(code.row) + " " + values_text(row->tree, values);
    std::vector<Layout> ways(std::begin(layouts), std::end(layouts));
    if (std::string(code.row) == "JVC") ways.push_back(Layout::kLeadInAlone);
    for (Layout layout : ways) {
      for (Learned timing : timings) {
        timing.layout = layout;
        const auto signal = learned(*rendered, timing);
        IrpDecode decode;
        EXPECT_EQ(decoded(*signal, &decode), expected)
            << "layout " << static_cast<int>(layout) << ", skew " << timing.skew << " us, carrier x"
            << timing.carrier << ", clock x" << timing.clock;
      }
    }
  }
}

// The result names the row, its parameters in the row's order (a toggle
// too: a decode reads it), the frames read and what was left unread.
TEST(DecodeResult, RecordAndText) {
  IrpDecode decode;
  const Durations rc5 = rc5_frame(3, 4, 1);
  EXPECT_EQ(
      decoded(*signal_of({}, joined({rc5, rc5, Durations(rc5.begin(), rc5.begin() + 5)}), 36000),
              &decode),
      "RC5 D=3 F=4 T=1");
  EXPECT_EQ(decode.row, static_cast<int>(irp_find_protocol("RC5")->index));
  EXPECT_EQ(decode.decoder,
            &irp_decode_row(irp_decode_table(), static_cast<std::size_t>(decode.row)));
  ASSERT_EQ(decode.value_count, 3);
  EXPECT_EQ(decode.values[0], 3);  // D, F, T: the parameter list's order
  EXPECT_EQ(decode.values[1], 4);
  EXPECT_EQ(decode.values[2], 1);
  EXPECT_EQ(decode.intro_frames, 0);
  EXPECT_EQ(decode.repeat_frames, 2);
  EXPECT_EQ(decode.unread, 5u);

  // Mitsubishi-K's coding writes F before S.
  EXPECT_EQ(decoded(*render(*irp_find_protocol("Mitsubishi-K"),
                            values_of(irp_find_protocol("Mitsubishi-K")->tree, {34, 41, 4}))),
            "Mitsubishi-K D=34 F=41 S=4");

  // Cut to fit, always terminated; the length is what was written.
  char small[8];
  EXPECT_EQ(irp_format_decode(decode, small, sizeof small), 7u);
  EXPECT_STREQ(small, "RC5 D=3");
  EXPECT_EQ(irp_format_decode(decode, small, 1), 0u);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(irp_format_decode(decode, small, 0), 0u);
  // Values at the ends of their 64 bits.
  IrpDecode ends = decode;
  ends.values[0] = INT64_MIN;
  ends.values[1] = INT64_MAX;
  ends.values[2] = -1;
  EXPECT_EQ(text_of(ends), "RC5 D=-9223372036854775808 F=9223372036854775807 T=-1");
  EXPECT_EQ(text_of(IrpDecode{}), "unknown");
  EXPECT_FALSE(irp_decode(*signal_of({}, {300, -300}, 38000), &decode));
  EXPECT_EQ(decode.row, -1);
  EXPECT_EQ(decode.also_count, 0);
  EXPECT_EQ(text_of(decode), "unknown");
}

// ---- Real codes ----

// The lines of a built-in sample file.
std::vector<std::string> sample_lines(const unsigned char* bytes) {
  std::stringstream in(reinterpret_cast<const char*>(bytes));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::unique_ptr<IrSignal> ccf_signal(const std::string& line) {
  auto words = std::make_unique<CcfWords>();
  auto signal = std::make_unique<IrSignal>();
  parse_ccf(line.data(), line.size(), words.get());
  EXPECT_TRUE(ccf_to_signal(*words, signal.get())) << line;
  return signal;
}

// A capture of samples/real-codes-toolkit.tsv and the decode its source
// states.
struct RealCode {
  std::string protocol;
  std::string stated;  // "D=102 S=0 F=128", the parameters the source gives
  std::string key;
  std::string ccf;
};

std::vector<RealCode> toolkit_codes() {
  std::vector<RealCode> codes;
  for (const std::string& line : sample_lines(kRealCodesToolkitTsv)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> columns;
    std::stringstream in(line);
    for (std::string column; std::getline(in, column, '\t');) columns.push_back(column);
    EXPECT_EQ(columns.size(), 7u) << line;
    if (columns.size() != 7) continue;
    RealCode code{columns[0], "", columns[5], columns[6]};
    const char* const letters[] = {"D", "S", "F"};
    for (int n = 0; n < 3; ++n) {
      if (columns[1 + n] != "-")
        code.stated += std::string(" ") + letters[n] + "=" + columns[1 + n];
    }
    if (columns[4] != "-") {
      std::string others = columns[4];
      for (char& c : others) c = c == ',' ? ' ' : c;
      code.stated += " " + others;
    }
    codes.push_back(code);
  }
  return codes;
}

// "D=4 S=1 F=28" holds every one of `stated`'s parameters (the source may
// leave some out, and write them in another order).
bool states(const std::string& decoded_text, const std::string& stated) {
  std::stringstream in(stated);
  const std::string padded = decoded_text + " ";
  for (std::string parameter; in >> parameter;) {
    if (padded.find(" " + parameter + " ") == std::string::npos) return false;
  }
  return true;
}

TEST(DecodeRealCodes, ToolkitCapturesDecodeAsTheirSourceStates) {
  const std::vector<RealCode> codes = toolkit_codes();
  ASSERT_EQ(codes.size(), 40u);
  for (const RealCode& code : codes) {
    IrpDecode decode;
    const std::string text = decoded(*ccf_signal(code.ccf), &decode);
    EXPECT_EQ(text.substr(0, text.find(' ')), code.protocol) << code.key << ": " << text;
    EXPECT_TRUE(states(text, code.stated)) << code.key << ": " << text << ", stated" << code.stated;
  }
}

// The render of each capture's decode reads back from the capture's own
// frames: duration for duration within the tolerance, the frames' gaps
// aside (their rules have tests of their own). This holds the renderer to
// real signals.
TEST(DecodeRealCodes, TheirDecodesRenderAsTheCapturesRead) {
  auto rendered = std::make_unique<IrSignal>();
  for (const RealCode& code : toolkit_codes()) {
    const auto capture = ccf_signal(code.ccf);
    IrpDecode decode;
    ASSERT_TRUE(irp_decode(*capture, &decode)) << code.key;
    const IrpProtocol& row = *irp_protocol_at(static_cast<std::size_t>(decode.row));
    std::vector<std::int64_t> read(decode.values, decode.values + decode.value_count);
    char error[160];
    ASSERT_TRUE(irp_render(row.tree, row.name, values_of(row.tree, read), rendered.get(), nullptr,
                           error, sizeof error))
        << error;
    // What the row sends from where the decode began, as far as the frames
    // it read from the intro and the repeat (a render has no ending).
    const Durations once = part_of(*rendered, false), repeat = part_of(*rendered, true);
    Durations sent = decode.intro_frames > 0 ? once : Durations{};
    const std::size_t pieces =
        irp_decode_row(irp_decode_table(), static_cast<std::size_t>(decode.row)).repeat_count;
    for (std::size_t n = 0; pieces > 0 && n < (decode.repeat_frames + pieces - 1) / pieces; ++n) {
      sent.insert(sent.end(), repeat.begin(), repeat.end());
    }
    const std::size_t count = capture->once_length + capture->repeat_length - decode.unread;
    ASSERT_GE(sent.size(), 2u) << code.key;
    std::size_t compared = 0;
    for (std::size_t n = 0; n + 1 < sent.size() && n + 1 < count; ++n) {
      const double want = std::fabs(sent[n]);
      if ((n & 1) == 1 && want > 10000) continue;
      EXPECT_LE(std::fabs(capture->durations[n] - want), 150 + want / 10)
          << code.key << " (" << text_of(decode) << "): duration " << n;
      ++compared;
    }
    EXPECT_GE(compared, 16u) << code.key;
  }
}

// samples/real-codes.ccf: the forum codes of REAL-CODES.md, as its first
// line says; the learned one is the device and key known elsewhere as
// 26.73 and 50 (samples/README.md).
TEST(DecodeRealCodes, ForumCodesDecodeAsTheFileSays) {
  const std::vector<std::string> lines = sample_lines(kRealCodesCcf);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("RC5 code (device 3, function 4)"), std::string::npos);
  EXPECT_EQ(decoded(*ccf_signal(lines[1])), "RC5 D=3 F=4 T=0");
  IrpDecode decode;
  EXPECT_EQ(decoded(*ccf_signal(lines[2]), &decode), "Sony20 D=26 S=73 F=50");
  EXPECT_EQ(decode.repeat_frames, 3);
  EXPECT_EQ(decode.unread, 0u);
}

// The demo codes decode as samples/README.md says.
TEST(DecodeRealCodes, DemoCodesAreWhatTheReadmeSays) {
  const char* const expected[] = {"NEC1 D=4 S=251 F=8", "NEC1 D=4 S=251 F=2", "RC5 D=0 F=12 T=0",
                                  "RC5 D=0 F=16 T=1", "NEC1 D=32 S=223 F=21"};
  const std::vector<std::string> lines = sample_lines(kCodesCcf);
  ASSERT_EQ(lines.size(), 5u);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    EXPECT_EQ(decoded(*ccf_signal(lines[n])), expected[n]) << lines[n];
  }
}

// Word 2 says where the repeat part starts, whatever word 3 and the length
// say; the decode follows it.
TEST(DecodeRealCodes, CountsThatDisagreeMoveThePartsOnly) {
  const std::string nec = sample_lines(kCodesCcf)[0];
  ASSERT_EQ(nec.substr(10, 9), "0022 0002");
  struct Case {
    const char* counts;
    const char* expected;
  };
  const Case cases[] = {
      {"0022 0000", "NEC1 D=4 S=251 F=8"},  // word 3 wrong: the ditto still repeats
      {"0024 0000", "NEC1 D=4 S=251 F=8"},  // frame and ditto both sent once
      {"0000 0024", "NEC1 D=4 S=251 F=8"},  // frame and ditto both repeated
      {"0030 0000", "NEC1 D=4 S=251 F=8"},  // more announced than follows
      {"0010 0012", "unknown"},             // the frame cut in two
  };
  for (const Case& c : cases) {
    std::string line = nec;
    line.replace(10, 9, c.counts);
    EXPECT_EQ(decoded(*ccf_signal(line)), c.expected) << c.counts;
  }
}

}  // namespace
