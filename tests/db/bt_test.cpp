// The B+-tree layer against a model: random inserts and deletes, cursor
// upkeep across splits and merges, and the new-file bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "db/bt.h"
#include "db/idx_format.h"
#include "testsupport/fake_file_ops.h"

namespace {

// Runs the B+-tree calls against an in-memory file system and checks both what they return and the
// bytes they leave in the file. The fixture gives every test its own MemFileOps and starts and
// stops the tree layer around it. Tests that read node or header bytes call bt_flush or bt_close
// first, so that the image is current. The random tests apply the same operations to a sorted set
// and then walk the tree to compare the order. Pin counts are checked as well, since a finished
// call must leave no buffer pinned.
class BtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ops_set(&mem_);
    ASSERT_EQ(bt_init(22, 512), 1);
  }
  void TearDown() override {
    // Shutdown comes before file_ops_set(nullptr), so any file work it does still reaches mem_.
    EXPECT_EQ(bt_shutdown(), 1);
    file_ops_set(nullptr);
  }
  MemFileOps mem_;
};

// Folds ASCII letters only, independent of the locale; bytes such as 0xFF pass through unchanged.
std::string lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  return s;
}

// Entries in tree order: keys with letters folded, then addresses.
struct FoldLess {
  // Two entries that differ only in letter case and have the same address count as one here, so
  // the set refuses the second just as the tree does. std::string compares bytes as unsigned,
  // which puts keys starting with 0xFF behind those starting with 0x02.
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
  // bt_find gives 2 for an exact hit and 3 when it stops on the next greater key, while bt_next
  // gives 1. The empty search key therefore normally enters the loop with 3.
  while (r == 1 || r == 2 || r == 3) {
    ASSERT_LT(i, want.size());
    int len = 0;
    ASSERT_EQ(bt_key_length(c, &len), 1);
    ASSERT_EQ(bt_read_key(c, key, sizeof key), 1);
    // Compared with case folded because equal neighbours share one stored copy: an entry may read
    // back in the spelling of another one.
    EXPECT_EQ(lower(std::string(reinterpret_cast<char*>(key), static_cast<size_t>(len))), lower(want[i].first));
    EXPECT_EQ(a, want[i].second) << "entry " << i;
    ++i;
    r = bt_next(c, &a);
  }
  EXPECT_EQ(r, -3);
  EXPECT_EQ(i, want.size());
  // Backwards from EOI.
  i = want.size();
  // The forward walk left the cursor behind the last entry, so the first step back must deliver
  // that last entry, not the one before it.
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
  // The reference is to the vector itself, so it stays usable when the file grows; b.data() is
  // fetched anew after the insertion for that reason.
  auto& b = mem_.bytes("C:\\T.IDX");
  ASSERT_EQ(b.size(), 512u);
  std::vector<uint8_t> want(512, 0);
  // Bytes 00 02 are 512 in little-endian order. The same word stands at offset 24, and the rest of
  // a new header is zero.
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
  // Keys fill a block from its end: the 3-byte key in a 512-byte block starts at 512 - 3 = 509.
  // The first entry follows the 16-byte node header, with key offset at 16, length at 18 and
  // address at 20.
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
  // With true, a repeated key is accepted as long as its address is new, so only the pair (key, 6)
  // clashes. With false, the key alone clashes, even with the unused address 7.
  EXPECT_EQ(bt_insert(c, k, 5, 6, true), -1);
  EXPECT_EQ(bt_errno, kBtErrDuplicateEntry);
  EXPECT_EQ(bt_insert(c, k, 5, 7, false), -1);
  EXPECT_EQ(bt_errno, kBtErrDuplicateKey);
  ASSERT_EQ(bt_flush(c), 1);
  const uint8_t* n = mem_.bytes("C:\\T.IDX").data() + 512;
  // Three separate copies would have brought the low mark down to 512 - 15 = 497.
  EXPECT_EQ(get_le16(n + kNodeLowKey), 512u - 5u);  // stored once
  int32_t a;
  ASSERT_EQ(bt_find(c, k, 5, &a), 2);
  EXPECT_EQ(a, 3);
  ASSERT_EQ(bt_next(c, &a), 1);
  EXPECT_EQ(a, 6);
  ASSERT_EQ(bt_next(c, &a), 1);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(bt_next(c, &a), -3);
  // Stepping on at the end keeps the cursor there, so a single bt_prev still returns to address 9.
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
    // Seeding with the block size makes a failing step repeatable for that size.
    std::mt19937 rng(static_cast<std::mt19937::result_type>(bs));
    Model m;
    for (int step = 0; step < 3000; ++step) {
      // Length 1 leaves just the prefix byte, so short keys recur under many of the 50 addresses
      // and exercise duplicates.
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
        // The model's spelling may differ in letter case from the shared copy in the node; the
        // delete must find the entry all the same.
        ASSERT_EQ(bt_delete(c, reinterpret_cast<const uint8_t*>(dk.data()), static_cast<int>(dk.size()), it->second), 1)
            << step;
        m.erase(it);
      } else {
        // The model keys fold case like the tree does.
        bool present = m.count({k, a}) != 0;
        int r = bt_insert(c, key, static_cast<int>(k.size()), a, true);
        if (present) {
          // A refused insertion must leave the tree as it was, so the model is not touched either.
          ASSERT_EQ(r, -1);
        } else {
          ASSERT_EQ(r, 1) << step << " errno " << bt_errno;
          m.insert({k, a});
        }
      }
      ASSERT_EQ(bt_pinned_buffers(), 0);
      if (step % 500 == 499) expect_matches(c, Model(m.begin(), m.end()));
    }
    // Neighbours in a node whose keys compare equal (letter case aside)
    // share one stored copy, however they came together.
    ASSERT_EQ(bt_flush(c), 1);
    {
      const auto& b = mem_.bytes("C:\\R.IDX");
      // Starts at 1 because block 0 is the header, and stops at the last complete block.
      for (size_t blk = 1; (blk + 1) * static_cast<size_t>(bs) <= b.size(); ++blk) {
        const uint8_t* n = b.data() + blk * static_cast<size_t>(bs);
        int32_t first = get_le32s(n + kNodeFirst);
        // A node in use has -1 here if it is a leaf, or else a child's block number, which cannot
        // be 0 because that is the header. Blocks with 0 are passed over.
        if (first == 0) continue;
        int es = first == -1 ? kLeafEntrySize : kInnerEntrySize;
        int count = get_le16(n + kNodeCount);
        for (int i = 1; i < count; ++i) {
          const uint8_t* e0 = n + 16 + (i - 1) * es;
          const uint8_t* e1 = n + 16 + i * es;
          if (bt_compare_default(n + get_le16(e0), get_le16(e0 + 2), n + get_le16(e1), get_le16(e1 + 2)) == 0) {
            // Equal offsets mean the same stored bytes; two equal copies at different places would
            // fail.
            EXPECT_EQ(get_le16(e0), get_le16(e1)) << "block " << blk << " entry " << i;
          }
        }
      }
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
    // The emptied nodes are kept on the free list for reuse, so its head is set although the root
    // is 0.
    EXPECT_NE(get_le32(b.data() + kHdrFreeHead), 0u);
  }
}

}  // namespace

