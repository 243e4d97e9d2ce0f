// SPDX-License-Identifier: MIT
// quillet-ccf's per-code work, in codes per second: decoding a typical NEC1
// code from its text (read, timings, decode, name) and rendering one to
// text, beside the client's own check of the same code.
#include <benchmark/benchmark.h>

#include <cstring>

#include "ircode/protocol.h"
#include "ircode/sendir.h"
#include "ircode/signal.h"

namespace {

// The demo's first code: NEC1 D=4 S=251 F=8, as learned from a remote.
const char kNec1[] =
    "0000 006D 0022 0002 0156 00AB 0015 0015 0015 0015 0015 0040 0015 0015 0015 0015 0015 0015 "
    "0015 0015 0015 0015 0015 0040 0015 0040 0015 0015 0015 0040 0015 0040 0015 0040 0015 0040 "
    "0015 0040 0015 0015 0015 0015 0015 0015 0015 0040 0015 0015 0015 0015 0015 0015 0015 0015 "
    "0015 0040 0015 0040 0015 0040 0015 0015 0015 0040 0015 0040 0015 0040 0015 0040 0015 0602 "
    "0156 0055 0015 0E48";

CcfWords words;
IrSignal signal;

void BM_is_valid_ccf(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kNec1);
    benchmark::DoNotOptimize(is_valid_ccf(kNec1));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_decode(benchmark::State& state) {
  const std::size_t length = std::strlen(kNec1);
  char text[64];
  for (auto _ : state) {
    benchmark::DoNotOptimize(kNec1);
    parse_ccf(kNec1, length, &words);
    ccf_to_signal(words, &signal);
    const IrDecode decode = decode_signal(signal);
    benchmark::DoNotOptimize(format_decode(decode, text, sizeof text));
    benchmark::ClobberMemory();
  }
  parse_ccf(kNec1, length, &words);
  ccf_to_signal(words, &signal);
  format_decode(decode_signal(signal), text, sizeof text);
  if (std::strcmp(text, "NEC1 D=4 S=251 F=8") != 0) state.SkipWithError("decoded another code");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_render(benchmark::State& state) {
  const Protocol* nec1 = find_protocol("NEC1");
  IrParameters parameters;
  parameters.value[kParameterD] = 4;
  parameters.given[kParameterD] = true;
  parameters.value[kParameterF] = 8;
  parameters.given[kParameterF] = true;
  char line[kMaxCcfText];
  char error[kMaxProblemText];
  for (auto _ : state) {
    benchmark::DoNotOptimize(parameters);
    benchmark::DoNotOptimize(render_ccf(nec1, parameters, line, sizeof line, error, sizeof error));
    benchmark::ClobberMemory();
  }
  if (!is_valid_ccf(line)) state.SkipWithError("rendered no code");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_is_valid_ccf);
BENCHMARK(BM_decode);
BENCHMARK(BM_render);
BENCHMARK_MAIN();
