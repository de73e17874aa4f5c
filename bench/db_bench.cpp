// Benchmark of the database engine against SQLite on catalogue-shaped data:
// the catalogue's 27 text fields and its 11 indexes, records of diskettes
// (one header record and fifteen file records each). Every phase runs on
// the engine, on SQLite with the engine's memory (512-byte pages, 22 pages
// of cache) and on SQLite with its defaults; results are checked equal.
//
//   db_bench [--sizes=10000,100000] [--finds=10000] [--dir=DIR] [--keep]
//            [--systems=engine,sqlite512,sqlitedef] [--buffers=22] [--readahead]
//
// --buffers sets the engine's pool; --readahead serves the engine's
// data-file reads from a 32 KB window (what such a window would save).
//
// Prints one table per size: seconds per phase and system, the ratio of the
// engine's time to each SQLite's, peak memory added by each system and the
// file sizes.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_check.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"

namespace {

// ------------------------------------------------------------ the schema

constexpr int kFields = 27;
const char* const kFieldNames[kFields + 1] = {
    "diskno", "disktray", "disktitle", "disk_cat", "disk_sub", "datemo",   "dateda",    "dateyr",  "volumeid",
    "no_files", "no_dir", "used",      "avail",    "filename", "type",     "date",      "time",    "size",
    "read",   "hidden",   "system",    "archive",  "labeldate", "comment1", "comment2", "header", "rec_type",
    nullptr};
enum F {
  kDiskno, kDisktray, kDisktitle, kDiskCat, kDiskSub, kDatemo, kDateda, kDateyr, kVolumeid, kNoFiles, kNoDir,
  kUsed, kAvail, kFilename, kType, kDate, kTime, kSize, kRead, kHidden, kSystem, kArchive, kLabeldate,
  kComment1, kComment2, kHeader, kRecType
};

struct IndexDef {
  const char* name;
  std::vector<int> fields;
};
// In the catalogue's order of definition.
const std::vector<IndexDef> kIndexes = {
    {"Idex1", {kDiskno, kDisktray, kHeader}},  {"Idex1a", {kDiskno, kDisktray, kRecType}},
    {"Idex6", {kDiskCat, kHeader}},             {"Idex6a", {kDiskCat, kRecType}},
    {"Idex7", {kDiskSub, kHeader}},             {"Idex7a", {kDiskSub, kRecType}},
    {"Idex4", {kFilename, kRecType}},           {"Idex8", {kHeader}},
    {"Idex2", {kDisktray, kHeader}},            {"Idex3", {kDisktitle, kHeader}},
    {"Idex5", {kLabeldate, kHeader}},
};

constexpr int kPerDisk = 16;  // one header record, fifteen file records

using Record = std::vector<std::string>;

// A small, fast generator (splitmix64): records are made afresh from their
// number in every phase, so making one must cost little beside the work
// that is measured.
struct Mix {
  uint64_t s;
  explicit Mix(uint64_t seed) : s(seed) {}
  uint32_t operator()() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
  }
};

