// Benchmark of the database engine against SQLite on catalogue-shaped data:
// the catalogue's 27 text fields and its 11 indexes, records of diskettes
// (one header record and fifteen file records each, the file records
// carrying their diskette's number and tray).
//
//   db_bench [--sizes=10000,100000,1000000] [--full-up-to=100000] [--reps=3]
//            [--finds=10000] [--dir=DIR] [--journal-cost | --diskette-cost | --lock-contrast]
//
// --diskette-cost stores diskettes of 150 files (151 records) into a new
// catalogue, each as one transaction against 151 separate calls, with the
// journal on and sync off and on, and gives the median time per diskette.
//
// --journal-cost runs the engine alone, with and without its rollback
// journal (at 22 and 4,000 buffers), and gives the cost of each phase.
//
// --lock-contrast runs the engine beside SQLite in both locking modes:
// exclusive (the main table's: the file locked for the connection's life)
// and normal (locks taken and given back by every statement, so that
// readers in other processes work beside the writer, as beside the engine).
//
// Every system runs in a process of its own (so its memory figure is that
// process's peak), three times in rotating order; the table gives the
// median time of each phase with the spread (slowest minus fastest, in per
// cent of the median), the engine's time over SQLite's at equal memory
// (22 buffers of 512 bytes against page_size 512 / cache_size 22; 4,000
// buffers against SQLite's default pages and cache), the peak resident
// memory of each process, and its own memory apart from the pages of the
// files it maps (the system's page cache, which reads fill as well). Both systems do the same work with the same
// durability: one call (the engine) or one autocommit statement (SQLite)
// per operation, a rollback journal on both sides (the engine's own, which
// saves the old bytes of every change and clears its header at the end of
// each call, against SQLite's journal_mode=PERSIST, which saves old pages
// and wipes the journal's header at commit), no sync. SQLite with one transaction per phase
// is shown beside them as a contrast. Every phase's result is checked equal
// in all systems, and the engine's files pass the integrity check. Sizes
// above --full-up-to run the add and walk phases only.
//
// Internally the same program runs one system at one size:
//   db_bench --one --system=engine|sqlite --n=N [--buffers=B | --small]
//            [--txn] [--finds=F] [--dir=DIR] [--phases=all|addwalk] [--journal=off]
//            [--locking=exclusive|normal]
// and prints "time PHASE SECONDS", "answer NAME VALUE" and "calls ..." lines.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_check.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"

namespace {

// ------------------------------------------------------------ the schema

constexpr int kFields = 27;
// The order must match enum F, whose values index this table as well as every Record. The null at
// the end closes the list for db_create, which is given no count.
const char* const kFieldNames[kFields + 1] = {
    "diskno", "disktray", "disktitle", "disk_cat", "disk_sub", "datemo",   "dateda",    "dateyr",  "volumeid",
    "no_files", "no_dir", "used",      "avail",    "filename", "type",     "date",      "time",    "size",
    "read",   "hidden",   "system",    "archive",  "labeldate", "comment1", "comment2", "header", "rec_type",
    nullptr};
// The values are positions in kFieldNames and in a Record, so a field added or moved here must be
// added or moved there too.
enum F {
  kDiskno, kDisktray, kDisktitle, kDiskCat, kDiskSub, kDatemo, kDateda, kDateyr, kVolumeid, kNoFiles, kNoDir,
  kUsed, kAvail, kFilename, kType, kDate, kTime, kSize, kRead, kHidden, kSystem, kArchive, kLabeldate,
  kComment1, kComment2, kHeader, kRecType
};

// The fields stand in key order, the first one counting most. Both systems build their indexes
// from these definitions, so a change here reaches the engine and SQLite alike.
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
constexpr int kDisketteFiles = 150;  // the file records of one diskette in --diskette-cost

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
    // The result is bits 16 to 47 of the mixed word.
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
  // Record 35 gives d = 2 and j = 3: the third diskette's third file record. j = 0 is the
  // diskette's header record.
  int64_t d = i / kPerDisk, j = i % kPerDisk;
  // A header record draws from rd and a file record from rf, so any record can be made alone,
  // without those before it. Each draw moves its generator on: a draw added or removed below
  // changes all the values drawn after it, and with them the data set.
  Mix rd(static_cast<uint64_t>(d) * 2654435761u + 12345);
  Mix rf(static_cast<uint64_t>(i) * 2246822519u + 777);
  Record r(kFields);
  // The pair is different for each diskette although the number repeats: record 15984 opens
  // diskette 999, which gets number 1 in tray 2, while diskette 0 has number 1 in tray 1.
  r[kDiskno] = std::to_string(d % 999 + 1);
  r[kDisktray] = std::to_string(d / 999 + 1);
  char buf[80];
  if (j == 0) {
    std::string title;
    for (int w = 0; w < 3; ++w) title += std::string(w ? " " : "") + words[rd() % 15];
    // Three times the longest word with two blanks makes 32 characters, so the cut at 30 does take
    // effect.
    r[kDisktitle] = title.substr(0, 30);
    r[kDiskCat] = cats[rd() % 14];
    r[kDiskSub] = subs[rd() % 18];
    int mo = 1 + static_cast<int>(rd() % 12), da = 1 + static_cast<int>(rd() % 28),
        yr = 85 + static_cast<int>(rd() % 10);
    // About one diskette in five has no volume label; its three date fields then stay empty,
    // although the date was drawn.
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
    // The header claims 15, 14 or 13 files, while fifteen file records follow it in a full group.
    r[kNoFiles] = std::to_string(kPerDisk - 1 - static_cast<int>(rd() % 3));
    r[kNoDir] = std::to_string(rd() % 3);
    long used = static_cast<long>(rd() % 1400000);
    r[kUsed] = std::to_string(used);
    // used stays below 1,400,000, so the difference is at least 57,665 and needs no sign.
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
    // One of the eleven extensions is empty; such a name gets no dot either.
    r[kFilename] = *ext ? name + "." + ext : name;
    bool dir = rf() % 12 == 0;
    r[kType] = dir ? "Directory" : "File";
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", 1 + static_cast<int>(rf() % 12),
                  1 + static_cast<int>(rf() % 28), 85 + static_cast<int>(rf() % 12));
    r[kDate] = buf;
    int h = static_cast<int>(rf() % 24);
    // Hours 0 and 12 are both written as 00, told apart by the letter: hour 15 gives "03:.. pm",
    // hour 12 "00:.. pm".
    std::snprintf(buf, sizeof buf, "%02d:%02d %cm", h % 12, static_cast<int>(rf() % 60), h >= 12 ? 'p' : 'a');
    r[kTime] = buf;
    if (dir) {
      r[kSize] = "<DIR>";
    } else {
      // The size is filled with zeros to eight digits, 1234 becoming 00001234, so that sizes
      // compared as texts sort by value.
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

// The indexes of both systems ignore letter case, so the checksums must ignore it too. Only the
// letters A to Z are folded, as SQLite's NOCASE does.
uint8_t fold(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

// Takes the running hash and returns it with one more text mixed in, so calls can be chained over
// several fields. The 0xFF step marks the end of a text: without it "ab" followed by "c" would
// hash like "a" followed by "bc".
uint64_t fnv(uint64_t h, const char* s) {
  for (; *s; ++s) h = (h ^ fold(static_cast<uint8_t>(*s))) * 1099511628211ull;
  return (h ^ 0xFF) * 1099511628211ull;
}

// Order-independent checksum of a set of records.
struct Content {
  int64_t count = 0;
  uint64_t sum = 0;
  // Each record is hashed by itself from the same start value and the hashes are added up,
  // wrapping at 64 bits. A sum does not depend on the order in which a system returns its records.
  // A null field counts as an empty one, since SQLite may give null where the engine gives "".
  void add(const char* const* f) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < kFields; ++i) h = fnv(h, f[i] ? f[i] : "");
    ++count;
    sum += h;
  }
  // The text must hold no blank: run_child reads an answer as a single word.
  std::string text() const { return std::to_string(count) + ":" + std::to_string(sum); }
};

// Checksum of a sequence of keys in order (equal keys hash alike, so the
// order among them does not count).
struct KeyOrder {
  int64_t count = 0;
  uint64_t h = 1469598103934665603ull;
  // One hash runs on through all the keys, so two keys in swapped places change the result. Only
  // the fields of the index enter it, and the 0x1F step closes each key.
  void add(const IndexDef& d, const char* const* f) {
    for (int i : d.fields) h = fnv(h, f[i] ? f[i] : "");
    h = (h ^ 0x1F) * 1099511628211ull;
    ++count;
  }
  std::string text() const { return std::to_string(count) + ":" + std::to_string(h); }
};

// In a child run the exit status 1 also stops the parent, because run_child accepts nothing but
// status 0.
[[noreturn]] void die(const char* what, const std::string& detail) {
  std::fprintf(stderr, "db_bench: %s: %s\n", what, detail.c_str());
  std::exit(1);
}

// Reads the high-water mark of resident memory from Linux's /proc. The result is -1 when the file
// cannot be opened or has no such line.
long peak_kb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  long kb = -1;
  char line[256];
  while (f && std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  if (f) std::fclose(f);
  return kb;
}

// The process's own memory now (anonymous and shared-memory pages, without
// the file pages it maps), and the largest seen at the end of a phase.
long g_own_peak_kb = 0;
void sample_own() {
  FILE* f = std::fopen("/proc/self/status", "r");
  long kb = 0;
  char line[256];
  while (f && std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "RssAnon:", 8) == 0 || std::strncmp(line, "RssShmem:", 9) == 0)
      kb += std::atol(std::strchr(line, ':') + 1);
  if (f) std::fclose(f);
  g_own_peak_kb = std::max(g_own_peak_kb, kb);
}

