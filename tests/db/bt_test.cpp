// The B+-tree layer against a model: random inserts and deletes, cursor
// upkeep across splits and merges, and the new-file bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "db/bt.h"
#include "db/idx_format.h"
#include "platform/file_ops.h"

namespace {

class BtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ops_set(&mem_);
    ASSERT_EQ(bt_init(22, 512), 1);
  }
  void TearDown() override {
    EXPECT_EQ(bt_shutdown(), 1);
    file_ops_set(nullptr);
  }
  MemFileOps mem_;
};

std::string lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  return s;
}

// Entries in tree order: keys with letters folded, then addresses.
struct FoldLess {
  bool operator()(const std::pair<std::string, int32_t>& a, const std::pair<std::string, int32_t>& b) const {
    std::string x = lower(a.first), y = lower(b.first);
    if (x != y) return x < y;
    return a.second < b.second;
  }
};
using Model = std::set<std::pair<std::string, int32_t>, FoldLess>;

// Walks the whole tree forwards and backwards and compares with the model.
void expect_matches(BtCursor* c, const Model& m) {
  std::vector<std::pair<std::string, int32_t>> want(m.begin(), m.end());
  int32_t a = 0;
  uint8_t key[600];
  ASSERT_EQ(bt_find(c, reinterpret_cast<const uint8_t*>(""), 0, &a) == -1, false);
  // Start from BOI: re-find the smallest key.
  size_t i = 0;
  int r = bt_find(c, reinterpret_cast<const uint8_t*>(""), 0, &a);
  while (r == 1 || r == 2 || r == 3) {
    ASSERT_LT(i, want.size());
    int len = 0;
    ASSERT_EQ(bt_key_length(c, &len), 1);
    ASSERT_EQ(bt_read_key(c, key, sizeof key), 1);
    EXPECT_EQ(lower(std::string(reinterpret_cast<char*>(key), static_cast<size_t>(len))), lower(want[i].first));
    EXPECT_EQ(a, want[i].second) << "entry " << i;
    ++i;
    r = bt_next(c, &a);
  }
  EXPECT_EQ(r, -3);
  EXPECT_EQ(i, want.size());
  // Backwards from EOI.
  i = want.size();
  r = bt_prev(c, &a);
  while (r == 1) {
    ASSERT_GT(i, 0u);
    --i;
    EXPECT_EQ(a, want[i].second);
    r = bt_prev(c, &a);
  }
  EXPECT_EQ(r, want.empty() ? -2 : -2);
  EXPECT_EQ(i, 0u);
  EXPECT_EQ(bt_pinned_buffers(), 0);
}

TEST_F(BtTest, NewFileBytesAndFirstInsertion) {
  BtCursor* c = bt_create("C:\\T.IDX", nullptr, 0);
  ASSERT_NE(c, nullptr);
  auto& b = mem_.bytes("C:\\T.IDX");
  ASSERT_EQ(b.size(), 512u);
  std::vector<uint8_t> want(512, 0);
  want[0] = 0x00;
  want[1] = 0x02;
  want[24] = 0x00;
  want[25] = 0x02;
  EXPECT_EQ(b, want);
  const uint8_t k[] = {1, 'a', 0};
  ASSERT_EQ(bt_insert(c, k, 3, 10, true), 1);
  ASSERT_EQ(bt_flush(c), 1);
  ASSERT_EQ(b.size(), 1024u);
  EXPECT_EQ(get_le32(b.data() + kHdrRoot), 1u);
  EXPECT_EQ(get_le32(b.data() + kHdrHighest), 1u);
  EXPECT_EQ(get_le32(b.data() + kHdrFirstLeaf), 1u);
  EXPECT_EQ(get_le32(b.data() + kHdrLastLeaf), 1u);
  EXPECT_EQ(get_le16(b.data() + kHdrHeight), 1u);
  EXPECT_EQ(get_le16(b.data() + kHdrCheck), idx_header_check(b.data()));
  const uint8_t* n = b.data() + 512;
  EXPECT_EQ(get_le32s(n + kNodeFirst), -1);
  EXPECT_EQ(get_le16(n + kNodeCount), 1u);
  EXPECT_EQ(get_le16(n + kNodeLowKey), 509u);
  EXPECT_EQ(get_le16(n + 16), 509u);
  EXPECT_EQ(get_le16(n + 18), 3u);
  EXPECT_EQ(get_le32(n + 20), 10u);
  EXPECT_EQ(0, std::memcmp(n + 509, k, 3));
  EXPECT_EQ(bt_close(c), 1);
}