// Record i of the data set, the same on every call. Diskette d = i / 16 has
// the pair (diskno, disktray) = (d % 999 + 1, d / 999 + 1).
Record make_record(int64_t i) {
  static const char* cats[] = {"Games", "Utilities", "Business", "Graphics", "Music", "Text", "Database",
                               "Comms", "Education", "System", "Backup", "Demo", "Shareware", "Language"};
  static const char* subs[] = {"Arcade", "Adventure", "Spreadsheet", "Word processing", "Paint", "Fonts",
                               "Compilers", "Editors", "Drivers", "Archivers", "Terminal", "Accounting",
                               "Astronomy", "Chess", "Printing", "Viruses", "BBS", "Tutorials"};
  static const char* words[] = {"Disk", "Tools", "Master", "Collection", "Volume", "Best", "Of", "Classic",
                                "Pack", "Extra", "Library", "Archive", "Plus", "Deluxe", "Pro"};
  static const char* exts[] = {"EXE", "COM", "TXT", "DOC", "BAT", "SYS", "DAT", "BAS", "C", "ZIP", ""};
  int64_t d = i / kPerDisk, j = i % kPerDisk;
  Mix rd(static_cast<uint64_t>(d) * 2654435761u + 12345);
  Mix rf(static_cast<uint64_t>(i) * 2246822519u + 777);
  Record r(kFields);
  r[kDiskno] = std::to_string(d % 999 + 1);
  r[kDisktray] = std::to_string(d / 999 + 1);
  char buf[80];
  if (j == 0) {
    std::string title;
    for (int w = 0; w < 3; ++w) title += std::string(w ? " " : "") + words[rd() % 15];
    r[kDisktitle] = title.substr(0, 30);
    r[kDiskCat] = cats[rd() % 14];
    r[kDiskSub] = subs[rd() % 18];
    int mo = 1 + static_cast<int>(rd() % 12), da = 1 + static_cast<int>(rd() % 28),
        yr = 85 + static_cast<int>(rd() % 10);
    if (rd() % 5) {
      std::snprintf(buf, sizeof buf, "%02d", mo);
      r[kDatemo] = buf;
      std::snprintf(buf, sizeof buf, "%02d", da);
      r[kDateda] = buf;
      std::snprintf(buf, sizeof buf, "%02d", yr);
      r[kDateyr] = buf;
      std::snprintf(buf, sizeof buf, "VOL%05u", static_cast<unsigned>(rd() % 100000));
      r[kVolumeid] = buf;
    } else {
      r[kVolumeid] = "NO LABEL";
    }
    r[kNoFiles] = std::to_string(kPerDisk - 1 - static_cast<int>(rd() % 3));
    r[kNoDir] = std::to_string(rd() % 3);
    long used = static_cast<long>(rd() % 1400000);
    r[kUsed] = std::to_string(used);
    r[kAvail] = std::to_string(1457664 - used);
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", 1 + static_cast<int>(rd() % 12),
                  1 + static_cast<int>(rd() % 28), 90 + static_cast<int>(rd() % 8));
    r[kLabeldate] = buf;
    r[kComment1] = "Catalogued from tray " + r[kDisktray] + ", " + words[rd() % 15] + " set";
    r[kHeader] = "H";
    r[kRecType] = rd() % 4 ? "D" : "S";
  } else {
    std::string name;
    int len = 1 + static_cast<int>(rf() % 8);
    for (int k = 0; k < len; ++k) name += static_cast<char>('A' + rf() % 26);
    const char* ext = exts[rf() % 11];
    r[kFilename] = *ext ? name + "." + ext : name;
    bool dir = rf() % 12 == 0;
    r[kType] = dir ? "Directory" : "File";
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", 1 + static_cast<int>(rf() % 12),
                  1 + static_cast<int>(rf() % 28), 85 + static_cast<int>(rf() % 12));
    r[kDate] = buf;
    int h = static_cast<int>(rf() % 24);
    std::snprintf(buf, sizeof buf, "%02d:%02d %cm", h % 12, static_cast<int>(rf() % 60), h >= 12 ? 'p' : 'a');
    r[kTime] = buf;
    if (dir) {
      r[kSize] = "<DIR>";
    } else {
      std::snprintf(buf, sizeof buf, "%8.8ld", static_cast<long>(rf() % 400000));
      r[kSize] = buf;
    }
    r[kRead] = rf() % 10 == 0 ? "*" : "";
    r[kHidden] = rf() % 20 == 0 ? "*" : "";
    r[kSystem] = rf() % 25 == 0 ? "*" : "";
    r[kArchive] = rf() % 2 ? "*" : "";
    if (rf() % 3 == 0) r[kComment2] = std::string("File comment ") + words[rf() % 15];
    r[kRecType] = "R";
  }
  return r;
}

uint8_t fold(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

uint64_t fnv(uint64_t h, const char* s) {
  for (; *s; ++s) h = (h ^ fold(static_cast<uint8_t>(*s))) * 1099511628211ull;
  return (h ^ 0xFF) * 1099511628211ull;
}

// Order-independent checksum of a set of records.
struct Content {
  int64_t count = 0;
  uint64_t sum = 0;
  void add(const char* const* f) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < kFields; ++i) h = fnv(h, f[i] ? f[i] : "");
    ++count;
    sum += h;
  }
  bool operator==(const Content& o) const { return count == o.count && sum == o.sum; }
};

[[noreturn]] void die(const char* what, const std::string& detail) {
  std::fprintf(stderr, "db_bench: %s: %s\n", what, detail.c_str());
  std::exit(1);
}

