// Inside the index-file layer: open files, cursors, node access and the
// helpers shared by bt_*.cpp. Nothing outside db/bt_*.cpp includes it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "db/blk.h"
#include "db/bt.h"
#include "db/idx_format.h"

struct BtFile {
  BtFile* next = nullptr;
  int cursors = 0;
  BlockFile* bf = nullptr;
  std::string path;
  int B = 0;                  // block size
  int32_t root = 0;
  int32_t highest = 0;
  int32_t first_leaf = 0;
  int32_t last_leaf = 0;
  int32_t free_head = 0;
  int16_t height = 0;
  bool header_dirty = false;  // in-memory header differs from block 0
  // Blocks known sound since the file was opened (checked when read, or
  // made and written by this process): a block read back after eviction
  // is not checked again. One bit per block number.
  std::vector<uint64_t> sound;
};

inline bool bt_known_sound(const BtFile* f, int32_t blk) {
  size_t w = static_cast<size_t>(blk) >> 6;
  return w < f->sound.size() && (f->sound[w] >> (blk & 63) & 1);
}
void bt_set_sound(BtFile* f, int32_t blk, bool sound);
// Forgets every known-sound block of f (its blocks were put back from
// elsewhere).
void bt_forget_known(BtFile* f);

struct BtCursor {
  BtCursor* next = nullptr;
  BtFile* file = nullptr;
  BtCompare cmp = nullptr;
  int16_t state = kBtBoi;
  int32_t leaf = -1;
  int slot = -1;
  int16_t mark_state = -1;    // -1: no mark
  int32_t mark_leaf = -1;
  int mark_slot = -1;
};

// Records where a structural check failed, sets bt_errno and answers -1.
int bt_corrupt_at(const char* file, int line, int32_t block);
#define BT_CORRUPT(blk) bt_corrupt_at(__FILE__, __LINE__, (blk))

// Whether c is an open cursor of a known file; sets bt_errno when not.
bool bt_check_cursor(BtCursor* c);

// Engine-wide lists.
BtCursor* bt_cursor_list();
bool bt_cursor_known(const BtCursor* c);

// A view of one node block.
struct Node {
  uint8_t* d = nullptr;
  int B = 0;
  [[gnu::always_inline]] int32_t first() const { return get_le32s(d + kNodeFirst); }
  [[gnu::always_inline]] bool leaf() const { return first() == kNodeLeafMark; }
  [[gnu::always_inline]] int32_t left() const { return get_le32s(d + kNodeLeft); }
  [[gnu::always_inline]] int32_t right() const { return get_le32s(d + kNodeRight); }
  [[gnu::always_inline]] int count() const { return get_le16s(d + kNodeCount); }
  [[gnu::always_inline]] int low() const { return get_le16(d + kNodeLowKey); }
  [[gnu::always_inline]] int es() const { return leaf() ? kLeafEntrySize : kInnerEntrySize; }
  [[gnu::always_inline]] uint8_t* ent(int i) const { return d + kNodeHeaderSize + i * es(); }
  [[gnu::always_inline]] int koff(int i) const { return get_le16(ent(i) + kEntKeyOffset); }
  [[gnu::always_inline]] int klen(int i) const { return get_le16(ent(i) + kEntKeyLength); }
  [[gnu::always_inline]] const uint8_t* key(int i) const { return d + koff(i); }
  [[gnu::always_inline]] int32_t addr(int i) const { return get_le32s(ent(i) + kEntAddress); }
  [[gnu::always_inline]] int32_t child(int i) const { return i < 0 ? first() : get_le32s(ent(i) + kEntChild); }
  int used() const { return kNodeHeaderSize + es() * count() + (B - low()); }
  int room() const { return B - used(); }
  void set_first(int32_t v) { put_le32(d + kNodeFirst, static_cast<uint32_t>(v)); }
  void set_left(int32_t v) { put_le32(d + kNodeLeft, static_cast<uint32_t>(v)); }
  void set_right(int32_t v) { put_le32(d + kNodeRight, static_cast<uint32_t>(v)); }
  void set_count(int v) { put_le16(d + kNodeCount, static_cast<uint32_t>(v)); }
  void set_low(int v) { put_le16(d + kNodeLowKey, static_cast<uint32_t>(v)); }
  // Bytes entries a .. b-1 take in a node of their own (a run of equal
  // keys stores its key once).
  int bytes(int a, int b) const;
};

// A pinned node; gives the block back when it goes out of scope (changed
// blocks are marked dirty).
class NodePin {
 public:
  NodePin() = default;
  NodePin(const NodePin&) = delete;
  NodePin& operator=(const NodePin&) = delete;
  ~NodePin() { release(); }
  // Reads and checks block blk of f; false (bt_errno set) on failure.
  bool load(BtFile* f, int32_t blk);
  // Takes a freshly allocated block.
  void adopt(BtFile* f, int32_t blk, uint8_t* data);
  void dirty() { dirty_ = true; }
  int release();
  Node n;
  int32_t blk = 0;

