// Appending ascending entries at the tree's right edge (db/bt_bulk.h).
// The nodes the appender makes are held in buffers of its own, not in the
// pool, while they fill; each is written to the file once, when it is full
// (neighbouring full nodes in one write), through the journal's write so
// that a failed call is undone like any other. The nodes of the right edge
// that were there before go through the pool as usual.
#include "db/bt_bulk.h"

#include <vector>

#include "db/bt_internal.h"
#include "db/jnl.h"
#include "platform/file_ops.h"

bool bt_check_cursor(BtCursor* c);

namespace {
constexpr int kWriteBlocks = 32;  // full nodes sent in one write at most
}

struct BtAppender::Impl {
  BtCursor* c = nullptr;
  BtFile* f = nullptr;
  // The last node of every level, leaves first; own: its bytes while the
  // appender holds it (empty: the node is in the pool).
  struct Edge {
    int32_t blk = 0;
    std::vector<uint8_t> own;
  };
  std::vector<Edge> edge;
  // Full nodes of consecutive blocks waiting to be written.
  std::vector<uint8_t> out;
  int32_t out_first = 0;
  int out_count = 0;

  int flush() {
    if (out_count == 0) return 1;
    const int64_t off = static_cast<int64_t>(out_first) * f->B;
    const int rc = jnl_write_at(blk_file_fd(f->bf), off, out.data(), static_cast<size_t>(out_count) * static_cast<size_t>(f->B));
    out_count = 0;
    if (rc != kDosOk) {
      bt_errno = kBtErrPut;
      return -1;
    }
    return 1;
  }
  // A node of the appender's is full: it goes to the file.
  int retire(Edge& e) {
    if (e.own.empty()) return 1;
    if (out_count == kWriteBlocks || (out_count && e.blk != out_first + out_count)) {
      if (flush() != 1) return -1;
    }
    if (out_count == 0) {
      out.resize(static_cast<size_t>(kWriteBlocks) * static_cast<size_t>(f->B));
      out_first = e.blk;
    }
    std::memcpy(out.data() + static_cast<size_t>(out_count) * static_cast<size_t>(f->B), e.own.data(), e.own.size());
    ++out_count;
    e.own.clear();
    return 1;
  }
  // A new node for e: the next block number when no freed block waits (the
  // appender's own), else a freed block through the pool.
  int make(Edge* e, bool leaf, int32_t first_child) {
    if (f->free_head) {
      NodePin p;
      int32_t b = bt_alloc_node(f, leaf, first_child, &p);
      if (b < 0) return -1;
      p.dirty();
      if (p.release() != 1) return -1;
      e->blk = b;
      e->own.clear();
      return 1;
    }
    if (f->highest >= INT32_MAX / f->B - 1) {
      bt_errno = kBtErrAlloc;
      return -1;
    }
    e->blk = ++f->highest;
    f->header_dirty = true;
    e->own.assign(static_cast<size_t>(f->B), 0);
    Node n{e->own.data(), f->B};
    bt_node_init(n, leaf, first_child);
    return 1;
  }
  // Runs fn on the node of e, wherever it is held; fn answers whether it
  // changed the node.
  template <typename Fn>
  int with(Edge& e, Fn fn) {
    if (!e.own.empty()) {
      Node n{e.own.data(), f->B};
      fn(n);
      return 1;
    }
    NodePin p;
    if (!p.load(f, e.blk)) return -1;
    if (fn(p.n)) p.dirty();
    return p.release() == 1 ? 1 : -1;
  }
  int set_right(Edge& e, int32_t right) {
    return with(e, [&](Node& n) {
      n.set_right(right);
      return true;
    });
  }

