// 8.3 names for host names, DOS component checks and DOS wildcard matching.
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_host.h"

namespace {

// Characters DOS accepts in a file name besides letters and digits. Bytes
// above 0x7F are left out: on the host they are parts of UTF-8 sequences and
// would show as unrelated code page 437 glyphs.
bool dos_name_char(unsigned char c) {
  if (std::isalnum(c)) return c < 0x80;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

char up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string upper(std::string s) {
  for (char& c : s) c = up(c);
  return s;
}

bool all_name_chars(const std::string& s) {
  for (char c : s)
    if (!dos_name_char(static_cast<unsigned char>(c))) return false;
  return true;
}

// Short form of one part of a long name: upper case, DOS characters kept,
// blanks and dots dropped, any other character (a whole UTF-8 sequence
// counting as one) replaced by "_".
std::string short_part(const std::string& s, size_t max) {
  std::string out;
  for (size_t i = 0; i < s.size() && out.size() < max; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '.') continue;
    if (c >= 0x80 && c < 0xC0) continue;  // UTF-8 continuation byte
    out += dos_name_char(c) ? up(static_cast<char>(c)) : '_';
  }
  return out;
}

}  // namespace

bool dos_is_83(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string::npos && (ext.empty() || ext.size() > 3)) return false;
  return all_name_chars(base) && all_name_chars(ext);
}

std::vector<DosAlias> dos_dir_aliases(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      names.emplace_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::vector<DosAlias> out(names.size());
  std::set<std::string> taken;
  std::vector<size_t> pending;
  for (size_t i = 0; i < names.size(); ++i) {
    out[i].host = names[i];
    std::string u = upper(names[i]);
    if (dos_is_83(names[i]) && taken.insert(u).second)
      out[i].dos = u;
    else
      pending.push_back(i);
  }
  for (size_t i : pending) {
    std::string n = out[i].host;
    size_t lead = n.find_first_not_of('.');
    n = lead == std::string::npos ? std::string() : n.substr(lead);
    size_t dot = n.rfind('.');
    std::string base = short_part(n.substr(0, dot), 8);
    std::string ext = dot == std::string::npos ? std::string() : short_part(n.substr(dot + 1), 3);
    if (base.empty()) base = "_";
    for (unsigned num = 1;; ++num) {
      std::string tail = "~" + std::to_string(num);
      std::string cand = base.substr(0, 8 - tail.size()) + tail;
      if (!ext.empty()) cand += "." + ext;
      if (taken.insert(cand).second) {
        out[i].dos = cand;
        break;
      }
    }
  }
  return out;
}

bool dos_component_fit(const std::string& comp, std::string* out) {
  size_t dot = comp.find('.');
  std::string base = comp.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : comp.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string::npos) return false;
  if (!all_name_chars(base) || !all_name_chars(ext)) return false;
  std::string r = base.substr(0, 8);
  if (!ext.empty()) r += "." + ext.substr(0, 3);
  *out = r;
  return true;
}

std::string dos_fcb_form(const std::string& name) {
  std::string fcb(11, ' ');
  if (name == "." || name == "..") {
    fcb.replace(0, name.size(), name);
    return fcb;
  }
  size_t i = 0;
  // Fills one field (name: 8 places, extension: 3) from name[i], stopping at
  // a dot; "*" fills the rest of the field with "?".
  auto field = [&](size_t at, size_t width) {
    size_t n = 0;
    while (i < name.size() && name[i] != '.') {
      if (name[i] == '*') {
        while (n < width) fcb[at + n++] = '?';
      } else if (n < width) {
        fcb[at + n++] = up(name[i]);
      }
      ++i;
    }
  };
  field(0, 8);
  if (i < name.size() && name[i] == '.') {
    ++i;
    field(8, 3);
  }
  return fcb;
}

bool dos_wild_match(const std::string& pattern, const std::string& name) {
  std::string p = dos_fcb_form(pattern);
  std::string n = dos_fcb_form(name);
  for (size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}
