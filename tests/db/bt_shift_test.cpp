// Overflow of a full inner node whose left sibling has room: the entries
// in front of the new one move left one at a time, and after each move the
// new entry is tried in the node itself, in front of its leftmost child
// when nothing is left before it. A three-level tree written byte by byte,
// one insertion, then the nodes read back.
#include <cstring>
#include <string>
#include <vector>

#include "db/idx_format.h"
#include "tests/db/db_fixture.h"

namespace {

constexpr int kB = 64;  // five one-byte leaf entries, three inner entries

struct Item {
  std::string key;
  int32_t addr;
  int32_t child;  // inner nodes only
};

struct NodeImage {
  int32_t first;  // leftmost child, or -1 for a leaf
  int32_t left, right;
  std::vector<Item> items;
};

// Writes one node: entries from the header on, keys at the block's end in
// entry order.
void put_node(std::vector<uint8_t>& img, int32_t blk, const NodeImage& n) {
  uint8_t* d = img.data() + blk * kB;
  const bool leaf = n.first == kNodeLeafMark;
  const int es = leaf ? kLeafEntrySize : kInnerEntrySize;
  put_le32(d + kNodeFirst, static_cast<uint32_t>(n.first));
  put_le32(d + kNodeLeft, static_cast<uint32_t>(n.left));
  put_le32(d + kNodeRight, static_cast<uint32_t>(n.right));
  put_le16(d + kNodeCount, static_cast<uint32_t>(n.items.size()));
  int low = kB;
  for (auto it = n.items.rbegin(); it != n.items.rend(); ++it) low -= static_cast<int>(it->key.size());
  put_le16(d + kNodeLowKey, static_cast<uint32_t>(low));
  int off = low;
  for (size_t i = 0; i < n.items.size(); ++i) {
    uint8_t* e = d + kNodeHeaderSize + static_cast<ptrdiff_t>(i) * es;
    const Item& it = n.items[i];
    put_le16(e + kEntKeyOffset, static_cast<uint32_t>(off));
    put_le16(e + kEntKeyLength, static_cast<uint32_t>(it.key.size()));
    put_le32(e + kEntAddress, static_cast<uint32_t>(it.addr));
    if (!leaf) put_le32(e + kEntChild, static_cast<uint32_t>(it.child));
    std::memcpy(d + off, it.key.data(), it.key.size());
    off += static_cast<int>(it.key.size());
  }
}

// Reads a node back as (leftmost child, [(key, child)]).
NodeImage get_node(const std::vector<uint8_t>& img, int32_t blk) {
  const uint8_t* d = img.data() + blk * kB;
  NodeImage n{get_le32s(d + kNodeFirst), get_le32s(d + kNodeLeft), get_le32s(d + kNodeRight), {}};
  const bool leaf = n.first == kNodeLeafMark;
  const int es = leaf ? kLeafEntrySize : kInnerEntrySize;
  for (int i = 0; i < get_le16s(d + kNodeCount); ++i) {
    const uint8_t* e = d + kNodeHeaderSize + i * es;
    n.items.push_back({std::string(reinterpret_cast<const char*>(d + get_le16(e + kEntKeyOffset)),
                                   get_le16(e + kEntKeyLength)),
                       get_le32s(e + kEntAddress), leaf ? 0 : get_le32s(e + kEntChild)});
  }
  return n;
}

// (key, child) pairs of an inner node, leftmost child first with key "".
std::vector<std::pair<std::string, int32_t>> layout(const NodeImage& n) {
  std::vector<std::pair<std::string, int32_t>> out{{"", n.first}};
  for (const Item& it : n.items) out.push_back({it.key, it.child});
  return out;
}

NodeImage leaf(int32_t left, int32_t right, const std::string& keys) {
  NodeImage n{kNodeLeafMark, left, right, {}};
  for (char k : keys) n.items.push_back({std::string(1, k), 1, 0});
  return n;
}

class BtShiftTest : public DbFixture {};

TEST_F(BtShiftTest, FullInnerNodeTakesSeparatorInFrontOfItsLeftmostChild) {
  // Root 1 over inner nodes 2 (room) and 3 (full); leaves 4 .. 8.
  //   1: [2 | b:3]
  //   2: [4]                 3: [5 | m:6 r:7 t:8]
  //   4: a   5: b c d e f (full)   6: m n o p q (full)   7: r   8: t
  std::vector<uint8_t> img(9 * kB, 0);
  put_node(img, 1, {2, 0, 0, {{"b", 1, 3}}});
  put_node(img, 2, {4, 0, 3, {}});
  put_node(img, 3, {5, 2, 0, {{"m", 1, 6}, {"r", 1, 7}, {"t", 1, 8}}});
  put_node(img, 4, leaf(0, 5, "a"));
  put_node(img, 5, leaf(4, 6, "bcdef"));
  put_node(img, 6, leaf(5, 7, "mnopq"));
  put_node(img, 7, leaf(6, 8, "r"));
  put_node(img, 8, leaf(7, 0, "t"));
  put_le16(img.data() + kHdrBlockSize, kB);
  put_le32(img.data() + kHdrRoot, 1);
  put_le32(img.data() + kHdrHighest, 8);
  put_le32(img.data() + kHdrFirstLeaf, 4);
  put_le32(img.data() + kHdrLastLeaf, 8);
  put_le16(img.data() + kHdrHeight, 3);
  put_le16(img.data() + kHdrCheck, idx_header_check(img.data()));
  write_bytes("SHIFT.IDX", img);

  char data[kDbMaxFileName + 1], index[kDbMaxFileName + 1];
  ASSERT_EQ(db_make_file_names(name("shift").c_str(), data, index), 1);
  BtCursor* c = bt_open(index, nullptr);
  ASSERT_NE(c, nullptr);
  // "g" lands at the end of the full leaf 5, the leftmost child of node 3;
  // leaf 5 splits and node 3 must take the new leaf's separator right
  // after its leftmost child.
  ASSERT_EQ(bt_insert(c, reinterpret_cast<const uint8_t*>("g"), 1, 1, true), 1);
  ASSERT_EQ(bt_close(c), 1);

  img = bytes("SHIFT.IDX");
  ASSERT_EQ(img.size(), 10u * kB);  // one new block: the split-off leaf 9
  EXPECT_EQ(get_node(img, 9).first, kNodeLeafMark);
  EXPECT_EQ(get_node(img, 5).right, 9);
  const std::string right_half = get_node(img, 9).items.front().key;
  EXPECT_EQ(right_half, "e");  // the split balances the bytes: e f g go right
  // Only the leftmost child moved left; the new leaf became node 3's
  // leftmost child and leaf 6 its first entry again.
  using L = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ(layout(get_node(img, 2)), (L{{"", 4}, {"b", 5}}));
  EXPECT_EQ(layout(get_node(img, 3)), (L{{"", 9}, {"m", 6}, {"r", 7}, {"t", 8}}));
  EXPECT_EQ(layout(get_node(img, 1)), (L{{"", 2}, {right_half, 3}}));

  // Every entry is still found in order from the first leaf.
  c = bt_open(index, nullptr);
  ASSERT_NE(c, nullptr);
  std::string walked;
  int32_t a = 0;
  for (int r = bt_find(c, reinterpret_cast<const uint8_t*>(""), 0, &a); r == 2 || r == 3 || r == 1;
       r = bt_next(c, &a)) {
    uint8_t k[4] = {};
    ASSERT_EQ(bt_read_key(c, k, sizeof k), 1);
    walked += static_cast<char>(k[0]);
  }
  EXPECT_EQ(walked, "abcdefgmnopqrt");
  ASSERT_EQ(bt_close(c), 1);
}

}  // namespace