 private:
  BtFile* f_ = nullptr;
  bool dirty_ = false;
};

// Checks a node's structure (entries, key area, links); 1 or BT_CORRUPT.
int bt_check_node(BtFile* f, int32_t blk, const uint8_t* d);

// The default key order: bytes with letters folded to lower case, except
// inside free-space entries (first byte 0xFE or 0xFF), which hold binary
// numbers; folding there would order them differently from the byte
// comparison their own cursor uses, so both comparisons agree on every key.
inline int bt_compare_folding(const uint8_t* a, int alen, const uint8_t* b, int blen) {
  const int n = alen < blen ? alen : blen;
  // Entries sharing one stored key compare their own bytes.
  if (a == b) return alen - blen;
  const bool fold = !(n > 0 && a[0] == b[0] && a[0] >= 0xFE);
  int i = 0;
  for (;;) {
    // Equal bytes stay equal folded; only a difference needs folding, so
    // equal stretches are passed eight bytes at a time.
    if constexpr (std::endian::native == std::endian::little) {
      for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) {
          i += std::countr_zero(x ^ y) / 8;
          break;
        }
      }
    }
    while (i < n && a[i] == b[i]) ++i;
    if (i >= n) return alen - blen;
    int x = a[i], y = b[i];
    if (fold) {
      if (x >= 'A' && x <= 'Z') x += 32;
      if (y >= 'A' && y <= 'Z') y += 32;
    }
    if (x != y) return x - y;
    ++i;
  }
}

// Entry comparison: key, then record address as signed 32-bit.
inline int bt_cmp_pair(BtCompare cmp, const uint8_t* k, int kl, int32_t a, const uint8_t* ek, int ekl,
                       int32_t ea) {
  int c = cmp(k, kl, ek, ekl);
  if (c) return c;
  return a < ea ? -1 : (a > ea ? 1 : 0);
}

// Halving search of a node for (key, addr): the insertion point (first
// entry greater), *exact when an equal entry stopped the search (then the
// result is that entry's index).
int bt_node_search(const Node& n, BtCompare cmp, const uint8_t* key, int klen, int32_t addr, bool* exact);

// Raw entry moves inside one block; eq decides whether the key is shared
// with a neighbour. Callers have checked the room.
bool bt_node_fits(const Node& n, int s, const uint8_t* key, int klen, BtCompare eq);
void bt_node_put(Node& n, int s, const uint8_t* key, int klen, int32_t addr, int32_t child, BtCompare eq);
void bt_node_take(Node& n, int s);
void bt_node_init(Node& n, bool leaf, int32_t first_child);

// Cursor upkeep, for every cursor on f (positions and marks).
void bt_upkeep_insert(BtFile* f, int32_t leaf, int s);
void bt_upkeep_remove(BtFile* f, int32_t leaf, int s, int count_after, int32_t right);
void bt_upkeep_move(BtFile* f, int32_t from, int fs, int32_t to, int ts);
void bt_upkeep_split(BtFile* f, int32_t leaf, int k, int32_t to);
void bt_upkeep_merge(BtFile* f, int32_t from, int32_t to, int c);
void bt_upkeep_leaf_gone(BtFile* f, int32_t leaf, int32_t right);

// Node allocation and release.
int32_t bt_alloc_node(BtFile* f, bool leaf, int32_t first_child, NodePin* pin);
int bt_free_node(BtFile* f, NodePin* pin);

// A descent step: the block and its place in its parent (-1: leftmost
// child; the root has -1 too).
struct BtStep {
  int32_t blk;
  int pos;
};
// Descends from the root to the node at level (1 = leaves) for (key, addr).
int bt_descend(BtFile* f, BtCompare cmp, const uint8_t* key, int klen, int32_t addr, int level,
               std::vector<BtStep>* path);
// The first entry (key and address) of the leftmost leaf under blk.
int bt_first_pair(BtFile* f, int32_t blk, std::vector<uint8_t>* key, int32_t* addr);

// Inserting at a level (leaves = 1) with parent fix-up and root growth.
int bt_insert_level(BtCursor* c, int level, const uint8_t* key, int klen, int32_t addr, int32_t child,
                    bool dups);
// Inserting into a leaf along path, a descent made for this entry since
// which no node but the leaves changed.
int bt_insert_at(BtCursor* c, const std::vector<BtStep>& path, const uint8_t* key, int klen, int32_t addr,
                 bool dups);
// Writes the header to block 0 (write-now) when it changed.
int bt_write_header(BtFile* f, bool force);