TEST_F(BtTest, DuplicateKeysOrderedByAddressShareOneCopy) {
  BtCursor* c = bt_create("C:\\T.IDX", nullptr, 0);
  const uint8_t k[] = {1, 'k', 'e', 'y', 0};
  for (int32_t a : {9, 3, 6}) ASSERT_EQ(bt_insert(c, k, 5, a, true), 1);
  EXPECT_EQ(bt_insert(c, k, 5, 6, true), -1);
  EXPECT_EQ(bt_errno, kBtErrDuplicateEntry);
  EXPECT_EQ(bt_insert(c, k, 5, 7, false), -1);
  EXPECT_EQ(bt_errno, kBtErrDuplicateKey);
  ASSERT_EQ(bt_flush(c), 1);
  const uint8_t* n = mem_.bytes("C:\\T.IDX").data() + 512;
  EXPECT_EQ(get_le16(n + kNodeLowKey), 512u - 5u);  // stored once
  int32_t a;
  ASSERT_EQ(bt_find(c, k, 5, &a), 2);
  EXPECT_EQ(a, 3);
  ASSERT_EQ(bt_next(c, &a), 1);
  EXPECT_EQ(a, 6);
  ASSERT_EQ(bt_next(c, &a), 1);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(bt_next(c, &a), -3);
  EXPECT_EQ(bt_next(c, &a), -3);
  ASSERT_EQ(bt_prev(c, &a), 1);
  EXPECT_EQ(a, 9);
  bt_close(c);
}

TEST_F(BtTest, RandomInsertDeleteAgainstModel) {
  for (int bs : {64, 128, 512}) {
    SCOPED_TRACE(bs);
    BtCursor* c = bt_create("C:\\R.IDX", nullptr, bs);
    ASSERT_NE(c, nullptr);
    std::mt19937 rng(bs);
    Model m;
    for (int step = 0; step < 3000; ++step) {
      int len = 1 + static_cast<int>(rng() % (bs == 64 ? 12 : 30));
      std::string k(1, '\x05');
      for (int i = 1; i < len; ++i) k += static_cast<char>('A' + rng() % 4 + (rng() % 2) * 32);
      int32_t a = static_cast<int32_t>(rng() % 50);
      auto key = reinterpret_cast<const uint8_t*>(k.data());
      bool del = !m.empty() && rng() % 3 == 0;
      if (del) {
        auto it = m.begin();
        std::advance(it, rng() % m.size());
        std::string dk = it->first;
        ASSERT_EQ(bt_delete(c, reinterpret_cast<const uint8_t*>(dk.data()), static_cast<int>(dk.size()), it->second), 1)
            << step;
        m.erase(it);
      } else {
        // The model keys fold case like the tree does.
        bool present = m.count({k, a}) != 0;
        int r = bt_insert(c, key, static_cast<int>(k.size()), a, true);
        if (present) {
          ASSERT_EQ(r, -1);
        } else {
          ASSERT_EQ(r, 1) << step << " errno " << bt_errno;
          m.insert({k, a});
        }
      }
      ASSERT_EQ(bt_pinned_buffers(), 0);
      if (step % 500 == 499) expect_matches(c, Model(m.begin(), m.end()));
    }
    // Deleting everything empties the tree.
    while (!m.empty()) {
      auto it = m.begin();
      ASSERT_EQ(bt_delete(c, reinterpret_cast<const uint8_t*>(it->first.data()), static_cast<int>(it->first.size()),
                          it->second),
                1);
      m.erase(it);
    }
    int32_t a;
    EXPECT_EQ(bt_last(c, &a), -2);
    ASSERT_EQ(bt_close(c), 1);
    auto& b = mem_.bytes("C:\\R.IDX");
    EXPECT_EQ(get_le32(b.data() + kHdrRoot), 0u);
    EXPECT_EQ(get_le16(b.data() + kHdrHeight), 0u);
    EXPECT_NE(get_le32(b.data() + kHdrFreeHead), 0u);
  }
}

}  // namespace
