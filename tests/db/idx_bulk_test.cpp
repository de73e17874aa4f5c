// Index builds from sorted keys: the same entries in the same order as
// insertion one by one would give (equal keys in file order), a file the
// checker finds sound, a tree that later insertions and deletions keep
// sound, and a sort that spills to a scratch file which never outlives it.
#include <algorithm>
#include <filesystem>
#include <map>

#include "db/db_check.h"
#include "db/idx_sort.h"
#include "tests/db/db_fixture.h"

namespace {

// Writes to files whose names end in suffix fail as on a full disk once
// limit bytes went to them.
class FullScratch : public FileOpsWrapper {
 public:
  FullScratch(FileOps* target, std::string suffix, int64_t limit)
      : FileOpsWrapper(target), suffix_(std::move(suffix)), limit_(limit) {}
  int open(const std::string& name, int mode, int* fd) override {
    int rc = target_->open(name, mode, fd);
    if (rc == kDosOk && name.size() >= suffix_.size() && name.compare(name.size() - suffix_.size(), suffix_.size(), suffix_) == 0)
      watched_[*fd] = true;
    return rc;
  }
  int close(int fd) override {
    watched_.erase(fd);
    return target_->close(fd);
  }
  int write_at(int fd, int64_t offset, const void* buf, size_t n) override {
    if (watched_.count(fd)) {
      if (written_ + static_cast<int64_t>(n) > limit_) return kDosDiskFull;
      written_ += static_cast<int64_t>(n);
    }
    return target_->write_at(fd, offset, buf, n);
  }

 private:
  std::string suffix_;
  int64_t limit_, written_ = 0;
  std::map<int, bool> watched_;
};

class IdxBulkTest : public DbFixture {
 protected:
  // n records: a title with many repeats (letter case varying, so equal
  // keys under the folding order differ in bytes) and a tray.
  DbHandle* make(int n, int bs) {
    DbHandle* db = create("cat", {"title", "tray"}, bs);
    if (!db) return nullptr;
    for (int i = 0; i < n; ++i) add(db, i);
    return db;
  }
  static void add(DbHandle* db, int i) {
    std::string t = (i % 3 ? "Title" : "title") + std::to_string(i * 7919 % 97), tray = std::to_string(i % 11);
    const char* v[] = {t.c_str(), tray.c_str(), nullptr};
    ASSERT_EQ(db_add(db, nullptr, v), 1);
  }
  // Every record as "title|tray", in the order of idx.
  static std::vector<std::string> walk(DbHandle* db, const char* idx) {
    IndexHandle* ix = idx_lookup(db, idx);
    std::vector<std::string> out;
    for (int r = idx_first(db, ix); r == 1; r = idx_next(db, ix)) {
      auto rec = read_record(db, ix);
      out.push_back(rec[0] + "|" + (rec.size() > 1 ? rec[1] : ""));
    }
    return out;
  }
  // The records in file order sorted by their folded key; a stable sort
  // keeps equal keys in file order.
  static std::vector<std::string> expected(DbHandle* db, bool by_tray) {
    auto recs = walk(db, kPhysicalIndexName);
    auto key = [&](const std::string& s) {
      std::string t = s.substr(0, s.find('|')), tray = s.substr(s.find('|') + 1);
      std::string k = by_tray ? tray + '\0' + t : t;
      for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return k;
    };
    std::stable_sort(recs.begin(), recs.end(), [&](const std::string& a, const std::string& b) {
      return key(a) < key(b);
    });
    return recs;
  }
  void define(DbHandle* db) {
    const char* t[] = {"title", nullptr};
    const char* r[] = {"tray", "title", nullptr};
    ASSERT_EQ(idx_create(db, "bytitle", t), 1);
    ASSERT_EQ(idx_create(db, "bytray", r), 1);
  }
  void expect_sound() {
    DbCheckReport rep;
    EXPECT_EQ(db_check(name("cat").c_str(), &rep), 0) << db_check_format(rep);
  }
  bool scratch_left() const {
    for (auto& e : std::filesystem::directory_iterator(dir_))
      if (e.path().extension() == ".SR$") return true;
    return false;
  }
};

// Record counts around a leaf and far beyond the sort's buffer, index
// block sizes from the smallest useful to the pool's, pools of the
// minimum and of many buffers; with and without free blocks in the data
// file (their entries lie after the new index's: they are taken out and
// appended after it, and later adds still find the free blocks).
TEST_F(IdxBulkTest, NewIndexFileBuildsTheSameEntriesInOrder) {
  struct Case {
    int n, bs, buffers;
    bool holes;
  } cases[] = {{0, 512, 22, false},   {1, 512, 22, false},  {30, 64, 22, false},  {2000, 64, 4, false},
               {2000, 512, 22, true}, {3000, 128, 22, true}, {60000, 512, 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " bs " + std::to_string(c.bs));
    db_shutdown();
    ASSERT_EQ(db_init(c.buffers, 512), 1);
    std::filesystem::remove(host("CAT.DB"));
    std::filesystem::remove(host("CAT.IDX"));
    DbHandle* db = make(c.n, c.bs);
    ASSERT_NE(db, nullptr);
    if (c.holes) {
      IndexHandle* p = idx_lookup(db, kPhysicalIndexName);
      int i = 0;
      for (int r = idx_first(db, p); r == 1; ++i)
        r = i % 5 == 0 ? (db_delete(db, p) == 1 ? 1 : -1) : idx_next(db, p);
    }
    // A scratch file left by a stopped build goes at the next build, also
    // one whose keys all fit in memory.
    write_bytes("CAT.SR$", {1, 2, 3});
    ASSERT_EQ(db_new_index_file(db, c.bs, 1), 1);
    define(db);
    EXPECT_EQ(walk(db, "bytitle"), expected(db, false));
    EXPECT_EQ(walk(db, "bytray"), expected(db, true));
    ASSERT_EQ(db_close(db), 1);
    EXPECT_FALSE(scratch_left());
    expect_sound();
    // Later changes follow the tree's rules on the built tree.
    const auto dat_size = std::filesystem::file_size(host("CAT.DB"));
    db = db_open(name("cat").c_str());
    ASSERT_NE(db, nullptr);
    for (int i = 0; i < 300; ++i) add(db, c.n + i);
    IndexHandle* t = idx_lookup(db, "bytitle");
    for (int i = 0; i < 200 && idx_first(db, t) == 1; ++i) ASSERT_EQ(db_delete(db, t), 1);
    EXPECT_EQ(walk(db, "bytitle"), expected(db, false));
    EXPECT_EQ(walk(db, "bytray"), expected(db, true));
    ASSERT_EQ(db_close(db), 1);
    expect_sound();
    // Most new records went into the free blocks the rebuilt file lists (at
    // the end of the file, 300 records take more than 3000 bytes).
    if (c.holes) {
      EXPECT_LT(std::filesystem::file_size(host("CAT.DB")), dat_size + 1000);
    }
  }
}

// The copy builds the target's indexes after its records: the same
// records, every index in order, a sound target.
TEST_F(IdxBulkTest, CopyBuildsTheTargetsIndexesFromSortedKeys) {
  DbHandle* db = make(5000, 512);
  ASSERT_NE(db, nullptr);
  define(db);
  const auto want_t = walk(db, "bytitle"), want_r = walk(db, "bytray");
  ASSERT_EQ(db_close(db), 1);
  ASSERT_EQ(db_copy(name("cat").c_str(), name("cp").c_str(), nullptr, 0), 1);
  db = db_open(name("cp").c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(walk(db, "bytitle"), want_t);
  EXPECT_EQ(walk(db, "bytray"), want_r);
  ASSERT_EQ(db_close(db), 1);
  DbCheckReport rep;
  EXPECT_EQ(db_check(name("cp").c_str(), &rep), 0) << db_check_format(rep);
}

// The sort alone, with a buffer small enough to spill many runs and to
// need merges of merges: its output is the index order, and the scratch
// file is gone with the sorter.
TEST_F(IdxBulkTest, SortSpillsRunsAndMergesThemInOrder) {
  const std::string scratch = host("S.SR$");
  std::vector<std::pair<std::string, int32_t>> want;
  {
    KeySorter s(scratch, 48 * 1024, 40);
    for (int32_t i = 0; i < 40000; ++i) {
      std::string k = "\x01" + std::string(i % 2 ? "K" : "k") + std::to_string(i * 7919 % 4099);
      want.emplace_back(k, i * 3);
      ASSERT_EQ(s.add(reinterpret_cast<const uint8_t*>(k.data()), static_cast<int>(k.size()), i * 3), 1);
    }
    ASSERT_EQ(s.finish(), 1);
    EXPECT_GT(s.runs_written(), 10);
    EXPECT_TRUE(std::filesystem::exists(scratch));
    std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
      int c = bt_compare_default(reinterpret_cast<const uint8_t*>(a.first.data()), static_cast<int>(a.first.size()),
                                 reinterpret_cast<const uint8_t*>(b.first.data()), static_cast<int>(b.first.size()));
      return c ? c < 0 : a.second < b.second;
    });
    const uint8_t* k;
    int kl;
    int32_t a;
    size_t i = 0;
    int rc;
    while ((rc = s.next(&k, &kl, &a)) == 1) {
      ASSERT_LT(i, want.size());
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(k), static_cast<size_t>(kl)), want[i].first);
      ASSERT_EQ(a, want[i].second);
      ++i;
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(i, want.size());
  }
  EXPECT_FALSE(std::filesystem::exists(scratch));
}

