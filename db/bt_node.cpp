// Node blocks: structural checks, entry put/take inside one block, node
// allocation and release, descent, and the upkeep of cursor positions.
#include <algorithm>

#include "db/bt_internal.h"

// Reads index nodes from the block pool, checks their structure, edits entries inside one block,
// and manages the free list and the descent from the root. NodePin::load and bt_descend both read
// through fetch_node, which leaves marks on a block that passed so that later reads skip the
// check. The put and take functions change node bytes only; cursor positions are renumbered by the
// separate bt_upkeep functions, so an edit to a leaf needs both. Failed reads and checks set
// bt_errno, and g_corrupt keeps the place of the latest structural failure.
int bt_errno = 0;

void bt_set_sound(BtFile* f, int32_t blk, bool sound) {
  if (blk < 0) return;
  size_t w = static_cast<size_t>(blk) >> 6;
  if (w >= f->sound.size()) {
    // A bit past the end already reads as not sound, so clearing one needs no growth.
    if (!sound) return;
    try {
      f->sound.resize(std::max(w + 1, f->sound.size() * 2), 0);
    } catch (...) {
      return;  // only a lost shortcut: the block is checked when read
    }
  }
  // Block 130 is bit 2 of word 2: 130 >> 6 = 2 and 130 & 63 = 2.
  if (sound) f->sound[w] |= uint64_t{1} << (blk & 63);
  else f->sound[w] &= ~(uint64_t{1} << (blk & 63));
}

// Clears only the bits kept in f. Marks set on cached blocks by blk_set_checked stay, so the
// cached copies have to be dropped as well before a block is checked again.
void bt_forget_known(BtFile* f) {
  std::fill(f->sound.begin(), f->sound.end(), 0);
}

namespace {
BtCorruptInfo g_corrupt{nullptr, 0, -1};
}

// Keeps the file pointer without copying the text, which suits the __FILE__ literal passed by
// BT_CORRUPT. The constant -1 lets a caller record the failure and return in one statement.
int bt_corrupt_at(const char* file, int line, int32_t block) {
  g_corrupt = {file, line, block};
  bt_errno = kBtErrCorrupt;
  return -1;
}
BtCorruptInfo bt_last_corrupt() { return g_corrupt; }
void bt_clear_corrupt() { g_corrupt = {nullptr, 0, -1}; }

int bt_compare_default(const uint8_t* a, int alen, const uint8_t* b, int blen) {
  return bt_compare_folding(a, alen, b, blen);
}

// Plain byte order without folding; where one key is a prefix of the other, the shorter sorts
// first ("ab" before "abc").
int bt_compare_bytes(const uint8_t* a, int alen, const uint8_t* b, int blen) {
  int n = std::min(alen, blen);
  int c = n ? std::memcmp(a, b, static_cast<size_t>(n)) : 0;
  if (c) return c;
  return alen - blen;
}

int Node::bytes(int a, int b) const {
  int sum = 0;
  for (int i = a; i < b; ++i) {
    sum += es();
    // Entry a pays for its key even when it shares it with a - 1, because a new node needs its own
    // copy. Three entries with key offsets 500, 500, 505 and lengths 5, 5, 7 take 3 * es() + 12
    // bytes.
    if (i == a || koff(i) != koff(i - 1)) sum += klen(i);
  }
  return sum;
}

