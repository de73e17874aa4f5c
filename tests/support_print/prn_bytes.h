// Printer byte streams as readable text for tests and their expected files:
// CR LF ends a line, every other control byte is named (<ESC>, <NUL>, <FF>,
// <SI> ...), bytes above 126 are written <xHH>. Header-only, so a test folder
// may include it as "support_print/prn_bytes.h"; it owns nothing.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace prn_bytes {

// Names of the bytes 0..31 as printer manuals write them.
inline const char* control_name(unsigned char b) {
  static const char* const kNames[32] = {
      "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
      "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
      "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  return b < 32 ? kNames[b] : nullptr;
}

// The stream as text: "\n" for each CR LF, <NAME> for other control bytes.
inline std::string to_text(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 13 && i + 1 < bytes.size() && bytes[i + 1] == 10) {
      out += '\n';
      ++i;
    } else if (b < 32) {
      out += '<';
      out += control_name(b);
      out += '>';
    } else if (b > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<x%02X>", b);
      out += hex;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// The text of an expected file ("" when it cannot be read).
inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The first line where two texts differ, shown with both versions, for a
// failure message; "" when they are equal.
inline std::string first_difference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  std::istringstream e(expected), a(actual);
  std::string le, la;
  for (int line = 1;; ++line) {
    const bool more_e = static_cast<bool>(std::getline(e, le));
    const bool more_a = static_cast<bool>(std::getline(a, la));
    if (!more_e && !more_a) return "the texts differ only in their last line end";
    if (!more_e || !more_a || le != la) {
      return "line " + std::to_string(line) + "\n  expected: [" + (more_e ? le : "(end)") + "]\n  actual:   [" +
             (more_a ? la : "(end)") + "]";
    }
  }
}

}  // namespace prn_bytes
