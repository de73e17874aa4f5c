// Shows a printer byte stream as text with its control codes named, one
// printed line per text line, so that expected label output can be read and
// compared: ESC, SI, SO ... in braces, other control bytes and bytes above
// 126 (and "{" itself) as {xNN}; a text line ends after each LF.
#pragma once

#include <cstdio>
#include <string>

namespace label_test {

inline std::string view_bytes(const std::string& bytes) {
  static const char* const kNames[32] = {"NUL", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, "LF", nullptr, "FF", "CR", "SO", "SI",
                                         nullptr, nullptr, "DC2", "DC3", "DC4", nullptr, nullptr, nullptr,
                                         nullptr, nullptr, "SUB", "ESC", nullptr, nullptr, nullptr, "US"};
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '{') {
      out += static_cast<char>(c);
      continue;
    }
    char name[8];
    if (c < 32 && kNames[c])
      std::snprintf(name, sizeof name, "%s", kNames[c]);
    else
      std::snprintf(name, sizeof name, "x%02X", c);
    out += '{';
    out += name;
    out += '}';
    if (c == 10) out += '\n';
  }
  return out;
}

}  // namespace label_test