  // Gives level i + 1 an entry for child, the new right sibling of prev,
  // whose first entry is (key, addr): a new node on that level when its
  // last one is full, and a new root over prev when prev was the root.
  int push(size_t i, const uint8_t* key, int klen, int32_t addr, int32_t child, int32_t prev) {
    if (i == edge.size()) {
      Edge r;
      if (make(&r, false, prev) != 1) return -1;
      if (with(r, [&](Node& n) {
            bt_node_put(n, 0, key, klen, addr, child, c->cmp);
            return true;
          }) != 1)
        return -1;
      f->root = r.blk;
      edge.push_back(std::move(r));
      f->height = static_cast<int16_t>(edge.size());
      f->header_dirty = true;
      return 1;
    }
    bool fitted = false, sound = true;
    if (with(edge[i], [&](Node& n) {
          sound = !n.leaf() && n.right() == 0;
          if (!sound || !bt_node_fits(n, n.count(), key, klen, c->cmp)) return false;
          bt_node_put(n, n.count(), key, klen, addr, child, c->cmp);
          fitted = true;
          return true;
        }) != 1)
      return -1;
    if (!sound) return BT_CORRUPT(edge[i].blk);
    if (fitted) return 1;
    Edge g;
    if (make(&g, false, child) != 1) return -1;
    const int32_t full = edge[i].blk;
    if (with(g, [&](Node& n) {
          n.set_left(full);
          return true;
        }) != 1 ||
        set_right(edge[i], g.blk) != 1 || retire(edge[i]) != 1)
      return -1;
    edge[i] = std::move(g);
    return push(i + 1, key, klen, addr, edge[i].blk, full);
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
  if (down.empty() || down.back() != f->last_leaf) return BT_CORRUPT(f->last_leaf);
  for (auto it = down.rbegin(); it != down.rend(); ++it) s.edge.push_back({*it, {}});
  return 1;
}

int BtAppender::after_last(const uint8_t* key, int klen, int32_t addr) {
  Impl& s = *p_;
  if (s.edge.empty()) return 1;
  int after = -1;
  if (s.with(s.edge[0], [&](Node& n) {
        const int k = n.count();
        if (k > 0)
          after = bt_cmp_pair(s.c->cmp, key, klen, addr, n.key(k - 1), n.klen(k - 1), n.addr(k - 1)) > 0 ? 1 : 0;
        return false;
      }) != 1)
    return -1;
  return after < 0 ? BT_CORRUPT(s.edge[0].blk) : after;
}

int BtAppender::add(const uint8_t* key, int klen, int32_t addr) {
  Impl& s = *p_;
  BtFile* f = s.f;
  if (klen > bt_pool_block_size() - 28) {
    bt_errno = kBtErrPut;
    return -1;
  }
  if (s.edge.empty()) {
    Impl::Edge e;
    if (s.make(&e, true, 0) != 1) return -1;
    if (s.with(e, [&](Node& n) {
          bt_node_put(n, 0, key, klen, addr, 0, s.c->cmp);
          return true;
        }) != 1)
      return -1;
    f->root = f->first_leaf = f->last_leaf = e.blk;
    f->height = 1;
    f->header_dirty = true;
    bt_upkeep_insert(f, e.blk, 0);
    s.edge.push_back(std::move(e));
    return 1;
  }
  bool fitted = false;
  int slot = 0;
  if (s.with(s.edge[0], [&](Node& n) {
        slot = n.count();
        if (!bt_node_fits(n, slot, key, klen, s.c->cmp)) return false;
        bt_node_put(n, slot, key, klen, addr, 0, s.c->cmp);
        fitted = true;
        return true;
      }) != 1)
    return -1;
  if (fitted) {
    bt_upkeep_insert(f, s.edge[0].blk, slot);
    return 1;
  }
  // The last leaf is full: a new one after it.
  Impl::Edge e;
  if (s.make(&e, true, 0) != 1) return -1;
  const int32_t full = s.edge[0].blk;
  if (s.with(e, [&](Node& n) {
        bt_node_put(n, 0, key, klen, addr, 0, s.c->cmp);
        n.set_left(full);
        return true;
      }) != 1 ||
      s.set_right(s.edge[0], e.blk) != 1 || s.retire(s.edge[0]) != 1)
    return -1;
  f->last_leaf = e.blk;
  f->header_dirty = true;
  s.edge[0] = std::move(e);
  return s.push(1, key, klen, addr, s.edge[0].blk, full);
}

int BtAppender::end() {
  Impl& s = *p_;
  for (Impl::Edge& e : s.edge)
    if (s.retire(e) != 1) return -1;
  return s.flush();
}
