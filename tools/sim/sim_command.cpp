// SPDX-License-Identifier: MIT
#include "sim_command.h"

#include <cstdio>
#include <cstring>

#include "ircode/sendir.h"
#include "ircode/signal.h"
#include "irp/decode.h"

namespace {

// Bounds the field count in check_sendir, and so the highest index it writes in signal.durations:
// 1023.
constexpr unsigned long kMaxBursts = 1024;
constexpr unsigned long kMaxRepeat = 50;

// A view into the command's own bytes, not NUL-terminated: use it with its length, and only while
// the command buffer is unchanged.
struct Field {
  const char* text;
  std::size_t length;
};

// Plain decimal of 1 to 9 digits; false for anything else.
bool parse_number(Field field, unsigned long* value) {
  // Nine digits reach at most 999999999, which fits a 32-bit unsigned long, so the loop needs no
  // overflow check.
  if (field.length == 0 || field.length > 9) return false;
  unsigned long result = 0;
  for (std::size_t i = 0; i < field.length; ++i) {
    const char c = field.text[i];
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<unsigned long>(c - '0');
  }
  *value = result;
  return true;
}

// Splits at the first colon and wants a number on both sides: "1:2" passes, while "1:" fails on an
// empty field and "1:2:3" fails because "2:3" holds a non-digit.
bool is_address(Field field) {
  const void* colon = std::memchr(field.text, ':', field.length);
  if (colon == nullptr) return false;
  const std::size_t module = static_cast<std::size_t>(static_cast<const char*>(colon) - field.text);
  unsigned long ignored = 0;
  return parse_number({field.text, module}, &ignored) &&
         parse_number({field.text + module + 1, field.length - module - 1}, &ignored);
}

// Walks the comma-separated fields of a command, never pointing past it.
struct Fields {
  const char* at;
  const char* end;
  bool done;
};

// The next field (empty once all have been taken).
Field next_field(Fields* fields) {
  // `done` tells a last empty field from having run out: "a," yields "a", then an empty field, and
  // only then is the walk over.
  if (fields->done) return {fields->end, 0};
  const char* start = fields->at;
  const void* comma = std::memchr(start, ',', static_cast<std::size_t>(fields->end - start));
  const char* stop = comma ? static_cast<const char*>(comma) : fields->end;
  if (comma) {
    fields->at = stop + 1;
  } else {
    fields->at = fields->end;
    fields->done = true;
  }
  return {start, static_cast<std::size_t>(stop - start)};
}

// Keeps the pointer to `why`, so pass a string literal. The empty decoded text matters too, as
// format_report reads it even for a refusal.
SendirCheck refused(const char* why) { return {why, "", 0, "", 0, 0, 0, 0.0, {}}; }

// Names the protocol and parameters the signal carries, as the device at
// the other end would see them and as quillet-ccf decode names them; ""
// when no row of the table fits.
void name_signal(const IrSignal& signal, char* text, std::size_t size) {
  IrpDecode decode;
  text[0] = '\0';
  if (irp_decode(signal, &decode)) irp_format_decode(decode, text, size);
}

}  // namespace

