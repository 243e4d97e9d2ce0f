#include "ircode/signal.h"

void parse_ccf(const char*, std::size_t, CcfWords* words) { *words = CcfWords{}; }

double ccf_carrier_hz(unsigned) { return 0; }

unsigned ccf_client_carrier_hz(unsigned) { return 0; }

bool ccf_to_signal(const CcfWords&, IrSignal* signal) {
  signal->once_length = signal->repeat_length = 0;
  return false;
}

std::size_t timings_to_ccf(const double*, std::size_t, std::size_t, double, char* line,
                           std::size_t line_size, char* error, std::size_t error_size) {
  if (line_size > 0) line[0] = '\0';
  if (error_size > 0) error[0] = '\0';
  return 0;
}

std::size_t signal_to_ccf(const IrSignal& signal, char* line, std::size_t line_size, char* error,
                          std::size_t error_size) {
  return timings_to_ccf(signal.durations, signal.once_length + signal.repeat_length,
                        signal.once_length, signal.frequency_hz, line, line_size, error,
                        error_size);
}
