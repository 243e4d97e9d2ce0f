// SPDX-License-Identifier: MIT
#include "formats/csv.h"

#include <cstdio>
#include <cstring>

namespace {

// Reads code lists row by row into one reused NamedCode and writes codes back as rows. csv_line
// splits a line into spans that point into the caller's text, so they last no longer than that
// text does. A header replaces the reader's column map and field count, which stay in force until
// another header or csv_begin. A data row is read through that map and ends in one report to the
// sink, either a code or a problem. On the writing side csv_write_begin comes first and
// csv_write_end flushes what is left.
constexpr std::size_t kColumns = kCsvColumns;
// Fields past the eighth are counted but not stored, so a column named out there counts as not
// found.
constexpr std::size_t kMaxFields = 8;  // a header's columns we look at

struct Field {
  Span text;  // trimmed; for a quoted field, inside the quotes with "" still doubled
  bool quoted;
};

// Splits a row into at most `room` fields; returns how many there are (also
// past the room), or 0 for an unclosed quote.
std::size_t split(Span line, Field* fields, std::size_t room) {
  const char* at = line.begin;
  std::size_t count = 0;
  while (true) {
    while (at < line.end && is_blank(*at)) ++at;
    Field field{Span{at, at}, false};
    if (at < line.end && *at == '"') {
      const char* start = ++at;
      while (true) {
        const char* quote =
            static_cast<const char*>(std::memchr(at, '"', static_cast<std::size_t>(line.end - at)));
        // 0 cannot be mistaken for a field count, as even an empty line gives one field.
        if (quote == nullptr) return 0;
        // A doubled quote is content, so the search goes on after both. In `"a ""b"""` the pairs
        // around b are skipped and the last quote closes, which leaves `a ""b""` as the text.
        if (quote + 1 < line.end && quote[1] == '"') {
          at = quote + 2;
          continue;
        }
        field = Field{Span{start, quote}, true};
        at = quote + 1;
        break;
      }
      while (at < line.end && *at != ',') ++at;  // blanks after the quote
    } else {
      const char* comma =
          static_cast<const char*>(std::memchr(at, ',', static_cast<std::size_t>(line.end - at)));
      const char* stop = comma ? comma : line.end;
      field.text = trim(Span{at, stop});
      at = stop;
    }
    if (count < room) fields[count] = field;
    ++count;
    // The end is tested before the comma is stepped over, so `a,` comes round once more and gives
    // two fields, the second empty.
    if (at == line.end) return count;
    ++at;  // the comma
  }
}

bool is_number_field(Span text) {
  std::int64_t value = 0;
  return parse_signed(text, &value);
}

void set_name(NamedCode* code, const Field& field) {
  if (!field.quoted) {
    code_set_name(code, field.text.begin, field.text.size());
    return;
  }
  code_set_name(code, "", 0);
  for (const char* p = field.text.begin; p < field.text.end; ++p) {
    code_append_name(code, p, 1);
    // With the loop's own step this passes both quotes, so `a""b` becomes `a"b`. split leaves only
    // doubled quotes inside the text, so p stops at its end.
    if (*p == '"') ++p;  // "" is one quote
  }
}

void default_columns(CsvReader* reader) {
  for (std::size_t i = 0; i < kColumns; ++i) reader->column[i] = static_cast<std::uint8_t>(i);
  reader->needed = kColumns;
}

// Indexes both `found` and the reader's column map. csv_line casts kDevice + i, so device,
// subdevice and function must stay neighbours in this order.
enum Column : std::uint8_t { kName, kProtocol, kDevice, kSubdevice, kFunction };

// The columns a header names; false when it is no header.
bool header_columns(const Field* fields, std::size_t count, std::uint8_t* column) {
  int found[kColumns] = {-1, -1, -1, -1, -1};
  int first_function = -1;
  for (std::size_t i = 0; i < count && i < kMaxFields; ++i) {
    const Span text = fields[i].text;
    if (is_number_field(text)) return false;
    if (equal_any_case(text, "functionname") || equal_any_case(text, "name")) {
      // The first name column wins; for the other columns a later duplicate replaces the earlier
      // one.
      if (found[kName] < 0) found[kName] = static_cast<int>(i);
    } else if (equal_any_case(text, "protocol")) {
      found[kProtocol] = static_cast<int>(i);
    } else if (equal_any_case(text, "device")) {
      found[kDevice] = static_cast<int>(i);
    } else if (equal_any_case(text, "subdevice")) {
      found[kSubdevice] = static_cast<int>(i);
    } else if (equal_any_case(text, "function")) {
      if (first_function < 0) first_function = static_cast<int>(i);
      found[kFunction] = static_cast<int>(i);
    }
  }
  // `function,protocol,...,function`: the first function column holds names.
  if (found[kName] < 0 && first_function >= 0 && first_function != found[kFunction]) {
    // In `function,protocol,device,subdevice,function` first_function is 0 and found[kFunction] is
    // 4, so names come from column 0. A lone function column leaves the name not found.
    found[kName] = first_function;
  }
  if (found[kProtocol] < 0 || found[kFunction] < 0) return false;
  for (std::size_t c = 0; c < kColumns; ++c) {
    // 0xFF lies past kMaxFields, so csv_line's lookup reads such a column as empty.
    column[c] = found[c] < 0 ? 0xFF : static_cast<std::uint8_t>(found[c]);
  }
  return true;
}

}  // namespace