// The steady clock does not jump when the system time is set. Its zero point means nothing, so
// only differences between two calls are used.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Counts the engine's file calls, apart for data files and index files.
class CountingFileOps : public FileOpsWrapper {
 public:
  explicit CountingFileOps(FileOps* below) : FileOpsWrapper(below) {}
  int64_t dat_reads = 0, dat_writes = 0, idx_reads = 0, idx_writes = 0;
  // The kind of a file is known only by its name, here at the open, so it is kept by descriptor
  // for the reads and writes that follow. Descriptors are used again after a close; the entry is
  // therefore written anew at every successful open, also when it is false.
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
    // The call is counted before it is passed on, so a failed read counts as well.
    ++(idx(fd) ? idx_reads : dat_reads);
    return target_->read_at(fd, offset, buf, n, got);
  }
  int write_at(int fd, int64_t offset, const void* buf, size_t n) override {
    ++(idx(fd) ? idx_writes : dat_writes);
    return target_->write_at(fd, offset, buf, n);
  }

 private:
  // A descriptor without an entry counts as a data file, as does any file whose name does not end
  // in .IDX.
  bool idx(int fd) const {
    return fd >= 0 && static_cast<size_t>(fd) < is_idx_.size() && is_idx_[static_cast<size_t>(fd)];
  }
  std::vector<bool> is_idx_;
};

// ---------------------------------------------------------- one system

struct Workload {
  int64_t n = 0;
  bool all = true;                    // every phase, or add and walk only
  std::vector<int64_t> find_ids;      // records searched by Idex1
  std::vector<int64_t> update_disks;  // distinct diskettes whose comment changes
};

// Draws the work from a fixed seed, so that each child process, started with the same n and finds,
// searches and updates the same records. n must be above 0 when finds is, since it is the divisor
// of the draw. find_ids may hold a record twice.
Workload make_workload(int64_t n, int finds, bool all) {
  Workload w;
  w.n = n;
  w.all = all;
  std::mt19937 rng(42);
  for (int i = 0; i < finds; ++i) w.find_ids.push_back(static_cast<int64_t>(rng() % static_cast<uint64_t>(n)));
  // Rounded up for a last diskette that is not full: 10,000 records make 625 diskettes, 10,001
  // make 626.
  int64_t disks = (n + kPerDisk - 1) / kPerDisk;
  std::vector<int64_t> d(static_cast<size_t>(disks));
  for (int64_t i = 0; i < disks; ++i) d[static_cast<size_t>(i)] = i;
  std::shuffle(d.begin(), d.end(), rng);
  // Cutting a shuffled list of all diskettes gives distinct ones in random order. With 10,000
  // finds and 10,000 records all 625 are updated.
  d.resize(static_cast<size_t>(std::min<int64_t>(disks, finds)));
  w.update_disks = d;
  return w;
}