// Checks run in a fixed order and the first failure is the one reported. On success the address
// and number still point into `command`, so format the report and reply before reusing that
// buffer.
SendirCheck check_sendir(const char* command, std::size_t length) {
  const char* end = command + length;
  std::size_t fields = 1;
  for (const char* p = command; p < end; ++p) fields += (*p == ',');
  Fields rest{command, end, false};
  const Field name = next_field(&rest);
  if (name.length != 6 || std::memcmp(name.text, "sendir", 6) != 0)
    return refused("unknown command");
  // Six fields come before the bursts, so eight is the least that leaves one pair:
  // "sendir,1:1,5,38000,1,1,10,20" has 8 fields and 2 bursts.
  if (fields < 8 || fields > 6 + kMaxBursts) return refused("wrong field count");

  const Field address = next_field(&rest);
  if (!is_address(address)) return refused("address is not module:connector");
  const Field number = next_field(&rest);
  unsigned long values[5] = {};
  if (!parse_number(number, &values[0])) return refused("command number is not a number");
  static const char* const kNotNumber[] = {
      "frequency is not a number", "repeat count is not a number", "offset is not a number"};
  for (int i = 0; i < 3; ++i) {
    if (!parse_number(next_field(&rest), &values[i + 1])) return refused(kNotNumber[i]);
  }
  const unsigned long frequency = values[1], repeat = values[2], offset = values[3];
  const unsigned long bursts = static_cast<unsigned long>(fields - 6);

  // The bursts as durations, the once part before the offset; one signal
  // for the whole run, as the simulator handles one command at a time.
  static IrSignal signal;
  signal.frequency_hz = static_cast<double>(frequency);
  unsigned long long total = 0, repeated = 0;
  for (unsigned long i = 0; i < bursts; ++i) {
    unsigned long burst = 0;
    if (!parse_number(next_field(&rest), &burst)) return refused("burst value is not a number");
    if (!is_burst_value(burst)) return refused("burst value out of range");
    total += burst;
    // The offset counts from 1: with offset 3 and four bursts, i = 2 and i = 3 are summed as the
    // repeated part.
    if (i + 1 >= offset) repeated += burst;
    // Bursts count carrier periods, stored here as microseconds: 38 at 38000 Hz is 1000. The
    // frequency's range is checked only after this loop, hence the guard against dividing by zero.
    if (frequency > 0) signal.durations[i] = static_cast<double>(burst) * 1e6 / signal.frequency_hz;
  }
  if (!is_gateway_frequency(frequency)) {
    return refused("frequency out of range");
  }
  if (repeat < 1 || repeat > kMaxRepeat) return refused("repeat count out of range");
  if (!is_gateway_offset(offset, bursts)) return refused("offset out of range");
  if (bursts % 2 != 0) return refused("odd number of burst values");

  // The first pass sends everything, each further one only the repeated part. Bursts 10,20,30,40
  // with offset 3 and repeat 2 give 100 + 70 = 170 cycles, about 4.47 ms at 38000 Hz.
  const double cycles = static_cast<double>(total) + static_cast<double>(repeat - 1) * repeated;
  SendirCheck check{nullptr,
                    address.text,
                    address.length,
                    number.text,
                    number.length,
                    frequency,
                    bursts,
                    cycles * 1000.0 / static_cast<double>(frequency),
                    {}};
  // Must follow the offset check, since 0 - 1 would wrap. The signal is static, so durations of a
  // longer earlier command may remain; these two lengths, which add up to `bursts`, mark what
  // belongs to this one.
  signal.once_length = offset - 1;
  signal.repeat_length = bursts - signal.once_length;
  name_signal(signal, check.decoded, sizeof check.decoded);
  return check;
}

std::size_t format_reply(const SendirCheck& check, char* reply, std::size_t size) {
  const int n = check.error ? std::snprintf(reply, size, "error,%s\r", check.error)
                            : std::snprintf(reply, size, "completeir,%.*s,%.*s\r",
                                            static_cast<int>(check.address_length), check.address,
                                            static_cast<int>(check.number_length), check.number);
  if (n < 0 || size == 0) return 0;
  // snprintf returns the length it wanted, so a cut reply counts as size - 1, the bytes really
  // stored, and loses its closing carriage return.
  return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}

// Adds no line end, as log_line prints one. The decoded name and its comma appear only when a
// protocol was found.
std::size_t format_report(const SendirCheck& check, char* report, std::size_t size) {
  const bool named = check.decoded[0] != '\0';
  const int n =
      check.error
          ? std::snprintf(report, size, "rejected: %s", check.error)
          : std::snprintf(report, size, "sendir %.*s #%.*s: %lu Hz, %lu bursts, %.2f ms%s%s",
                          static_cast<int>(check.address_length), check.address,
                          static_cast<int>(check.number_length), check.number, check.frequency,
                          check.bursts, check.duration_ms, named ? ", " : "", check.decoded);
  if (n < 0 || size == 0) return 0;
  return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}
