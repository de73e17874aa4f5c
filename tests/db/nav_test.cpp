// Search and navigation: exact and closest finds, stepping at both ends,
// the run of one index among others, marks and "Physical Index".
#include "db_fixture.h"

namespace {

class NavTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    db_ = create("cat", {"cat", "title"});
    ASSERT_NE(db_, nullptr);
    const char* c[] = {"cat", nullptr};
    const char* t[] = {"title", nullptr};
    ASSERT_EQ(idx_create(db_, "bycat", c), 1);
    ASSERT_EQ(idx_create(db_, "bytitle", t), 1);
    cat_ = idx_lookup(db_, "bycat");
    title_ = idx_lookup(db_, "bytitle");
    phys_ = idx_lookup(db_, kPhysicalIndexName);
  }
  void add(const char* c, const char* t) {
    const char* v[] = {c, t, nullptr};
    ASSERT_EQ(db_add(db_, nullptr, v), 1);
  }
  std::string title(IndexHandle* idx) {
    auto r = read_record(db_, idx);
    return r.empty() ? "<none>" : r[1];
  }
  DbHandle* db_ = nullptr;
  IndexHandle *cat_ = nullptr, *title_ = nullptr, *phys_ = nullptr;
};

TEST_F(NavTest, EmptyIndex) {
  EXPECT_EQ(idx_first(db_, cat_), kAtEnd);
  EXPECT_EQ(idx_last(db_, cat_), kAtBegin);
  EXPECT_EQ(idx_first(db_, phys_), kAtEnd);
  const char* v[] = {"x", nullptr};
  EXPECT_EQ(idx_find(db_, cat_, v), kFoundClosest);
  EXPECT_EQ(idx_state(cat_), kAtEnd);
}

TEST_F(NavTest, FindExactClosestAndBeyond) {
  add("GAMES", "g1");
  add("Tools", "t1");
  add("Games", "g2");
  const char* games[] = {"games", nullptr};
  ASSERT_EQ(idx_find(db_, cat_, games), kFoundExact);
  EXPECT_EQ(title(cat_), "g1");  // lowest address first
  EXPECT_EQ(idx_match(db_, cat_, games), 1);
  const char* tools[] = {"TOOLS", nullptr};
  EXPECT_EQ(idx_match(db_, cat_, tools), 0);
  const char* h[] = {"H", nullptr};
  ASSERT_EQ(idx_find(db_, cat_, h), kFoundClosest);
  EXPECT_EQ(title(cat_), "t1");
  // Beyond every key of the index: EOI, although "bytitle" entries follow.
  const char* z[] = {"zzz", nullptr};
  EXPECT_EQ(idx_find(db_, cat_, z), kFoundClosest);
  EXPECT_EQ(idx_state(cat_), kAtEnd);
  EXPECT_EQ(db_read(db_, cat_, nullptr, nullptr, 0), kAtEnd);
}

TEST_F(NavTest, SteppingAtBothEnds) {
  add("a", "1");
  add("b", "2");
  add("c", "3");
  ASSERT_EQ(idx_last(db_, cat_), 1);
  EXPECT_EQ(title(cat_), "3");
  EXPECT_EQ(idx_next(db_, cat_), kAtEnd);
  EXPECT_EQ(idx_next(db_, cat_), kAtEnd);
  ASSERT_EQ(idx_prev(db_, cat_), 1);
  EXPECT_EQ(title(cat_), "3");
  ASSERT_EQ(idx_first(db_, cat_), 1);
  EXPECT_EQ(idx_prev(db_, cat_), kAtBegin);
  EXPECT_EQ(idx_prev(db_, cat_), kAtBegin);
  ASSERT_EQ(idx_next(db_, cat_), 1);
  EXPECT_EQ(title(cat_), "1");
  // The last index in the tree ends where the free-space entries begin.
  const char* v[] = {"zz", "4", nullptr};
  ASSERT_EQ(idx_first(db_, phys_), 1);
  ASSERT_EQ(db_delete(db_, phys_), 1);  // creates free-space entries
  ASSERT_EQ(db_add(db_, nullptr, v), 1);
  ASSERT_EQ(idx_last(db_, title_), 1);
  EXPECT_EQ(title(title_), "4");
  EXPECT_EQ(idx_next(db_, title_), kAtEnd);
}

TEST_F(NavTest, PhysicalIndexAllowsOnlyFirstAndNext) {
  add("a", "1");
  add("b", "2");
  add("c", "3");
  ASSERT_EQ(idx_first(db_, phys_), 1);
  ASSERT_EQ(idx_next(db_, phys_), 1);
  ASSERT_EQ(db_delete(db_, phys_), 1);  // a free block in the middle
  const char* v[] = {"x", nullptr};
  for (auto fn : {idx_prev, idx_last, idx_mark, idx_goto_mark}) {
    EXPECT_EQ(fn(db_, phys_), -1);
    EXPECT_EQ(db_errno, kDbErrNotAllowed);
  }
  EXPECT_EQ(idx_find(db_, phys_, v), -1);
  EXPECT_EQ(db_errno, kDbErrNotAllowed);
  std::vector<std::string> seen;
  for (int r = idx_first(db_, phys_); r == 1; r = idx_next(db_, phys_)) seen.push_back(title(phys_));
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "3"}));
}