int bt_check_node(BtFile* f, int32_t blk, const uint8_t* d) {
  Node n{const_cast<uint8_t*>(d), f->B};
  int32_t first = n.first();
  // A freed block has 0 in this field (see bt_free_node), so a link that leads to one fails here.
  if (first != kNodeLeafMark && (first <= 0 || first > f->highest || first == blk)) return BT_CORRUPT(blk);
  int32_t l = n.left(), r = n.right();
  if (l < 0 || l > f->highest || r < 0 || r > f->highest || l == blk || r == blk || (l && l == r))
    return BT_CORRUPT(blk);
  int count = n.count(), low = n.low(), es = n.es();
  // Entries grow up from the header and keys grow down from the block end; the two areas may touch
  // but not overlap.
  if (count < 0 || kNodeHeaderSize + es * count > low || low > f->B) return BT_CORRUPT(blk);
  if (count == 0 && low != f->B) return BT_CORRUPT(blk);
  // Keys lie back to back from the lowest key offset to the block end, in
  // entry order; a run of equal keys shares one copy.
  const uint8_t* ents = d + kNodeHeaderSize;
  int end = f->B;
  int next_off = -1, next_len = -1;
  // Walks backwards, each distinct key having to end where the one after it begins. With B = 512
  // and keys at 504, 504 and 507 of lengths 3, 3 and 5, end goes 512, 507, 504 and must finish
  // equal to low. This also proves that each key lies inside the block before the loop below reads
  // it.
  for (int i = count - 1; i >= 0; --i) {
    const uint8_t* e = ents + i * es;
    int off = get_le16(e + kEntKeyOffset), len = get_le16(e + kEntKeyLength);
    if (off == next_off && len == next_len) continue;
    next_off = off;
    next_len = len;
    if (off + len != end || off < low) return BT_CORRUPT(blk);
    end = off;
  }
  if (count > 0 && end != low) return BT_CORRUPT(blk);
  const bool inner = first != kNodeLeafMark;
  int prev_off = 0, prev_len = 0;
  int32_t prev_addr = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = ents + i * es;
    if (inner) {
      int32_t c = get_le32s(e + kEntChild);
      if (c <= 0 || c > f->highest || c == blk) return BT_CORRUPT(blk);
    }
    int off = get_le16(e + kEntKeyOffset), len = get_le16(e + kEntKeyLength);
    int32_t addr = get_le32s(e + kEntAddress);
    if (i > 0) {
      // Pairs must rise strictly: equal keys are allowed only with increasing addresses, and the
      // same key and address twice is corrupt. The default order is used here whatever comparison
      // a cursor has.
      int c = bt_compare_folding(d + prev_off, prev_len, d + off, len);
      if (c == 0) c = prev_addr < addr ? -1 : (prev_addr > addr ? 1 : 0);
      if (c >= 0) return BT_CORRUPT(blk);
    }
    prev_off = off;
    prev_len = len;
    prev_addr = addr;
  }
  return 1;
}

namespace {
// Checks the node d of block blk unless it was checked since it was read.
bool check_once(BtFile* f, int32_t blk, uint8_t* d) {
  // Two marks are consulted: one on the cached block itself, then the bit in f that outlives
  // eviction. A full check runs only when both are missing.
  if (blk_checked(d)) return true;
  if (!bt_known_sound(f, blk)) {
    if (bt_check_node(f, blk, d) != 1) return false;
    bt_set_sound(f, blk, true);
  }
  blk_set_checked(d, true);
  return true;
}

// The checked bytes of node blk, pinned or not (see blk_peek); null on
// failure, with nothing left pinned.
uint8_t* fetch_node(BtFile* f, int32_t blk, bool pin) {
  if (blk <= 0 || blk > f->highest) {
    BT_CORRUPT(blk);
    return nullptr;
  }
  // With pin false the bytes may be used only until the next use of the pool, and must not be
  // unpinned.
  uint8_t* d = pin ? blk_get(f->bf, blk) : blk_peek(f->bf, blk);
  if (!d) {
    bt_errno = kBtErrRead;
    return nullptr;
  }
  if (check_once(f, blk, d)) return d;
  if (pin) blk_unpin(f->bf, d);
  return nullptr;
}
}  // namespace

// Gives back the node held before, so one NodePin can walk from block to block. After a failure it
// holds no node.
bool NodePin::load(BtFile* f, int32_t blk_no) {
  release();
  uint8_t* d = fetch_node(f, blk_no, true);
  if (!d) return false;
  f_ = f;
  blk = blk_no;
  n = Node{d, f->B};
  // release() leaves dirty_ as it was; without this reset a node that is only read could be put
  // back as changed.
  dirty_ = false;
  return true;
}

// Takes over the caller's pin on data and starts dirty, so the new contents are put back on
// release.
void NodePin::adopt(BtFile* f, int32_t blk_no, uint8_t* data) {
  release();
  f_ = f;
  blk = blk_no;
  n = Node{data, f->B};
  dirty_ = true;
}

int NodePin::release() {
  if (!f_) return 1;
  int rc = dirty_ ? blk_put(f_->bf, n.d, false) : blk_unpin(f_->bf, n.d);
  // Cleared whatever rc is, so the destructor does not give the same block back twice. The
  // destructor also drops the result; a caller that needs it calls release() itself.
  f_ = nullptr;
  n.d = nullptr;
  if (rc != 1) bt_errno = dirty_ ? kBtErrPut : kBtErrUnpin;
  return rc;
}