// The new label comment fits the catalogue's 55 characters, and is longer
// than the old one, so the record grows.
std::string update_comment(int64_t d) {
  // The fixed words take 46 characters, which leaves nine digits for d before the limit is passed.
  return "Relabelled " + std::to_string(d) + ": checked, cleaned and sorted again";
}

// What one run prints: phase times, answers to compare, the engine's calls.
struct Out {
  // Each line is a kind, a name and a value parted by blanks, which is the form run_child takes
  // apart. The names must be the same in engine_run and sqlite_run, or the comparison fails.
  void time(const char* phase, double secs) { std::printf("time %s %.6f\n", phase, secs); }
  void answer(const std::string& name, const std::string& v) { std::printf("answer %s %s\n", name.c_str(), v.c_str()); }
};

// The pointers lead to the static field names, so the list stays good after the call. The closing
// null tells idx_create where the key ends.
std::vector<const char*> field_list(const IndexDef& d) {
  std::vector<const char*> f;
  for (int i : d.fields) f.push_back(kFieldNames[i]);
  f.push_back(nullptr);
  return f;
}

void engine_run(const Workload& w, const std::string& dir, CountingFileOps* counter) {
  Out out;
  auto ck = [](int rc, const char* what) {
    if (rc < 0 && rc != kAtEnd && rc != kAtBegin) die(what, db_error_text(db_errno));
  };
  const std::string name = dir + "/bench", copy = dir + "/benchcp";
  auto open = [](const std::string& n) {
    DbHandle* db = db_open(n.c_str());
    if (!db) die("db_open", db_error_text(db_errno));
    return db;
  };
  auto index = [](DbHandle* db, const char* n) {
    IndexHandle* ix = idx_lookup(db, n);
    if (!ix) die("idx_lookup", n);
    return ix;
  };
  int64_t calls0 = 0, io0[4] = {};
  auto phase_end = [&](const char* phase, double t0) {
    out.time(phase, now() - t0);
    sample_own();
    int64_t c = counter->dat_reads + counter->dat_writes + counter->idx_reads + counter->idx_writes;
    std::printf("calls %s %lld\n", phase, static_cast<long long>(c - calls0));
    std::printf("io %s DB reads %lld writes %lld, IDX reads %lld writes %lld\n", phase,
                static_cast<long long>(counter->dat_reads - io0[0]), static_cast<long long>(counter->dat_writes - io0[1]),
                static_cast<long long>(counter->idx_reads - io0[2]), static_cast<long long>(counter->idx_writes - io0[3]));
    calls0 = c;
  };
  auto phase_start = [&]() {
    calls0 = counter->dat_reads + counter->dat_writes + counter->idx_reads + counter->idx_writes;
    io0[0] = counter->dat_reads, io0[1] = counter->dat_writes, io0[2] = counter->idx_reads, io0[3] = counter->idx_writes;
    return now();
  };
  std::vector<const char*> vals(kFields);
  std::vector<char*> fields(kFields + 1);
  std::vector<char> buf(1024);
  auto read = [&](DbHandle* db, IndexHandle* ix) {
    ck(db_read(db, ix, fields.data(), buf.data(), static_cast<int>(buf.size())), "db_read");
  };

  DbHandle* db = db_create(name.c_str(), 512, kFieldNames);
  if (!db) die("db_create", db_error_text(db_errno));
  for (const IndexDef& d : kIndexes) ck(idx_create(db, d.name, field_list(d).data()), "idx_create");
  double t = phase_start();
  for (int64_t i = 0; i < w.n; ++i) {
    Record r = make_record(i);
    for (int f = 0; f < kFields; ++f) vals[static_cast<size_t>(f)] = r[static_cast<size_t>(f)].c_str();
    ck(db_add(db, nullptr, vals.data()), "db_add");
  }
  phase_end("add", t);

  IndexHandle* i4 = index(db, "Idex4");
  t = phase_start();
  uint64_t h = 1469598103934665603ull;
  int64_t walked = 0;
  for (int rc = idx_first(db, i4); rc == 1; rc = idx_next(db, i4)) {
    read(db, i4);
    h = fnv(fnv(h, fields[kFilename]), fields[kDiskno]);
    ++walked;
  }
  phase_end("walk", t);
  out.answer("walk", std::to_string(walked) + ":" + std::to_string(h));
  if (!w.all) {
    ck(db_close(db), "db_close");
    return;
  }

  IndexHandle* i1 = index(db, "Idex1");
  int64_t found = 0;
  t = phase_start();
  for (int64_t id : w.find_ids) {
    Record r = make_record(id);
    const char* key[] = {r[kDiskno].c_str(), r[kDisktray].c_str(), r[kHeader].c_str()};
    int rc = idx_find(db, i1, key);
    ck(rc, "idx_find");
    if (rc == kFoundExact) {
      read(db, i1);
      if (r[kDiskno] == fields[kDiskno] && r[kDisktray] == fields[kDisktray]) ++found;
    }
  }
  phase_end("find", t);
  out.answer("find", std::to_string(found));

  int64_t updated = 0;
  t = phase_start();
  for (int64_t d : w.update_disks) {
    Record r = make_record(d * kPerDisk);
    const char* key[] = {r[kDiskno].c_str(), r[kDisktray].c_str(), "H"};
    if (idx_find(db, i1, key) != kFoundExact) continue;
    read(db, i1);
    std::string c = update_comment(d);
    for (int f = 0; f < kFields; ++f) vals[static_cast<size_t>(f)] = fields[static_cast<size_t>(f)];
    vals[kComment1] = c.c_str();
    ck(db_update(db, i1, vals.data()), "db_update");
    ++updated;
  }
  phase_end("update", t);
  out.answer("update", std::to_string(updated));

  // Every other record in Idex1 order.
  t = phase_start();
  for (int rc = idx_first(db, i1); rc == 1;) {
    ck(db_delete(db, i1), "db_delete");
    if (idx_state(i1) != 1) break;
    rc = idx_next(db, i1);
  }
  phase_end("delete", t);
  ck(db_close(db), "db_close");
  auto content = [&](const std::string& n) {
    DbHandle* x = open(n);
    IndexHandle* phys = index(x, kPhysicalIndexName);
    Content c;
    for (int rc = idx_first(x, phys); rc == 1; rc = idx_next(x, phys)) {
      read(x, phys);
      c.add(fields.data());
    }
    ck(db_close(x), "db_close");
    return c.text();
  };
  out.answer("delete", content(name));

  t = phase_start();
  ck(db_copy(name.c_str(), copy.c_str(), nullptr, 0), "db_copy");
  phase_end("copy", t);
  out.answer("copy", content(copy));

  t = phase_start();
  db = open(copy);
  ck(db_new_index_file(db, 512, 1), "db_new_index_file");
  for (const IndexDef& d : kIndexes) ck(idx_create(db, d.name, field_list(d).data()), "idx_create");
  ck(db_close(db), "db_close");
  phase_end("rebuild", t);
  db = open(copy);
  for (const IndexDef& d : kIndexes) {
    IndexHandle* ix = index(db, d.name);
    KeyOrder k;
    for (int rc = idx_first(db, ix); rc == 1; rc = idx_next(db, ix)) {
      read(db, ix);
      k.add(d, fields.data());
    }
    out.answer(std::string("rebuilt-") + d.name, k.text());
  }
  ck(db_close(db), "db_close");
}

