// SPDX-License-Identifier: MIT
// The codes the quillet-ccf figures decode and render: every sample code
// (the demo's, the forum's, the toolkit's captures from real remotes) and a
// render of every row of the protocol table, each required parameter at the
// middle of its range. The samples are built in (bench_data.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_data.h"  // generated: the sample files
#include "ircode/signal.h"
#include "irp/decode.h"
#include "irp/irp.h"
#include "irp/protocols.h"

// A row's code at those values.
inline bool bench_row_code(std::size_t row, IrpCode* code) {
  if (!irp_code_for_protocol(irp_protocol_at(row)->name, code)) return false;
  char error[kMaxProblemText];
  for (std::size_t n = 0; n < irp_code_parameter_count(*code); ++n) {
    IrpParameterInfo info;
    irp_code_parameter(*code, n, &info);
    if (!info.required) continue;
    const std::string value =
        std::string(info.name) + "=" + std::to_string((info.min + info.max) / 2);
    if (!irp_code_value(code, value, error, sizeof error)) return false;
  }
  return true;
}

// The sample codes, then the renders.
inline std::vector<std::string> bench_codes() {
  std::vector<std::string> codes;
  const auto take = [&](const unsigned char* file, bool tsv) {
    std::istringstream in(reinterpret_cast<const char*>(file));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      codes.push_back(tsv ? line.substr(line.rfind('\t') + 1) : line);
    }
  };
  take(kBenchCodesCcf, false);
  take(kBenchRealCodesCcf, false);
  take(kBenchToolkitTsv, true);
  auto line = std::make_unique<char[]>(kMaxCcfText);
  auto signal = std::make_unique<IrSignal>();
  char error[kMaxProblemText];
  for (std::size_t row = 0; row < irp_protocol_count(); ++row) {
    IrpCode code;
    // Rows sent without a carrier have no code; a row without a decoder
    // (a duration given by a name, never a decode) is left out of the mix.
    if (irp_protocol_at(row)->unmodulated ||
        irp_decode_row(irp_decode_table(), row).tree == nullptr)
      continue;
    IrpDecode decode;
    if (bench_row_code(row, &code) &&
        irp_code_render_ccf(code, line.get(), kMaxCcfText, nullptr, error, sizeof error) > 0 &&
        irp_code_render(code, signal.get(), nullptr, error, sizeof error) &&
        irp_decode(*signal, &decode)) {
      codes.push_back(line.get());
    } else {
      std::fprintf(stderr, "bench: %s does not render and decode back\n",
                   irp_protocol_at(row)->name);
    }
  }
  return codes;
}
