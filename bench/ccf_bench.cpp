// SPDX-License-Identifier: MIT
// quillet-ccf's per-code work, in codes per second, beside the client's own
// check of the same codes: decoding a mix of real and rendered codes from
// their text against the whole table (read, timings, decode, name),
// decoding a typical NEC1 code, rendering every row and NEC1 alone to
// text; and compiling the whole table, beside copying its text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_codes.h"
#include "ircode/sendir.h"
#include "ircode/signal.h"
#include "irp/decode.h"
#include "irp/irp.h"
#include "irp/parse.h"
#include "irp/protocols.h"

namespace {

// The demo's first code: NEC1 D=4 S=251 F=8, as learned from a remote.
const char kNec1[] =
    "0000 006D 0022 0002 0156 00AB 0015 0015 0015 0015 0015 0040 0015 0015 0015 0015 0015 0015 "
    "0015 0015 0015 0015 0015 0040 0015 0040 0015 0015 0015 0040 0015 0040 0015 0040 0015 0040 "
    "0015 0040 0015 0015 0015 0015 0015 0015 0015 0040 0015 0015 0015 0015 0015 0015 0015 0015 "
    "0015 0040 0015 0040 0015 0040 0015 0015 0015 0040 0015 0040 0015 0040 0015 0040 0015 0602 "
    "0156 0055 0015 0E48";

const std::vector<std::string>& codes() {
  static const std::vector<std::string> all = bench_codes();
  return all;
}

CcfWords words;
IrSignal signal;

// Reads, decodes against the whole table and names one code.
std::size_t decode_text(const std::string& code, char* text, std::size_t size) {
  parse_ccf(code.data(), code.size(), &words);
  ccf_to_signal(words, &signal);
  IrpDecode decode;
  irp_decode(signal, &decode);
  return irp_format_decode(decode, text, size);
}

void BM_is_valid_ccf(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kNec1);
    benchmark::DoNotOptimize(is_valid_ccf(kNec1));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_is_valid_ccf_mixed(benchmark::State& state) {
  const std::vector<std::string>& all = codes();
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(is_valid_ccf(all[next].c_str()));
    next = next + 1 == all.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Every row made before the clock starts: the tool makes each once, at
// its first use.
void make_every_row() {
  const IrpDecodeTable& table = irp_decode_table();
  for (std::size_t n = 0; n < table.count; ++n) irp_decode_row(table, n);
}

void BM_decode(benchmark::State& state) {
  make_every_row();
  const std::string code = kNec1;
  char text[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(code.data());
    benchmark::DoNotOptimize(decode_text(code, text, sizeof text));
    benchmark::ClobberMemory();
  }
  decode_text(code, text, sizeof text);
  if (std::strcmp(text, "NEC1 D=4 S=251 F=8") != 0) state.SkipWithError("decoded another code");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_decode_mixed(benchmark::State& state) {
  make_every_row();
  const std::vector<std::string>& all = codes();
  char text[256];
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_text(all[next], text, sizeof text));
    benchmark::ClobberMemory();
    next = next + 1 == all.size() ? 0 : next + 1;
  }
  for (const std::string& code : all) {
    decode_text(code, text, sizeof text);
    if (std::strcmp(text, "unknown") == 0) state.SkipWithError("a code did not decode");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_render(benchmark::State& state) {
  IrpCode nec1;
  char line[kMaxCcfText];
  char error[kMaxProblemText];
  if (!irp_code_for_protocol("NEC1", &nec1) || !irp_code_value(&nec1, "D=4", error, sizeof error) ||
      !irp_code_value(&nec1, "F=8", error, sizeof error)) {
    state.SkipWithError("no NEC1");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(nec1);
    benchmark::DoNotOptimize(
        irp_code_render_ccf(nec1, line, sizeof line, nullptr, error, sizeof error));
    benchmark::ClobberMemory();
  }
  if (!is_valid_ccf(line)) state.SkipWithError("rendered no code");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_render_mixed(benchmark::State& state) {
  std::vector<IrpCode> rows(irp_protocol_count());
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (!bench_row_code(row, &rows[row])) state.SkipWithError("a row takes no middle values");
  }
  auto line = std::make_unique<char[]>(kMaxCcfText);
  char error[kMaxProblemText];
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        irp_code_render_ccf(rows[next], line.get(), kMaxCcfText, nullptr, error, sizeof error));
    benchmark::ClobberMemory();
    next = next + 1 == rows.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The table compiled as the tool compiles it on first use: each row's IRP
// parsed, and a decoder made of it.
void BM_compile_table(benchmark::State& state) {
  const std::size_t count = irp_protocol_count();
  auto trees = std::make_unique<IrpTree[]>(count);
  auto decoders = std::make_unique<IrpDecoder[]>(count);
  char error[160];
  for (auto _ : state) {
    for (std::size_t row = 0; row < count; ++row) {
      const IrpProtocol* protocol = irp_protocol_at(row);
      IrpError parse_error;
      if (!irp_parse(protocol->irp, &trees[row], &parse_error)) state.SkipWithError("no parse");
      irp_make_decoder(trees[row], protocol->name, &decoders[row], error, sizeof error);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// For scale: copying the table's IRP texts.
void BM_copy_table(benchmark::State& state) {
  std::string text;
  for (std::size_t row = 0; row < irp_protocol_count(); ++row) {
    text += irp_protocol_at(row)->irp;
    text += '\n';
  }
  std::vector<char> copy(text.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_is_valid_ccf);
BENCHMARK(BM_is_valid_ccf_mixed);
BENCHMARK(BM_decode);
BENCHMARK(BM_decode_mixed);
BENCHMARK(BM_render);
BENCHMARK(BM_render_mixed);
BENCHMARK(BM_compile_table);
BENCHMARK(BM_copy_table);
BENCHMARK_MAIN();
