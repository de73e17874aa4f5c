// Faults: failed, short and dropped reads and writes at every point of a
// workload, a full disk, truncated files and flipped bytes. Every case must
// answer with a code, leave no buffer pinned and leave files that the
// engine can still open, walk and rebuild.
#include <map>

#include "db/dat_format.h"
#include "db/db_check.h"
#include "db/idx_format.h"
#include "db_fixture.h"

namespace {

const char* kName = "C:\\F\\CAT";

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ops_set(&mem_);
    ASSERT_EQ(db_init(22, 512), 1);
    const char* fields[] = {"title", "tray", nullptr};
    DbHandle* db = db_create(kName, 64, fields);  // small blocks: a deep tree
    ASSERT_NE(db, nullptr);
    const char* t[] = {"title", nullptr};
    const char* r[] = {"tray", "title", nullptr};
    ASSERT_EQ(idx_create(db, "bytitle", t), 1);
    ASSERT_EQ(idx_create(db, "bytray", r), 1);
    for (int i = 0; i < 40; ++i) add(db, i);
    ASSERT_EQ(db_close(db), 1);
    ASSERT_EQ(db_shutdown(), 1);
    base_db_ = mem_.bytes("C:\\F\\CAT.DB");
    base_idx_ = mem_.bytes("C:\\F\\CAT.IDX");
  }
  void TearDown() override {
    db_shutdown();
    file_ops_set(nullptr);
  }
  static int add(DbHandle* db, int i) {
    std::string t = "title" + std::to_string(i * 7 % 40), tray = std::to_string(i % 5);
    const char* v[] = {t.c_str(), tray.c_str(), nullptr};
    return db_add(db, nullptr, v);
  }
  void restore() {
    mem_.bytes("C:\\F\\CAT.DB") = base_db_;
    mem_.bytes("C:\\F\\CAT.IDX") = base_idx_;
  }
  // Every answer is a code of its operation; a failure names its error.
  static inline int failures = 0;  // answers of -1 seen, so a sweep is known to bite
  static void expect_code(int r, const char* what) {
    if (r == -1) ++failures;
    EXPECT_TRUE(r == 1 || r == 2 || r == 3 || r == kAtBegin || r == kAtEnd || r == 0 || r == -1) << what << " " << r;
    if (r == -1) {
      EXPECT_GT(db_errno, 0) << what;
    }
    EXPECT_EQ(bt_pinned_buffers(), 0) << what;
  }
  // A workload touching every kind of change; stops at the first failure.
  void workload() {
    DbHandle* db = db_open(kName);
    if (!db) return;
    IndexHandle* t = idx_lookup(db, "bytitle");
    IndexHandle* p = idx_lookup(db, kPhysicalIndexName);
    if (t && p) {
      for (int i = 40; i < 60; ++i) expect_code(add(db, i), "add");
      const char* key[] = {"title2", nullptr};
      expect_code(idx_find(db, t, key), "find");
      for (int i = 0; i < 10; ++i) expect_code(db_delete(db, t), "delete");
      expect_code(idx_first(db, p), "first");
      const char* longer[] = {"a much longer title than before", "9", nullptr};
      expect_code(db_update(db, p, longer), "update");
      expect_code(idx_last(db, t), "last");
      expect_code(idx_prev(db, t), "prev");
    }
    expect_code(db_close(db), "close");
  }
  // The integrity checker finds nothing wrong in the index file of name.
  static void expect_sound_index_file(const char* name) {
    DbCheckReport report;
    const int rc = db_check(name, &report);
    EXPECT_GE(rc, 0) << db_check_format(report);
    for (const DbCheckProblem& p : report.problems)
      EXPECT_NE(p.file, kCheckIndexFile) << db_check_format(report);
  }
  // Opens what is on disk without faults and walks every index; then
  // rebuilds the index file and the data file, and checks what they left.
  // Nothing may crash or hang.
  void survive() {
    file_ops_set(&mem_);
    db_shutdown();
    ASSERT_EQ(db_init(22, 512), 1);
    DbHandle* db = db_open(kName);
    if (db) {
      const char* const* names = db_index_names(db);
      std::vector<std::string> list;
      for (int i = 0; names && names[i]; ++i) list.push_back(names[i]);
      for (const auto& n : list) {
        IndexHandle* ix = idx_lookup(db, n.c_str());
        int steps = 0, r = idx_first(db, ix);
        while (r == 1 && steps++ < 10000) {
          char buf[200];
          char* f[3];
          expect_code(db_read(db, ix, f, buf, sizeof buf), "read");
          r = idx_next(db, ix);
        }
        EXPECT_LT(steps, 10000) << n;
        expect_code(r, "walk");
      }
      const int made = db_new_index_file(db, 512, 1);
      expect_code(made, "new index file");
      const char* t[] = {"title", nullptr};
      const char* r[] = {"tray", "title", nullptr};
      const int rebuilt = made == 1 ? idx_create(db, "bytitle", t) : -1;
      expect_code(rebuilt, "rebuild");
      const int rebuilt2 = rebuilt == 1 ? idx_create(db, "bytray", r) : -1;
      expect_code(rebuilt2, "rebuild");
      expect_code(db_close(db), "close after rebuild");
      // A rebuilt index file is sound, whatever the data file holds.
      if (rebuilt2 == 1) expect_sound_index_file(kName);
    }
    // The data file rebuild copies whatever records can be read, into a
    // database that checks sound.
    const int copied = db_copy(kName, "C:\\F\\KORVIL1", nullptr, 0);
    expect_code(copied, "copy");
    if (copied == 1) {
      DbCheckReport report;
      EXPECT_EQ(db_check("C:\\F\\KORVIL1", &report), 0) << db_check_format(report);
    }
    db_destroy("C:\\F\\KORVIL1");
    EXPECT_EQ(bt_pinned_buffers(), 0);
    db_shutdown();
    ASSERT_EQ(db_init(22, 512), 1);
  }
  MemFileOps mem_;
  std::vector<uint8_t> base_db_, base_idx_;
};