// A disk that fills while the sort spills: "Create New Index file" fails
// as on a full disk, with the old index file untouched and no scratch file left, and the
// build succeeds once there is room again.
TEST_F(IdxBulkTest, FullDiskWhileSortingKeepsTheOldIndexFile) {
  DbHandle* db = make(60000, 512);
  ASSERT_NE(db, nullptr);
  define(db);
  ASSERT_EQ(db_close(db), 1);
  const auto old_idx = bytes("CAT.IDX");
  for (int64_t limit : {int64_t{0}, int64_t{200000}}) {
    SCOPED_TRACE(limit);
    FullScratch fault(file_ops_posix(), ".SR$", limit);
    file_ops_set(&fault);
    db = db_open(name("cat").c_str());
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_new_index_file(db, 512, 1), 1);
    const char* t[] = {"title", nullptr};
    EXPECT_EQ(idx_create(db, "bytitle", t), -1);
    EXPECT_EQ(db_errno, kDbErrDiskFull);  // the cause, not a damaged file
    db_close(db);
    file_ops_set(nullptr);
    EXPECT_EQ(bytes("CAT.IDX"), old_idx);
    EXPECT_FALSE(scratch_left());
    EXPECT_FALSE(std::filesystem::exists(host("CAT.IX$")));
  }
  db = db_open(name("cat").c_str());
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(db_new_index_file(db, 512, 1), 1);
  define(db);
  EXPECT_EQ(walk(db, "bytitle"), expected(db, false));
  ASSERT_EQ(db_close(db), 1);
  expect_sound();
}

}  // namespace
