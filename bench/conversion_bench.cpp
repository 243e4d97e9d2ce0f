// SPDX-License-Identifier: MIT
// Converting CCF lines to sendir commands, in bytes of CCF text per second:
// ours beside a naive strtol/snprintf version and beside memcpy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ircode/sendir.h"

namespace {

// Measures how fast a line of hex words becomes a sendir command, on synthetic codes of 6 and 260
// words. code_of makes the input line, measure owns the timing loop and the byte count, and each
// benchmark passes it a lambda that does the work on one line. The naive pair mirrors the
// library's split into check and build, and BM_naive compares both outputs before timing, so the
// two speeds describe the same result.
std::string code_of(int words) {
  std::string line = "0000 006D 0022 0002";
  const char* bursts[] = {"0156", "00AB", "0015", "0040", "0015", "0015"};
  for (int i = 4; i < words; ++i) {
    line += ' ';
    line += bursts[i % 6];
  }
  return line;
}

// The obvious way: a strtol per word, an snprintf per field.
bool naive_valid(const char* line) {
  std::size_t length = std::strlen(line);
  // Words are four digits joined by one blank, so n words take 5n - 1 characters: 29 is 6 words
  // and 1299 is 260, which also keeps naive_build inside value[260].
  if (length < 29 || length > 1299 || (length + 1) % 5 != 0) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const bool blank = i % 5 == 4;
    if (blank ? line[i] != ' ' : std::strchr("0123456789abcdefABCDEF", line[i]) == nullptr) {
      return false;
    }
  }
  return true;
}

std::size_t naive_build(const char* line, const char* module, const char* connector, int number,
                        char* out, std::size_t size) {
  const std::size_t words = (std::strlen(line) + 1) / 5;
  long value[260];
  for (std::size_t i = 0; i < words; ++i) {
    char word[5] = {line[5 * i], line[5 * i + 1], line[5 * i + 2], line[5 * i + 3], 0};
    value[i] = std::strtol(word, nullptr, 16);
  }
  if (value[1] == 0) return 0;
  // For 006D, 41450 / 109 is 380 in integers, and (380 + 5) / 10 is 38, giving 38000; 0022 gives 2
  // * 34 + 1 = 69. The divisions truncate, so their order matters.
  int n = std::snprintf(out, size, "sendir,%s:%s,%d,%ld,3,%ld", module, connector, number,
                        (41450 / value[1] + 5) / 10 * 1000, 2 * value[2] + 1);
  for (std::size_t i = 4; i < words; ++i) {
    n += std::snprintf(out + n, size - static_cast<std::size_t>(n), ",%ld", value[i]);
  }
  n += std::snprintf(out + n, size - static_cast<std::size_t>(n), "\r");
  return static_cast<std::size_t>(n);
}

// Times `convert(line, output)` on a code of state.range(0) words.
template <typename Convert>
void measure(benchmark::State& state, Convert convert) {
  const std::string line = code_of(static_cast<int>(state.range(0)));
  char output[kMaxCommandLength + 1];
  for (auto _ : state) {
    // Hiding the input pointer and clobbering memory keep the compiler from folding the conversion
    // or dropping its writes.
    benchmark::DoNotOptimize(line.data());
    benchmark::DoNotOptimize(convert(line, output));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}

void BM_sendir(benchmark::State& state) {
  measure(state, [](const std::string& line, char* command) {
    return is_valid_ccf(line.c_str())
               ? build_sendir_command(line.c_str(), "1", "3", 1, command, kMaxCommandLength + 1)
               : 0;
  });
}

void BM_naive(benchmark::State& state) {
  const std::string line = code_of(static_cast<int>(state.range(0)));
  char ours[kMaxCommandLength + 1], theirs[kMaxCommandLength + 1];
  build_sendir_command(line.c_str(), "1", "3", 1, ours, sizeof ours);
  naive_build(line.c_str(), "1", "3", 1, theirs, sizeof theirs);
  if (std::strcmp(ours, theirs) != 0) state.SkipWithError("the baseline builds another command");
  measure(state, [](const std::string& line, char* command) {
    return naive_valid(line.c_str())
               ? naive_build(line.c_str(), "1", "3", 1, command, kMaxCommandLength + 1)
               : 0;
  });
}

void BM_memcpy(benchmark::State& state) {
  measure(state, [](const std::string& line, char* copy) {
    std::memcpy(copy, line.data(), line.size());
    return line.size();
  });
}

}  // namespace

// conversion_rows in bench_report.cpp finds these by name and gives 260 its own column, so names
// and sizes must change together.
BENCHMARK(BM_sendir)->Arg(6)->Arg(260);
BENCHMARK(BM_naive)->Arg(6)->Arg(260);
BENCHMARK(BM_memcpy)->Arg(6)->Arg(260);
BENCHMARK_MAIN();
