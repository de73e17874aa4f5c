// Cursor positioning and movement: find, next, previous, last, the current
// entry, and marks.
#include "db/bt_internal.h"


namespace {

// Leaf and slot go to -1 along with the state, so no block number from the earlier position
// survives past the end.
void set_eoi(BtCursor* c) {
  c->state = kBtEoi;
  c->leaf = -1;
  c->slot = -1;
}
void set_boi(BtCursor* c) {
  c->state = kBtBoi;
  c->leaf = -1;
  c->slot = -1;
}

// Loads the neighbour leaf of cur in direction (right when forward) and
// checks that it links back and continues the order: a damaged chain (a
// cycle, a wrong level) is reported instead of being walked for ever.
bool load_neighbour(BtFile* f, NodePin& cur, bool forward, NodePin* out) {
  // The callers rule out a zero link before they come here, since 0 marks the end of the chain.
  int32_t b = forward ? cur.n.right() : cur.n.left();
  if (!out->load(f, b)) return false;
  Node& o = out->n;
  // An empty neighbour counts as damage, because the callers take its slot 0 or its last slot
  // without a further test.
  bool ok = o.leaf() && o.count() > 0 && (forward ? o.left() : o.right()) == cur.blk;
  if (ok) {
    int c = cur.n.count();
    const Node& lo = forward ? cur.n : o;
    const Node& hi = forward ? o : cur.n;
    int li = forward ? c - 1 : o.count() - 1;
    // Only the two entries that meet at the boundary are compared: the last of the left leaf and
    // the first of the right one. The order must be strict, so an equal (key, addr) pair also
    // fails, and a walk that keeps moving strictly onward cannot run in a circle. The test c > 0
    // comes first so that no key is read from an empty cur.
    ok = c > 0 && bt_cmp_pair(bt_compare_default, lo.key(li), lo.klen(li), lo.addr(li), hi.key(0), hi.klen(0),
                              hi.addr(0)) < 0;
  }
  if (!ok) {
    BT_CORRUPT(b);
    return false;
  }
  return true;
}

// Loads the cursor's leaf and checks its slot.
bool load_position(BtCursor* c, NodePin* p) {
  if (!p->load(c->file, c->leaf)) return false;
  if (!p->n.leaf()) {
    BT_CORRUPT(c->leaf);
    return false;
  }
  // The slot was stored by an earlier call, so it is tested against the leaf as it is now: with 3
  // entries, slots 0 to 2 pass and 3 gives kBtErrSlot.
  if (c->slot < 0 || c->slot >= p->n.count()) {
    bt_errno = kBtErrSlot;
    return false;
  }
  return true;
}

// Positions on the first entry not less than (key, addr).
int position(BtCursor* c, const uint8_t* key, int klen, int32_t addr, NodePin* p) {
  BtFile* f = c->file;
  if (f->root == 0) {
    set_eoi(c);
    return kBtEoi;
  }
  static std::vector<BtStep> path;  // reused: positioning never nests
  if (bt_descend(f, c->cmp, key, klen, addr, 1, &path) < 0) return -1;
  if (!p->load(f, path.back().blk)) return -1;
  if (!p->n.leaf()) return BT_CORRUPT(p->blk);
  bool exact;
  int s = bt_node_search(p->n, c->cmp, key, klen, addr, &exact);
  // A result equal to count() means every entry of this leaf is smaller, so the answer is the
  // first entry of the right neighbour. With 10 and 20 here and 30 next door, a search for 25
  // gives s = 2 and ends on 30, slot 0.
  if (s >= p->n.count()) {
    if (p->n.right() == 0) {
      set_eoi(c);
      return kBtEoi;
    }
    NodePin r;
    if (!load_neighbour(f, *p, true, &r)) return -1;
    // The callers read the entry through p, so p has to move on to the block that was just checked
    // through r.
    p->release();
    if (!p->load(f, r.blk)) return -1;
    s = 0;
  }
  c->state = kBtOnEntry;
  c->leaf = p->blk;
  c->slot = s;
  return kBtOnEntry;
}

}  // namespace

// Searching with address 0 lands on the lowest address of a key that has several entries, as long
// as addresses are not negative. Only the key decides between kBtExact and kBtGreater, and *addr
// is set for both but not at the end.
int bt_find(BtCursor* c, const uint8_t* key, int klen, int32_t* addr) {
  if (!bt_check_cursor(c)) return -1;
  bt_errno = 0;
  NodePin p;
  int r = position(c, key, klen, 0, &p);
  if (r != kBtOnEntry) return r;
  if (addr) *addr = p.n.addr(c->slot);
  return c->cmp(key, klen, p.n.key(c->slot), p.n.klen(c->slot)) == 0 ? kBtExact : kBtGreater;
}

// Here kBtExact needs key and address to match. With (k, 5) and (k, 9) stored, asking for (k, 7)
// stops on (k, 9), puts 9 in *out and answers kBtGreater.
int bt_find_entry(BtCursor* c, const uint8_t* key, int klen, int32_t addr, int32_t* out) {
  if (!bt_check_cursor(c)) return -1;
  bt_errno = 0;
  NodePin p;
  int r = position(c, key, klen, addr, &p);
  if (r != kBtOnEntry) return r;
  int32_t a = p.n.addr(c->slot);
  if (out) *out = a;
  return c->cmp(key, klen, p.n.key(c->slot), p.n.klen(c->slot)) == 0 && a == addr ? kBtExact : kBtGreater;
}

