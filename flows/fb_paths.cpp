// Paths of the browser: splitting and joining DOS paths, the file an entry
// names, and the new fb_path when a directory is entered.
#include <cstdio>
#include <string>

#include "flows/fb_internal.h"
#include "platform/dos_dir.h"
#include "platform/dos_path.h"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_absolute(const std::string& dir) { return !dir.empty() && is_separator(dir[0]); }

// The directory of a relative path made absolute from its drive's current
// directory, so that going up or down never loses where it started.
void make_absolute(FbPathParts* parts) {
  if (is_absolute(parts->dir)) return;
  std::string full;
  if (dos_full_path(parts->drive + (parts->dir.empty() ? "." : parts->dir), &full) != kDosOk) return;
  parts->drive = full.substr(0, 2);
  parts->dir = full.substr(2);
  if (parts->dir.empty() || !is_separator(parts->dir.back())) parts->dir += '\\';
}

}  // namespace

FbPathParts fb_split_path(const std::string& path) {
  FbPathParts parts;
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = path.substr(0, 2);
    pos = 2;
  }
  const size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos && slash >= pos) {
    parts.dir = path.substr(pos, slash + 1 - pos);
    pos = slash + 1;
  }
  const std::string rest = path.substr(pos);
  const size_t dot = rest.rfind('.');
  if (dot == std::string::npos) {
    parts.name = rest;
  } else {
    parts.name = rest.substr(0, dot);
    parts.ext = rest.substr(dot);
  }
  return parts;
}

std::string fb_join_path(const FbPathParts& parts) {
  std::string out = parts.drive + parts.dir;
  if (!parts.dir.empty() && !is_separator(parts.dir.back())) out += '\\';
  out += parts.name;
  if (!parts.ext.empty() && parts.ext[0] != '.') out += '.';
  out += parts.ext;
  return out;
}

std::string fb_entry_path(const DirEntry* e) {
  FbPathParts parts = fb_split_path(fb_path);
  parts.name = e->name;
  parts.ext.clear();
  return fb_join_path(parts);
}

bool fb_is_directory(const DirEntry* e) { return (e->attrib & kDosAttrDirectory) != 0; }

int fb_enter_directory(const DirEntry* e) {
  FbPathParts parts = fb_split_path(fb_path);
  make_absolute(&parts);
  std::string& dir = parts.dir;
  if (e->name[0] == '\0' || e->name[0] == '.') {
    // Up one level: drop the last component and its backslash.
    if (!dir.empty() && is_separator(dir.back())) dir.pop_back();
    while (!dir.empty() && !is_separator(dir.back())) dir.pop_back();
    if (!dir.empty()) dir.pop_back();
    dir += '\\';
  } else {
    if (dir.empty() || !is_separator(dir.back())) dir += '\\';
    dir += e->name;
  }
  if (parts.name.empty()) parts.name = "*";
  if (parts.ext.empty()) parts.ext = ".*";
  const std::string joined = fb_join_path(parts);
  if (joined.size() >= sizeof fb_path) return -1;
  std::snprintf(fb_path, sizeof fb_path, "%s", joined.c_str());
  return 0;
}