TEST_F(NavTest, MarksFollowTheirEntry) {
  EXPECT_EQ(idx_goto_mark(db_, cat_), -1);
  EXPECT_EQ(db_errno, kDbErrCorrupt);
  for (char c = 'm'; c <= 'p'; ++c) add(std::string(1, c).c_str(), std::string(1, c).c_str());
  ASSERT_EQ(idx_first(db_, cat_), 1);
  ASSERT_EQ(idx_next(db_, cat_), 1);
  ASSERT_EQ(idx_mark(db_, cat_), 1);
  ASSERT_EQ(idx_next(db_, cat_), 1);
  ASSERT_EQ(idx_next(db_, cat_), 1);
  // Many records before the marked one split its leaf several times.
  for (int i = 0; i < 300; ++i) {
    std::string k = "a" + std::to_string(1000 + i);
    add(k.c_str(), "x");
  }
  ASSERT_EQ(idx_goto_mark(db_, cat_), 1);
  EXPECT_EQ(title(cat_), "n");
  // A mark taken at EOI returns there.
  ASSERT_EQ(idx_last(db_, cat_), 1);
  EXPECT_EQ(idx_next(db_, cat_), kAtEnd);
  ASSERT_EQ(idx_mark(db_, cat_), 1);
  ASSERT_EQ(idx_first(db_, cat_), 1);
  EXPECT_EQ(idx_goto_mark(db_, cat_), kAtEnd);
}

TEST_F(NavTest, PositionsSurviveChangesByOtherHandles) {
  for (int i = 0; i < 200; ++i) {
    std::string k = "k" + std::to_string(100 + i);
    add(k.c_str(), k.c_str());
  }
  const char* k150[] = {"k150", nullptr};
  ASSERT_EQ(idx_find(db_, cat_, k150), kFoundExact);
  // Deleting other records through another index, then inserting before it.
  const char* t[] = {"k100", nullptr};
  ASSERT_EQ(idx_find(db_, title_, t), kFoundExact);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(db_delete(db_, title_), 1);
  EXPECT_EQ(title(cat_), "k150");
  for (int i = 0; i < 100; ++i) add(("j" + std::to_string(i)).c_str(), "new");
  EXPECT_EQ(title(cat_), "k150");
  // Deleting the record under the index moves it to the following one.
  ASSERT_EQ(db_delete(db_, cat_), 1);
  EXPECT_EQ(title(cat_), "k151");
  ASSERT_EQ(idx_last(db_, cat_), 1);
  ASSERT_EQ(db_delete(db_, cat_), 1);
  EXPECT_EQ(idx_state(cat_), kAtEnd);
  EXPECT_EQ(bt_pinned_buffers(), 0);
}

TEST_F(NavTest, ProgressCountsRecordsOfAnIndexBuild) {
  static std::vector<int32_t> counts;
  counts.clear();
  add("a", "1");
  add("b", "2");
  db_set_progress([](int32_t n) { counts.push_back(n); });
  const char* f[] = {"title", "cat", nullptr};
  ASSERT_EQ(idx_create(db_, "both", f), 1);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 2}));
  IndexHandle* both = idx_lookup(db_, "both");
  EXPECT_EQ(idx_state(both), 1);  // left on its first entry
  EXPECT_EQ(title(both), "1");
  EXPECT_EQ(idx_state(phys_), kAtEnd);
}

}  // namespace

namespace {

class ParkTest : public NavTest {};

// An index before its first record keeps that place (and a mark taken
// there) when the neighbouring index's entry its cursor rests on is deleted.
TEST_F(ParkTest, BeforeTheFirstRecordStaysThere) {
  add("x", "p");
  add("y", "q");
  ASSERT_EQ(idx_first(db_, title_), 1);
  ASSERT_EQ(idx_prev(db_, title_), kAtBegin);  // cursor on "bycat"'s last entry
  ASSERT_EQ(idx_mark(db_, title_), 1);
  EXPECT_EQ(db_read(db_, title_, nullptr, nullptr, 0), kAtBegin);
  const char* y[] = {"y", nullptr};
  ASSERT_EQ(idx_find(db_, cat_, y), kFoundExact);
  ASSERT_EQ(db_delete(db_, cat_), 1);
  EXPECT_EQ(idx_state(title_), kAtBegin);
  const char* nv[] = {"changed", "changed", nullptr};
  EXPECT_EQ(db_update(db_, title_, nv), kAtBegin);
  ASSERT_EQ(idx_last(db_, title_), 1);
  EXPECT_EQ(idx_goto_mark(db_, title_), kAtBegin);
  EXPECT_EQ(idx_next(db_, title_), 1);
  EXPECT_EQ(title(title_), "p");
}

}  // namespace
