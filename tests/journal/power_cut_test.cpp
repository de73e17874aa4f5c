// A power cut at every write of a history run with sync on, on files that
// keep only what POSIX promises (bytes once synced, names once their
// directory is synced): after the restart every unit that was acknowledged
// is there, the one in flight is there whole or not at all, in both
// databases alike, and both open with their 11 indexes and pass the check.
#include "journal_fixture.h"
#include "testsupport/crash_file_ops.h"

namespace {

constexpr int kBase = 12;
constexpr int kUnits = 7;
const char* const kA = "C:\\P\\KORVIL";
const char* const kB = "C:\\P\\COMPAN";

// Unit u: every third a single add to the catalogue outside a transaction;
// the others one transaction over both databases (an add to each and a
// delete from the catalogue).
bool unit_is_txn(int u) { return u % 3 != 0; }

Model model_a(int units) {
  Model m = base_model(kBase);
  for (int u = 0; u < units; ++u) {
    const Record r = disk_record(100 + u, u);
    m[record_key(r)] = r;
    if (unit_is_txn(u)) m.erase(record_key(disk_record(u, 0)));
  }
  return m;
}

Model model_b(int units) {
  Model m = base_model(kBase);
  for (int u = 0; u < units; ++u)
    if (unit_is_txn(u)) m[record_key(disk_record(100 + u, u))] = disk_record(100 + u, u);
  return m;
}

bool run_unit(DbHandle* a, DbHandle* b, int u) {
  Model ignored;
  IndexHandle* ia = idx_lookup(a, "Idex1");
  IndexHandle* ib = idx_lookup(b, "Idex1");
  if (!ia || !ib) return false;
  if (!unit_is_txn(u)) return run_step(a, ia, {Step::kAdd, 100 + u, u}, &ignored) == 1;
  if (db_begin() != kDbOk) return false;
  Model other;
  bool ok = run_step(a, ia, {Step::kAdd, 100 + u, u}, &ignored) == 1 &&
            run_step(b, ib, {Step::kAdd, 100 + u, u}, &other) == 1 &&
            run_step(a, ia, {Step::kDelete, u, 0}, &ignored) == 1;
  if (!ok) {
    db_rollback();
    return false;
  }
  return db_commit() == kDbOk;
}

class PowerCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CrashFileOps fresh;
    file_ops_set(&fresh);
    ASSERT_EQ(db_init(22, 512), 1);
    ASSERT_EQ(make_catalogue(kA, kBase), 1);
    ASSERT_EQ(make_catalogue(kB, kBase), 1);
    ASSERT_EQ(db_shutdown(), 1);
    base_ = fresh.current();
    file_ops_set(nullptr);
  }
  void TearDown() override {
    db_set_sync(0);
    db_shutdown();
    file_ops_set(nullptr);
  }
  CrashFileOps::Image base_;
};

TEST_F(PowerCutTest, NothingAcknowledgedIsLostAndNothingIsHalfDone) {
  int64_t cuts = 0;
  for (int64_t n = 1;; ++n) {
    SCOPED_TRACE("power cut before write " + std::to_string(n));
    CrashFileOps fs(base_);
    fs.cut_before(n);
    file_ops_set(&fs);
    db_set_sync(1);
    ASSERT_EQ(db_init(22, 512), 1);
    DbHandle* a = db_open(kA);
    DbHandle* b = db_open(kB);
    ASSERT_TRUE(a && b);
    int acked = 0;
    while (acked < kUnits && run_unit(a, b, acked)) ++acked;
    db_shutdown();
    db_set_sync(0);
    const bool cut = fs.is_cut();
    if (!cut) {
      EXPECT_EQ(acked, kUnits);
    }
    CrashFileOps after(fs.durable());
    file_ops_set(&after);
    ASSERT_EQ(db_init(22, 512), 1);
    // The unit in flight stands whole or not at all, in both alike.
    std::string now = verify_catalogue(kA, model_a(acked)) + verify_catalogue(kB, model_b(acked));
    if (!now.empty() && acked < kUnits) {
      db_shutdown();
      ASSERT_EQ(db_init(22, 512), 1);
      const std::string next = verify_catalogue(kA, model_a(acked + 1)) + verify_catalogue(kB, model_b(acked + 1));
      if (next.empty()) now.clear();
    }
    ASSERT_EQ(now, "") << acked << " units acknowledged";
    db_shutdown();
    file_ops_set(nullptr);
    if (!cut) break;
    ++cuts;
  }
  EXPECT_GT(cuts, 50);
}

}  // namespace