// ---------------------------------------------------------- measurements

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long proc_kb(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  size_t n = std::strlen(field);
  while (std::getline(f, line))
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
  return -1;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
void reset_peak() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

int64_t file_size(const std::string& p) {
  std::error_code ec;
  auto s = std::filesystem::file_size(p, ec);
  return ec ? 0 : static_cast<int64_t>(s);
}

// Counts the engine's file calls, apart for data files and index files.
class CountingFileOps : public FileOpsWrapper {
 public:
  explicit CountingFileOps(FileOps* below) : FileOpsWrapper(below) {}
  struct Counts {
    int64_t dat_reads = 0, dat_writes = 0, idx_reads = 0, idx_writes = 0;
  };
  Counts c;
  int open(const std::string& name, int mode, int* fd) override {
    int rc = target_->open(name, mode, fd);
    if (rc == 0) {
      bool idx = name.size() >= 4 && name.compare(name.size() - 4, 4, ".IDX") == 0;
      if (static_cast<size_t>(*fd) >= is_idx_.size()) is_idx_.resize(static_cast<size_t>(*fd) + 1);
      is_idx_[static_cast<size_t>(*fd)] = idx;
    }
    return rc;
  }
  int read_at(int fd, int64_t offset, void* buf, size_t n, size_t* got) override {
    ++(idx(fd) ? c.idx_reads : c.dat_reads);
    return target_->read_at(fd, offset, buf, n, got);
  }
  int write_at(int fd, int64_t offset, const void* buf, size_t n) override {
    ++(idx(fd) ? c.idx_writes : c.dat_writes);
    return target_->write_at(fd, offset, buf, n);
  }

 private:
  bool idx(int fd) const { return fd >= 0 && static_cast<size_t>(fd) < is_idx_.size() && is_idx_[static_cast<size_t>(fd)]; }
  std::vector<bool> is_idx_;
};
CountingFileOps* g_counter = nullptr;

// What a read-ahead window in the engine's data-file reads would save: reads
// of a .DB file are served from a 32 KB window read at once; any write to the
// file drops its window. Installed with --readahead, below the counter.
class ReadAheadFileOps : public FileOpsWrapper {
 public:
  ReadAheadFileOps() : FileOpsWrapper(file_ops_posix()) {}
  int64_t window_reads = 0;
  int open(const std::string& name, int mode, int* fd) override {
    int rc = target_->open(name, mode, fd);
    if (rc == 0) {
      if (static_cast<size_t>(*fd) >= win_.size()) win_.resize(static_cast<size_t>(*fd) + 1);
      Window& w = win_[static_cast<size_t>(*fd)];
      w = Window{};
      w.dat = name.size() >= 3 && name.compare(name.size() - 3, 3, ".DB") == 0;
    }
    return rc;
  }
  int read_at(int fd, int64_t offset, void* buf, size_t n, size_t* got) override {
    if (fd < 0 || static_cast<size_t>(fd) >= win_.size() || !win_[static_cast<size_t>(fd)].dat || n > kWindow)
      return target_->read_at(fd, offset, buf, n, got);
    Window& w = win_[static_cast<size_t>(fd)];
    if (!(w.valid && offset >= w.start && offset + static_cast<int64_t>(n) <= w.start + static_cast<int64_t>(w.len))) {
      if (w.valid && offset >= w.start && offset < w.start + static_cast<int64_t>(w.len) && w.len < kWindow) {
        // The window ends at the end of the file; serve what it holds.
      } else {
        w.bytes.resize(kWindow);
        size_t g = 0;
        int rc = target_->read_at(fd, offset, w.bytes.data(), kWindow, &g);
        ++window_reads;
        if (rc != 0) {
          w.valid = false;
          return rc;
        }
        w.start = offset;
        w.len = g;
        w.valid = true;
      }
    }
    size_t from = static_cast<size_t>(offset - w.start);
    size_t k = std::min(n, w.len - from);
    std::memcpy(buf, w.bytes.data() + from, k);
    *got = k;
    return 0;
  }
  int write_at(int fd, int64_t offset, const void* buf, size_t n) override {
    if (fd >= 0 && static_cast<size_t>(fd) < win_.size()) win_[static_cast<size_t>(fd)].valid = false;
    return target_->write_at(fd, offset, buf, n);
  }
  int truncate(int fd, int64_t n) override {
    if (fd >= 0 && static_cast<size_t>(fd) < win_.size()) win_[static_cast<size_t>(fd)].valid = false;
    return target_->truncate(fd, n);
  }

 private:
  static constexpr size_t kWindow = 32768;
  struct Window {
    bool dat = false, valid = false;
    int64_t start = 0;
    size_t len = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<Window> win_;
};

struct Phase {
  std::string name;
  double secs[3] = {0, 0, 0};
  std::string note;
  CountingFileOps::Counts io;  // the engine's file calls in this phase
};

struct Result {
  std::vector<Phase> phases;
  long peak_kb[3] = {0, 0, 0};
  int64_t bytes_after_add[3] = {0, 0, 0};
  int64_t bytes_after_copy[3] = {0, 0, 0};
};

struct Workload {
  int64_t n;
  int finds;
  int updates;
  std::vector<int64_t> find_ids;     // records searched by Idex1
  std::vector<int64_t> update_disks; // diskettes whose comment changes
};

std::string update_comment(int64_t d) {
  return "Updated label comment for diskette " + std::to_string(d) + ", checked and relabelled";
}

// What every system must agree on.
struct Answers {
  int64_t found = 0;
  uint64_t walk_hash = 0;
  int64_t walked = 0;
  int64_t updated = 0;
  Content after_delete;
  int64_t copied = 0;
};

// ------------------------------------------------------------- the engine

struct EngineRun {
  std::string dir;
  std::string name, copy;
  DbHandle* db = nullptr;
  Answers ans;

  IndexHandle* index(const char* n) {
    IndexHandle* ix = idx_lookup(db, n);
    if (!ix) die("idx_lookup", n);
    return ix;
  }
};

void engine_phases(const Workload& w, EngineRun& e, Result& res) {
  auto ck = [](int rc, const char* what) {
    if (rc < 0 && rc != kAtEnd && rc != kAtBegin) die(what, db_error_text(db_errno));
  };
  CountingFileOps::Counts start;
  int phase = 0;
  // now() marks the start of a phase; each phase's end stores its figures.
  auto done = [&](double t0) {
    Phase& p = res.phases[static_cast<size_t>(phase++)];
    p.secs[0] = now() - t0;
    const CountingFileOps::Counts& c = g_counter->c;
    p.io = {c.dat_reads - start.dat_reads, c.dat_writes - start.dat_writes, c.idx_reads - start.idx_reads,
            c.idx_writes - start.idx_writes};
  };
  auto begin = [&]() {
    start = g_counter->c;
    return now();
  };
  double t;
  std::vector<const char*> vals(kFields);
  // add all
  e.db = db_create(e.name.c_str(), 512, kFieldNames);
  if (!e.db) die("db_create", db_error_text(db_errno));
  for (const IndexDef& d : kIndexes) {
    std::vector<const char*> f;
    for (int i : d.fields) f.push_back(kFieldNames[i]);
    f.push_back(nullptr);
    ck(idx_create(e.db, d.name, f.data()), "idx_create");
  }
  t = begin();
  for (int64_t i = 0; i < w.n; ++i) {
    Record r = make_record(i);
    for (int f = 0; f < kFields; ++f) vals[static_cast<size_t>(f)] = r[static_cast<size_t>(f)].c_str();
    ck(db_add(e.db, nullptr, vals.data()), "db_add");
  }
  ck(db_close(e.db), "db_close");
  done(t);
  res.bytes_after_add[0] = file_size(e.dir + "/BENCH.DB") + file_size(e.dir + "/BENCH.IDX");

  e.db = db_open(e.name.c_str());
  if (!e.db) die("db_open", db_error_text(db_errno));
  IndexHandle* i1 = e.index("Idex1");
  std::vector<char*> fields(kFields + 1);
  std::vector<char> buf(1024);
  // find
  t = begin();
  for (int64_t id : w.find_ids) {
    Record r = make_record(id);
    const char* key[] = {r[kDiskno].c_str(), r[kDisktray].c_str(), r[kHeader].c_str()};
    int rc = idx_find(e.db, i1, key);
    ck(rc, "idx_find");
    if (rc == kFoundExact && db_read(e.db, i1, fields.data(), buf.data(), static_cast<int>(buf.size())) == 1 &&
        r[kDiskno] == fields[kDiskno] && r[kDisktray] == fields[kDisktray])
      ++e.ans.found;
  }
  done(t);
  // walk Idex4
  IndexHandle* i4 = e.index("Idex4");
  t = begin();
  uint64_t h = 1469598103934665603ull;
  for (int rc = idx_first(e.db, i4); rc == 1; rc = idx_next(e.db, i4)) {
    ck(db_read(e.db, i4, fields.data(), buf.data(), static_cast<int>(buf.size())), "db_read");
    h = fnv(fnv(h, fields[kFilename]), fields[kDiskno]);
    ++e.ans.walked;
  }
  e.ans.walk_hash = h;
  done(t);
  // update
  t = begin();
  for (int64_t d : w.update_disks) {
    Record r = make_record(d * kPerDisk);
    const char* key[] = {r[kDiskno].c_str(), r[kDisktray].c_str(), "H"};
    if (idx_find(e.db, i1, key) != kFoundExact) continue;
    ck(db_read(e.db, i1, fields.data(), buf.data(), static_cast<int>(buf.size())), "db_read");
    std::string c = update_comment(d);
    for (int f = 0; f < kFields; ++f) vals[static_cast<size_t>(f)] = fields[static_cast<size_t>(f)];
    vals[kComment1] = c.c_str();
    ck(db_update(e.db, i1, vals.data()), "db_update");
    ++e.ans.updated;
  }
  done(t);
  // delete half: every other record in Idex1 order
  t = begin();
  for (int rc = idx_first(e.db, i1); rc == 1;) {
    ck(db_delete(e.db, i1), "db_delete");
    if (idx_state(i1) != 1) break;
    rc = idx_next(e.db, i1);
  }
  ck(db_close(e.db), "db_close");
  done(t);
  e.db = db_open(e.name.c_str());
  IndexHandle* phys = e.index(kPhysicalIndexName);
  for (int rc = idx_first(e.db, phys); rc == 1; rc = idx_next(e.db, phys)) {
    ck(db_read(e.db, phys, fields.data(), buf.data(), static_cast<int>(buf.size())), "db_read");
    e.ans.after_delete.add(fields.data());
  }
  ck(db_close(e.db), "db_close");
  // copy
  t = begin();
  ck(db_copy(e.name.c_str(), e.copy.c_str(), nullptr, 0), "db_copy");
  done(t);
  res.bytes_after_copy[0] = file_size(e.dir + "/BENCHCP.DB") + file_size(e.dir + "/BENCHCP.IDX");
  // rebuild every index of the copy
  t = begin();
  e.db = db_open(e.copy.c_str());
  if (!e.db) die("db_open copy", db_error_text(db_errno));
  ck(db_new_index_file(e.db, 512, 1), "db_new_index_file");
  for (const IndexDef& d : kIndexes) {
    std::vector<const char*> f;
    for (int i : d.fields) f.push_back(kFieldNames[i]);
    f.push_back(nullptr);
    ck(idx_create(e.db, d.name, f.data()), "idx_create");
  }
  ck(db_close(e.db), "db_close");
  done(t);
  e.db = db_open(e.copy.c_str());
  IndexHandle* i1c = e.index("Idex1");
  for (int rc = idx_first(e.db, i1c); rc == 1; rc = idx_next(e.db, i1c)) ++e.ans.copied;
  db_close(e.db);
}

// ----------------------------------------------------------------- SQLite

struct Sql {
  sqlite3* db = nullptr;
  void exec(const std::string& s) {
    char* err = nullptr;
    if (sqlite3_exec(db, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) die(s.c_str(), err ? err : "?");
  }
  sqlite3_stmt* prepare(const std::string& s) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, s.c_str(), -1, &st, nullptr) != SQLITE_OK) die(s.c_str(), sqlite3_errmsg(db));
    return st;
  }
  void open(const std::string& path, bool small) {
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) die("sqlite3_open", path);
    if (small) exec("PRAGMA page_size=512; PRAGMA cache_size=22;");
    exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;");
  }
  void close() {
    sqlite3_close(db);
    db = nullptr;
  }
};