void csv_begin(CsvReader* reader, CodeSink sink) {
  reader->sink = sink;
  default_columns(reader);
}

bool csv_is_header(const char* text, std::size_t length) {
  const Span line = trim(Span{text, text + length});
  Field fields[kMaxFields];
  const std::size_t count = split(line, fields, kMaxFields);
  std::uint8_t column[kColumns];
  // An unclosed quote gives 0 and stops here, before the fields that were not filled in are looked
  // at.
  return count >= 3 && header_columns(fields, count, column);
}

void csv_line(CsvReader* reader, const char* text, std::size_t length, long number) {
  const Span line = trim(Span{text, text + length});
  if (line.empty()) return;
  Field fields[kMaxFields];
  const std::size_t count = split(line, fields, kMaxFields);
  if (count == 0) {
    report_problem(reader->sink, number, "", "a quote is not closed");
    return;
  }
  std::uint8_t column[kColumns];
  if (!fields[0].quoted && header_columns(fields, count, column)) {
    for (std::size_t c = 0; c < kColumns; ++c) reader->column[c] = column[c];
    // Unnamed columns count too: rows must be as wide as the whole header.
    reader->needed = count;
    return;
  }
  // A name that merely starts this way is still a data row when its third field is a number. The
  // count is tested first because fields[2] may not be filled in.
  if (starts_any_case(fields[0].text, "functionname") && !fields[0].quoted &&
      (count < 3 || !is_number_field(fields[2].text))) {
    return;  // a header with tabs in it: the columns as usual
  }
  // A column the header does not name reads as empty.
  const Field none{Span{line.end, line.end}, false};
  const auto at = [&](Column c) -> const Field& {
    const std::uint8_t i = reader->column[c];
    return i < count && i < kMaxFields ? fields[i] : none;
  };
  NamedCode* code = &reader->code;
  code_clear(code, number);
  // The name is set before the row is checked, so that the problems below can cite it.
  set_name(code, at(kName));
  if (count != reader->needed) {
    // Seven fields where five are needed reads "more than 5 fields; a row has 5"; three reads "3
    // fields; a row has 5".
    report_problem(reader->sink, number, code->name, "%s%zu fields; a row has %zu",
                   count > reader->needed ? "more than " : "",
                   count > reader->needed ? reader->needed : count, reader->needed);
    return;
  }
  const Span protocol = at(kProtocol).text;
  if (protocol.empty()) {
    report_problem(reader->sink, number, code->name, "no protocol");
    return;
  }
  // A length equal to the room is refused as well, since the terminator needs the last byte.
  if (protocol.size() >= kProtocolNameRoom) {
    report_problem(reader->sink, number, code->name, "the protocol name is too long");
    return;
  }
  for (const char* p = protocol.begin; p < protocol.end; ++p) {
    if (static_cast<unsigned char>(*p) < 0x20) {
      report_problem(reader->sink, number, code->name, "the protocol name holds control bytes");
      return;
    }
  }
  std::memcpy(code->protocol, protocol.begin, protocol.size());
  code->protocol[protocol.size()] = '\0';
  static const char* const kNames[] = {"D", "S", "F"};
  for (int i = 0; i < 3; ++i) {
    const Span value = at(static_cast<Column>(kDevice + i)).text;
    std::int64_t number_value = -1;
    if (i < 2 && value.empty()) continue;
    // -1 passes for device and subdevice but not for function. `Power,NEC1,-1,-1,8` therefore
    // gives F=8 and no D or S.
    if (!parse_signed(value, &number_value) || number_value < -1 ||
        (number_value == -1 && i == 2)) {
      report_problem(reader->sink, number, code->name, "%s '%.*s' is not a number 0 or more",
                     i == 0   ? "device"
                     : i == 1 ? "subdevice"
                              : "function",
                     static_cast<int>(value.size() < 20 ? value.size() : 20), value.begin);
      return;
    }
    if (number_value >= 0) code_add_parameter(code, kNames[i], number_value);
  }
  report_code(reader->sink, *code);
}

