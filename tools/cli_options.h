// Command-line options of the shell commands, read with getopt_long: long
// options "--name value" or "--name=value", -h/--help, and the other
// arguments in order.
#pragma once

#include <string>
#include <vector>

struct CliOption {
  const char* name;      // without the leading "--"
  std::string* value;    // receives the option's value; null: a flag
  bool* flag = nullptr;  // set when the option is given
};

// What was wrong with a command line: the option as typed, and whether it
// is unknown or lacks its value.
struct CliOptionError {
  std::string option;
  bool missing_value = false;
};

// Parses argv against options. *help is set by -h or --help (parsing stops
// there); operands receives the arguments that are no option, in order.
// False when an option is unknown or lacks its value (*error says which).
bool cli_parse_options(int argc, char** argv, const std::vector<CliOption>& options,
                       std::vector<std::string>* operands, bool* help, CliOptionError* error);

// cli_parse_options with the catalogue commands' messages on stderr
// ("PROG: unknown option '--x'", "PROG: option --x needs a value").
bool cli_parse_options(int argc, char** argv, const char* prog, const std::vector<CliOption>& options,
                       std::vector<std::string>* operands, bool* help);