void step_done(sqlite3* db, sqlite3_stmt* st) {
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) die("sqlite3_step", sqlite3_errmsg(db));
  sqlite3_reset(st);
}

void sql_create_indexes(Sql& s) {
  for (const IndexDef& d : kIndexes) {
    std::string cols;
    for (int f : d.fields) cols += std::string(cols.empty() ? "" : ", ") + kFieldNames[f];
    s.exec(std::string("CREATE INDEX ") + d.name + " ON cat(" + cols + ")");
  }
}

void sqlite_phases(const Workload& w, const std::string& dir, bool small, int col, Result& res, Answers& ans) {
  std::string path = dir + (small ? "/small.sqlite" : "/default.sqlite");
  std::string copy = dir + (small ? "/small-copy.sqlite" : "/default-copy.sqlite");
  std::filesystem::remove(path);
  std::filesystem::remove(copy);
  Sql s;
  s.open(path, small);
  // Every column compares without letter case, like the engine's keys.
  std::string cols;
  for (int f = 0; f < kFields; ++f)
    cols += std::string(f ? ", " : "") + kFieldNames[f] + " TEXT COLLATE NOCASE";
  s.exec("CREATE TABLE cat(" + cols + ")");
  sql_create_indexes(s);
  std::string qs;
  for (int f = 0; f < kFields; ++f) qs += f ? ",?" : "?";
  double t = now();
  s.exec("BEGIN");
  sqlite3_stmt* ins = s.prepare("INSERT INTO cat VALUES(" + qs + ")");
  for (int64_t i = 0; i < w.n; ++i) {
    Record r = make_record(i);
    for (int f = 0; f < kFields; ++f)
      sqlite3_bind_text(ins, f + 1, r[static_cast<size_t>(f)].c_str(), -1, SQLITE_TRANSIENT);
    step_done(s.db, ins);
  }
  sqlite3_finalize(ins);
  s.exec("COMMIT");
  res.phases[0].secs[col] = now() - t;
  res.bytes_after_add[col] = file_size(path);

  t = now();
  s.exec("BEGIN");
  sqlite3_stmt* find =
      s.prepare("SELECT diskno, disktray FROM cat WHERE diskno=? AND disktray=? AND header=? LIMIT 1");
  for (int64_t id : w.find_ids) {
    Record r = make_record(id);
    sqlite3_bind_text(find, 1, r[kDiskno].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(find, 2, r[kDisktray].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(find, 3, r[kHeader].c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(find) == SQLITE_ROW &&
        r[kDiskno] == reinterpret_cast<const char*>(sqlite3_column_text(find, 0)) &&
        r[kDisktray] == reinterpret_cast<const char*>(sqlite3_column_text(find, 1)))
      ++ans.found;
    sqlite3_reset(find);
  }
  sqlite3_finalize(find);
  s.exec("COMMIT");
  res.phases[1].secs[col] = now() - t;

  t = now();
  s.exec("BEGIN");
  sqlite3_stmt* walk = s.prepare("SELECT * FROM cat INDEXED BY Idex4 ORDER BY filename, rec_type");
  uint64_t h = 1469598103934665603ull;
  while (sqlite3_step(walk) == SQLITE_ROW) {
    h = fnv(fnv(h, reinterpret_cast<const char*>(sqlite3_column_text(walk, kFilename))),
            reinterpret_cast<const char*>(sqlite3_column_text(walk, kDiskno)));
    ++ans.walked;
  }
  ans.walk_hash = h;
  sqlite3_finalize(walk);
  s.exec("COMMIT");
  res.phases[2].secs[col] = now() - t;

  t = now();
  s.exec("BEGIN");
  sqlite3_stmt* upd = s.prepare("UPDATE cat SET comment1=? WHERE diskno=? AND disktray=? AND header='H'");
  for (int64_t d : w.update_disks) {
    Record r = make_record(d * kPerDisk);
    std::string c = update_comment(d);
    sqlite3_bind_text(upd, 1, c.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(upd, 2, r[kDiskno].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(upd, 3, r[kDisktray].c_str(), -1, SQLITE_TRANSIENT);
    step_done(s.db, upd);
    ans.updated += sqlite3_changes(s.db);
  }
  sqlite3_finalize(upd);
  s.exec("COMMIT");
  res.phases[3].secs[col] = now() - t;

  // Every other record in Idex1 order, ties in insertion order as in the
  // engine (equal keys are ordered by record address there).
  t = now();
  s.exec("BEGIN");
  std::vector<int64_t> ids;
  sqlite3_stmt* sel = s.prepare("SELECT rowid FROM cat INDEXED BY Idex1 ORDER BY diskno, disktray, header");
  bool take = true;
  while (sqlite3_step(sel) == SQLITE_ROW) {
    if (take) ids.push_back(sqlite3_column_int64(sel, 0));
    take = !take;
  }
  sqlite3_finalize(sel);
  sqlite3_stmt* del = s.prepare("DELETE FROM cat WHERE rowid=?");
  for (int64_t id : ids) {
    sqlite3_bind_int64(del, 1, id);
    step_done(s.db, del);
  }
  sqlite3_finalize(del);
  s.exec("COMMIT");
  res.phases[4].secs[col] = now() - t;
  sqlite3_stmt* all = s.prepare("SELECT * FROM cat");
  std::vector<const char*> f(kFields);
  while (sqlite3_step(all) == SQLITE_ROW) {
    for (int i = 0; i < kFields; ++i)
      f[static_cast<size_t>(i)] = reinterpret_cast<const char*>(sqlite3_column_text(all, i));
    ans.after_delete.add(f.data());
  }
  sqlite3_finalize(all);

  t = now();
  s.exec("VACUUM INTO '" + copy + "'");
  res.phases[5].secs[col] = now() - t;
  res.bytes_after_copy[col] = file_size(copy);
  s.close();

  t = now();
  s.open(copy, small);
  s.exec("BEGIN");
  for (const IndexDef& d : kIndexes) s.exec(std::string("DROP INDEX ") + d.name);
  sql_create_indexes(s);
  s.exec("COMMIT");
  res.phases[6].secs[col] = now() - t;
  sqlite3_stmt* cnt = s.prepare("SELECT count(*) FROM cat INDEXED BY Idex1 WHERE diskno > ''");
  if (sqlite3_step(cnt) == SQLITE_ROW) ans.copied = sqlite3_column_int64(cnt, 0);
  sqlite3_finalize(cnt);
  s.close();
}

// ------------------------------------------------------------------ main

void check_equal(const char* what, bool eq) {
  if (!eq) die("results differ", what);
}

// Which systems run: the engine, SQLite at 512-byte pages, SQLite's defaults.
bool g_run[3] = {true, true, true};
int g_buffers = 22;  // the engine's buffer pool (the program uses 22)
bool g_readahead = false;

void run_size(int64_t n, int finds, const std::string& base, bool keep) {
  std::string dir = base + "/n" + std::to_string(n);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  Workload w;
  w.n = n;
  std::mt19937 rng(42);
  for (int i = 0; i < finds; ++i) w.find_ids.push_back(static_cast<int64_t>(rng() % static_cast<uint64_t>(n)));
  int64_t disks = (n + kPerDisk - 1) / kPerDisk;
  int updates = static_cast<int>(std::min<int64_t>(disks, finds));
  for (int i = 0; i < updates; ++i) w.update_disks.push_back(static_cast<int64_t>(rng() % static_cast<uint64_t>(disks)));

  Result res;
  for (const char* p : {"add all", "find (exact)", "walk Idex4", "update comment1", "delete half", "copy",
                        "rebuild indexes"})
    res.phases.push_back(Phase{p, {0, 0, 0}, "", {}});
  res.phases[1].note = std::to_string(finds) + " keys";
  res.phases[3].note = std::to_string(updates) + " records";

  Answers a[3];
  EngineRun e;
  e.dir = dir;
  // The engine names its files the DOS way: drive D: is this size's
  // directory, whatever the host names on the way to it look like.
  std::string dos_name;
  if (dos_map_host_file('D', dir + "/BENCH.DB", &dos_name) != 0) die("cannot name the database in", dir);
  e.name = "D:\\BENCH";
  e.copy = "D:\\BENCHCP";
  long base_kb = proc_kb("VmRSS:");
  if (g_run[0]) {
    reset_peak();
    if (db_init(g_buffers, 512) != 1) die("db_init", db_error_text(db_errno));
    engine_phases(w, e, res);
    db_shutdown();
    a[0] = e.ans;
    res.peak_kb[0] = proc_kb("VmHWM:") - base_kb;
    // Both databases must come out sound (checked outside the measurements).
    for (const std::string& name : {e.name, e.copy}) {
      DbCheckReport rep;
      if (db_check(name.c_str(), &rep) != 0) die("integrity check", "\n" + db_check_format(rep));
    }
  }
  for (int col = 1; col <= 2; ++col) {
    if (!g_run[col]) continue;
    base_kb = proc_kb("VmRSS:");
    reset_peak();
    sqlite_phases(w, dir, col == 1, col, res, a[col]);
    res.peak_kb[col] = proc_kb("VmHWM:") - base_kb;
  }
  for (int col = 1; col <= 2; ++col) {
    if (!g_run[0] || !g_run[col]) continue;
    check_equal("records found", a[0].found == a[col].found);
    check_equal("walk order", a[0].walk_hash == a[col].walk_hash && a[0].walked == a[col].walked);
    check_equal("records updated", a[0].updated == a[col].updated);
    check_equal("records left after deleting", a[0].after_delete == a[col].after_delete);
    check_equal("records copied", a[0].copied == a[col].copied);
  }

  std::printf("\n%lld records (%lld diskettes); engine: %d buffers of 512 bytes\n", static_cast<long long>(n),
              static_cast<long long>(disks), g_buffers);
  std::printf("%-17s %-14s %10s %12s %7s %12s %7s\n", "phase", "", "engine s", "sqlite-512 s", "ratio",
              "sqlite-def s", "ratio");
  for (const Phase& p : res.phases) {
    auto ratio = [&](int c) { return p.secs[c] > 0 ? p.secs[0] / p.secs[c] : 0.0; };
    std::printf("%-17s %-14s %10.3f %12.3f %7.1f %12.3f %7.1f\n", p.name.c_str(), p.note.c_str(), p.secs[0],
                p.secs[1], ratio(1), p.secs[2], ratio(2));
  }
  std::printf("engine file calls:  %12s %12s %12s %12s %10s\n", "DB reads", "DB writes", "IDX reads",
              "IDX writes", "per rec");
  for (const Phase& p : res.phases) {
    int64_t all = p.io.dat_reads + p.io.dat_writes + p.io.idx_reads + p.io.idx_writes;
    std::printf("  %-17s %12lld %12lld %12lld %12lld %10.1f\n", p.name.c_str(),
                static_cast<long long>(p.io.dat_reads), static_cast<long long>(p.io.dat_writes),
                static_cast<long long>(p.io.idx_reads), static_cast<long long>(p.io.idx_writes),
                static_cast<double>(all) / static_cast<double>(n));
  }
  std::printf("%-32s %10ld %12ld %7s %12ld\n", "peak memory added (KB)", res.peak_kb[0], res.peak_kb[1], "",
              res.peak_kb[2]);
  std::printf("%-32s %10lld %12lld %7s %12lld\n", "files after add (KB)",
              static_cast<long long>(res.bytes_after_add[0] / 1024),
              static_cast<long long>(res.bytes_after_add[1] / 1024), "",
              static_cast<long long>(res.bytes_after_add[2] / 1024));
  std::printf("%-32s %10lld %12lld %7s %12lld\n", "copy after delete (KB)",
              static_cast<long long>(res.bytes_after_copy[0] / 1024),
              static_cast<long long>(res.bytes_after_copy[1] / 1024), "",
              static_cast<long long>(res.bytes_after_copy[2] / 1024));
  std::printf("engine files pass the integrity check; results equal: %lld found, %lld walked, %lld updated, %lld left, %lld copied\n",
              static_cast<long long>(a[0].found), static_cast<long long>(a[0].walked),
              static_cast<long long>(a[0].updated), static_cast<long long>(a[0].after_delete.count),
              static_cast<long long>(a[0].copied));
  std::fflush(stdout);
  if (!keep) std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int64_t> sizes = {10000, 100000};
  int finds = 10000;
  std::string dir;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--sizes=", 0) == 0) {
      sizes.clear();
      std::string list = a.substr(8);
      size_t pos = 0;
      while (pos < list.size()) {
        size_t comma = list.find(',', pos);
        std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        long long v = std::atoll(item.c_str());
        if (v <= 0) die("bad size", item);
        sizes.push_back(v);
        pos = comma == std::string::npos ? list.size() : comma + 1;
      }
    } else if (a.rfind("--finds=", 0) == 0) {
      finds = std::atoi(a.c_str() + 8);
    } else if (a.rfind("--dir=", 0) == 0) {
      dir = a.substr(6);
    } else if (a.rfind("--systems=", 0) == 0) {
      std::string list = a.substr(10);
      g_run[0] = list.find("engine") != std::string::npos;
      g_run[1] = list.find("sqlite512") != std::string::npos;
      g_run[2] = list.find("sqlitedef") != std::string::npos;
    } else if (a.rfind("--buffers=", 0) == 0) {
      g_buffers = std::atoi(a.c_str() + 10);
    } else if (a == "--readahead") {
      g_readahead = true;
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: db_bench [--sizes=10000,100000] [--finds=10000] [--dir=DIR] [--keep]\n"
                           "                [--systems=engine,sqlite512,sqlitedef] [--buffers=22] [--readahead]\n");
      return 2;
    }
  }
  bool own_dir = dir.empty();
  if (own_dir) {
    char tmpl[] = "/tmp/kbXXXXXX";
    if (!mkdtemp(tmpl)) die("mkdtemp", "/tmp");
    dir = tmpl;
  }
  dir = std::filesystem::absolute(dir).string();
  dos_reset_drives();
  ReadAheadFileOps readahead;
  CountingFileOps counter(g_readahead ? static_cast<FileOps*>(&readahead) : file_ops_posix());
  g_counter = &counter;
  file_ops_set(&counter);
  for (int64_t n : sizes) run_size(n, finds, dir, keep);
  if (own_dir && !keep) std::filesystem::remove_all(dir);
  file_ops_set(nullptr);
  return 0;
}
