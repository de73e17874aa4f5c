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
#include "catalog/cat_check.h"
#include "catalog/deep_db.h"
#include "tools/check_catalogue.h"
#include "tools/cli_options.h"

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

// Checks the database dos_base, its files shown as data_path and
// index_path, and prints the report, what mends damage, the differences
// from its schema (unless engine_only) and a journal waiting as
// dir + jnl_name (any letter case). db_check's result (0 sound, 1 damaged,
// -1 unreadable), or -2 after the message when a change held it too long;
// *deep tells whether its fields are the companion's.
int check_database(const std::string& dos_base, const std::string& data_path, const std::string& index_path,
                   const std::string& dir, const std::string& jnl_name, bool engine_only, bool* deep) {
  // Checked beside a program that writes it, as of its last commit: a
  // change that runs is waited for, and none starts while the check reads.
  const int hold = db_hold(dos_base.c_str());
  if (hold < 0) {
    std::fprintf(stderr, "korvil-check: '%s': %s\n", data_path.c_str(),
                 db_errno == kDbErrLocked ? "catalogue in use by another program (a change did not finish in time)"
                                          : std::strerror(ENOENT));
    return -2;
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
  *deep = cat_is_deep_schema(report);
  if (rc >= 0 && !engine_only && check_catalogue(report, stdout) > 0) rc = 1;
  // The journal is named by the user's path, spelt as it is on the disk.
  std::error_code jnl_err;
  const std::string journal = find_ci(dir, jnl_name, &jnl_err);
  if (check_pending_journal(dos_base.c_str(), dir + (journal.empty() ? jnl_name : journal), stdout) && rc == 0) rc = 1;
  db_release(hold);
  return rc;
}

// Whether every diskette the sound companion holds records of is in the
// sound catalogue (both DOS base names): 0, or 1 after naming the first
// diskettes that are not.
int check_orphans(const std::string& cat_base, const std::string& deep_base) {
  if (db_init(64, 512) != kDbOk) return 0;
  int rc = 0;
  DbHandle* cat = db_open_read(cat_base.c_str());
  IndexHandle* idex1 = cat ? idx_lookup(cat, "Idex1") : nullptr;
  DeepDb deep;
  if (idex1 && deep_open(deep_base, kDeepRead, &deep) == 1) {
    std::vector<std::string> missing;
    std::string last;
    DeepRecord r;
    for (int s = idx_first(deep.db, deep.by_disk); s == kDbOk; s = idx_next(deep.db, deep.by_disk)) {
      if (!deep_read(&deep, deep.by_disk, &r)) continue;
      const std::string disk = "disk " + r[kDeepDiskno] + " tray " + r[kDeepDisktray];
      if (disk == last) continue;
      last = disk;
      const char* key[] = {r[kDeepDiskno].c_str(), r[kDeepDisktray].c_str(), "H", nullptr};
      if (idx_find(cat, idex1, key) != kFoundExact) missing.push_back(disk);
    }
    if (!missing.empty()) {
      std::printf("the deep catalogue holds records of %zu diskette(s) the catalogue does not have:", missing.size());
      for (size_t i = 0; i < missing.size() && i < 10; ++i) std::printf("%s %s", i ? "," : "", missing[i].c_str());
      std::printf("%s\n", missing.size() > 10 ? ", ..." : "");
      rc = 1;
    }
    deep_close(&deep);
  }
  if (cat) db_close(cat);
  db_shutdown();
  return rc;
}

// The deep catalogue stem + "X" beside a catalogue (KORVILX beside KORVIL),
// checked as a part of it: 0 sound or none there, 1 damaged, 2 unreadable.
// cat_base is the catalogue's DOS base name, or empty when the catalogue
// itself is not sound (its diskettes are then not compared).
int check_companion(const Typed& t, const std::string& cat_base) {
  std::error_code err;
  const std::string data = find_ci(t.dir, t.stem + "X.DB", &err);
  if (data.empty()) return 0;
  const std::string index = find_ci(t.dir, t.stem + "X.IDX", &err);
  const std::string data_path = t.dir + data;
  std::printf("\nthe deep catalogue beside it, %s:\n", data_path.c_str());
  if (index.empty()) {
    std::printf("  its index file %s is missing\n", (t.dir + t.stem + "X.IDX").c_str());
    return 1;
  }
  const std::string index_path = t.dir + index;
  std::string dos_data;
  if (dos_map_host_file('C', data_path, &dos_data) != 0) return cannot_open(data_path, std::strerror(EINVAL));
  const std::string dos_base = dos_data.substr(0, dos_data.size() - 3);
  bool deep = false;
  int rc = check_database(dos_base, data_path, index_path, t.dir, t.stem + "X.JNL", false, &deep);
  if (rc == -2) return 2;
  if (rc == 0 && !cat_base.empty()) rc = check_orphans(cat_base, dos_base);
  return rc == 0 ? 0 : rc > 0 ? 1 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  // --engine-only: only the engine's structures (any database), not the
  // catalogue's fields and indexes.
  bool engine_only = false, help = false;
  std::vector<std::string> operands;
  if (!cli_parse_options(argc, argv, "korvil-check", {{"engine-only", nullptr, &engine_only}}, &operands, &help)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const char* arg = operands.size() == 1 ? operands[0].c_str() : nullptr;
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

  bool deep = false;
  int rc = check_database(dos_base, data_path, index_path, t.dir, t.stem + ".JNL", engine_only, &deep);
  if (rc == -2) return 2;
  if (!engine_only && !deep) {
    const int deep = check_companion(t, rc == 0 ? dos_base : std::string());
    if (deep == 2 || (deep == 1 && rc == 0)) rc = deep == 2 ? -1 : 1;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "korvil-check: cannot write the output: %s\n", std::strerror(errno));
    return 2;
  }
  if (rc == 0) return 0;
  return rc > 0 ? 1 : 2;
}