namespace {
template <typename Cmp>
int search_node(const Node& n, Cmp cmp, const uint8_t* key, int klen, int32_t addr, bool* exact) {
  int lo = 0, hi = n.count() - 1, mid = 0, last = 0;
  *exact = false;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    last = cmp(key, klen, n.key(mid), n.klen(mid));
    if (last == 0) {
      int32_t ea = n.addr(mid);
      last = addr < ea ? -1 : (addr > ea ? 1 : 0);
    }
    if (last < 0) {
      hi = mid - 1;
    } else if (last > 0) {
      lo = mid + 1;
    } else {
      *exact = true;
      return mid;
    }
  }
  // The last comparison tells on which side of mid the pair belongs. With four entries and a pair
  // between 2 and 3, mid goes 1, 2, 3 and the last result is below 0, giving 3. An empty node
  // gives 0.
  return last > 0 ? mid + 1 : mid;
}
}  // namespace

int bt_node_search(const Node& n, BtCompare cmp, const uint8_t* key, int klen, int32_t addr, bool* exact) {
  // The default comparison, by far the commonest, is inlined into the search.
  if (cmp == bt_compare_default) return search_node(n, bt_compare_folding, key, klen, addr, exact);
  return search_node(n, cmp, key, klen, addr, exact);
}

namespace {
// Only the two neighbours of slot s need looking at, since equal keys stand together in a sorted
// node.
bool shares(const Node& n, int s, const uint8_t* key, int klen, BtCompare eq, int* off, int* len) {
  int count = n.count();
  if (s < count && eq(key, klen, n.key(s), n.klen(s)) == 0) {
    *off = n.koff(s);
    *len = n.klen(s);
    return true;
  }
  if (s > 0 && eq(key, klen, n.key(s - 1), n.klen(s - 1)) == 0) {
    *off = n.koff(s - 1);
    *len = n.klen(s - 1);
    return true;
  }
  return false;
}
}  // namespace

bool bt_node_fits(const Node& n, int s, const uint8_t* key, int klen, BtCompare eq) {
  int off, len;
  int need = n.es() + (shares(n, s, key, klen, eq, &off, &len) ? 0 : klen);
  return n.room() >= need;
}

// An entry whose key eq finds equal to a neighbour's takes over that stored copy, so under the
// folding order its own letter case is not kept. s must be the insertion point from the search, or
// the order breaks.
void bt_node_put(Node& n, int s, const uint8_t* key, int klen, int32_t addr, int32_t child, BtCompare eq) {
  int count = n.count(), es = n.es();
  int off, len;
  if (!shares(n, s, key, klen, eq, &off, &len)) {
    int ks = s < count ? n.koff(s) : n.B;
    int low = n.low();
    // Opens a gap for the key by sliding the keys of entries before s down. With B = 512, keys of
    // 3 and 5 bytes at 504 and 507, and a 4-byte key for s = 1: the 3 bytes move to 500, the new
    // key goes to 503, and low becomes 500.
    std::memmove(n.d + low - klen, n.d + low, static_cast<size_t>(ks - low));
    for (int i = 0; i < s; ++i) put_le16(n.ent(i) + kEntKeyOffset, static_cast<uint32_t>(n.koff(i) - klen));
    off = ks - klen;
    len = klen;
    if (klen) std::memcpy(n.d + off, key, static_cast<size_t>(klen));
    n.set_low(low - klen);
  }
  std::memmove(n.ent(s + 1), n.ent(s), static_cast<size_t>((count - s) * es));
  uint8_t* e = n.ent(s);
  put_le16(e + kEntKeyOffset, static_cast<uint32_t>(off));
  put_le16(e + kEntKeyLength, static_cast<uint32_t>(len));
  put_le32(e + kEntAddress, static_cast<uint32_t>(addr));
  if (es == kInnerEntrySize) put_le32(e + kEntChild, static_cast<uint32_t>(child));
  n.set_count(count + 1);
}

void bt_node_take(Node& n, int s) {
  int count = n.count(), es = n.es();
  int off = n.koff(s), kl = n.klen(s);
  // Offset and length must both match, as an empty key has the same offset as the key stored after
  // it.
  bool shared = (s > 0 && n.koff(s - 1) == off && n.klen(s - 1) == kl) ||
                (s + 1 < count && n.koff(s + 1) == off && n.klen(s + 1) == kl);
  if (!shared && kl > 0) {
    int low = n.low();
    // Closes the gap by sliding the keys of entries before s up. Taking the middle of keys at 500,
    // 503 and 507 moves the first to 504, which becomes low.
    std::memmove(n.d + low + kl, n.d + low, static_cast<size_t>(off - low));
    for (int i = 0; i < s; ++i) put_le16(n.ent(i) + kEntKeyOffset, static_cast<uint32_t>(n.koff(i) + kl));
    std::memset(n.d + low, 0, static_cast<size_t>(kl));
    n.set_low(low + kl);
  }
  std::memmove(n.ent(s), n.ent(s + 1), static_cast<size_t>((count - s - 1) * es));
  std::memset(n.ent(count - 1), 0, static_cast<size_t>(es));
  n.set_count(count - 1);
}

