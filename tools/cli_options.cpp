// getopt_long over a command's table of long options.
#include "tools/cli_options.h"

#include <getopt.h>

#include <cstdio>

namespace {

// getopt_long's answer for options[i].
constexpr int kFirstLong = 256;

}  // namespace

bool cli_parse_options(int argc, char** argv, const std::vector<CliOption>& options,
                       std::vector<std::string>* operands, bool* help, CliOptionError* error) {
  std::vector<option> longs;
  for (size_t i = 0; i < options.size(); ++i)
    longs.push_back({options[i].name, options[i].value ? required_argument : no_argument, nullptr,
                     kFirstLong + static_cast<int>(i)});
  longs.push_back({"help", no_argument, nullptr, 'h'});
  longs.push_back({nullptr, 0, nullptr, 0});
  *help = false;
  opterr = 0;  // the callers name the option as the user typed it
  optind = 0;  // a fresh scan (GNU getopt starts over at 0)
  // "-" first: operands come back in place (as 1) instead of being moved.
  for (;;) {
    const int c = getopt_long(argc, argv, "-:h", longs.data(), nullptr);
    if (c == -1) break;
    if (c == 'h') {
      *help = true;
      return true;
    }
    if (c == 1) {
      operands->push_back(optarg);
      continue;
    }
    const int index = c - kFirstLong;
    if (c == ':' || c == '?' || index < 0 || index >= static_cast<int>(options.size())) {
      const char* typed = optind > 0 && optind <= argc ? argv[optind - 1] : "";
      error->option = typed;
      error->missing_value = c == ':';
      return false;
    }
    const CliOption& o = options[static_cast<size_t>(index)];
    if (o.value) *o.value = optarg;
    if (o.flag) *o.flag = true;
  }
  for (int i = optind; i < argc; ++i) operands->push_back(argv[i]);
  return true;
}

bool cli_parse_options(int argc, char** argv, const char* prog, const std::vector<CliOption>& options,
                       std::vector<std::string>* operands, bool* help) {
  CliOptionError error;
  if (cli_parse_options(argc, argv, options, operands, help, &error)) return true;
  if (error.missing_value) std::fprintf(stderr, "%s: option %s needs a value\n", prog, error.option.c_str());
  else std::fprintf(stderr, "%s: unknown option '%s'\n", prog, error.option.c_str());
  return false;
}
