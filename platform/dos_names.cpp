// 8.3 names for host names, DOS component checks and DOS wildcard matching.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_host.h"
#include "platform/text_util.h"

namespace {

// Characters DOS accepts in a file name besides letters and digits. Bytes
// above 0x7F are left out: on the host they are parts of UTF-8 sequences and
// would show as unrelated code page 437 glyphs.
bool dos_name_char(unsigned char c) {
  if (std::isalnum(c)) return c < 0x80;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

char up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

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

// The short aliases given out so far, per host directory (by its real
// path, so every drive and spelling that reaches it sees one set): host
// name -> alias. A name keeps its alias for the rest of the run while it
// exists, so a DOS path built from it (a current directory, a data path, a
// file name the engine made) keeps leading to the same host entry when
// other long names come and go beside it.
std::map<std::string, std::map<std::string, std::string>> g_given;

std::string record_key(const std::string& dir) {
  char real[PATH_MAX];
  return realpath(dir.c_str(), real) ? std::string(real) : dir;
}

// Alias number num of host name n: "LONGFI~1.TEX".
std::string short_alias(const std::string& host, unsigned num) {
  size_t lead = host.find_first_not_of('.');
  std::string n = lead == std::string::npos ? std::string() : host.substr(lead);
  size_t dot = n.rfind('.');
  std::string base = short_part(n.substr(0, dot), 8);
  std::string ext = dot == std::string::npos ? std::string() : short_part(n.substr(dot + 1), 3);
  if (base.empty()) base = "_";
  std::string tail = "~" + std::to_string(num);
  std::string cand = base.substr(0, 8 - std::min<size_t>(tail.size(), 8)) + tail;
  if (!ext.empty()) cand += "." + ext;
  return cand;
}

bool host_entry_exists(const std::string& dir, const std::string& name) {
  struct stat st;
  return lstat((dir + "/" + name).c_str(), &st) == 0;
}

}  // namespace

void dos_alias_forget() { g_given.clear(); }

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
  std::vector<DosAlias> out;
  const std::string key = record_key(dir);
  DIR* d = opendir(dir.c_str());
  if (!d) {
    // A directory that may be entered but not listed: the names given for
    // it so far (see dos_alias_of), while they are there.
    auto it = g_given.find(key);
    if (it != g_given.end())
      for (const auto& [host, dos] : it->second)
        if (host_entry_exists(dir, host)) out.push_back({host, dos});
    return out;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  out.resize(names.size());
  std::set<std::string> taken;
  std::vector<size_t> pending;
  for (size_t i = 0; i < names.size(); ++i) {
    out[i].host = names[i];
    std::string u = text_upper(names[i]);
    if (dos_is_83(names[i]) && taken.insert(u).second)
      out[i].dos = u;
    else
      pending.push_back(i);
  }
  // Names that had an alias before keep it, unless a legal 8.3 name has
  // taken that spelling since; the others are numbered after them.
  std::map<std::string, std::string>& given = g_given[key];
  std::vector<size_t> fresh;
  for (size_t i : pending) {
    auto it = given.find(out[i].host);
    if (it != given.end() && taken.insert(it->second).second)
      out[i].dos = it->second;
    else
      fresh.push_back(i);
  }
  for (size_t i : fresh)
    for (unsigned num = 1;; ++num) {
      std::string cand = short_alias(out[i].host, num);
      if (taken.insert(cand).second) {
        out[i].dos = cand;
        break;
      }
    }
  given.clear();
  for (size_t i : pending) given[out[i].host] = out[i].dos;
  if (given.empty()) g_given.erase(key);
  return out;
}

std::string dos_alias_of(const std::string& dir, const std::string& name) {
  for (const auto& a : dos_dir_aliases(dir))
    if (a.host == name) return a.dos;
  DIR* d = opendir(dir.c_str());
  if (d) {
    closedir(d);
    return text_upper(name);  // not there (any more)
  }
  // Not listable: the name is given the spelling a listing would most
  // likely give it, and the record leads that spelling back to it.
  std::map<std::string, std::string>& given = g_given[record_key(dir)];
  std::string dos = text_upper(name);
  if (!dos_is_83(name)) {
    std::set<std::string> used;
    for (const auto& [host, alias] : given) used.insert(alias);
    for (unsigned num = 1;; ++num) {
      dos = short_alias(name, num);
      if (!used.count(dos) && !host_entry_exists(dir, dos)) break;
    }
  }
  given[name] = dos;
  return dos;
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