void bt_node_init(Node& n, bool leaf, int32_t first_child) {
  // Zeroing also clears both sibling links, and 0 means no sibling; linking the node in is left to
  // the caller.
  std::memset(n.d, 0, static_cast<size_t>(n.B));
  n.set_first(leaf ? kNodeLeafMark : first_child);
  n.set_count(0);
  n.set_low(n.B);
}

// ---- cursor upkeep ----

namespace {
// Passes references, so fn moves the cursor or its mark in place. Positions not on an entry are
// skipped, as they name no slot.
template <typename Fn>
void each_position(BtFile* f, Fn fn) {
  for (BtCursor* c = bt_cursor_list(); c; c = c->next) {
    if (c->file != f) continue;
    if (c->state == kBtOnEntry) fn(c->state, c->leaf, c->slot);
    if (c->mark_state == kBtOnEntry) fn(c->mark_state, c->mark_leaf, c->mark_slot);
  }
}
void to_eoi(int16_t& st, int32_t& leaf, int& slot) {
  st = kBtEoi;
  leaf = -1;
  slot = -1;
}
}  // namespace

void bt_upkeep_insert(BtFile* f, int32_t leaf, int s) {
  each_position(f, [&](int16_t&, int32_t& l, int& slot) {
    if (l == leaf && slot >= s) ++slot;
  });
}

// A position on the removed entry stays put and so lands on the next one; past the leaf's end it
// goes to the right sibling, or to the end of the index. Removing slot 2 of 3 gives count_after 2
// and sends slot 2 to slot 0 of right.
void bt_upkeep_remove(BtFile* f, int32_t leaf, int s, int count_after, int32_t right) {
  each_position(f, [&](int16_t& st, int32_t& l, int& slot) {
    if (l != leaf) return;
    if (slot > s) {
      --slot;
    } else if (slot == s && s >= count_after) {
      if (right) {
        l = right;
        slot = 0;
      } else {
        to_eoi(st, l, slot);
      }
    }
  });
}

// Positions already in the target leaf are not shifted. Where they need it, bt_upkeep_insert must
// run first; afterwards it would push the moved position on too.
void bt_upkeep_move(BtFile* f, int32_t from, int fs, int32_t to, int ts) {
  each_position(f, [&](int16_t&, int32_t& l, int& slot) {
    if (l != from) return;
    if (slot == fs) {
      l = to;
      slot = ts;
    } else if (slot > fs) {
      --slot;
    }
  });
}

// Entries from k on become entries from 0 in the new leaf: with k = 3, slot 5 becomes slot 2.
void bt_upkeep_split(BtFile* f, int32_t leaf, int k, int32_t to) {
  each_position(f, [&](int16_t&, int32_t& l, int& slot) {
    if (l == leaf && slot >= k) {
      l = to;
      slot -= k;
    }
  });
}

// c is the number of entries standing in the target ahead of the added ones: with c = 4, slot 2
// becomes slot 6.
void bt_upkeep_merge(BtFile* f, int32_t from, int32_t to, int c) {
  each_position(f, [&](int16_t&, int32_t& l, int& slot) {
    if (l == from) {
      l = to;
      slot += c;
    }
  });
}

void bt_upkeep_leaf_gone(BtFile* f, int32_t leaf, int32_t right) {
  each_position(f, [&](int16_t& st, int32_t& l, int& slot) {
    if (l != leaf) return;
    if (right) {
      l = right;
      slot = 0;
    } else {
      to_eoi(st, l, slot);
    }
  });
}

// ---- allocation ----

