// SPDX-License-Identifier: MIT
#include "formats/format_test_support.h"

#include <cmath>
#include <fstream>
#include <sstream>

// Gathers what a reader reports and turns it into text that tests can compare. The sink's
// callbacks get the collecting object back through the context pointer and append copies to its
// lists, so that object must stay where it is while the sink is in use. The remaining functions
// format codes and problems or load a fixture, which comes back empty if it cannot be opened.
CodeSink Collected::sink() {
  CodeSink sink;
  sink.context = this;
  sink.take_code = [](void* context, const NamedCode& code) {
    static_cast<Collected*>(context)->codes.push_back(std::make_unique<NamedCode>(code));
  };
  sink.take_problem = [](void* context, const CodeProblem& problem) {
    static_cast<Collected*>(context)->problems.push_back(
        {problem.line, problem.name, problem.reason});
  };
  return sink;
}

std::string describe(const NamedCode& code) {
  std::ostringstream text;
  if (code.protocol[0] != '\0') {
    text << code.protocol;
    for (std::size_t i = 0; i < code.parameter_count; ++i) {
      text << ' ' << code.parameters[i].name << '=' << code.parameters[i].value;
    }
    return text.str();
  }
  text << std::lround(code.frequency_hz) << "Hz";
  for (std::size_t i = 0; i < code.duration_count; ++i) {
    if (i == code.repeat_from) text << " |";
    text << ' ' << (i % 2 ? "-" : "") << std::lround(code.durations[i]);
  }
  // The loop cannot reach an index equal to the count, so a code without a repeat part gets its
  // closing '|' here.
  if (code.repeat_from == code.duration_count) text << " |";
  return text.str();
}

std::string describe(const std::vector<SeenProblem>& problems) {
  std::string text;
  for (const SeenProblem& problem : problems) {
    text += std::to_string(problem.line) + " [" + problem.name + "]: " + problem.reason + "\n";
  }
  return text;
}

std::string fixture(const std::string& relative_path) {
  std::ifstream file(std::string(QUILLET_FORMATS_FIXTURES) + "/" + relative_path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}