int bt_next(BtCursor* c, int32_t* addr) {
  if (!bt_check_cursor(c)) return -1;
  bt_errno = 0;
  BtFile* f = c->file;
  if (c->state == kBtEoi) return kBtEoi;
  NodePin p;
  if (c->state == kBtBoi) {
    if (f->root == 0 || f->first_leaf == 0) {
      set_eoi(c);
      return kBtEoi;
    }
    if (!p.load(f, f->first_leaf)) return -1;
    if (!p.n.leaf() || p.n.count() == 0 || p.n.left() != 0) return BT_CORRUPT(f->first_leaf);
    c->state = kBtOnEntry;
    c->leaf = p.blk;
    c->slot = 0;
  } else {
    if (!load_position(c, &p)) return -1;
    if (c->slot + 1 < p.n.count()) {
      ++c->slot;
    } else if (p.n.right() == 0) {
      set_eoi(c);
      return kBtEoi;
    } else {
      NodePin r;
      if (!load_neighbour(f, p, true, &r)) return -1;
      // The cursor moves only after the neighbour has passed its checks, so a failure leaves it on
      // the old entry. The address must come from r, as p still holds the old leaf.
      c->leaf = r.blk;
      c->slot = 0;
      if (addr) *addr = r.n.addr(0);
      return kBtOnEntry;
    }
  }
  if (addr) *addr = p.n.addr(c->slot);
  return kBtOnEntry;
}

int bt_last(BtCursor* c, int32_t* addr) {
  if (!bt_check_cursor(c)) return -1;
  bt_errno = 0;
  BtFile* f = c->file;
  if (f->root == 0 || f->last_leaf == 0) {
    // On an empty tree the cursor ends before the first entry, so bt_prev coming from the end
    // answers kBtBoi there, as it does when a walk backwards runs out.
    set_boi(c);
    return kBtBoi;
  }
  NodePin p;
  if (!p.load(f, f->last_leaf)) return -1;
  if (!p.n.leaf() || p.n.count() == 0 || p.n.right() != 0) return BT_CORRUPT(f->last_leaf);
  c->state = kBtOnEntry;
  c->leaf = p.blk;
  c->slot = p.n.count() - 1;
  if (addr) *addr = p.n.addr(c->slot);
  return kBtOnEntry;
}

int bt_prev(BtCursor* c, int32_t* addr) {
  if (!bt_check_cursor(c)) return -1;
  bt_errno = 0;
  BtFile* f = c->file;
  if (c->state == kBtBoi) return kBtBoi;
  if (c->state == kBtEoi) return bt_last(c, addr);
  NodePin p;
  if (!load_position(c, &p)) return -1;
  if (c->slot > 0) {
    --c->slot;
    if (addr) *addr = p.n.addr(c->slot);
    return kBtOnEntry;
  }
  if (p.n.left() == 0) {
    set_boi(c);
    return kBtBoi;
  }
  NodePin l;
  if (!load_neighbour(f, p, false, &l)) return -1;
  c->leaf = l.blk;
  c->slot = l.n.count() - 1;
  if (addr) *addr = l.n.addr(c->slot);
  return kBtOnEntry;
}

int bt_current(BtCursor* c, int32_t* addr) {
  if (!bt_check_cursor(c)) return -1;
  bt_errno = 0;
  if (c->state != kBtOnEntry) return c->state;
  NodePin p;
  if (!load_position(c, &p)) return -1;
  if (addr) *addr = p.n.addr(c->slot);
  return kBtOnEntry;
}

int bt_read_key(BtCursor* c, uint8_t* buf, int size) {
  if (!bt_check_cursor(c)) return -1;
  bt_errno = 0;
  if (c->state != kBtOnEntry) return c->state;
  NodePin p;
  if (!load_position(c, &p)) return -1;
  int len = p.n.klen(c->slot);
  // At most size bytes are copied, and a zero byte follows only if there is room: a 5-byte key
  // with size 8 gets its zero at buf[5], with size 5 it gets none. bt_key_length tells the full
  // length.
  int n = len < size ? len : size;
  if (n > 0) std::memcpy(buf, p.n.key(c->slot), static_cast<size_t>(n));
  if (len < size) buf[len] = 0;
  return kBtOnEntry;
}

int bt_key_length(BtCursor* c, int* len) {
  if (!bt_check_cursor(c)) return -1;
  bt_errno = 0;
  if (c->state != kBtOnEntry) return c->state;
  NodePin p;
  if (!load_position(c, &p)) return -1;
  *len = p.n.klen(c->slot);
  return kBtOnEntry;
}

int bt_mark(BtCursor* c) {
  if (!bt_check_cursor(c)) return -1;
  bt_errno = 0;
  c->mark_state = c->state;
  c->mark_leaf = c->leaf;
  c->mark_slot = c->slot;
  return 1;
}

int bt_goto_mark(BtCursor* c, int32_t* addr) {
  if (!bt_check_cursor(c)) return -1;
  bt_errno = 0;
  if (c->mark_state == -1) {
    bt_errno = kBtErrNoMark;
    return -1;
  }
  if (c->mark_state == kBtOnEntry) {
    // The mark is tried on a copy, so one that no longer leads to an entry leaves the real cursor
    // where it was.
    BtCursor probe = *c;
    probe.leaf = c->mark_leaf;
    probe.slot = c->mark_slot;
    NodePin p;
    if (!load_position(&probe, &p)) return -1;
    if (addr) *addr = p.n.addr(probe.slot);
  }
  c->state = c->mark_state;
  c->leaf = c->mark_leaf;
  c->slot = c->mark_slot;
  return c->state;
}

int bt_state(const BtCursor* c) { return c ? c->state : -1; }