int32_t bt_alloc_node(BtFile* f, bool leaf, int32_t first_child, NodePin* pin) {
  if (f->free_head) {
    int32_t b = f->free_head;
    if (b <= 0 || b > f->highest) return BT_CORRUPT(b);
    uint8_t* d = blk_get(f->bf, b);
    if (!d) {
      bt_errno = kBtErrAlloc;
      return -1;
    }
    // A block on the free list must look freed; anything else means the
    // list runs into live nodes (a cycle or a damaged link).
    int32_t next = get_le32s(d + kNodeNextFree);
    if (get_le32s(d + kNodeFirst) != 0 || next < 0 || next > f->highest || next == b) {
      blk_unpin(f->bf, d);
      return BT_CORRUPT(b);
    }
    // The head advances only after the block has passed the tests, so a rejected block leaves the
    // list as it was.
    f->free_head = next;
    f->header_dirty = true;
    pin->adopt(f, b, d);
    bt_node_init(pin->n, leaf, first_child);
    blk_set_checked(d, true);
    bt_set_sound(f, b, true);
    return b;
  }
  // Keeps the end of the new block within a signed 32-bit offset. With B = 1024 the highest block
  // number is 2097150, which ends at byte 2147482624.
  if (f->highest >= INT32_MAX / f->B - 1) {
    bt_errno = kBtErrAlloc;
    return -1;
  }
  int32_t b = f->highest + 1;
  uint8_t* d = blk_new(f->bf, b);
  if (!d) {
    bt_errno = kBtErrAlloc;
    return -1;
  }
  Node n{d, f->B};
  bt_node_init(n, leaf, first_child);
  // Written at once so that the file covers every block number in use.
  if (blk_put(f->bf, d, true) != 1) {
    bt_errno = kBtErrAlloc;
    return -1;
  }
  f->highest = b;
  f->header_dirty = true;
  // blk_put gave the block back, so it is fetched again to hand the caller a pinned one.
  d = blk_get(f->bf, b);
  if (!d) {
    bt_errno = kBtErrAlloc;
    return -1;
  }
  blk_set_checked(d, true);
  bt_set_sound(f, b, true);
  pin->adopt(f, b, d);
  return b;
}

// Unlinks the node from its siblings and puts it at the head of the free list. The parent's entry
// and the cursors on the node are not touched here.
int bt_free_node(BtFile* f, NodePin* pin) {
  Node& n = pin->n;
  int32_t l = n.left(), r = n.right();
  bool leaf = n.leaf();
  if (l) {
    NodePin lp;
    if (!lp.load(f, l)) return -1;
    lp.n.set_right(r);
    lp.dirty();
  }
  if (r) {
    NodePin rp;
    if (!rp.load(f, r)) return -1;
    rp.n.set_left(l);
    rp.dirty();
  }
  if (leaf) {
    if (!l) f->first_leaf = r;
    if (!r) f->last_leaf = l;
  }
  n.set_first(0);
  put_le32(n.d + kNodeNextFree, static_cast<uint32_t>(f->free_head));
  // Both marks go, so a leftover link to this block leads to a full check, which fails on the 0
  // just stored.
  blk_set_checked(n.d, false);
  bt_set_sound(f, pin->blk, false);
  pin->dirty();
  f->free_head = pin->blk;
  f->header_dirty = true;
  return pin->release() == 1 ? 1 : -1;
}

// ---- descent ----

int bt_descend(BtFile* f, BtCompare cmp, const uint8_t* key, int klen, int32_t addr, int level,
               std::vector<BtStep>* path) {
  path->clear();
  if (f->root == 0 || level < 1 || level > f->height) return BT_CORRUPT(f->root);
  path->reserve(static_cast<size_t>(f->height - level + 1));
  int32_t blk = f->root;
  int pos = -1;
  for (int lv = f->height;; --lv) {
    path->push_back({blk, pos});
    // The node at the wanted level is put on the path but neither read nor checked; that is left
    // to the caller's load.
    if (lv == level) return 1;
    // Read through at once: nothing else uses the pool before the child
    // is known, so the node needs no pin.
    const uint8_t* d = fetch_node(f, blk, false);
    if (!d) return -1;
    const Node n{const_cast<uint8_t*>(d), f->B};
    if (n.leaf()) return BT_CORRUPT(blk);
    bool exact;
    int s = bt_node_search(n, cmp, key, klen, addr, &exact);
    // Entry i is the lowest pair of child i, and pairs below entry 0 belong to the first child.
    // With entries 10, 20, 30: 20 is exact and gives 1, 25 gives 2 - 1 = 1, and 5 gives -1.
    pos = exact ? s : s - 1;
    blk = n.child(pos);
  }
}

int bt_first_pair(BtFile* f, int32_t blk, std::vector<uint8_t>* key, int32_t* addr) {
  // The bound ends the walk even if child links form a cycle. The key is copied out because the
  // pin ends on return.
  for (int depth = 0; depth <= f->height; ++depth) {
    NodePin p;
    if (!p.load(f, blk)) return -1;
    if (p.n.leaf()) {
      if (p.n.count() == 0) return BT_CORRUPT(blk);
      key->assign(p.n.key(0), p.n.key(0) + p.n.klen(0));
      *addr = p.n.addr(0);
      return 1;
    }
    blk = p.n.first();
  }
  return BT_CORRUPT(blk);
}
