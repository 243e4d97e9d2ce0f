// SPDX-License-Identifier: MIT
#include "ccf_command_line.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "formats/formats.h"
#include "ircode/format_text.h"

#include "ircode/sendir.h"

// Turns the argument vector into a filled ToolOptions, or into an error text, and cuts the help
// for one command out of the full usage text. The usage text is therefore also data: command_usage
// finds a command's entry by its indentation, so the layout of these lines matters. Parsing looks
// the command word up in a table, lets a help request win, then walks the remaining arguments;
// each option is checked against the command before its value is taken and stored. Rules that
// involve several options or the operand count are checked after that walk, when everything is
// known.
const char kToolUsage[] =
    "Usage: quillet-ccf COMMAND [OPTIONS] [OPERANDS]\n"
    "Shows, makes and converts IR codes in CCF form. A code is read from the operands\n"
    "(its words may be one argument or several) or, without them, one per line from\n"
    "standard input; empty lines and lines starting with # are skipped.\n"
    "Commands:\n"
    "  info [--json] [--irp IRP] [CODE]\n"
    "                              carrier, once and repeat parts, protocol\n"
    "  decode [--json] [--irp IRP] [CODE]\n"
    "                              protocol and parameters only, one line per code\n"
    "  render PROTOCOL [NAME=VALUE ...]\n"
    "                              the code for a protocol's values, NEC1 D=4 F=8\n"
    "  render --irp IRP [NAME=VALUE ...]\n"
    "                              the same for a protocol given in IRP notation\n"
    "  protocols [--json] [PROTOCOL ...]\n"
    "                              each protocol's names, parameters, carrier, IRP\n"
    "  from-raw [--frequency HZ] [--repeat-from N] [DURATIONS]\n"
    "                              a code from durations in microseconds (+9024 -4512 ...)\n"
    "  to-raw [CODE]               frequency and signed durations of a code\n"
    "  to-sendir [--module M] [--connector C] [--number N] [CODE]\n"
    "                              the gateway command the client sends for a code\n"
    "  from-sendir [COMMAND]       a code from a gateway command\n"
    "  plot [CODE]                 an SVG picture of one code\n"
    "  import [--format F] [--name NAME]... [--frequency HZ] [--set NAME=VALUE]...\n"
    "         [FILE...]            the codes of a code file as NAME<TAB>CCF lines, or\n"
    "                              with --name the CCF lines of those codes, in order;\n"
    "                              --set gives a parameter that codes leave out\n"
    "  export --format F [--hex] [FILE...]\n"
    "                              CCF or NAME<TAB>CCF lines as one code file\n"
    "  find [--in DIR]... [--json] [--limit N] [--first] WORD...\n"
    "                              the codes of every code file under the folders whose\n"
    "                              path and key name hold the words, e.g. samsung tv power\n"
    "  Formats: pronto flipper csv lirc broadlink raw\n"
    "  help, --help, -h            this text\n"
    "  --version                   the program's version\n"
    "Exit status: 0 all input handled, 1 some input was not a code, did not decode\n"
    "or would be refused by the client, 2 wrong command line.\n";

