// SPDX-License-Identifier: MIT
// bench_report: runs every performance figure and prints one table of
// figure, value, baseline, ratio, target and verdict. Each figure is a ratio
// against a baseline measured in the same run.
//
//   bench_report SAMPLE_CODES [COLLECTIONS]
//
// COLLECTIONS: a folder whose folders are code collections, for find.
//
// The programs it runs are where the build put them (see CMakeLists.txt).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_codes.h"
#include "ircode/sendir.h"
#include "irp/protocols.h"

namespace {

// Shared by every group of figures: main sets it once, before the first of them runs, and the
// inputs, captured output and probe reports are written below it under fixed names. Some names,
// such as "rss" and "allocations", are used again and again, so each result has to be read before
// the next run that writes it.
std::string work_dir;

// Runs argv with stdin and stdout redirected; returns the seconds taken.
// An exit status above `most` (or a signal) stops the report.
double run(const std::vector<std::string>& args, const std::string& in, const std::string& out,
           const std::vector<std::string>& environment = {}, int most = 0) {
  // execv wants writable, null-terminated char pointers, so the arguments are copied into `text`
  // and the pointers aim at those copies. `text` must not change after this loop, or the pointers
  // would dangle.
  std::vector<char*> argv;
  std::vector<std::string> text = args;
  for (auto& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = environment;
  // The clock starts before fork, so the figure covers process creation, exec, the work and the
  // exit. The baseline programs are timed through this same function and carry the same overhead.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int input = open(in.c_str(), O_RDONLY);
    const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(input, 0);
    dup2(output, 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    // putenv keeps the pointer it is given and makes no copy, so `env_text` has to live until
    // execv. It runs in the child only; the report's own environment stays as it was.
    for (auto& e : env_text) putenv(e.data());
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the stdio buffers inherited from the parent,
    // which would otherwise be flushed twice, and 127 is above every `most` used here, so the
    // parent stops the report.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A child killed by a signal has no exit status, so WIFEXITED is tested first. Ending the whole
  // report here means no figure is ever computed from a failed run.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > most) {
    std::fprintf(stderr, "bench: %s failed\n", args[0].c_str());
    std::exit(1);
  }
  return seconds;
}

// Takes a copy, so the caller's order survives the sort. The callers pass an odd number of runs
// (5, 9 or 41), which makes the middle element the true median: index 4 of 9, index 20 of 41. The
// list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a program started next sees all of it.
void write_file(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, which the atol calls on probe reports turn
// into 0.
std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One line of the printed table. The texts are already formatted with their units; `met` is
// decided by the caller from the unrounded numbers, so a ratio printed as 1.10x can still miss a
// limit of 1.10.
struct Row {
  std::string figure, value, baseline, ratio, target;
  bool met;
};
// Filled by the *_rows functions in the order main calls them, and printed in that order at the
// end.
std::vector<Row> rows;

// `format` must hold exactly one conversion for a double and may carry the unit or a comparison:
// fixed(1.1, "<= %.2fx") gives "<= 1.10x". Text beyond 63 characters is cut.
std::string fixed(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void conversion_rows() {
  const std::string csv = work_dir + "/conversion.csv";
  // Repetitions interleaved at random, and their medians, so that a noisy
  // neighbour hits ours and the baselines alike.
  run({QUILLET_CONVERSION_BENCH_PATH, "--benchmark_format=csv", "--benchmark_min_time=0.1",
       "--benchmark_repetitions=15", "--benchmark_enable_random_interleaving=true",
       "--benchmark_report_aggregates_only=true"},
      "/dev/null", csv);
  double rate[3][2] = {};  // ours, naive, memcpy x 6, 260 words
  std::istringstream lines(read_file(csv));
  for (std::string line; std::getline(lines, line);) {
    const char* names[] = {"\"BM_sendir/", "\"BM_naive/", "\"BM_memcpy/"};
    // With aggregates only, Google Benchmark writes mean, median, deviation and similar lines for
    // each benchmark; just the median is kept.
    if (line.find("_median\"") == std::string::npos) continue;
    for (int k = 0; k < 3; ++k) {
      // rfind with position 0 is a prefix test: it looks at the start of the line and nowhere
      // else.
      if (line.rfind(names[k], 0) != 0) continue;
      // atoi stops at the first non-digit, so "260_median" reads as 260. That size goes to column
      // 1 and any other to column 0, so a further size in the benchmark would overwrite the 6-word
      // rate.
      const int words = std::atoi(line.c_str() + std::strlen(names[k]));
      std::vector<std::string> fields;
      std::stringstream split(line);
      for (std::string f; std::getline(split, f, ',');) fields.push_back(f);
      // Column 5 of Google Benchmark's CSV is bytes_per_second, after name, iterations, real time,
      // CPU time and time unit.
      if (fields.size() > 5) rate[k][words == 260 ? 1 : 0] = std::atof(fields[5].c_str());
    }
  }
  const char* sizes[] = {"6", "260"};
  for (int s = 0; s < 2; ++s) {
    const double gb = rate[0][s] / 1e9;
    const double ratio = rate[0][s] / rate[1][s];
    rows.push_back({std::string("conversion, ") + sizes[s] + "-word code, vs naive",
                    fixed(gb, "%.2f GB/s"), fixed(rate[1][s] / 1e9, "%.2f GB/s (naive)"),
                    fixed(ratio, "%.1fx"), ">= 10x", ratio >= 10});
    // Against memcpy only the 260-word code has a target, and it is an absolute 1 GB/s rather than
    // the ratio. The 6-word row is there for scale and counts as met whatever its value.
    rows.push_back({std::string("conversion, ") + sizes[s] + "-word code, vs memcpy",
                    fixed(gb, "%.2f GB/s"), fixed(rate[2][s] / 1e9, "%.2f GB/s (memcpy)"),
                    fixed(rate[0][s] / rate[2][s], "%.3fx"), s == 1 ? ">= 1 GB/s" : "(for scale)",
                    s == 1 ? gb >= 1.0 : true});
  }
}

// Median items per second of each named benchmark in Google Benchmark's
// CSV, in the order of `names`.
std::vector<double> median_rates(const std::string& csv, const std::vector<std::string>& names) {
  std::vector<double> rates(names.size(), 0);
  std::istringstream lines(read_file(csv));
  for (std::string line; std::getline(lines, line);) {
    for (std::size_t k = 0; k < names.size(); ++k) {
      // The name is matched together with its opening quote and "_median" plus the closing quote,
      // so "BM_decode" does not also pick up the line of "BM_decode_mixed".
      if (line.rfind("\"" + names[k] + "_median\"", 0) != 0) continue;
      std::vector<std::string> fields;
      std::stringstream split(line);
      for (std::string f; std::getline(split, f, ',');) fields.push_back(f);
      // Column 6 is items_per_second, which the benchmarks fill through SetItemsProcessed.
      if (fields.size() > 6) rates[k] = std::atof(fields[6].c_str());
    }
  }
  return rates;
}

// quillet-ccf: decode and render rates against the client's check of the
// same codes, the table's compile time, the start-up a decode costs, heap
// allocations per code, and peak memory over many codes.
void ccf_rows(const std::string& code) {
  const std::string csv = work_dir + "/ccf.csv";
  run({QUILLET_CCF_BENCH_PATH, "--benchmark_format=csv", "--benchmark_min_time=0.1",
       "--benchmark_repetitions=15", "--benchmark_enable_random_interleaving=true",
       "--benchmark_report_aggregates_only=true"},
      "/dev/null", csv);
  // The rows below use these rates by position: 0 and 1 are the validity check (one code, mixed),
  // 2 and 3 decode, 4 and 5 render, 6 the table compile and 7 the text copy. A new name belongs at
  // the end, or the indices shift.
  const std::vector<double> rate =
      median_rates(csv, {"BM_is_valid_ccf", "BM_is_valid_ccf_mixed", "BM_decode", "BM_decode_mixed",
                         "BM_render", "BM_render_mixed", "BM_compile_table", "BM_copy_table"});
  // Built by the same function the benchmark program uses, so the number of codes in the label and
  // the inputs written below match the mix that was timed.
  const std::vector<std::string> mixed = bench_codes();
  const std::size_t rows_count = irp_protocol_count();
  const std::string baseline = fixed(rate[0] / 1e6, "%.2f M/s (is_valid_ccf)");
  const std::string mixed_baseline = fixed(rate[1] / 1e6, "%.2f M/s (is_valid_ccf)");
  rows.push_back({"decode, " + std::to_string(mixed.size()) +
                      " real and rendered codes against the whole table, codes per second",
                  fixed(rate[3] / 1e6, "%.2f M/s"), mixed_baseline,
                  fixed(rate[3] / rate[1], "%.3fx"), ">= 1.5 M/s", rate[3] >= 1.5e6});
  rows.push_back({"decode, typical NEC1 code, codes per second", fixed(rate[2] / 1e6, "%.2f M/s"),
                  baseline, fixed(rate[2] / rate[0], "%.3fx"), ">= 3 M/s", rate[2] >= 3e6});
  rows.push_back({"render, every row of the table in turn, codes per second",
                  fixed(rate[5] / 1e6, "%.2f M/s"), mixed_baseline,
                  fixed(rate[5] / rate[1], "%.3fx"), ">= 1 M/s", rate[5] >= 1e6});
  rows.push_back({"render NEC1 D=4 F=8, codes per second", fixed(rate[4] / 1e6, "%.2f M/s"),
                  baseline, fixed(rate[4] / rate[0], "%.3fx"), ">= 2 M/s", rate[4] >= 2e6});
  // One item of this benchmark is the whole table, so the rate inverts to a time: 2,000 tables per
  // second is 0.5 ms, printed as 500.0 us. A missing rate gives 0, which the verdict refuses.
  const double compile_ms = rate[6] > 0 ? 1e3 / rate[6] : 0;
  rows.push_back(
      {"compile the whole table (" + std::to_string(rows_count) + " rows: parse, make decoders)",
       fixed(compile_ms * 1e3, "%.1f us"),
       fixed(rate[7] > 0 ? 1e6 / rate[7] : 0, "%.3f us (copy its text)"),
       fixed(rate[7] / rate[6], "%.0fx"), "< 1 ms", compile_ms > 0 && compile_ms < 1});

  const std::string one = work_dir + "/ccf-one", many = work_dir + "/ccf-many";
  const std::string mixed_one = work_dir + "/ccf-mixed-one", mixed_many = work_dir + "/ccf-mixed";
  std::string text = code + "\n";
  write_file(one, text);
  // `text` already holds the first line, written to the one-code file above, so the loop starts at
  // 1 and ends with 100,000 lines.
  for (int i = 1; i < 100000; ++i) text += code + "\n";
  write_file(many, text);
  text.clear();
  // Walks the mix round and round: with 400 codes each would appear 250 times. The modulus needs
  // at least one code.
  for (std::size_t i = 0; i < 100000; ++i) text += mixed[i % mixed.size()] + "\n";
  write_file(mixed_many, text);
  text.clear();
  for (const std::string& line : mixed) text += line + "\n";
  write_file(mixed_one, text);

  // Start-up: a decode of one code builds the table first; --version does
  // nothing but start and stop, started the same way.
  std::vector<double> decode_runs, version_runs;
  // The two commands swap places each round, so neither always follows the other. Even rounds add
  // 21 decode runs and odd rounds 20, giving both lists 41.
  for (int r = 0; r < 41; ++r) {
    if (r % 2 == 0) decode_runs.push_back(run({QUILLET_CCF_PATH, "decode"}, one, "/dev/null"));
    version_runs.push_back(run({QUILLET_CCF_PATH, "--version"}, "/dev/null", "/dev/null"));
    if (r % 2 == 1) decode_runs.push_back(run({QUILLET_CCF_PATH, "decode"}, one, "/dev/null"));
  }
  const double started = median(decode_runs), bare = median(version_runs);
  rows.push_back({"start-up: quillet-ccf decode of one code", fixed(started * 1e3, "%.2f ms"),
                  fixed(bare * 1e3, "%.2f ms (--version)"), fixed(started / bare, "%.3fx"),
                  "<= 1.30x", started / bare <= 1.3});

  // Some sample captures are longer than the client sends: decode says so
  // and ends with 1.
  long counts[2] = {-1, -1};
  // The small input is one pass over the whole mix, not a single code. Both runs then meet the
  // same distinct codes, so whatever is set up at the first use of a row is counted in both, and a
  // difference means allocation that grows with the number of codes.
  const std::string* inputs[2] = {&mixed_one, &mixed_many};
  for (int i = 0; i < 2; ++i) {
    const std::string log = work_dir + "/allocations";
    run({QUILLET_CCF_PATH, "decode"}, *inputs[i], "/dev/null",
        {std::string("LD_PRELOAD=") + QUILLET_COUNT_ALLOCATIONS_PATH, "QS_ALLOCATION_LOG=" + log},
        1);
    counts[i] = std::atol(read_file(log).c_str());
  }
  rows.push_back({"heap allocations, quillet-ccf decode of 100,000 mixed codes",
                  std::to_string(counts[1]),
                  std::to_string(counts[0]) + " (" + std::to_string(mixed.size()) + " codes)",
                  fixed(static_cast<double>(counts[1]) / static_cast<double>(counts[0]), "%.2fx"),
                  "equal", counts[0] == counts[1]});

  const std::string report = work_dir + "/rss";
  // The probe takes the report path first and then the command to run. Exit status 1 is allowed
  // for the same reason as in the allocation runs; the info run below uses copies of one code and
  // must end with 0.
  run({QUILLET_RSS_PROBE_PATH, report, QUILLET_CCF_PATH, "decode"}, mixed_many, "/dev/null", {}, 1);
  long kib = std::atol(read_file(report).c_str());
  // The baseline here is the limit itself, so the ratio is the share of it in use: 3,072 KiB shows
  // as 0.75x.
  rows.push_back({"peak resident memory, quillet-ccf decode of 100,000 mixed codes",
                  std::to_string(kib) + " KiB", "4096 KiB (limit)",
                  fixed(static_cast<double>(kib) / 4096.0, "%.2fx"), "< 4 MiB", kib < 4096});
  run({QUILLET_RSS_PROBE_PATH, report, QUILLET_CCF_PATH, "info"}, many, "/dev/null");
  kib = std::atol(read_file(report).c_str());
  rows.push_back({"peak resident memory, quillet-ccf info of 100,000 codes",
                  std::to_string(kib) + " KiB", "4096 KiB (limit)",
                  fixed(static_cast<double>(kib) / 4096.0, "%.2fx"), "< 4 MiB", kib < 4096});
}

// A code list of `count` rows, a few protocols in runs of a thousand, as
// device files joined; and a Flipper file of `count` signals, half parsed
// NECext, half raw NEC frames.
std::string code_list(int count) {
  static const char* const kRows[] = {"NEC1,%d,-1,%d", "RC5,%d,-1,%d", "Sony12,%d,-1,%d",
                                      "NEC,%d,%d,%d",  "RC6,%d,-1,%d", "NECx2,%d,-1,%d"};
  std::string text = "functionname,protocol,device,subdevice,function\n";
  char row[96];
  for (int i = 0; i < count; ++i) {
    // A run of a thousand rows per protocol, then round again: rows 0 to 999 are NEC1, 1000 to
    // 1999 RC5, and row 6000 is NEC1 once more.
    const int kind = i / 1000 % 6;
    const char* format = kRows[kind];
    // Device stays within 0 to 30 and function within 0 to 126, so they fit five and seven bits,
    // the narrow fields of RC5 and Sony12.
    const int d = i % 31, f = i % 127;
    std::snprintf(row, sizeof row, "KEY_%d,", i);
    text += row;
    // Kind 3 is the one format with three numbers; its subdevice is the complement of the device.
    // Row 3000 becomes "KEY_3000,NEC,24,231,79". Reordering kRows means changing this test too.
    if (kind == 3) {
      std::snprintf(row, sizeof row, format, d, 255 - d, f);
    } else {
      std::snprintf(row, sizeof row, format, d, f);
    }
    text += row;
    text += '\n';
  }
  return text;
}

std::string flipper_file(int count) {
  std::string text = "Filetype: IR signals file\nVersion: 1\n";
  char line[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "#\nname: Button %d\n", i);
    text += line;
    if (i % 2 == 0) {
      // The address is the index with its low byte first, and the command is the low byte followed
      // by its complement. Button 300 gets address 2C 01 and command 2C D3.
      std::snprintf(line, sizeof line, "type: parsed\nprotocol: NECext\naddress: %02X %02X 00 00\n",
                    i & 255, (i >> 8) & 255);
      text += line;
      std::snprintf(line, sizeof line, "command: %02X %02X 00 00\n", i & 255, 255 - (i & 255));
      text += line;
      continue;
    }
    text += "type: raw\nfrequency: 38000\nduty_cycle: 0.330000\ndata: 9024 4512";
    // Sends the 32 bits of the index, lowest first: a 564 mark, then a gap of 1692 for a one or
    // 564 for a zero. With the two leading numbers and the closing mark, each frame has 67
    // durations.
    for (int bit = 0; bit < 32; ++bit) text += (i >> bit & 1) ? " 564 1692" : " 564 564";
    text += " 564\n";
  }
  return text;
}

// quillet-ccf import: signals per second against a plain line count of the
// same bytes, and peak memory, for a large code list and a large Flipper file.
void import_rows() {
  // `signals` sets both how many entries are generated and the numerator of the rates, so the two
  // cannot drift apart.
  struct Input {
    const char* label;
    std::string path;
    int signals;
  };
  const Input inputs[] = {
      {"a 100,000-line CSV code list", work_dir + "/import.csv", 100000},
      {"a 10,000-signal Flipper file", work_dir + "/import.ir", 10000},
  };
  // import.csv is left in place because export_rows imports it again; import_rows has to run
  // before it.
  write_file(inputs[0].path, code_list(inputs[0].signals));
  write_file(inputs[1].path, flipper_file(inputs[1].signals));
  for (const Input& input : inputs) {
    std::vector<double> imports, counts;
    for (int i = 0; i < 9; ++i) {
      counts.push_back(run({"/usr/bin/wc", "-l", input.path}, "/dev/null", "/dev/null"));
      imports.push_back(run({QUILLET_CCF_PATH, "import", input.path}, "/dev/null", "/dev/null"));
    }
    const double rate = input.signals / median(imports);
    // The same signal count over the time of wc, so the ratio is really wc's time over the
    // import's: 0.05x means the import took twenty times as long. The verdict uses the absolute
    // rate.
    const double baseline = input.signals / median(counts);
    rows.push_back({std::string("import of ") + input.label + ", signals per second",
                    fixed(rate / 1e6, "%.3f M/s"), fixed(baseline / 1e6, "%.2f M/s (wc -l)"),
                    fixed(rate / baseline, "%.3fx"), ">= 0.5 M/s", rate >= 5e5});
    const std::string report = work_dir + "/rss";
    // Memory is measured in a separate run, which keeps the probe out of the timings.
    run({QUILLET_RSS_PROBE_PATH, report, QUILLET_CCF_PATH, "import", input.path}, "/dev/null",
        "/dev/null");
    const long kib = std::atol(read_file(report).c_str());
    rows.push_back({std::string("peak resident memory, import of ") + input.label,
                    std::to_string(kib) + " KiB", "8192 KiB (limit)",
                    fixed(static_cast<double>(kib) / 8192.0, "%.2fx"), "< 8 MiB", kib < 8192});
  }
}

// quillet-ccf export: codes per second of the code list above imported
// (100,000 NAME<TAB>CCF lines) written as Pronto and as a Flipper file,
// against a plain line count of it, and peak memory. Each code is decoded
// to choose a form that reads back as the same code.
void export_rows() {
  const std::string list = work_dir + "/export.txt";
  // The list is made once, outside the timed runs, so the figures cover the export alone.
  run({QUILLET_CCF_PATH, "import", work_dir + "/import.csv"}, "/dev/null", list);
  // Must equal the number of rows import_rows puts in import.csv, as the rates divide by it.
  const int codes = 100000;
  for (const char* format : {"pronto", "flipper"}) {
    std::vector<double> exports, counts;
    for (int i = 0; i < 5; ++i) {
      counts.push_back(run({"/usr/bin/wc", "-l", list}, "/dev/null", "/dev/null"));
      exports.push_back(
          run({QUILLET_CCF_PATH, "export", "--format", format, list}, "/dev/null", "/dev/null"));
    }
    const double rate = codes / median(exports);
    const double baseline = codes / median(counts);
    const std::string what = std::string("export of 100,000 codes as ") + format;
    rows.push_back({what + ", codes per second", fixed(rate / 1e6, "%.3f M/s"),
                    fixed(baseline / 1e6, "%.2f M/s (wc -l)"), fixed(rate / baseline, "%.3fx"),
                    ">= 0.5 M/s", rate >= 5e5});
    const std::string report = work_dir + "/rss";
    run({QUILLET_RSS_PROBE_PATH, report, QUILLET_CCF_PATH, "export", "--format", format, list},
        "/dev/null", "/dev/null");
    const long kib = std::atol(read_file(report).c_str());
    rows.push_back({"peak resident memory, " + what, std::to_string(kib) + " KiB",
                    "8192 KiB (limit)", fixed(static_cast<double>(kib) / 8192.0, "%.2fx"),
                    "< 8 MiB", kib < 8192});
  }
}

// quillet-ccf find over the public collections, when they are there: a
// search of every folder in `collections` against cat of the same files,
// and its peak memory. The files: every one below, but hidden ones.
void find_rows(const std::string& collections) {
  std::vector<std::string> folders;
  std::error_code error;
  // With the error code passed in, a folder that cannot be opened gives an empty range instead of
  // an exception. The figures are then skipped with a message and add no row, so they cannot fail
  // the report.
  for (const auto& entry : std::filesystem::directory_iterator(collections, error)) {
    if (entry.is_directory() && entry.path().filename().string()[0] != '.') {
      folders.push_back(entry.path().string());
    }
  }
  // Directory order is unspecified; sorting gives the command the same argument order on each run.
  std::sort(folders.begin(), folders.end());
  if (folders.empty()) {
    std::fprintf(stderr, "bench: no collections in %s: the find figures are skipped\n",
                 collections.c_str());
    return;
  }
  const std::string list = work_dir + "/find-files";
  {
    // The enclosing block closes the stream, and so flushes the list, before xargs reads it.
    std::ofstream out(list, std::ios::binary);
    for (const std::string& folder : folders) {
      auto it = std::filesystem::recursive_directory_iterator(folder, error);
      for (; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().filename().string()[0] == '.') {
          // `continue` alone would skip the entry but still descend into it; this keeps the files
          // inside a hidden folder out as well.
          if (it->is_directory()) it.disable_recursion_pending();
          continue;
        }
        // Ends each path with a NUL to suit xargs -0, so spaces and newlines in file names do no
        // harm.
        if (it->is_regular_file()) out << it->path().string() << '\0';
      }
    }
  }
  std::vector<std::string> args = {QUILLET_CCF_PATH, "find"};
  for (const std::string& folder : folders) {
    args.push_back("--in");
    args.push_back(folder);
  }
  for (const char* word : {"samsung", "tv", "power"}) args.push_back(word);
  std::vector<double> finds, cats;
  for (int i = 0; i < 9; ++i) {
    cats.push_back(run({"/usr/bin/xargs", "-0", "/bin/cat"}, list, "/dev/null"));
    finds.push_back(run(args, "/dev/null", "/dev/null"));
  }
  const double seconds = median(finds);
  const double baseline = median(cats);
  // The target is the absolute time; the ratio to cat only shows how much of it is more than
  // reading the files.
  rows.push_back(
      {"find samsung tv power over " + std::to_string(folders.size()) + " collections, seconds",
       fixed(seconds, "%.3f s"), fixed(baseline, "%.3f s (cat)"),
       fixed(seconds / baseline, "%.2fx"), "< 1 s", seconds < 1});
  const std::string report = work_dir + "/rss";
  std::vector<std::string> probe = {QUILLET_RSS_PROBE_PATH, report};
  probe.insert(probe.end(), args.begin(), args.end());
  run(probe, "/dev/null", "/dev/null");
  const long kib = std::atol(read_file(report).c_str());
  rows.push_back({"peak resident memory, find samsung tv power", std::to_string(kib) + " KiB",
                  "16384 KiB (limit)", fixed(static_cast<double>(kib) / 16384.0, "%.2fx"),
                  "< 16 MiB", kib < 16384});
  std::remove(list.c_str());
}

// One code line per command and the commands the client would build.
void make_inputs(const std::string& code, int count, const std::string& codes,
                 const std::string& commands) {
  std::string code_text, command_text;
  char command[kMaxCommandLength + 1];
  for (int n = 1; n <= count; ++n) {
    code_text += code + "\n";
    // "1" and "3" are the values the client gets through -m and -c in exchange_rows; change them
    // together, or the two sides no longer send like commands.
    build_sendir_command(code.c_str(), "1", "3", n, command, sizeof command);
    command[std::strlen(command) - 1] = '\n';  // raw_exchange puts the carriage return back
    command_text += command;
  }
  write_file(codes, code_text);
  write_file(commands, command_text);
}

// What exchange_rows needs of the child: the pid to stop and reap it, and the port, kept as text
// because it goes straight into argument lists.
struct Responder {
  pid_t pid;
  std::string port;
};

Responder start_responder() {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(QUILLET_RESPONDER_PATH, "responder", "100000", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent drops its write end, so that read reports end of file if the child exits without
  // printing a port. Kept open, it would leave the loop below waiting.
  close(out[1]);
  char text[16] = {};
  ssize_t got = 0;
  // The line may arrive in pieces, say "54" and then "321\n", so reading goes on until a newline,
  // end of file or 15 bytes. The zeroed 16-byte buffer keeps the text terminated for strchr after
  // each piece.
  while (got < 15 && std::strchr(text, '\n') == nullptr) {
    const ssize_t n = read(out[0], text + got, static_cast<std::size_t>(15 - got));
    if (n <= 0) break;
    got += n;
  }
  close(out[0]);
  text[std::strcspn(text, "\n")] = '\0';
  return {pid, text};
}

// Starts one responder and keeps it for all the runs here, since the client and the raw exchange
// both need its port. It is stopped only after the last measurement.
void exchange_rows(const std::string& code) {
  const Responder responder = start_responder();
  const std::string codes = work_dir + "/codes", commands = work_dir + "/commands";
  const std::string one_code = work_dir + "/one-code", one_command = work_dir + "/one-command";
  make_inputs(code, 10000, codes, commands);
  make_inputs(code, 1, one_code, one_command);
  const std::vector<std::string> client = {
      QUILLET_SEND_PATH, "-n", "127.0.0.1", "-e", responder.port, "-m", "1", "-c", "3"};
  const std::vector<std::string> raw = {QUILLET_RAW_EXCHANGE_PATH, responder.port};
  const std::string out = work_dir + "/out";

  // Times the client and the raw exchange over matching inputs. Here the verdict is the ratio of
  // medians: 105 ms against 100 ms is 1.05x and meets a limit of 1.10. The single-code runs are
  // short and noisier, so they get 41 rounds rather than 9.
  auto compare = [&](const std::string& figure, const std::string& in_codes,
                     const std::string& in_commands, int rounds, double target) {
    std::vector<double> ours, base;
    for (int r = 0; r < rounds; ++r) {
      // Alternate the order so that neither side always runs warm.
      std::vector<std::string> raw_args = raw;
      raw_args.push_back(in_commands);
      if (r % 2 == 0) ours.push_back(run(client, in_codes, out));
      base.push_back(run(raw_args, "/dev/null", "/dev/null"));
      if (r % 2 == 1) ours.push_back(run(client, in_codes, out));
    }
    const double a = median(ours), b = median(base);
    rows.push_back({figure, fixed(a * 1e3, "%.2f ms"), fixed(b * 1e3, "%.2f ms (raw exchange)"),
                    fixed(a / b, "%.3fx"), fixed(target, "<= %.2fx"), a / b <= target});
  };
  compare("10,000 commands through the client", codes, commands, 9, 1.10);
  compare("start-up: one whole run, one code", one_code, one_command, 41, 1.20);

  // Heap allocations, counted by a preloaded malloc, for 1 and 10,000 commands.
  long counts[2] = {-1, -1};
  const std::string* inputs[2] = {&one_code, &codes};
  for (int i = 0; i < 2; ++i) {
    const std::string log = work_dir + "/allocations";
    run(client, *inputs[i], out,
        {std::string("LD_PRELOAD=") + QUILLET_COUNT_ALLOCATIONS_PATH, "QS_ALLOCATION_LOG=" + log});
    counts[i] = std::atol(read_file(log).c_str());
  }
  // Equal counts for 1 and 10,000 commands mean that the client allocates nothing per command.
  rows.push_back({"heap allocations, 10,000 commands", std::to_string(counts[1]),
                  std::to_string(counts[0]) + " (1 command)",
                  fixed(static_cast<double>(counts[1]) / static_cast<double>(counts[0]), "%.2fx"),
                  "equal", counts[0] == counts[1]});

  // Peak resident memory, through a small parent so that only the client counts.
  const std::string report = work_dir + "/rss";
  std::vector<std::string> probed = {QUILLET_RSS_PROBE_PATH, report};
  probed.insert(probed.end(), client.begin(), client.end());
  run(probed, codes, out);
  const long kib = std::atol(read_file(report).c_str());
  rows.push_back({"peak resident memory, 10,000 commands", std::to_string(kib) + " KiB",
                  "2048 KiB (limit)", fixed(static_cast<double>(kib) / 2048.0, "%.2fx"), "< 2 MiB",
                  kib < 2048});

  kill(responder.pid, SIGTERM);
  // Reaps the child, so no zombie is left while the later figures run.
  waitpid(responder.pid, nullptr, 0);
}

}  // namespace

// Returns 0 when every target is met, 3 when one is missed, 2 for wrong usage and 1 when no work
// folder can be made; a failed program also ends the report with 1, before any table is printed.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s SAMPLE_CODES [COLLECTIONS]\n", argv[0]);
    return 2;
  }
  char dir[] = "/tmp/quillet-bench-XXXXXX";
  // mkdtemp writes the final name over the X's, so `dir` has to be a writable array and is copied
  // to work_dir only afterwards.
  if (mkdtemp(dir) == nullptr) return 1;
  work_dir = dir;
  std::string code;
  // Only the first line of the sample file is used, so it must be a code itself, not a comment.
  std::getline(std::istringstream(read_file(argv[1])), code);

  conversion_rows();
  exchange_rows(code);
  ccf_rows(code);
  import_rows();
  export_rows();
  if (argc > 2) find_rows(argv[2]);

  std::printf("| figure | value | baseline | ratio | target | met |\n");
  std::printf("|---|---|---|---|---|---|\n");
  bool all = true;
  for (const Row& r : rows) {
    std::printf("| %s | %s | %s | %s | %s | %s |\n", r.figure.c_str(), r.value.c_str(),
                r.baseline.c_str(), r.ratio.c_str(), r.target.c_str(), r.met ? "yes" : "NO");
    // The loop goes on after a miss, so the table is printed whole.
    all = all && r.met;
  }
  for (const char* name : {"conversion.csv", "codes", "commands", "one-code", "one-command", "out",
                           "allocations", "rss", "ccf.csv", "ccf-one", "ccf-many", "ccf-mixed-one",
                           "ccf-mixed", "import.csv", "import.ir"}) {
    std::remove((work_dir + "/" + name).c_str());
  }
  rmdir(work_dir.c_str());
  return all ? 0 : 3;
}