TEST_F(FaultTest, EveryReadAndWriteFailingInTurn) {
  ASSERT_EQ(db_init(22, 512), 1);
  FaultFileOps fault(&mem_);
  // However the test ends, the engine goes back to the plain in-memory files
  // before the wrapper is gone, so TearDown never reaches a dead object.
  struct Restore {
    MemFileOps* mem;
    ~Restore() { file_ops_set(mem); }
  } restore_ops{&mem_};
  file_ops_set(&fault);
  restore();
  workload();
  const int64_t reads = fault.reads(), writes = fault.writes();
  ASSERT_GT(reads, 10);
  ASSERT_GT(writes, 10);
  enum Kind { kFailRead, kShortRead, kFailWrite, kDiskFull, kCrash };
  for (int kind = kFailRead; kind <= kCrash; ++kind) {
    int before = failures;
    int64_t limit = kind <= kShortRead ? reads : writes;
    for (int64_t n = 1; n <= limit; n += (limit > 200 ? 3 : 1)) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " at " + std::to_string(n));
      restore();
      fault.reset();
      switch (kind) {
        case kFailRead: fault.fail_read(n); break;
        case kShortRead: fault.short_read(n); break;
        case kFailWrite: fault.fail_write(n); break;
        case kDiskFull: fault.disk_full_after(n - 1); break;
        case kCrash: fault.crash_after(n - 1); break;
      }
      file_ops_set(&fault);
      workload();
      survive();
      file_ops_set(&fault);
    }
    // Dropped writes are silent; every other kind must make operations fail.
    if (kind != kCrash) {
      EXPECT_GT(failures, before) << "kind " << kind;
    }
  }
}

TEST_F(FaultTest, DamagedIndexFileAnswersWithCodes) {
  ASSERT_EQ(db_init(22, 512), 1);
  // A wrong check word, a truncated file, a file too short for a header.
  {
    restore();
    mem_.bytes("C:\\F\\CAT.IDX")[kHdrCheck] ^= 1;
    DbHandle* db = db_open(kName);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db_errno, kDbErrBadIndexFile);
    EXPECT_EQ(idx_lookup(db, "bytitle"), nullptr);
    db_close(db);
  }
  for (size_t len : {size_t{0}, size_t{1}, size_t{26}, size_t{64}, base_idx_.size() / 2, base_idx_.size() - 1}) {
    SCOPED_TRACE(len);
    restore();
    mem_.bytes("C:\\F\\CAT.IDX").resize(len);
    DbHandle* db = db_open(kName);
    ASSERT_NE(db, nullptr);
    // Every cut is found at open: the database opens in file order only.
    EXPECT_EQ(db_errno, kDbErrBadIndexFile);
    EXPECT_EQ(idx_lookup(db, "bytitle"), nullptr);
    EXPECT_NE(idx_lookup(db, kPhysicalIndexName), nullptr);
    db_close(db);
    survive();
  }
  // Every byte of the index file flipped in turn.
  for (size_t i = 0; i < base_idx_.size(); ++i) {
    SCOPED_TRACE("byte " + std::to_string(i));
    restore();
    mem_.bytes("C:\\F\\CAT.IDX")[i] ^= static_cast<uint8_t>(0x5A);
    workload();
    survive();
  }
}

TEST_F(FaultTest, DamagedDataFileAnswersWithCodes) {
  ASSERT_EQ(db_init(22, 512), 1);
  // A file too short for its header does not open (I/O error); a file cut
  // among its records still opens.
  struct Cut {
    size_t len;
    bool opens;
  };
  for (const Cut& cut : {Cut{0, false}, Cut{3, false}, Cut{10, false}, Cut{base_db_.size() / 2, true},
                         Cut{base_db_.size() - 1, true}}) {
    const size_t len = cut.len;
    SCOPED_TRACE(len);
    restore();
    mem_.bytes("C:\\F\\CAT.DB").resize(len);
    DbHandle* db = db_open(kName);
    EXPECT_EQ(db != nullptr, cut.opens);
    if (!db) {
      EXPECT_EQ(db_errno, kDbErrIo);
    } else {
      EXPECT_EQ(db_errno, 0);
      db_close(db);
    }
    workload();
    survive();
  }
  for (size_t i = 0; i < base_db_.size(); ++i) {
    SCOPED_TRACE("byte " + std::to_string(i));
    restore();
    mem_.bytes("C:\\F\\CAT.DB")[i] ^= static_cast<uint8_t>(0xA5);
    workload();
    survive();
  }
}

}  // namespace