namespace {

// Points into the string's own buffer, so the string must outlive the call. A temporary argument
// lasts until the end of the full expression, which is enough for a direct call.
const uint8_t* K(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int L(const std::string& s) { return static_cast<int>(s.size()); }

TEST_F(BtTest, FindBetweenAndBeyond) {
  BtCursor* c = bt_create("C:\\T.IDX", nullptr, 0);
  // The literals are split because a hex escape takes in every hex digit that follows: "\x01b"
  // would be the single byte 0x1B.
  for (std::string k : {"\x01" "b", "\x01" "d"}) ASSERT_EQ(bt_insert(c, K(k), L(k), 1, true), 1);
  int32_t a;
  std::string mid = "\x01" "c", far = "\x01" "z";
  ASSERT_EQ(bt_find(c, K(mid), L(mid), &a), 3);
  uint8_t buf[8];
  ASSERT_EQ(bt_read_key(c, buf, 8), 1);
  EXPECT_EQ(buf[1], 'd');
  EXPECT_EQ(buf[2], 0);  // NUL added after a shorter key
  EXPECT_EQ(bt_find(c, K(far), L(far), &a), -3);
  // The failed search leaves the cursor at the end and not on its earlier entry "d".
  EXPECT_EQ(bt_current(c, &a), -3);
  bt_close(c);
}

TEST_F(BtTest, CursorFollowsItsEntryThroughSplitsAndDeletes) {
  BtCursor* c = bt_create("C:\\T.IDX", nullptr, 64);
  BtCursor* other = bt_open("C:\\T.IDX", nullptr);
  ASSERT_NE(other, nullptr);
  std::string target = "\x01" "m";
  ASSERT_EQ(bt_insert(c, K(target), L(target), 500, true), 1);
  int32_t a;
  ASSERT_EQ(bt_find(c, K(target), L(target), &a), 2);
  ASSERT_EQ(bt_mark(c), 1);
  // Entries before it, inserted through another cursor, split its leaf.
  for (int i = 0; i < 200; ++i) {
    // Every key beginning with "a" sorts before "m", so these insertions keep pushing the target
    // along and through splits of its 64-byte leaf.
    std::string k = "\x01" "a" + std::to_string(i);
    ASSERT_EQ(bt_insert(other, K(k), L(k), i, true), 1);
  }
  ASSERT_EQ(bt_current(c, &a), 1);
  EXPECT_EQ(a, 500);
  // Deleting entries around it, and then it, moves it to the following one.
  std::string after = "\x01" "n";
  ASSERT_EQ(bt_insert(other, K(after), L(after), 600, true), 1);
  for (int i = 0; i < 200; i += 2) {
    std::string k = "\x01" "a" + std::to_string(i);
    ASSERT_EQ(bt_delete(other, K(k), L(k), i), 1);
  }
  ASSERT_EQ(bt_current(c, &a), 1);
  EXPECT_EQ(a, 500);
  ASSERT_EQ(bt_delete(other, K(target), L(target), 500), 1);
  ASSERT_EQ(bt_current(c, &a), 1);
  EXPECT_EQ(a, 600);
  ASSERT_EQ(bt_goto_mark(c, &a), 1);  // the mark followed too
  EXPECT_EQ(a, 600);
  ASSERT_EQ(bt_delete(other, K(after), L(after), 600), 1);
  // The odd-numbered "a" entries are still there, but nothing follows the deleted one, so the
  // cursor ends up behind the last entry.
  EXPECT_EQ(bt_current(c, &a), -3);
  EXPECT_EQ(bt_pinned_buffers(), 0);
  bt_close(other);
  bt_close(c);
}

TEST_F(BtTest, EmptiedTreeReusesTheLastFreedBlock) {
  BtCursor* c = bt_create("C:\\T.IDX", nullptr, 64);
  for (int i = 0; i < 100; ++i) {
    std::string k = "\x01" + std::to_string(1000 + i);
    ASSERT_EQ(bt_insert(c, K(k), L(k), i, true), 1);
  }
  for (int i = 0; i < 100; ++i) {
    std::string k = "\x01" + std::to_string(1000 + i);
    ASSERT_EQ(bt_delete(c, K(k), L(k), i), 1);
  }
  EXPECT_EQ(bt_delete(c, K("\x01"), 1, 0), -1);
  EXPECT_EQ(bt_errno, kBtErrEmpty);
  ASSERT_EQ(bt_flush(c), 1);
  auto& b = mem_.bytes("C:\\T.IDX");
  uint32_t head = get_le32(b.data() + kHdrFreeHead), highest = get_le32(b.data() + kHdrHighest);
  // Every node is on the free list.
  uint32_t n = 0;
  // The bound on n ends the walk if the list runs in a circle; n then reaches highest + 1 and the
  // comparison below fails.
  for (uint32_t blk = head; blk && n <= highest; ++n) blk = get_le32(b.data() + blk * 64 + kNodeNextFree);
  EXPECT_EQ(n, highest);
  ASSERT_EQ(bt_insert(c, K("\x01" "x"), 2, 1, true), 1);
  ASSERT_EQ(bt_flush(c), 1);
  // The list works last in, first out: the new root takes the block that was its head before the
  // insertion.
  EXPECT_EQ(get_le32(b.data() + kHdrRoot), head);
  bt_close(c);
}

TEST_F(BtTest, LongestKeyAndCheckWord) {
  BtCursor* c = bt_create("C:\\T.IDX", nullptr, 0);
  std::string small = "\x01" "s";
  for (int i = 0; i < 40; ++i) ASSERT_EQ(bt_insert(c, K(small), L(small), i, true), 1);
  // For 512-byte blocks a key of 484 bytes is accepted and one of 485 is refused.
  std::string max(512 - 28, 'k'), over(512 - 27, 'k');
  max[0] = over[0] = 1;
  EXPECT_EQ(bt_insert(c, K(max), L(max), 1, true), 1);
  EXPECT_EQ(bt_insert(c, K(over), L(over), 1, true), -1);
  std::string max2 = max;
  max2[1] = 'j';
  // Header, one leaf entry and the key take 16 + 8 + 484 = 508 bytes, so two such keys cannot
  // share a leaf and this insertion has to split.
  EXPECT_EQ(bt_insert(c, K(max2), L(max2), 1, true), 1);
  int32_t a;
  ASSERT_EQ(bt_find(c, K(max), L(max), &a), 2);
  ASSERT_EQ(bt_close(c), 1);
  auto& b = mem_.bytes("C:\\T.IDX");
  // Done after bt_close, when the header is in the file; flipping one bit is enough for the next
  // open to refuse it.
  b[kHdrCheck] ^= 0x10;
  EXPECT_EQ(bt_open("C:\\T.IDX", nullptr), nullptr);
  EXPECT_EQ(bt_errno, kBtErrCheckWord);
}

}  // namespace

namespace {

// Free-space keys go in through a byte-comparing cursor while index keys
// with mixed-case letters go in through a default one; splits caused by
// either must place separators in the one order both agree on.
TEST_F(BtTest, ByteAndDefaultCursorsShareOneOrder) {
  BtCursor* def = bt_create("C:\\M.IDX", nullptr, 64);
  BtCursor* byt = bt_open("C:\\M.IDX", bt_compare_bytes);
  ASSERT_NE(byt, nullptr);
  std::mt19937 rng(7);
  Model m;
  for (int step = 0; step < 2000; ++step) {
    std::string k;
    BtCursor* c;
    if (rng() % 2) {
      k = "\x02";
      for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n; ++i) k += "aBcDeF"[rng() % 6];
      c = def;
    } else {
      k = "\xFF";
      // Gives 'A' to 'h'. By bytes 'Z' (90) comes before '[' (91), but folded to 'z' (122) it
      // would come after.
      k += static_cast<char>('A' + rng() % 40);  // bytes that folding would reorder
      k += static_cast<char>(rng() % 256);
      c = byt;
    }
    int32_t a = static_cast<int32_t>(rng() % 1000);
    // The model folds 0xFF keys too, so one that differs from an existing entry only in letter
    // case, at the same address, is skipped here.
    if (m.count({k, a})) continue;
    ASSERT_EQ(bt_insert(c, reinterpret_cast<const uint8_t*>(k.data()), static_cast<int>(k.size()), a, true), 1)
        << step << " errno " << bt_errno;
    m.insert({k, a});
    if (step % 3 == 0) {
      auto it = m.begin();
      std::advance(it, rng() % m.size());
      // Without the cast, a signed char would hold -1 and never equal 0xFF, sending free-space
      // keys to the wrong cursor.
      BtCursor* d = static_cast<uint8_t>(it->first[0]) == 0xFF ? byt : def;
      ASSERT_EQ(bt_delete(d, reinterpret_cast<const uint8_t*>(it->first.data()), static_cast<int>(it->first.size()),
                          it->second),
                1)
          << step;
      m.erase(it);
    }
  }
  // The walk follows the default order: letters folded in index keys,
  // free-space keys byte for byte.
  std::vector<std::pair<std::string, int32_t>> want(m.begin(), m.end());
  // The set's own order cannot be used for the walk, because FoldLess folds letters in the 0xFF
  // keys as well. Equal keys fall back to the address.
  std::sort(want.begin(), want.end(), [](const auto& x, const auto& y) {
    int r = bt_compare_default(reinterpret_cast<const uint8_t*>(x.first.data()), static_cast<int>(x.first.size()),
                               reinterpret_cast<const uint8_t*>(y.first.data()), static_cast<int>(y.first.size()));
    return r ? r < 0 : x.second < y.second;
  });
  int32_t a;
  size_t i = 0;
  for (int r = bt_find(def, reinterpret_cast<const uint8_t*>(""), 0, &a); r == 1 || r == 2 || r == 3;
       r = bt_next(def, &a), ++i) {
    ASSERT_LT(i, want.size());
    EXPECT_EQ(a, want[i].second) << i;
  }
  // Catches a walk that ends early, which the checks inside the loop would let pass.
  EXPECT_EQ(i, want.size());
  bt_close(byt);
  bt_close(def);
}

}  // namespace