void csv_write_begin(CsvWriter* writer, TextSink sink) {
  out_begin(&writer->out, sink);
  out_string(&writer->out, "functionname,protocol,device,subdevice,function\n");
}

// Every refusal comes before the first byte goes out, so a false return leaves no partial row
// behind.
bool csv_write_code(CsvWriter* writer, const NamedCode& code, char* why, std::size_t why_size) {
  if (code.protocol[0] == '\0') {
    std::snprintf(why, why_size, "it decodes to no protocol, and a code list holds only those");
    return false;
  }
  std::int64_t d = -1, s = -1, f = -1;
  for (std::size_t i = 0; i < code.parameter_count; ++i) {
    const CodeParameter& p = code.parameters[i];
    const Span name{p.name, p.name + std::strlen(p.name)};
    if (equal_any_case(name, "D")) {
      d = p.value;
    } else if (equal_any_case(name, "S")) {
      s = p.value;
    } else if (equal_any_case(name, "F")) {
      f = p.value;
    } else if (!equal_any_case(name, "T")) {
      std::snprintf(why, why_size, "a code list holds D, S and F only, not %s=%lld", p.name,
                    static_cast<long long>(p.value));
      return false;
    }
  }
  // An absent D or F is still -1 and is refused here, while an absent S stays -1 and is written
  // so.
  if (d < 0 || f < 0 || s < -1) {
    std::snprintf(why, why_size, "a code list row needs D and F of 0 or more");
    return false;
  }
  TextOut* out = &writer->out;
  // split trims blanks from unquoted fields, so a name with a space at either end needs quotes to
  // survive. The length test keeps name_length - 1 from wrapping round.
  bool quote =
      code.name_length > 0 && (code.name[0] == ' ' || code.name[code.name_length - 1] == ' ');
  for (std::size_t i = 0; i < code.name_length && !quote; ++i) {
    quote = code.name[i] == ',' || code.name[i] == '"';
  }
  if (quote) {
    out_char(out, '"');
    for (std::size_t i = 0; i < code.name_length; ++i) {
      // The reverse of set_name: the name `5"` goes out as `"5"""`.
      if (code.name[i] == '"') out_char(out, '"');
      out_char(out, code.name[i]);
    }
    out_char(out, '"');
  } else {
    out_text(out, code.name, code.name_length);
  }
  out_char(out, ',');
  out_string(out, code.protocol);
  out_char(out, ',');
  out_signed(out, d);
  out_char(out, ',');
  out_signed(out, s);
  out_char(out, ',');
  out_signed(out, f);
  out_char(out, '\n');
  return true;
}

void csv_write_end(CsvWriter* writer) { out_flush(&writer->out); }
