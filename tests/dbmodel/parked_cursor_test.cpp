// An index before its first record (BOI) must stay there while records of
// other indexes change. Its tree cursor is parked on the last entry of the
// index before it; deleting that entry carries the cursor onto this index's
// first entry, which must not make the index "on a record" again, neither
// for its own position nor for a mark taken there.
#include <gtest/gtest.h>

#include <string>

#include "db/db.h"
#include "db/db_check.h"
#include "tests/dbmodel/db_files.h"

namespace {

class ParkedCursor : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    name_ = dir_.db("parked");
    const char* fields[] = {"a", "b", nullptr};
    db_ = db_create(name_.c_str(), 0, fields);
    ASSERT_NE(db_, nullptr);
    const char* fa[] = {"a", nullptr};
    const char* fb[] = {"b", nullptr};
    ASSERT_EQ(idx_create(db_, "IA", fa), 1);  // id 1: its entries come first
    ASSERT_EQ(idx_create(db_, "IB", fb), 1);  // id 2
    const char* r1[] = {"x", "p"};
    const char* r2[] = {"y", "q"};
    ASSERT_EQ(db_add(db_, nullptr, r1), 1);
    ASSERT_EQ(db_add(db_, nullptr, r2), 1);
    ia_ = idx_lookup(db_, "IA");
    ib_ = idx_lookup(db_, "IB");
    ASSERT_TRUE(ia_ && ib_);
    // IB before its first record: its cursor rests on IA's last entry, "y".
    ASSERT_EQ(idx_first(db_, ib_), 1);
    ASSERT_EQ(idx_prev(db_, ib_), kAtBegin);
  }
  void TearDown() override {
    if (db_) db_close(db_);
    EngineTest::TearDown();
  }
  // Deletes the record "y" through IA.
  void delete_y() {
    const char* key[] = {"y"};
    ASSERT_EQ(idx_find(db_, ia_, key), kFoundExact);
    ASSERT_EQ(db_delete(db_, ia_), 1);
  }

  std::string name_;
  DbHandle* db_ = nullptr;
  IndexHandle *ia_ = nullptr, *ib_ = nullptr;
};

TEST_F(ParkedCursor, StaysBeforeTheFirstRecordWhenAnotherIndexLosesItsLast) {
  delete_y();
  EXPECT_EQ(idx_state(ib_), kAtBegin);
  char* f[3];
  char buf[64];
  EXPECT_EQ(db_read(db_, ib_, f, buf, sizeof buf), kAtBegin);
  // An update at BOI changes nothing; the record "x" keeps its values.
  const char* nv[] = {"changed", "changed"};
  EXPECT_EQ(db_update(db_, ib_, nv), kAtBegin);
  EXPECT_EQ(db_delete(db_, ib_), -1);
  EXPECT_EQ(db_errno, kDbErrNoCurrent);
  ASSERT_EQ(idx_first(db_, ia_), 1);
  ASSERT_EQ(db_read(db_, ia_, f, buf, sizeof buf), 1);
  EXPECT_STREQ(f[0], "x");
  EXPECT_STREQ(f[1], "p");
  // Stepping on from BOI still starts at the first record.
  EXPECT_EQ(idx_next(db_, ib_), 1);
  ASSERT_EQ(db_read(db_, ib_, f, buf, sizeof buf), 1);
  EXPECT_STREQ(f[1], "p");
}

TEST_F(ParkedCursor, MarkTakenBeforeTheFirstRecordReturnsThere) {
  ASSERT_EQ(idx_mark(db_, ib_), 1);
  char* f[3];
  char buf[64];
  // Marking does not put the index on a record.
  EXPECT_EQ(db_read(db_, ib_, f, buf, sizeof buf), kAtBegin);
  delete_y();
  ASSERT_EQ(idx_last(db_, ib_), 1);
  EXPECT_EQ(idx_goto_mark(db_, ib_), kAtBegin);
  EXPECT_EQ(db_read(db_, ib_, f, buf, sizeof buf), kAtBegin);
}

}  // namespace
