// The data file's bytes, worst-fit allocation, freeing with coalescing,
// updates in place and moved, and reading into short buffers.
#include <cstring>

#include "db/dat_format.h"
#include "db_fixture.h"

namespace {

class DatTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    db_ = create("abc", {"a", "b", "c"});
    ASSERT_NE(db_, nullptr);
    phys_ = idx_lookup(db_, kPhysicalIndexName);
    ASSERT_NE(phys_, nullptr);
  }
  // Adds a record whose stored length is exactly len (len >= 3).
  int32_t add_len(int len, const char* tag = "") {
    std::string a(static_cast<size_t>(len - 3), 'r');
    if (*tag) a.replace(0, std::strlen(tag), tag);
    const char* v[] = {a.c_str(), "", "", nullptr};
    EXPECT_EQ(db_add(db_, phys_, v), 1);
    return 0;
  }
  // The blocks of the data file: (address, length word).
  std::vector<std::pair<int32_t, int16_t>> blocks() {
    db_close(db_);
    auto b = bytes("ABC.DB");
    db_ = db_open(name("abc").c_str());
    phys_ = idx_lookup(db_, kPhysicalIndexName);
    std::vector<std::pair<int32_t, int16_t>> out;
    if (b.size() < 4) {
      ADD_FAILURE() << "ABC.DB is missing or shorter than its header";
      return out;
    }
    size_t p = 4 + get_le16(b.data());
    while (p + 2 <= b.size()) {
      int16_t L = get_le16s(b.data() + p);
      out.push_back({static_cast<int32_t>(p), L});
      p += static_cast<size_t>(L < 0 ? -L : L) + 2;
    }
    return out;
  }
  // Deletes the record at the k-th live block in file order.
  void delete_nth(int k) {
    ASSERT_EQ(idx_first(db_, phys_), 1);
    for (int i = 0; i < k; ++i) ASSERT_EQ(idx_next(db_, phys_), 1) << "errno " << db_errno;
    ASSERT_EQ(db_delete(db_, phys_), 1) << "errno " << db_errno;
  }
  DbHandle* db_ = nullptr;
  IndexHandle* phys_ = nullptr;
};

TEST_F(DatTest, HeaderAndRecordBytes) {
  const char* v[] = {"x", "", "yz", nullptr};
  ASSERT_EQ(db_add(db_, nullptr, v), 1);
  ASSERT_EQ(db_close(db_), 1);
  db_ = nullptr;
  std::vector<uint8_t> want = {0x06, 0x00, 0x03, 0x00, 'a', 0, 'b', 0, 'c', 0,
                               0x06, 0x00, 'x',  0x00, 0x00, 'y', 'z', 0};
  EXPECT_EQ(bytes("ABC.DB"), want);
}

TEST_F(DatTest, WholeBlockOrFrontOfBlock) {
  struct Case {
    int record;
    std::vector<int16_t> words;  // length words after the reuse
  } cases[] = {{9, {10, 5}}, {7, {7, -1, 5}}, {10, {10, 5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    db_close(db_);
    db_ = create("abc", {"a", "b", "c"});
    phys_ = idx_lookup(db_, kPhysicalIndexName);
    add_len(10, "first");
    add_len(5, "x");
    delete_nth(0);
    std::string a(static_cast<size_t>(c.record - 3), 'n');
    const char* v[] = {a.c_str(), "", "", nullptr};
    ASSERT_EQ(db_add(db_, nullptr, v), 1);
    std::vector<int16_t> words;
    for (auto& b : blocks()) words.push_back(b.second);
    EXPECT_EQ(words, c.words);
  }
}

TEST_F(DatTest, WorstFitTakesTheLargestBlock) {
  add_len(10, "ten");
  add_len(5, "a");
  add_len(40, "forty");
  add_len(5, "b");
  delete_nth(0);
  delete_nth(1);  // the 40-byte record is now the second live one
  const char* v[] = {"xx", "", "", nullptr};  // 5 bytes
  ASSERT_EQ(db_add(db_, nullptr, v), 1);
  auto b = blocks();
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b[0].second, -10);
  EXPECT_EQ(b[2].second, 5);    // front of the 40-byte block
  EXPECT_EQ(b[3].second, -33);  // 40 - 5 - 2
}

TEST_F(DatTest, DeletingNeighboursCoalesces) {
  add_len(10, "one");
  add_len(12, "two");
  add_len(14, "three");
  add_len(5, "e");
  // first, third, second
  delete_nth(0);
  delete_nth(1);
  delete_nth(0);
  auto b = blocks();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].second, -(10 + 12 + 14 + 4));
  EXPECT_EQ(b[1].second, 5);
}