namespace {

// Several words may lead to the same command, as "help", "--help" and "-h" do.
struct CommandName {
  const char* name;
  ToolCommand command;
};

// The first argument is looked up here before anything is tested as an option, which is why
// entries may start with a dash. A command added here also needs its options in command_takes and
// an entry in kToolUsage for its own help.
constexpr CommandName kCommands[] = {
    {"info", ToolCommand::kInfo},
    {"decode", ToolCommand::kDecode},
    {"render", ToolCommand::kRender},
    {"protocols", ToolCommand::kProtocols},
    {"from-raw", ToolCommand::kFromRaw},
    {"to-raw", ToolCommand::kToRaw},
    {"from-sendir", ToolCommand::kFromSendir},
    {"to-sendir", ToolCommand::kToSendir},
    {"plot", ToolCommand::kPlot},
    {"import", ToolCommand::kImport},
    {"export", ToolCommand::kExport},
    {"find", ToolCommand::kFind},
    {"help", ToolCommand::kHelp},
    {"--help", ToolCommand::kHelp},
    {"-h", ToolCommand::kHelp},
    {"--version", ToolCommand::kVersion},
};

// A negative duration such as -4512 is an operand, not an option.
bool is_option(const char* arg) {
  // A lone "-" is an operand too, and an empty argument fails the first test, so arg[1] is not
  // read past its end. The cast is needed because isdigit is undefined for negative char values.
  return arg[0] == '-' && arg[1] != '\0' && !std::isdigit(static_cast<unsigned char>(arg[1]));
}

bool is_help(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// Accepts a whole decimal number within low..high, both included, and leaves *value untouched on
// failure, so a default stored there survives.
bool parse_long(const char* text, long low, long high, long* value) {
  // strtol skips leading white space, and for an empty text it would stop at the terminator and
  // look like a valid 0, so both are refused first.
  if (*text == '\0' || std::isspace(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  // strtol stops at the first character it cannot use: "12x" leaves end at "x" and is refused.
  if (*end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// Unlike parse_long this takes fractions and exponents, so "38e3" gives 38000. *value changes only
// on success.
bool parse_hertz(const char* text, double* value) {
  if (*text == '\0' || std::isspace(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  const double parsed = std::strtod(text, &end);
  // strtod also reads "nan" and "inf". Comparisons with NaN are false, so the range tests alone
  // would let it through.
  if (*end != '\0' || !std::isfinite(parsed) || parsed < 1000 || parsed > 1000000) return false;
  *value = parsed;
  return true;
}

// Decides by command and option together. An unknown option falls through to false, so a misspelt
// option and one that belongs to another command get the same message.
bool command_takes(ToolCommand command, const char* option) {
  if (std::strcmp(option, "--json") == 0) {
    return command == ToolCommand::kInfo || command == ToolCommand::kDecode ||
           command == ToolCommand::kProtocols || command == ToolCommand::kFind;
  }
  if (std::strcmp(option, "--in") == 0 || std::strcmp(option, "--limit") == 0 ||
      std::strcmp(option, "--first") == 0) {
    return command == ToolCommand::kFind;
  }
  if (std::strcmp(option, "--irp") == 0) {
    return command == ToolCommand::kInfo || command == ToolCommand::kDecode ||
           command == ToolCommand::kRender;
  }
  if (std::strcmp(option, "--frequency") == 0) {
    return command == ToolCommand::kFromRaw || command == ToolCommand::kImport;
  }
  if (std::strcmp(option, "--repeat-from") == 0) return command == ToolCommand::kFromRaw;
  if (std::strcmp(option, "--format") == 0) {
    return command == ToolCommand::kImport || command == ToolCommand::kExport;
  }
  if (std::strcmp(option, "--name") == 0 || std::strcmp(option, "--set") == 0) {
    return command == ToolCommand::kImport;
  }
  if (std::strcmp(option, "--hex") == 0) return command == ToolCommand::kExport;
  if (std::strcmp(option, "--module") == 0 || std::strcmp(option, "--connector") == 0 ||
      std::strcmp(option, "--number") == 0 || std::strcmp(option, "-m") == 0 ||
      std::strcmp(option, "-c") == 0) {
    return command == ToolCommand::kToSendir;
  }
  return false;
}

// Names the options that stand alone; whatever else command_takes accepts uses up the next
// argument. A new flag without a value must be added here, or it would swallow the argument after
// it.
bool takes_value(const char* option) {
  return std::strcmp(option, "--json") != 0 && std::strcmp(option, "--hex") != 0 &&
         std::strcmp(option, "--first") != 0;
}

// "pronto, flipper, ..." for messages.
void format_list(char* text, std::size_t size) {
  std::size_t used = 0;
  // Keeps the text a valid empty string if there are no formats to list.
  text[0] = '\0';
  for (std::size_t i = 0; i < format_count(); ++i) {
    used += format_text(text + used, size - used, "%s%s", i > 0 ? ", " : "", format_at(i).name);
    // Both sizes are unsigned, so going on with used beyond size would make size - used wrap to a
    // huge number.
    if (used >= size) break;
  }
}

// `--set NAME=VALUE`: a parameter name and a decimal value.
bool parse_set(ToolOptions* options, const char* text, char* error, std::size_t size) {
  // Checked before parsing because the new entry goes to sets[set_count], which must stay inside
  // the array.
  if (options->set_count == kMaxImportSets) {
    return format_failure(error, size, "more than %d --set options", kMaxImportSets);
  }
  const char* equals = std::strchr(text, '=');
  // Length 0 stands for both a missing "=" and an empty name, and the name test below refuses
  // either. For "X=0" the length is 1.
  const std::size_t length = equals != nullptr ? static_cast<std::size_t>(equals - text) : 0;
  // The length must be strictly below the room, which leaves one place for the terminating zero.
  bool name = length > 0 && length < kParameterNameRoom &&
              !std::isdigit(static_cast<unsigned char>(text[0]));
  for (std::size_t i = 0; name && i < length; ++i) {
    name = std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_';
  }
  char* end = nullptr;
  const long long value = name ? std::strtoll(equals + 1, &end, 10) : 0;
  // The order matters: with a bad name equals and end may be null, so !name has to end the test
  // before they are used. For "X=" strtoll finds no digits and leaves end at equals + 1; for
  // "X=5a" it stops at "a".
  if (!name || end == equals + 1 || *end != '\0' ||
      std::isspace(static_cast<unsigned char>(equals[1]))) {
    return format_failure(error, size, "--set %s is not NAME=VALUE with a decimal value, e.g. X=0",
                          text);
  }
  // The entry is claimed only after all checks, so a refused --set leaves the count as it was.
  CodeParameter& set = options->sets[options->set_count++];
  std::memcpy(set.name, text, length);
  set.name[length] = '\0';
  set.value = value;
  return true;
}

// Stores one option that command_takes has already accepted; value is "" for flags. --name, --in
// and --set add up to a fixed limit, while for the other options with a value the last one given
// wins.
bool apply_option(ToolOptions* options, const char* option, const char* value, char* error,
                  std::size_t size) {
  if (std::strcmp(option, "--json") == 0) {
    options->json = true;
  } else if (std::strcmp(option, "--hex") == 0) {
    options->hex = true;
  } else if (std::strcmp(option, "--format") == 0) {
    // Refusing unknown names here lets the later --hex check use the result of find_format without
    // a null test.
    if (find_format(value, std::strlen(value)) == nullptr) {
      char known[128];
      format_list(known, sizeof known);
      return format_failure(error, size, "--format %s is not one of %s", value, known);
    }
    options->format = value;
  } else if (std::strcmp(option, "--name") == 0) {
    if (options->name_count == kMaxImportNames) {
      return format_failure(error, size, "more than %d --name options", kMaxImportNames);
    }
    options->names[options->name_count++] = value;
  } else if (std::strcmp(option, "--set") == 0) {
    return parse_set(options, value, error, size);
  } else if (std::strcmp(option, "--first") == 0) {
    options->first = true;
  } else if (std::strcmp(option, "--in") == 0) {
    if (options->folder_count == kMaxFindFolders) {
      return format_failure(error, size, "more than %d --in options", kMaxFindFolders);
    }
    options->folders[options->folder_count++] = value;
  } else if (std::strcmp(option, "--limit") == 0) {
    if (!parse_long(value, 1, 1000000, &options->limit)) {
      return format_failure(error, size, "--limit %s is not a count of 1..1000000", value);
    }
  } else if (std::strcmp(option, "--irp") == 0) {
    options->irp = value;
  } else if (std::strcmp(option, "--frequency") == 0) {
    if (!parse_hertz(value, &options->frequency)) {
      return format_failure(error, size, "--frequency %s is not a carrier of 1000..1000000 Hz",
                            value);
    }
    options->frequency_given = true;
  } else if (std::strcmp(option, "--repeat-from") == 0) {
    if (!parse_long(value, 0, 65535, &options->repeat_from)) {
      return format_failure(error, size, "--repeat-from %s is not a burst pair number 0..65535",
                            value);
    }
    options->repeat_from_given = true;
  } else if (std::strcmp(option, "--number") == 0) {
    // Parsed as long and then narrowed; the upper limit is the largest std::int32_t, so the cast
    // loses nothing.
    long number = 0;
    if (!parse_long(value, 1, 2147483647L, &number)) {
      return format_failure(error, size, "--number %s is not a command number 1..2147483647",
                            value);
    }
    options->number = static_cast<std::int32_t>(number);
  } else if (std::strcmp(option, "--module") == 0 || std::strcmp(option, "-m") == 0) {
    options->module = value;
  } else {
    // Only --connector and -c are left here. An option added to command_takes needs its own branch
    // above, or its value would end up as the connector.
    options->connector = value;
  }
  return true;
}

}  // namespace

// Fills *options from scratch, so nothing stays from an earlier call, but after a failure it may
// be partly filled. operand_space must have room for space_count pointers. The operands, the
// format and the address texts remain pointers to the caller's strings, so argv and operand_space
// must live as long as *options is used.
bool parse_tool_command_line(int argc, const char* const* argv, ToolOptions* options,
                             const char** operand_space, int space_count, char* error,
                             std::size_t error_size) {
  *options = ToolOptions{};
  options->operands = operand_space;
  if (argc < 2)
    return format_failure(error, error_size, "no command given; try 'quillet-ccf help'");
  const char* name = argv[1];
  bool known = false;
  for (const CommandName& c : kCommands) {
    if (std::strcmp(name, c.name) == 0) {
      options->command = c.command;
      known = true;
    }
  }
  if (!known) {
    return format_failure(error, error_size, "unknown command '%s'; 'quillet-ccf help' lists them",
                          name);
  }
  // "COMMAND --help" wins over whatever else the line holds, up to "--".
  for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (is_help(argv[i]) && options->command != ToolCommand::kHelp) {
      // The command's own word is kept because the command field is about to become kHelp.
      // Returning here skips the later checks, so "render --help" does not complain about a
      // missing protocol.
      options->help_for = name;
      options->command = ToolCommand::kHelp;
      return true;
    }
  }
  bool options_end = false;
  for (int i = 2; i < argc; ++i) {
    const char* arg = argv[i];
    if (!options_end && std::strcmp(arg, "--") == 0) {
      // The "--" itself is not stored. After it words with a leading dash are operands, and so is
      // a second "--".
      options_end = true;
      continue;
    }
    if (!options_end && is_option(arg)) {
      if (!command_takes(options->command, arg)) {
        return format_failure(error, error_size, "%s takes no option %s", name, arg);
      }
      const char* value = "";
      if (takes_value(arg)) {
        if (i + 1 >= argc) return format_failure(error, error_size, "%s needs a value", arg);
        // Takes the next argument whatever it looks like, so a value may start with a dash; in
        // "--limit --json" the value is "--json", which parse_long then refuses.
        value = argv[++i];
      }
      if (!apply_option(options, arg, value, error, error_size)) return false;
      continue;
    }
    if (options->operand_count >= space_count) {
      return format_failure(error, error_size, "too many operands (at most %d)", space_count);
    }
    operand_space[options->operand_count++] = arg;
  }
  if ((options->command == ToolCommand::kHelp || options->command == ToolCommand::kVersion) &&
      options->operand_count > 0) {
    return format_failure(error, error_size, "%s takes no operands", name);
  }
  // With --irp the notation itself describes the protocol, so no operand is needed.
  if (options->command == ToolCommand::kRender && options->operand_count == 0 &&
      options->irp == nullptr) {
    return format_failure(error, error_size, "render needs a protocol, e.g. render NEC1 D=4 F=8");
  }
  if (options->command == ToolCommand::kFind && options->operand_count == 0) {
    return format_failure(error, error_size, "find needs words, e.g. find samsung tv power");
  }
  if (options->command == ToolCommand::kExport && options->format == nullptr) {
    char known[128];
    format_list(known, sizeof known);
    return format_failure(error, error_size, "export needs --format, one of %s", known);
  }
  // command_takes allows --hex for export only, and an export without --format has already
  // returned, so format is not null here.
  if (options->hex &&
      find_format(options->format, std::strlen(options->format))->format != Format::kBroadlink) {
    return format_failure(error, error_size, "--hex is for --format broadlink");
  }
  // Both texts are checked, even when they still hold their defaults. The gateway command ends in
  // a carriage return, so a line end inside an address text would break it up.
  if (options->command == ToolCommand::kToSendir) {
    const struct {
      const char* option;
      const char* text;
    } texts[] = {{"--module", options->module}, {"--connector", options->connector}};
    for (const auto& entry : texts) {
      const char line_end = sendir_address_line_end(entry.text);
      if (line_end != '\0') {
        return format_failure(error, error_size, "the %s text may not contain a %s", entry.option,
                              line_end == '\r' ? "carriage return (CR)" : "line feed (LF)");
      }
    }
  }
  if (options->command == ToolCommand::kToSendir &&
      !sendir_address_fits(options->module, options->connector)) {
    return format_failure(error, error_size,
                          "module and connector texts may have at most %lu characters together",
                          static_cast<unsigned long>(kMaxAddressLength));
  }
  return true;
}

// Builds the help for one command from a heading, the lines of its entry in kToolUsage and a
// closing hint. A command without an entry gets just the heading and the hint. Returns the length
// of the text without its terminating zero.
std::size_t command_usage(const char* command, char* text, std::size_t size) {
  const std::size_t command_length = std::strlen(command);
  std::size_t used =
      format_text(text, size, "Usage: quillet-ccf %s [OPTIONS] [OPERANDS]\n", command);
  bool inside = false;
  for (const char* line = kToolUsage; *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    // Counts the newline, so that adding length to line lands on the start of the next line. A
    // last line without a newline runs to the terminator.
    const std::size_t length = end ? static_cast<std::size_t>(end - line) + 1 : std::strlen(line);
    // A command's entry starts "  NAME " and goes on in lines indented further.
    if (length > command_length + 2 && std::strncmp(line, "  ", 2) == 0 && line[2] != ' ') {
      // The space after the name keeps a command from matching a longer name that begins with it.
      // For "render" the name fills positions 2 to 7 and position 8 must be a space. Both "render"
      // lines match, so both forms are shown. The length test above keeps that position inside the
      // line.
      inside =
          std::strncmp(line + 2, command, command_length) == 0 && line[2 + command_length] == ' ';
    } else if (std::strncmp(line, "  ", 2) != 0) {
      // An unindented line such as "Exit status" ends the entry. Lines indented further reach
      // neither branch and keep the state of the line before.
      inside = false;
    }
    if (inside)
      used += format_text(text + used, size - used, "%.*s", static_cast<int>(length), line);
    line += length;
  }
  used += format_text(text + used, size - used, "%s",
                      "'quillet-ccf help' lists every command; man quillet-ccf has the details.\n");
  // When the text was cut to fit, the result is the most characters the buffer can hold beside the
  // terminating zero.
  return used < size ? used : size - 1;
}
