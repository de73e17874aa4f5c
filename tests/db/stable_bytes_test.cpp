// A change guard on the files a fixed mixed workload leaves behind (their
// checksums as last recorded, once the left shift of inner nodes followed the
// leaf rule; the data files' sums are older still), and data-file reads that
// see every write made through the same handle.
#include <string>
#include <vector>

#include "tests/db/db_fixture.h"

namespace {

class StableBytesTest : public DbFixture {};

uint64_t fnv1a(const std::vector<uint8_t>& b) {
  uint64_t h = 1469598103934665603ULL;
  for (uint8_t c : b) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

// A small deterministic generator, so the workload is the same everywhere.
struct Lcg {
  uint32_t s = 12345;
  uint32_t next() {
    s = s * 1103515245u + 12345u;
    return (s >> 16) & 0x7fff;
  }
  std::string word(int min_len, int spread) {
    int n = min_len + static_cast<int>(next() % static_cast<uint32_t>(spread));
    std::string w;
    for (int i = 0; i < n; ++i) w += static_cast<char>((i == 0 ? 'A' : 'a') + next() % 26);
    return w;
  }
};

}  // namespace

// Change guard: the checksums only say that the engine's bytes differ from
// the ones recorded, never that either are right (the byte-exact examples
// and the model test say that). A change that alters the file layout on
// purpose records the new sums and says which changed and why.
TEST_F(StableBytesTest, ChangeGuardFixedWorkloadBytesAsRecorded) {
  DbHandle* db = create("work", {"title", "tray", "size", "note"});
  ASSERT_NE(db, nullptr);
  const char* by_title[] = {"title", nullptr};
  const char* by_tray[] = {"tray", "size", nullptr};
  const char* by_note[] = {"note", "title", nullptr};
  ASSERT_EQ(idx_create(db, "bytitle", by_title), 1);
  ASSERT_EQ(idx_create(db, "bytray", by_tray), 1);
  ASSERT_EQ(idx_create(db, "bynote", by_note), 1);
  Lcg g;
  for (int i = 0; i < 1500; ++i) {
    std::string t = g.word(3, 12), tr = g.word(1, 3), sz = std::to_string(g.next() % 1000), nt = g.word(0, 30);
    const char* v[] = {t.c_str(), tr.c_str(), sz.c_str(), nt.c_str(), nullptr};
    ASSERT_EQ(db_add(db, nullptr, v), 1) << i;
  }
  // Notes grow and shrink along the title order; every third record goes.
  IndexHandle* bt = idx_lookup(db, "bytitle");
  ASSERT_NE(bt, nullptr);
  int n = 0;
  for (int r = idx_first(db, bt); r == 1; ++n) {
    std::vector<std::string> rec = read_record(db, bt);
    ASSERT_EQ(rec.size(), 4u);
    if (n % 3 == 0) {
      ASSERT_EQ(db_delete(db, bt), 1) << n;
      r = idx_state(bt) == 1 ? 1 : idx_next(db, bt);
      continue;
    }
    if (n % 3 == 1) {
      std::string nt = g.word(0, 40);
      const char* v[] = {rec[0].c_str(), rec[1].c_str(), rec[2].c_str(), nt.c_str(), nullptr};
      ASSERT_EQ(db_update(db, bt, v), 1) << n;
    }
    r = idx_next(db, bt);
  }
  ASSERT_EQ(db_close(db), 1);
  ASSERT_EQ(db_copy(name("work").c_str(), name("copy").c_str(), "bytray", 0), 1);
  DbHandle* cp = db_open(name("copy").c_str());
  ASSERT_NE(cp, nullptr);
  ASSERT_EQ(db_new_index_file(cp, 512, 1), 1);
  ASSERT_EQ(idx_create(cp, "bynote", by_note), 1);
  ASSERT_EQ(idx_create(cp, "bytitle", by_title), 1);
  ASSERT_EQ(db_close(cp), 1);
  struct File {
    const char* name;
    uint64_t sum;
  } files[] = {
      {"WORK.DB", 0x3e6c8698a52bb9ccULL},
      {"WORK.IDX", 0x958add9bd4738649ULL},
      {"COPY.DB", 0xd5182b20094cc52fULL},
      // Built from sorted keys in full leaves: other bytes than a build by
      // insertion, the same entries.
      {"COPY.IDX", 0xdb4cac2a185608ceULL},
  };
  for (const File& f : files) {
    std::vector<uint8_t> b = bytes(f.name);
    EXPECT_EQ(fnv1a(b), f.sum) << f.name << " (" << b.size() << " bytes)";
  }
}

TEST_F(StableBytesTest, ReadsSeeWritesOfTheSameHandle) {
  DbHandle* db = create("near", {"a", "b"});
  ASSERT_NE(db, nullptr);
  IndexHandle* p = idx_lookup(db, kPhysicalIndexName);
  const char* r1[] = {"first record", "1", nullptr};
  const char* r2[] = {"second record", "2", nullptr};
  const char* r3[] = {"third record", "3", nullptr};
  ASSERT_EQ(db_add(db, nullptr, r1), 1);
  ASSERT_EQ(db_add(db, nullptr, r2), 1);
  ASSERT_EQ(db_add(db, nullptr, r3), 1);
  // Reading the first record brings its neighbours along.
  ASSERT_EQ(idx_first(db, p), 1);
  EXPECT_EQ(read_record(db, p), (std::vector<std::string>{"first record", "1"}));
  // Shrunk in place (its tail becomes a free block), then one that moves
  // to the end of the file, then one added into the block it left.
  ASSERT_EQ(idx_next(db, p), 1);
  const char* s2[] = {"2nd", "2", nullptr};
  ASSERT_EQ(db_update(db, p, s2), 1);
  ASSERT_EQ(idx_first(db, p), 1);
  const char* g1[] = {"first record, now a good deal longer", "1", nullptr};
  ASSERT_EQ(db_update(db, p, g1), 1);
  const char* r4[] = {"fourth", "4", nullptr};
  ASSERT_EQ(db_add(db, nullptr, r4), 1);
  const std::vector<std::vector<std::string>> want = {
      {"fourth", "4"}, {"2nd", "2"}, {"third record", "3"}, {"first record, now a good deal longer", "1"}};
  auto walk = [&](DbHandle* h) {
    IndexHandle* ph = idx_lookup(h, kPhysicalIndexName);
    std::vector<std::vector<std::string>> got;
    for (int r = idx_first(h, ph); r == 1; r = idx_next(h, ph)) got.push_back(read_record(h, ph));
    return got;
  };
  EXPECT_EQ(walk(db), want);
  ASSERT_EQ(db_close(db), 1);
  DbHandle* again = db_open(name("near").c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(walk(again), want);
  db_close(again);
}

// Cuts the n-th read of the data file (counted from 1) to half the bytes
// it got.
class ShortDataReads : public FileOpsWrapper {
 public:
  ShortDataReads() : FileOpsWrapper(file_ops_posix()) {}
  int open(const std::string& name, int mode, int* fd) override {
    int rc = target_->open(name, mode, fd);
    if (rc == kDosOk && name.size() > 3 && name.compare(name.size() - 3, 3, ".DB") == 0) data_fd_ = *fd;
    return rc;
  }
  int read_at(int fd, int64_t offset, void* buf, size_t n, size_t* got) override {
    int rc = target_->read_at(fd, offset, buf, n, got);
    if (fd == data_fd_ && ++reads_ == cut_) *got /= 2;
    return rc;
  }
  int data_fd_ = -1;
  int64_t reads_ = 0, cut_ = -1;
};

TEST_F(StableBytesTest, ShortDataFileReadIsNotTakenForData) {
  // Records of about 100 bytes: the file is larger than one read fetches.
  auto value = [](int i) { return "value " + std::to_string(i) + std::string(100, '.'); };
  DbHandle* db = create("short", {"a"});
  ASSERT_NE(db, nullptr);
  for (int i = 0; i < 50; ++i) {
    std::string v = value(i);
    const char* vals[] = {v.c_str(), nullptr};
    ASSERT_EQ(db_add(db, nullptr, vals), 1);
  }
  ASSERT_EQ(db_close(db), 1);
  ShortDataReads ops;
  file_ops_set(&ops);
  // Opens and walks the database, reading every record: how many came back.
  auto walk = [&]() {
    DbHandle* h = db_open(name("short").c_str());
    if (!h) return -1;
    IndexHandle* p = idx_lookup(h, kPhysicalIndexName);
    int n = 0;
    for (int r = idx_first(h, p); r == 1; r = idx_next(h, p)) {
      if (read_record(h, p)[0] != value(n)) break;
      ++n;
    }
    db_close(h);
    return n;
  };
  ASSERT_EQ(walk(), 50);
  const int64_t reads = ops.reads_;
  // Whichever data-file read but the walk's last comes back with half its
  // bytes, the records are not all read as if nothing had happened (half
  // of a read that fetches more than asked would still hold what the
  // caller wanted).
  for (int64_t n = 1; n < reads; ++n) {
    ops.reads_ = 0;
    ops.cut_ = n;
    EXPECT_LT(walk(), 50) << "short read " << n << " of " << reads;
  }
  file_ops_set(nullptr);
}