TEST_F(DatTest, UpdatesShrinkInPlaceOrMove) {
  struct Case {
    int new_len;
    std::vector<int16_t> words;
  } cases[] = {{19, {20, 5}}, {18, {20, 5}}, {17, {17, -1, 5}}, {10, {10, -8, 5}}, {21, {-20, 5, 21}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.new_len);
    db_close(db_);
    db_ = create("abc", {"a", "b", "c"});
    phys_ = idx_lookup(db_, kPhysicalIndexName);
    add_len(20, "old");
    add_len(5, "x");
    ASSERT_EQ(idx_first(db_, phys_), 1);
    std::string a(static_cast<size_t>(c.new_len - 3), 'u');
    const char* v[] = {a.c_str(), "", "", nullptr};
    ASSERT_EQ(db_update(db_, phys_, v), 1);
    if (c.new_len > 20) {
      // The physical index follows the record to its new place.
      EXPECT_EQ(read_record(db_, phys_)[0], a);
    }
    std::vector<int16_t> words;
    for (auto& b : blocks()) words.push_back(b.second);
    EXPECT_EQ(words, c.words);
  }
}

TEST_F(DatTest, ReadIntoShortBuffer) {
  db_close(db_);
  db_ = create("abc", {"a", "b", "c"});
  phys_ = idx_lookup(db_, kPhysicalIndexName);
  const char* v[] = {"abcd", "efgh", "ijklmnopq", nullptr};  // 5 + 5 + 10 = 20 bytes
  ASSERT_EQ(db_add(db_, phys_, v), 1);
  char buf[10];
  char* f[4];
  ASSERT_EQ(db_read(db_, phys_, f, buf, sizeof buf), 1);
  EXPECT_EQ(std::memcmp(buf, "abcd\0efgh\0", 10), 0);
  ASSERT_NE(f[0], nullptr);
  EXPECT_STREQ(f[0], "abcd");
  ASSERT_NE(f[1], nullptr);  // its NUL was the cut byte
  EXPECT_STREQ(f[1], "efgh");
  EXPECT_EQ(f[2], nullptr);
  EXPECT_EQ(f[3], nullptr);
  // A buffer exactly as long as the record loses only the last NUL.
  char buf20[20];
  ASSERT_EQ(db_read(db_, phys_, f, buf20, sizeof buf20), 1);
  ASSERT_NE(f[2], nullptr);
  EXPECT_STREQ(f[2], "ijklmnopq");
}

TEST_F(DatTest, MergeNeverPassesTheLengthWord) {
  // Two free blocks that together would pass 32767 bytes stay apart.
  std::string big(20000, 'b');
  const char* v[] = {big.c_str(), "", "", nullptr};
  ASSERT_EQ(db_add(db_, nullptr, v), 1);
  ASSERT_EQ(db_add(db_, nullptr, v), 1);
  const char* e[] = {"end", "", "", nullptr};
  ASSERT_EQ(db_add(db_, nullptr, e), 1);
  delete_nth(0);
  delete_nth(0);
  auto b = blocks();
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].second, -20003);
  EXPECT_EQ(b[1].second, -20003);
  // Both blocks stay usable.
  ASSERT_EQ(db_add(db_, nullptr, v), 1);
  ASSERT_EQ(db_add(db_, nullptr, v), 1);
  b = blocks();
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].second, 20003);
  EXPECT_EQ(b[1].second, 20003);
  // A record that does not fit the length word is refused.
  std::string huge(32766, 'h');
  const char* h[] = {huge.c_str(), "", "", nullptr};
  EXPECT_EQ(db_add(db_, nullptr, h), -1);
  EXPECT_EQ(db_errno, kDbErrIo);
}

}  // namespace
