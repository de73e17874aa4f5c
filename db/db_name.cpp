// Making canonical file names from database names: drive, absolute
// directory (from the drive's current directory), 8-character base name,
// upper-cased, with the extension ".DB" or ".IDX".
#include <cctype>
#include <cstring>

#include "db/db_internal.h"
#include "platform/dos_path.h"
#include "platform/text_util.h"

namespace {

// The control test comes first for a reason: strchr would also match a NUL, at the end of its
// list. A backslash is not listed because callers pass parts already split at it.
bool bad_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 32 || std::strchr("*?\"<>|:", c) != nullptr;
}

}  // namespace

// Both outputs are written only on success. The extension given is checked for length, then
// dropped: with DATA as the current directory of C, "c:..\x\cust.dbf" gives C:\X\CUST.DB and
// C:\X\CUST.IDX.
int db_make_names(const char* name, std::string* dat, std::string* idx) {
  if (!name || !*name) return db_fail(kDbErrFileName);
  std::string s(name);
  for (char& c : s)
    if (c == '/') c = '\\';
  int drive;
  std::string rest;
  size_t colon = s.find(':');
  if (colon != std::string::npos) {
    // Only the first colon is judged here; a later one stays in rest and is refused by bad_char,
    // unless it stands in the dropped extension.
    if (colon != 1 || !std::isalpha(static_cast<unsigned char>(s[0]))) return db_fail(kDbErrFileName);
    drive = std::toupper(static_cast<unsigned char>(s[0])) - 'A';
    rest = s.substr(2);
  } else {
    drive = dos_get_drive();
    rest = s;
  }
  size_t slash = rest.rfind('\\');
  std::string dir = slash == std::string::npos ? "" : rest.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? rest : rest.substr(slash + 1);
  if (last == "." || last == "..") return db_fail(kDbErrFileName);  // a directory, no base name
  // This limits the directory as typed, closing backslash included; the resolved one has its own
  // limit below.
  if (dir.size() > 63) return db_fail(kDbErrFileName);
  std::vector<std::string> comps;
  // A relative directory starts from the current directory of the drive named, which need not be
  // the current drive.
  if (dir.empty() || dir[0] != '\\') {
    std::string cwd;
    if (dos_get_cwd(drive, &cwd) != kDosOk) return db_fail(kDbErrFileName);
    comps = text_split(text_upper(cwd), '\\');
  }
  // "." and ".." are resolved wherever they stand, so that two spellings
  // of one directory give one canonical name.
  for (const std::string& c : text_split(dir, '\\')) {
    if (c == ".") continue;
    if (c == "..") {
      // A ".." that would climb above the root is refused, not ignored.
      if (comps.empty()) return db_fail(kDbErrFileName);
      comps.pop_back();
      continue;
    }
    for (char ch : c)
      if (bad_char(ch)) return db_fail(kDbErrFileName);
    comps.push_back(text_upper(c));
  }
  std::string absdir;
  for (const auto& c : comps) absdir += "\\" + c;
  if (absdir.size() > 64) return db_fail(kDbErrFileName);
  // The last dot splits, so "A.B.C" leaves the base "A.B", which the dot test below refuses. The
  // extension's limit of 4 counts its dot.
  size_t dot = last.rfind('.');
  std::string base = dot == std::string::npos ? last : last.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : last.substr(dot);
  if (base.empty() || base.size() > 8 || ext.size() > 4) return db_fail(kDbErrFileName);
  for (char ch : base)
    if (bad_char(ch) || ch == '.') return db_fail(kDbErrFileName);
  std::string full = std::string(1, static_cast<char>('A' + drive)) + ":" + absdir + "\\" + text_upper(base);
  std::string d = full + ".DB", i = full + ".IDX";
  // ".IDX" is the longer ending: at most 2 + 64 + 1 + 8 + 4 = 79 characters, without the closing
  // NUL.
  if (d.size() > static_cast<size_t>(kDbMaxFileName) || i.size() > static_cast<size_t>(kDbMaxFileName))
    return db_fail(kDbErrFileName);
  *dat = d;
  *idx = i;
  return 1;
}

// Either output may be null and is then skipped. A buffer needs room for kDbMaxFileName characters
// and the NUL, as no size is passed.
static int db_make_file_names_body(const char* name, char* data_name, char* index_name) {
  db_errno = 0;
  std::string d, i;
  if (db_make_names(name, &d, &i) != 1) return -1;
  if (data_name) std::memcpy(data_name, d.c_str(), d.size() + 1);
  if (index_name) std::memcpy(index_name, i.c_str(), i.size() + 1);
  return 1;
}

// Public entry points: no exception leaves the engine.
int db_make_file_names(const char* name, char* data_name, char* index_name) {
  return db_guard([&] { return db_make_file_names_body(name, data_name, index_name); }, -1);
}
