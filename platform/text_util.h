// Small text helpers over ASCII, shared by every layer: letter case as DOS
// and the catalogue's key order see it (A..Z only), and splitting.
#pragma once

#include <string>
#include <vector>

// s with a..z upper-cased; other bytes (code page 437 letters) unchanged.
std::string text_upper(std::string s);
// Whether a and b are equal when A..Z and a..z are taken as one.
bool text_equal_ci(const char* a, const char* b);
// Whether text begins with prefix, letter case aside.
bool text_starts_ci(const char* text, const std::string& prefix);
// Whether haystack holds needle, letter case aside (an empty needle: yes).
bool text_contains_ci(const std::string& haystack, const std::string& needle);
// The non-empty pieces of s between separators sep.
std::vector<std::string> text_split(const std::string& s, char sep);
