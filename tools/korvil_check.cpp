// korvil-check [--engine-only] PATH: checks the database at the Linux path
// PATH (PATH.DB and PATH.IDX, letter case of the names ignored; an extension
// given is replaced) and prints its counts and every problem found, and
// (unless --engine-only) whether it is the catalogue. Exit status: 0 sound,
// 1 damaged or not the catalogue, 2 the files cannot be read or the command
// line is wrong.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "db/db.h"
#include "db/db_check.h"
#include "platform/dos_path.h"
#include "tools/check_catalogue.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: korvil-check [--engine-only] PATH\n"
    "Checks the catalogue PATH.DB / PATH.IDX (a Linux path, absolute or relative;\n"
    "letter case of the file names is ignored), reports every damage found, and\n"
    "whether its fields and 11 indexes are the catalogue's; with --engine-only,\n"
    "checks the engine's structures of any database.\n"
    "Exit status: 0 sound, 1 damaged (or not the catalogue), 2 unreadable.\n";

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool ends_with_ci(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == tail;
}

// The path typed, cut into the directory part as typed ("" for none) and
// the name without a database extension.
struct Typed {
  std::string dir;
  std::string stem;
  std::string as_typed;  // what the messages name: the path, or the path + ".DB"
};

Typed split(const std::string& path) {
  Typed t;
  std::string base = path;
  if (ends_with_ci(base, ".db")) base.resize(base.size() - 3);
  else if (ends_with_ci(base, ".idx")) base.resize(base.size() - 4);
  const size_t slash = base.find_last_of('/');
  t.dir = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
  t.stem = slash == std::string::npos ? base : base.substr(slash + 1);
  t.as_typed = base.size() == path.size() ? path + ".DB" : path;
  return t;
}

// The entry of dir whose name is wanted in any letter case (the exact
// spelling first), or "" when there is none. *err: why dir cannot be read.
std::string find_ci(const std::string& dir, const std::string& wanted, std::error_code* err) {
  const fs::path d = dir.empty() ? fs::path(".") : fs::path(dir);
  std::error_code ec;
  if (fs::exists(d / wanted, ec)) return wanted;
  std::string found;
  for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (lower(name) == lower(wanted) && (found.empty() || name < found)) found = name;
  }
  if (ec) *err = ec;
  return found;
}

// Says why path cannot be read, in the system's words, and answers 2.
int cannot_open(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "korvil-check: cannot open '%s': %s\n", path.c_str(), why.c_str());
  return 2;
}

// Opens the host file once for reading: "" when it can be read, else why not.
std::string readable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::strerror(errno);
  std::fclose(f);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // --engine-only: only the engine's structures (any database), not the
  // catalogue's fields and indexes.
  const bool engine_only = argc == 3 && std::strcmp(argv[1], "--engine-only") == 0;
  const char* arg = argc == 2 ? argv[1] : engine_only ? argv[2] : nullptr;
  if (!arg || arg[0] == '\0') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // An option it does not know is a mistyped command, not a catalogue to look
  // for (a catalogue whose name begins with '-' is given as ./-NAME).
  if (arg[0] == '-') {
    std::fprintf(stderr, "korvil-check: unknown option '%s'\n", arg);
    std::fputs(kUsage, stderr);
    return 2;
  }
  const Typed t = split(arg);
  if (t.stem.empty()) return cannot_open(arg, std::strerror(EISDIR));

  std::error_code dir_err;
  const std::string data = find_ci(t.dir, t.stem + ".DB", &dir_err);
  if (data.empty()) return cannot_open(t.as_typed, dir_err ? dir_err.message() : std::strerror(ENOENT));
  const std::string data_path = t.dir + data;
  if (std::string why = readable(data_path); !why.empty()) return cannot_open(data_path, why);
  const std::string index = find_ci(t.dir, t.stem + ".IDX", &dir_err);
  if (index.empty()) return cannot_open(t.dir + t.stem + ".IDX", std::strerror(ENOENT));
  const std::string index_path = t.dir + index;
  if (std::string why = readable(index_path); !why.empty()) return cannot_open(index_path, why);

  // The engine names files the DOS way: drive C: is the files' directory,
  // and the files are named as DOS shows them there.
  std::string dos_data, dos_index;
  if (dos_map_host_file('C', data_path, &dos_data) != 0 || dos_map_host_file('C', index_path, &dos_index) != 0)
    return cannot_open(data_path, std::strerror(EINVAL));
  const std::string dos_base = dos_data.substr(0, dos_data.size() - 3);  // without ".DB"
  if (lower(dos_index) != lower(dos_base + ".IDX")) {
    std::fprintf(stderr, "korvil-check: '%s' and '%s' do not name one database (their short names differ)\n",
                 data_path.c_str(), index_path.c_str());
    return 2;
  }

  // Checked beside a program that writes it, as of its last commit: a
  // change that runs is waited for, and none starts while the check reads.
  const int hold = db_hold(dos_base.c_str());
  if (hold < 0) {
    std::fprintf(stderr, "korvil-check: '%s': %s\n", data_path.c_str(),
                 db_errno == kDbErrLocked ? "catalogue in use by another program (a change did not finish in time)"
                                          : std::strerror(ENOENT));
    return 2;
  }
  DbCheckReport report;
  int rc = db_check(dos_base.c_str(), &report);
  report.data_name = data_path;
  report.index_name = index_path;
  std::fputs(db_check_format(report).c_str(), stdout);
  // What mends it: the rebuild salvages every readable record of a damaged
  // data file and makes the index file anew.
  if (rc == 1 && report.problem_count > 0)
    std::fputs("To mend it, run Korvil's Database Utilities, \"Rebuild Data file\": it keeps every record\n"
               "that can be read, tells how many were lost, and makes the index file anew.\n",
               stdout);
  if (rc >= 0 && !engine_only && check_catalogue(report, stdout) > 0) rc = 1;
  // The journal is named by the user's path, spelt as it is on the disk.
  std::error_code jnl_err;
  const std::string journal = find_ci(t.dir, t.stem + ".JNL", &jnl_err);
  const std::string journal_path = t.dir + (journal.empty() ? t.stem + ".JNL" : journal);
  if (check_pending_journal(dos_base.c_str(), journal_path, stdout) && rc == 0) rc = 1;
  db_release(hold);
  if (rc == 0) return 0;
  return rc > 0 ? 1 : 2;
}
