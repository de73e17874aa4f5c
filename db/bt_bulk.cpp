// Appending ascending entries at the tree's right edge (db/bt_bulk.h).
#include "db/bt_bulk.h"

#include <vector>

#include "db/bt_internal.h"

bool bt_check_cursor(BtCursor* c);

struct BtAppender::Impl {
  BtCursor* c = nullptr;
  BtFile* f = nullptr;
  // The last node of every level, leaves first.
  std::vector<int32_t> edge;

  // Gives the node at level i + 1 an entry for child, the new right
  // sibling of prev, whose first entry is (key, addr); a new node on that
  // level when the last one is full, and a new root over the old one (prev)
  // when prev was the root.
  int push(size_t i, const uint8_t* key, int klen, int32_t addr, int32_t child, int32_t prev) {
    if (i == edge.size()) {
      NodePin rp;
      int32_t r = bt_alloc_node(f, false, prev, &rp);
      if (r < 0) return -1;
      bt_node_put(rp.n, 0, key, klen, addr, child, c->cmp);
      rp.dirty();
      if (rp.release() != 1) return -1;
      edge.push_back(r);
      f->root = r;
      f->height = static_cast<int16_t>(edge.size());
      f->header_dirty = true;
      return 1;
    }
    NodePin np;
    if (!np.load(f, edge[i])) return -1;
    if (np.n.leaf() || np.n.right() != 0) return BT_CORRUPT(edge[i]);
    const int s = np.n.count();
    if (bt_node_fits(np.n, s, key, klen, c->cmp)) {
      bt_node_put(np.n, s, key, klen, addr, child, c->cmp);
      np.dirty();
      return np.release() == 1 ? 1 : -1;
    }
    NodePin gp;
    int32_t g = bt_alloc_node(f, false, child, &gp);
    if (g < 0) return -1;
    gp.n.set_left(np.blk);
    np.n.set_right(g);
    np.dirty();
    const int32_t full = np.blk;
    if (gp.release() != 1 || np.release() != 1) return -1;
    edge[i] = g;
    return push(i + 1, key, klen, addr, g, full);
  }
};

BtAppender::BtAppender() : p_(new Impl) {}
BtAppender::~BtAppender() = default;

int BtAppender::begin(BtCursor* c) {
  if (!bt_check_cursor(c)) return -1;
  Impl& s = *p_;
  s.c = c;
  s.f = c->file;
  s.edge.clear();
  BtFile* f = s.f;
  if (f->root == 0) return 1;
  // Down the last child of every level, from the root.
  int32_t b = f->root;
  std::vector<int32_t> down;
  for (int level = f->height; level >= 1; --level) {
    NodePin p;
    if (!p.load(f, b)) return -1;
    if (p.n.right() != 0 || p.n.leaf() != (level == 1)) return BT_CORRUPT(b);
    down.push_back(b);
    if (level > 1) b = p.n.child(p.n.count() - 1);
  }
  if (down.back() != f->last_leaf) return BT_CORRUPT(f->last_leaf);
  s.edge.assign(down.rbegin(), down.rend());
  return 1;
}

int BtAppender::after_last(const uint8_t* key, int klen, int32_t addr) {
  Impl& s = *p_;
  if (s.edge.empty()) return 1;
  NodePin p;
  if (!p.load(s.f, s.edge[0])) return -1;
  const int n = p.n.count();
  if (n == 0) return BT_CORRUPT(s.edge[0]);
  return bt_cmp_pair(s.c->cmp, key, klen, addr, p.n.key(n - 1), p.n.klen(n - 1), p.n.addr(n - 1)) > 0 ? 1 : 0;
}

int BtAppender::add(const uint8_t* key, int klen, int32_t addr) {
  Impl& s = *p_;
  BtFile* f = s.f;
  if (klen > bt_pool_block_size() - 28) {
    bt_errno = kBtErrPut;
    return -1;
  }
  if (s.edge.empty()) {
    NodePin p;
    int32_t b = bt_alloc_node(f, true, 0, &p);
    if (b < 0) return -1;
    f->root = f->first_leaf = f->last_leaf = b;
    f->height = 1;
    f->header_dirty = true;
    bt_node_put(p.n, 0, key, klen, addr, 0, s.c->cmp);
    bt_upkeep_insert(f, b, 0);
    p.dirty();
    if (p.release() != 1) return -1;
    s.edge.push_back(b);
    return 1;
  }
  NodePin lp;
  if (!lp.load(f, s.edge[0])) return -1;
  const int n = lp.n.count();
  if (bt_node_fits(lp.n, n, key, klen, s.c->cmp)) {
    bt_node_put(lp.n, n, key, klen, addr, 0, s.c->cmp);
    bt_upkeep_insert(f, lp.blk, n);
    lp.dirty();
    return lp.release() == 1 ? 1 : -1;
  }
  // The last leaf is full: a new one after it.
  NodePin np;
  int32_t b = bt_alloc_node(f, true, 0, &np);
  if (b < 0) return -1;
  bt_node_put(np.n, 0, key, klen, addr, 0, s.c->cmp);
  np.n.set_left(lp.blk);
  lp.n.set_right(b);
  lp.dirty();
  f->last_leaf = b;
  f->header_dirty = true;
  const int32_t prev = lp.blk;
  if (np.release() != 1 || lp.release() != 1) return -1;
  s.edge[0] = b;
  return s.push(1, key, klen, addr, b, prev);
}