// SQLite's locking mode: exclusive (the file locked for the connection's
// life, readers kept out), as in the main table; or normal (a lock per
// statement in autocommit, so that readers in other processes work beside
// the writer, as they do beside the engine), in --lock-contrast.
bool g_sql_exclusive = true;
std::string sql_locking(const std::string& schema) {
  return "PRAGMA " + schema + "locking_mode=" + (g_sql_exclusive ? "EXCLUSIVE" : "NORMAL") + ";";
}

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
    exec("PRAGMA journal_mode=PERSIST; PRAGMA synchronous=OFF; " + sql_locking(""));
  }
  void close() {
    sqlite3_close(db);
    db = nullptr;
  }
  void step(sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) die("sqlite3_step", sqlite3_errmsg(db));
    sqlite3_reset(st);
  }
  const char* text(sqlite3_stmt* st, int col) { return reinterpret_cast<const char*>(sqlite3_column_text(st, col)); }
};

std::string columns(const IndexDef& d) {
  std::string cols;
  for (int f : d.fields) cols += std::string(cols.empty() ? "" : ", ") + kFieldNames[f];
  return cols;
}

// schema is empty for the main database or "c." for the attached copy.
void sql_schema(Sql& s, const std::string& schema) {
  std::string cols;
  // Every column compares without letter case, like the engine's keys.
  for (int f = 0; f < kFields; ++f) cols += std::string(f ? ", " : "") + kFieldNames[f] + " TEXT COLLATE NOCASE";
  s.exec("CREATE TABLE " + schema + "cat(" + cols + ")");
  // The index name carries the schema and the table name does not: SQLite looks for the table in
  // the schema of the index.
  for (const IndexDef& d : kIndexes)
    s.exec("CREATE INDEX " + schema + d.name + " ON cat(" + columns(d) + ")");
}

// Reads every column of the current row into f.
void row_fields(Sql& s, sqlite3_stmt* st, std::vector<const char*>* f) {
  for (int i = 0; i < kFields; ++i) (*f)[static_cast<size_t>(i)] = s.text(st, i);
}

