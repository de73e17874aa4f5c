// The korvil.ini line: one rule for the program and the shell commands.
#include "catalog/cat_ini.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::vector<std::string> split_blanks(const std::string& text, std::vector<size_t>* starts) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i >= text.size()) break;
    const size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    tokens.push_back(text.substr(start, i - start));
    starts->push_back(start);
  }
  return tokens;
}

bool is_number(const std::string& token) {
  size_t i = (token[0] == '-' || token[0] == '+') ? 1 : 0;
  if (i >= token.size()) return false;
  for (; i < token.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(token[i]))) return false;
  return true;
}

// A setting is one digit; anything longer is out of range.
int digit_value(const std::string& token) {
  return (token.size() == 1 && std::isdigit(static_cast<unsigned char>(token[0]))) ? token[0] - '0' : -1;
}

std::string trim(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && is_blank(text[a])) ++a;
  while (b > a && is_blank(text[b - 1])) --b;
  return text.substr(a, b - a);
}

}  // namespace

CfgIniLine cfg_parse_ini(const std::string& text) {
  CfgIniLine line;
  std::vector<size_t> starts;
  const std::vector<std::string> tokens = split_blanks(text, &starts);
  if (tokens.empty()) return line;
  // The path is what comes before the last two numbers; when that would leave
  // no path at all, the first token is the path (as a plain "%s" reads it).
  size_t numbers = 0;
  while (numbers < 2 && numbers + 1 < tokens.size() && is_number(tokens[tokens.size() - 1 - numbers])) ++numbers;
  const size_t path_tokens = tokens.size() - numbers;
  const size_t path_end = path_tokens < tokens.size() ? starts[path_tokens] : text.size();
  line.path = trim(text.substr(0, path_end));
  line.have_path = !line.path.empty();
  if (numbers >= 1) {
    line.printer = digit_value(tokens[path_tokens]);
    line.have_printer = true;
  }
  if (numbers >= 2) {
    line.label = digit_value(tokens[path_tokens + 1]);
    line.have_label = true;
  }
  return line;
}
