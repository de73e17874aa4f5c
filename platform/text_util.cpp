// Letter case and splitting.
#include "platform/text_util.h"

namespace {

// Taking an unsigned char keeps bytes above 127 positive, so they come back unchanged; 'A' (65)
// gives 97.
int fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

}  // namespace

std::string text_upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

bool text_equal_ci(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return false;
    if (!*a) return true;
  }
}

bool text_starts_ci(const char* text, const std::string& prefix) {
  for (size_t i = 0; i < prefix.size(); ++i) {
    // A text shorter than the prefix fails at its NUL, before any byte past it is read.
    if (!text[i] || fold(static_cast<unsigned char>(text[i])) != fold(static_cast<unsigned char>(prefix[i]))) return false;
  }
  return true;
}

bool text_contains_ci(const std::string& haystack, const std::string& needle) {
  if (needle.empty()) return true;
  // Adding on the left avoids the unsigned wrap a subtraction would give when the needle is the
  // longer.
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
    if (text_starts_ci(haystack.c_str() + i, needle)) return true;
  return false;
}

std::vector<std::string> text_split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      // Adjacent separators leave cur empty, so "a,,b" split at ',' gives just "a" and "b".
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}