void sqlite_run(const Workload& w, const std::string& dir, bool small, bool txn) {
  Out out;
  const std::string path = dir + "/bench.sqlite", copy = dir + "/copy.sqlite", vac = dir + "/vacuum.sqlite";
  Sql s;
  s.open(path, small);
  sql_schema(s, "");
  // In autocommit every statement is a transaction of its own; with txn a
  // phase is one.
  auto begin = [&] {
    if (txn) s.exec("BEGIN");
    return now();
  };
  auto end = [&](const char* phase, double t0) {
    if (txn) s.exec("COMMIT");
    out.time(phase, now() - t0);
    sample_own();
  };
  std::vector<const char*> f(kFields);
  std::string qs;
  for (int i = 0; i < kFields; ++i) qs += i ? ",?" : "?";
  sqlite3_stmt* ins = s.prepare("INSERT INTO cat VALUES(" + qs + ")");
  double t = begin();
  for (int64_t i = 0; i < w.n; ++i) {
    Record r = make_record(i);
    for (int c = 0; c < kFields; ++c) sqlite3_bind_text(ins, c + 1, r[static_cast<size_t>(c)].c_str(), -1, SQLITE_TRANSIENT);
    s.step(ins);
  }
  end("add", t);
  sqlite3_finalize(ins);

  sqlite3_stmt* walk = s.prepare("SELECT * FROM cat INDEXED BY Idex4 ORDER BY filename, rec_type");
  t = begin();
  uint64_t h = 1469598103934665603ull;
  int64_t walked = 0;
  while (sqlite3_step(walk) == SQLITE_ROW) {
    row_fields(s, walk, &f);
    h = fnv(fnv(h, f[kFilename]), f[kDiskno]);
    ++walked;
  }
  sqlite3_reset(walk);
  end("walk", t);
  sqlite3_finalize(walk);
  out.answer("walk", std::to_string(walked) + ":" + std::to_string(h));
  if (!w.all) {
    s.close();
    return;
  }

  sqlite3_stmt* find = s.prepare("SELECT * FROM cat WHERE diskno=? AND disktray=? AND header=? LIMIT 1");
  int64_t found = 0;
  t = begin();
  for (int64_t id : w.find_ids) {
    Record r = make_record(id);
    sqlite3_bind_text(find, 1, r[kDiskno].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(find, 2, r[kDisktray].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(find, 3, r[kHeader].c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(find) == SQLITE_ROW) {
      row_fields(s, find, &f);
      if (r[kDiskno] == f[kDiskno] && r[kDisktray] == f[kDisktray]) ++found;
    }
    sqlite3_reset(find);
  }
  end("find", t);
  sqlite3_finalize(find);
  out.answer("find", std::to_string(found));

  sqlite3_stmt* upd = s.prepare("UPDATE cat SET comment1=? WHERE diskno=? AND disktray=? AND header='H'");
  int64_t updated = 0;
  t = begin();
  for (int64_t d : w.update_disks) {
    Record r = make_record(d * kPerDisk);
    std::string c = update_comment(d);
    sqlite3_bind_text(upd, 1, c.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(upd, 2, r[kDiskno].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(upd, 3, r[kDisktray].c_str(), -1, SQLITE_TRANSIENT);
    s.step(upd);
    updated += sqlite3_changes(s.db);
  }
  end("update", t);
  sqlite3_finalize(upd);
  out.answer("update", std::to_string(updated));

  // Every other record in Idex1 order, equal keys in insertion order as
  // the engine keeps them (by record address).
  t = begin();
  std::vector<int64_t> ids;
  sqlite3_stmt* sel = s.prepare("SELECT rowid FROM cat INDEXED BY Idex1 ORDER BY diskno, disktray, header, rowid");
  bool take = true;
  while (sqlite3_step(sel) == SQLITE_ROW) {
    if (take) ids.push_back(sqlite3_column_int64(sel, 0));
    take = !take;
  }
  sqlite3_finalize(sel);
  sqlite3_stmt* del = s.prepare("DELETE FROM cat WHERE rowid=?");
  for (int64_t id : ids) {
    sqlite3_bind_int64(del, 1, id);
    s.step(del);
  }
  sqlite3_finalize(del);
  end("delete", t);
  auto content = [&](Sql& x, const std::string& table) {
    sqlite3_stmt* all = x.prepare("SELECT * FROM " + table);
    Content c;
    while (sqlite3_step(all) == SQLITE_ROW) {
      row_fields(x, all, &f);
      c.add(f.data());
    }
    sqlite3_finalize(all);
    return c.text();
  };
  out.answer("delete", content(s, "cat"));

  // The copy: a new file with the 11 indexes, filled in rowid order.
  t = now();
  s.exec("ATTACH '" + copy + "' AS c");
  if (small) s.exec("PRAGMA c.page_size=512; PRAGMA c.cache_size=22;");
  s.exec("PRAGMA c.journal_mode=PERSIST; PRAGMA c.synchronous=OFF; " + sql_locking("c."));
  if (txn) s.exec("BEGIN");
  sql_schema(s, "c.");
  s.exec("INSERT INTO c.cat SELECT * FROM main.cat ORDER BY rowid");
  if (txn) s.exec("COMMIT");
  s.exec("DETACH c");
  out.time("copy", now() - t);
  t = now();
  s.exec("VACUUM INTO '" + vac + "'");
  out.time("vacuum-into", now() - t);
  s.close();
  s.open(copy, small);
  out.answer("copy", content(s, "cat"));

  t = begin();
  for (const IndexDef& d : kIndexes) s.exec(std::string("DROP INDEX ") + d.name);
  for (const IndexDef& d : kIndexes) s.exec(std::string("CREATE INDEX ") + d.name + " ON cat(" + columns(d) + ")");
  end("rebuild", t);
  for (const IndexDef& d : kIndexes) {
    sqlite3_stmt* st = s.prepare("SELECT * FROM cat INDEXED BY " + std::string(d.name) + " ORDER BY " + columns(d));
    KeyOrder k;
    while (sqlite3_step(st) == SQLITE_ROW) {
      row_fields(s, st, &f);
      k.add(d, f.data());
    }
    sqlite3_finalize(st);
    out.answer(std::string("rebuilt-") + d.name, k.text());
  }
  s.close();
}

// ------------------------------------------------------------ the table

struct System {
  const char* label;
  bool engine;
  int buffers;  // engine
  bool small;   // SQLite at 512-byte pages and 22 pages of cache
  bool txn;     // SQLite: one transaction per phase (the contrast)
  bool no_journal = false;  // engine without its rollback journal
  bool normal_lock = false;  // SQLite: locking_mode=NORMAL (the lock contrast)
};
const System kSystems[] = {
    {"engine 22", true, 22, false, false},
    {"SQLite 512/22", false, 0, true, false},
    {"engine 4000", true, 4000, false, false},
    {"SQLite default", false, 0, false, false},
    {"SQLite default, 1 txn/phase", false, 0, false, true},
};
constexpr int kSystemCount = sizeof kSystems / sizeof kSystems[0];
// The order of the table's rows. The names must be those that the runs print; a phase for which no
// run gave a time is left out of the table.
const char* const kPhases[] = {"add", "walk", "find", "update", "delete", "copy", "vacuum-into", "rebuild"};

struct RunResult {
  std::map<std::string, double> times;
  std::map<std::string, std::string> answers;
  std::map<std::string, long long> calls;
  long peak_kb = 0;
  long own_kb = 0;
};

// Runs this program with args in a child process and reads what it prints.
RunResult run_args(std::vector<std::string> args, const char* label) {
  int fds[2];
  if (pipe(fds) != 0) die("pipe", "");
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char b[4096];
  ssize_t k;
  while ((k = read(fds[0], b, sizeof b)) > 0) text.append(b, static_cast<size_t>(k));
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    die("a run failed", label);
  RunResult r;
  std::istringstream in(text);
  std::string kind, name;
  while (in >> kind >> name) {
    if (kind == "time") in >> r.times[name];
    else if (kind == "answer") in >> r.answers[name];
    else if (kind == "calls") in >> r.calls[name];
    else if (kind == "peak") in >> r.peak_kb;
    else if (kind == "own") in >> r.own_kb;
    std::string rest;
    std::getline(in, rest);
  }
  return r;
}

// Runs one system at one size in a child process of this program.
RunResult run_child(const char* self, const System& sys, int64_t n, int finds, bool all, const std::string& dir) {
  std::vector<std::string> args = {self, "--one", std::string("--system=") + (sys.engine ? "engine" : "sqlite"),
                                   "--n=" + std::to_string(n), "--finds=" + std::to_string(finds),
                                   "--dir=" + dir, std::string("--phases=") + (all ? "all" : "addwalk")};
  if (sys.engine) args.push_back("--buffers=" + std::to_string(sys.buffers));
  if (sys.small) args.push_back("--small");
  if (sys.txn) args.push_back("--txn");
  if (sys.no_journal) args.push_back("--journal=off");
  if (!sys.engine) args.push_back(sys.normal_lock ? "--locking=normal" : "--locking=exclusive");
  return run_args(std::move(args), sys.label);
}

// Stores disks diskettes of one header and 150 file records each into a new
// catalogue, each diskette as one transaction (txn) or as 151 separate
// calls; the program's pool of 1000 buffers, the journal on, sync as given.
// Prints "time store SECONDS" and "answer records N".
void diskette_run(const std::string& dir, int disks, bool txn, bool sync) {
  auto ck = [](int rc, const char* what) {
    if (rc < 0) die(what, db_error_text(db_errno));
  };
  const std::string name = dir + "/bench";
  DbHandle* db = db_create(name.c_str(), 512, kFieldNames);
  if (!db) die("db_create", db_error_text(db_errno));
  for (const IndexDef& d : kIndexes) ck(idx_create(db, d.name, field_list(d).data()), "idx_create");
  db_set_sync(sync ? 1 : 0);
  std::vector<const char*> vals(kFields);
  const double t = now();
  for (int d = 0; d < disks; ++d) {
    if (txn) ck(db_begin(), "db_begin");
    for (int j = 0; j <= kDisketteFiles; ++j) {
      Record r = make_record(static_cast<int64_t>(d) * kPerDisk + (j == 0 ? 0 : 1 + (j - 1) % (kPerDisk - 1)));
      if (j > 0) {
        char file[16];
        std::snprintf(file, sizeof file, "F%03d.DAT", j);
        r[kFilename] = file;
      }
      for (int f = 0; f < kFields; ++f) vals[static_cast<size_t>(f)] = r[static_cast<size_t>(f)].c_str();
      ck(db_add(db, nullptr, vals.data()), "db_add");
    }
    if (txn) ck(db_commit(), "db_commit");
  }
  std::printf("time store %.6f\n", now() - t);
  db_set_sync(0);
  IndexHandle* phys = idx_lookup(db, "Idex1");
  long long records = 0;
  for (int r = idx_first(db, phys); r == 1; r = idx_next(db, phys)) ++records;
  std::printf("answer records %lld\n", records);
  ck(db_close(db), "db_close");
}

// Sorts a copy of its own. An even count gives the mean of the middle two: 1, 2, 4 and 9 give 3.
// At least one value is needed.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

void run_size(const char* self, int64_t n, int finds, bool all, int reps, const std::string& base) {
  std::vector<std::vector<RunResult>> res(kSystemCount);
  for (int rep = 0; rep < reps; ++rep) {
    for (int k = 0; k < kSystemCount; ++k) {
      int s = (k + rep) % kSystemCount;  // rotating order
      std::string dir = base + "/r" + std::to_string(s);
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      res[static_cast<size_t>(s)].push_back(run_child(self, kSystems[s], n, finds, all, dir));
      if (kSystems[s].engine) {
        // The engine's files come out sound (checked after the run).
        for (const char* db : {"/bench", "/benchcp"}) {
          if (!all && std::string(db) == "/benchcp") continue;
          DbCheckReport rep_;
          if (db_check((dir + db).c_str(), &rep_) != 0) die("integrity check", "\n" + db_check_format(rep_));
        }
      }
      std::filesystem::remove_all(dir);
    }
  }
  // Every run of every system gives the same answers.
  const auto& want = res[0][0].answers;
  for (int s = 0; s < kSystemCount; ++s)
    for (const RunResult& r : res[static_cast<size_t>(s)])
      for (const auto& [name, v] : want) {
        auto it = r.answers.find(name);
        if (it == r.answers.end() || it->second != v)
          die("results differ", std::string(kSystems[s].label) + ", " + name + ": " +
                                    (it == r.answers.end() ? "missing" : it->second) + " against " + v);
      }
  auto med = [&](int s, const char* p, double* spread) {
    std::vector<double> v;
    for (const RunResult& r : res[static_cast<size_t>(s)])
      if (r.times.count(p)) v.push_back(r.times.at(p));
    if (v.empty()) return -1.0;
    double m = median(v);
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    *spread = m > 0 ? 100.0 * (*hi - *lo) / m : 0;
    return m;
  };
  std::printf("\n### %lld records (%lld diskettes), %d runs of each system\n\n", static_cast<long long>(n),
              static_cast<long long>((n + kPerDisk - 1) / kPerDisk), reps);
  std::printf("| phase | engine 22 | SQLite 512/22 | ratio | engine 4000 | SQLite default | ratio | SQLite default, 1 txn/phase |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const char* p : kPhases) {
    double sp[kSystemCount] = {}, m[kSystemCount];
    bool any = false;
    for (int s = 0; s < kSystemCount; ++s) {
      m[s] = med(s, p, &sp[s]);
      any = any || m[s] >= 0;
    }
    if (!any) continue;
    auto cell = [&](int s) {
      char b[64];
      if (m[s] < 0) return std::string("–");
      std::snprintf(b, sizeof b, "%.3f s ±%.0f%%", m[s], sp[s] / 2);
      return std::string(b);
    };
    auto ratio = [&](int e, int q) {
      char b[32];
      if (m[e] < 0 || m[q] <= 0) return std::string("–");
      std::snprintf(b, sizeof b, "%.2f", m[e] / m[q]);
      return std::string(b);
    };
    std::string label = p;
    if (std::string(p) == "vacuum-into") label = "copy by VACUUM INTO (SQLite only)";
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", label.c_str(), cell(0).c_str(), cell(1).c_str(),
                ratio(0, 1).c_str(), cell(2).c_str(), cell(3).c_str(), ratio(2, 3).c_str(), cell(4).c_str());
  }
  auto memory_row = [&](const char* label, long RunResult::*field) {
    std::printf("| %s |", label);
    for (int s = 0; s < kSystemCount; ++s) {
      std::vector<double> v;
      for (const RunResult& r : res[static_cast<size_t>(s)]) v.push_back(static_cast<double>(r.*field));
      std::printf(" %.1f MB |", median(v) / 1024.0);
      if (s == 1 || s == 3) std::printf(" |");
    }
    std::printf("\n");
  };
  memory_row("peak memory of the process", &RunResult::peak_kb);
  // The engine's figure above counts the pages of its files it maps: the
  // system's page cache, which SQLite's reads fill as well.
  memory_row("largest own memory at a phase's end (mapped file pages apart)", &RunResult::own_kb);
  // Operations per phase: records added and walked, finds, updates, and
  // the half of the records that is deleted, copied and re-indexed.
  const int64_t disks = (n + kPerDisk - 1) / kPerDisk;
  const std::map<std::string, int64_t> ops = {{"add", n},          {"walk", n},       {"find", finds},
                                              {"update", std::min<int64_t>(disks, finds)},
                                              {"delete", n / 2},   {"copy", n / 2},   {"rebuild", n / 2}};
  std::printf("\nEngine file-layer calls (reads and writes, of mapped files served without a system call) per operation, 22 / 4000 buffers:");
  for (const char* p : kPhases) {
    if (!res[0][0].calls.count(p)) continue;
    const double k = static_cast<double>(std::max<int64_t>(1, ops.at(p)));
    std::printf(" %s %.1f / %.1f;", p, static_cast<double>(res[0][0].calls[p]) / k,
                static_cast<double>(res[2][0].calls[p]) / k);
  }
  std::printf("\nResults equal in every run of every system:");
  for (const auto& [name, v] : want) std::printf(" %s %s;", name.c_str(), v.c_str());
  std::printf(" engine files pass the integrity check.\n");
  std::fflush(stdout);
}

// Runs each of count systems reps times in rotating order, each in a
// directory of its own under base, and checks that every run gave the
// answers of the first.
std::vector<std::vector<RunResult>> run_rotating(const char* self, const System* systems, int count, int64_t n,
                                                 int finds, bool all, int reps, const std::string& base) {
  std::vector<std::vector<RunResult>> res(static_cast<size_t>(count));
  for (int rep = 0; rep < reps; ++rep)
    for (int k = 0; k < count; ++k) {
      int s = (k + rep) % count;
      std::string dir = base + "/c" + std::to_string(s);
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      res[static_cast<size_t>(s)].push_back(run_child(self, systems[s], n, finds, all, dir));
      std::filesystem::remove_all(dir);
    }
  for (int s = 1; s < count; ++s)
    for (const RunResult& r : res[static_cast<size_t>(s)])
      if (r.answers != res[0][0].answers) die("results differ", systems[s].label);
  return res;
}

// The median time of phase p over the runs of one system; -1 without any.
double median_time(const std::vector<RunResult>& runs, const char* p) {
  std::vector<double> v;
  for (const RunResult& r : runs)
    if (r.times.count(p)) v.push_back(r.times.at(p));
  return v.empty() ? -1.0 : median(v);
}

// The journal's cost: the engine at both pool sizes with its rollback
// journal and without it, in the same rotating runs as the main table.
void run_journal_cost(const char* self, int64_t n, int finds, bool all, int reps, const std::string& base) {
  const System systems[] = {
      {"engine 22, no journal", true, 22, false, false, true},
      {"engine 22", true, 22, false, false, false},
      {"engine 4000, no journal", true, 4000, false, false, true},
      {"engine 4000", true, 4000, false, false, false},
  };
  constexpr int kCount = 4;
  const auto res = run_rotating(self, systems, kCount, n, finds, all, reps, base);
  auto med = [&](int s, const char* p) { return median_time(res[static_cast<size_t>(s)], p); };
  std::printf("\n### Journal cost, %lld records, %d runs of each\n\n", static_cast<long long>(n), reps);
  std::printf("| phase | 22 buffers, no journal | 22 buffers, journal | cost | 4000 buffers, no journal | 4000 buffers, journal | cost |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
  for (const char* p : kPhases) {
    double m[kCount];
    for (int s = 0; s < kCount; ++s) m[s] = med(s, p);
    if (m[0] < 0) continue;
    auto cost = [&](int off, int on) {
      char b[32];
      std::snprintf(b, sizeof b, "%+.0f%%", m[off] > 0 ? 100.0 * (m[on] / m[off] - 1) : 0.0);
      return std::string(b);
    };
    std::printf("| %s | %.3f s | %.3f s | %s | %.3f s | %.3f s | %s |\n", p, m[0], m[1], cost(0, 1).c_str(), m[2], m[3],
                cost(2, 3).c_str());
  }
  std::printf("\nFile calls of the engine (journal included) per %s, no journal / journal, 22 buffers:", "phase");
  for (const char* p : kPhases)
    if (res[0][0].calls.count(p))
      std::printf(" %s %lld / %lld;", p, res[0][0].calls.at(p), res[1][0].calls.at(p));
  std::printf("\nResults equal in every run.\n");
  std::fflush(stdout);
}

// SQLite's locking modes beside the engine: exclusive (the main table's)
// and normal, in which every autocommit statement takes and gives back its
// locks so that readers in other processes work beside the writer, as the
// engine's readers do; the same rotating runs as the main table.
void run_lock_contrast(const char* self, int64_t n, int finds, bool all, int reps, const std::string& base) {
  const System systems[] = {
      {"engine 22", true, 22, false, false},
      {"SQLite 512/22, exclusive", false, 0, true, false},
      {"SQLite 512/22, normal", false, 0, true, false, false, true},
      {"engine 4000", true, 4000, false, false},
      {"SQLite default, exclusive", false, 0, false, false},
      {"SQLite default, normal", false, 0, false, false, false, true},
  };
  constexpr int kCount = 6;
  const auto res = run_rotating(self, systems, kCount, n, finds, all, reps, base);
  auto med = [&](int s, const char* p) { return median_time(res[static_cast<size_t>(s)], p); };
  std::printf("\n### SQLite's locking modes, %lld records, %d runs of each\n\n", static_cast<long long>(n), reps);
  std::printf("| phase | engine 22 | SQLite 512/22 exclusive | ratio | SQLite 512/22 normal | ratio | engine 4000 | "
              "SQLite default exclusive | ratio | SQLite default normal | ratio |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const char* p : kPhases) {
    double m[kCount];
    for (int s = 0; s < kCount; ++s) m[s] = med(s, p);
    if (m[0] < 0) continue;
    auto r = [&](int e, int q) { return m[q] > 0 ? m[e] / m[q] : 0.0; };
    std::printf("| %s | %.3f s | %.3f s | %.2f | %.3f s | %.2f | %.3f s | %.3f s | %.2f | %.3f s | %.2f |\n", p, m[0],
                m[1], r(0, 1), m[2], r(0, 2), m[3], m[4], r(3, 4), m[5], r(3, 5));
  }
  std::printf("\nResults equal in every run.\n");
  std::fflush(stdout);
}

// One diskette of 150 files stored as one transaction against 151 separate
// calls, journal on, sync off and on: each way in a process of its own, reps
// runs in rotating order, medians per diskette.
void run_diskette_cost(const char* self, int reps, const std::string& base) {
  struct Way {
    const char* label;
    bool txn, sync;
    int disks;
  };
  const Way ways[] = {
      {"151 calls, sync off", false, false, 40},
      {"1 transaction, sync off", true, false, 40},
      {"151 calls, sync on", false, true, 4},
      {"1 transaction, sync on", true, true, 4},
  };
  constexpr int kWays = 4;
  std::vector<std::vector<double>> per_disk(kWays);
  for (int rep = 0; rep < reps; ++rep)
    for (int k = 0; k < kWays; ++k) {
      const int s = (k + rep) % kWays;
      const std::string dir = base + "/d" + std::to_string(s);
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      const Way& w = ways[s];
      RunResult r = run_args({self, "--one-diskettes", "--dir=" + dir, "--n=" + std::to_string(w.disks),
                              std::string("--mode=") + (w.txn ? "txn" : "calls"), std::string("--sync=") + (w.sync ? "on" : "off")},
                             w.label);
      const std::string want = std::to_string(static_cast<long long>(w.disks) * (kDisketteFiles + 1));
      if (r.answers["records"] != want) die("records differ", w.label);
      per_disk[static_cast<size_t>(s)].push_back(r.times["store"] / w.disks);
      std::filesystem::remove_all(dir);
    }
  std::printf("\n### One diskette of %d files (%d records), %d runs of each, journal on, 1000 buffers\n\n",
              kDisketteFiles, kDisketteFiles + 1, reps);
  std::printf("| sync | 151 separate calls | one transaction | ratio |\n|---|---:|---:|---:|\n");
  for (int s = 0; s < kWays; s += 2) {
    const double calls = median(per_disk[static_cast<size_t>(s)]), txn = median(per_disk[static_cast<size_t>(s + 1)]);
    std::printf("| %s | %.2f ms | %.2f ms | %.2f |\n", ways[s].sync ? "on" : "off", 1000 * calls, 1000 * txn,
                calls > 0 ? txn / calls : 0.0);
  }
  std::fflush(stdout);
}

// "--reps=5" with the name "reps" gives "5". The result is empty both for another option and for
// one without a value, so main answers "--reps=" with the usage text.
std::string arg_value(const std::string& a, const char* name) {
  std::string p = std::string("--") + name + "=";
  return a.rfind(p, 0) == 0 ? a.substr(p.size()) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int64_t> sizes = {10000, 100000};
  int64_t full_up_to = 100000, n = 0;
  int finds = 10000, reps = 3, buffers = 22;
  bool one = false, engine = true, small = false, txn = false, all = true, journal = true, journal_cost = false;
  bool one_diskettes = false, diskette_cost = false, sync = false, lock_contrast = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i], v;
    if (a == "--one") one = true;
    else if (a == "--small") small = true;
    else if (a == "--txn") txn = true;
    else if (a == "--journal=off") journal = false;
    else if (a == "--journal-cost") journal_cost = true;
    else if (a == "--diskette-cost") diskette_cost = true;
    else if (a == "--lock-contrast") lock_contrast = true;
    else if (a == "--one-diskettes") one_diskettes = true;
    else if (a == "--mode=txn") txn = true;
    else if (a == "--mode=calls") txn = false;
    else if (a == "--sync=on") sync = true;
    else if (a == "--sync=off") sync = false;
    else if (a == "--locking=exclusive") g_sql_exclusive = true;
    else if (a == "--locking=normal") g_sql_exclusive = false;
    else if (!(v = arg_value(a, "sizes")).empty()) {
      sizes.clear();
      std::stringstream ss(v);
      std::string item;
      while (std::getline(ss, item, ',')) {
        long long x = std::atoll(item.c_str());
        if (x <= 0) die("bad size", item);
        sizes.push_back(x);
      }
    } else if (!(v = arg_value(a, "full-up-to")).empty()) full_up_to = std::atoll(v.c_str());
    else if (!(v = arg_value(a, "reps")).empty()) reps = std::max(1, std::atoi(v.c_str()));
    else if (!(v = arg_value(a, "finds")).empty()) finds = std::atoi(v.c_str());
    else if (!(v = arg_value(a, "dir")).empty()) dir = v;
    else if (!(v = arg_value(a, "n")).empty()) n = std::atoll(v.c_str());
    else if (!(v = arg_value(a, "buffers")).empty()) buffers = std::atoi(v.c_str());
    else if (!(v = arg_value(a, "system")).empty()) engine = v == "engine";
    else if (!(v = arg_value(a, "phases")).empty()) all = v == "all";
    else {
      std::fprintf(stderr,
                   "usage: db_bench [--sizes=10000,100000,1000000] [--full-up-to=100000] [--reps=3]\n"
                   "                [--finds=10000] [--dir=DIR] [--journal-cost | --diskette-cost | --lock-contrast]\n");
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
  dos_reset_drives();  // C: is the host root, so host paths name databases
  if (one_diskettes) {
    if (db_init(kDefaultPoolBuffers, 512) != 1) die("db_init", db_error_text(db_errno));
    diskette_run(dir, static_cast<int>(n), txn, sync);
    if (db_shutdown() != 1) die("db_shutdown", db_error_text(db_errno));
    return 0;
  }
  if (diskette_cost) {
    run_diskette_cost(argv[0], reps, dir);
    if (own_dir) std::filesystem::remove_all(dir);
    return 0;
  }
  if (one) {
    Workload w = make_workload(n, finds, all);
    if (engine) {
      CountingFileOps counter(file_ops_posix());
      file_ops_set(&counter);
      if (db_init(buffers, 512) != 1) die("db_init", db_error_text(db_errno));
      db_set_journal(journal ? 1 : 0);
      db_set_lock_linger(2);  // under the counting layer
      engine_run(w, dir, &counter);
      if (db_shutdown() != 1) die("db_shutdown", db_error_text(db_errno));
      file_ops_set(nullptr);
    } else {
      sqlite_run(w, dir, small, txn);
    }
    // The peak of this process image alone (a forked child's rusage would
    // also count the parent's peak before the exec).
    std::printf("peak kb %ld\n", peak_kb());
    std::printf("own kb %ld\n", g_own_peak_kb);
    return 0;
  }
  std::printf("SQLite %s; autocommit, journal_mode=PERSIST, synchronous=OFF, locking_mode=EXCLUSIVE on every SQLite run%s\n",
              sqlite3_libversion(), lock_contrast ? " but the normal-mode columns" : "");
  for (int64_t size : sizes) {
    if (journal_cost) run_journal_cost(argv[0], size, finds, size <= full_up_to, reps, dir);
    else if (lock_contrast) run_lock_contrast(argv[0], size, finds, size <= full_up_to, reps, dir);
    else run_size(argv[0], size, finds, size <= full_up_to, reps, dir);
  }
  if (own_dir) std::filesystem::remove_all(dir);
  return 0;
}
