// Deletion with merging below the threshold T, and replacement of an entry.
#include "db/bt_internal.h"


namespace {

// Merges node y into its left neighbour x when the result stays below T.
// Answers 1 merged (y freed), 0 not merged, -1 failure.
int try_merge(BtFile* f, int32_t x, int32_t y) {
  const int T = idx_merge_threshold(f->B);
  NodePin xp, yp;
  if (!xp.load(f, x) || !yp.load(f, y)) return -1;
  Node& X = xp.n;
  Node& Y = yp.n;
  if (X.right() != y || Y.left() != x || X.leaf() != Y.leaf()) return BT_CORRUPT(y);
  const int xc = X.count(), yc = Y.count();
  if (X.leaf()) {
    int merged = X.used() + Y.used() - 16;
    if (xc > 0 && yc > 0 && bt_compare_default(X.key(xc - 1), X.klen(xc - 1), Y.key(0), Y.klen(0)) == 0)
      merged -= Y.klen(0);
    if (merged >= T) return 0;
    for (int i = 0; i < yc; ++i) bt_node_put(X, X.count(), Y.key(i), Y.klen(i), Y.addr(i), 0, bt_compare_default);
    bt_upkeep_merge(f, y, x, xc);
  } else {
    std::vector<uint8_t> sk;
    int32_t sa;
    if (bt_first_pair(f, Y.first(), &sk, &sa) < 0) return -1;
    const int sl = static_cast<int>(sk.size());
    if (!(xc == 0 && yc == 0)) {
      int merged = X.used() + Y.used() - 16 + kInnerEntrySize;
      bool eqx = xc > 0 && bt_compare_default(sk.data(), sl, X.key(xc - 1), X.klen(xc - 1)) == 0;
      bool eqy = yc > 0 && bt_compare_default(sk.data(), sl, Y.key(0), Y.klen(0)) == 0;
      if (eqx && eqy) merged -= sl;
      else if (!eqx && !eqy) merged += sl;
      if (merged >= T) return 0;
    }
    if (X.room() < Y.used() - 16 + kInnerEntrySize + sl) return 0;
    bt_node_put(X, X.count(), sk.data(), sl, sa, Y.first(), bt_compare_default);
    for (int i = 0; i < yc; ++i)
      bt_node_put(X, X.count(), Y.key(i), Y.klen(i), Y.addr(i), Y.child(i), bt_compare_default);
  }
  xp.dirty();
  if (xp.release() != 1) return -1;
  return bt_free_node(f, &yp) == 1 ? 1 : -1;
}

// Offers the node at path[d] for merging with its neighbours under the
// same parent; freed blocks are appended to freed.
int merge_at_parent(BtFile* f, const std::vector<BtStep>& path, size_t d, std::vector<int32_t>* freed) {
  int32_t node = path[d].blk;
  int pos = path[d].pos;
  int32_t left = 0, right = 0;
  {
    NodePin pp;
    if (!pp.load(f, path[d - 1].blk)) return -1;
    if (pp.n.leaf() || pos < -1 || pos >= pp.n.count() || pp.n.child(pos) != node) return BT_CORRUPT(pp.blk);
    if (pos >= 0) left = pp.n.child(pos - 1);
    if (pos + 1 < pp.n.count()) right = pp.n.child(pos + 1);
  }
  int32_t target = node;
  if (left) {
    int r = try_merge(f, left, node);
    if (r <= 0) return r;
    freed->push_back(node);
    target = left;
  }
  if (right) {
    int r = try_merge(f, target, right);
    if (r < 0) return -1;
    if (r == 1) freed->push_back(right);
  }
  return 1;
}

int empty_tree(BtFile* f) {
  f->root = 0;
  f->height = 0;
  f->first_leaf = f->last_leaf = 0;
  f->header_dirty = true;
  return 1;
}

// Deletes the entry at slot of the leaf at the end of path. *reshaped
// (when given) tells whether any node besides that leaf changed. held
// (when given) is that leaf, loaded by the caller; it is given back here.
int delete_at(BtFile* f, const std::vector<BtStep>& path, int slot, bool* reshaped = nullptr,
              NodePin* held = nullptr) {
  const size_t depth = path.size() - 1;
  std::vector<int32_t> freed;
  if (reshaped) *reshaped = true;
  {
    NodePin own;
    NodePin& lp = held ? *held : own;
    if (!held && !lp.load(f, path[depth].blk)) return -1;
    int32_t right = lp.n.right();
    if (lp.n.count() > 1) {
      bt_node_take(lp.n, slot);
      lp.dirty();
      bt_upkeep_remove(f, lp.blk, slot, lp.n.count(), right);
      bool small = lp.n.used() < idx_merge_threshold(f->B);
      if (lp.release() != 1) return -1;
      if (depth > 0 && small && merge_at_parent(f, path, depth, &freed) < 0) return -1;
      if (reshaped) *reshaped = !freed.empty();
    } else {
      bt_upkeep_leaf_gone(f, lp.blk, right);
      if (bt_free_node(f, &lp) != 1) return -1;
      freed.push_back(path[depth].blk);
      if (depth == 0) return empty_tree(f);
    }
  }
  for (size_t d = depth; d-- > 0 && !freed.empty();) {
    NodePin pp;
    if (!pp.load(f, path[d].blk)) return -1;
    if (pp.n.leaf()) return BT_CORRUPT(pp.blk);
    bool childless = false;
    for (int32_t b : freed) {
      if (pp.n.first() == b) {
        if (pp.n.count() == 0) {
          childless = true;
        } else {
          pp.n.set_first(pp.n.child(0));
          bt_node_take(pp.n, 0);
        }
      } else {
        int j = 0;
        while (j < pp.n.count() && pp.n.child(j) != b) ++j;
        if (j == pp.n.count()) return BT_CORRUPT(pp.blk);
        bt_node_take(pp.n, j);
      }
      pp.dirty();
    }
    freed.clear();
    if (childless) {
      if (bt_free_node(f, &pp) != 1) return -1;
      if (d == 0) return empty_tree(f);
      freed.push_back(path[d].blk);
      continue;
    }
    if (d == 0) {
      if (pp.n.count() == 0) {
        // An inner root left with one child gives way to it.
        int32_t child = pp.n.first();
        if (bt_free_node(f, &pp) != 1) return -1;
        f->root = child;
        --f->height;
        f->header_dirty = true;
      }
      break;
    }
    if (pp.release() != 1) return -1;
    if (merge_at_parent(f, path, d, &freed) < 0) return -1;
  }
  return 1;
}

// Descends to the leaf for (key, addr) and searches it; the leaf stays
// loaded in *leaf when that is given.
int locate(BtCursor* c, const uint8_t* key, int klen, int32_t addr, std::vector<BtStep>* path, int* slot,
           bool* exact, NodePin* leaf = nullptr) {
  BtFile* f = c->file;
  if (bt_descend(f, c->cmp, key, klen, addr, 1, path) < 0) return -1;
  NodePin own;
  NodePin& lp = leaf ? *leaf : own;
  if (!lp.load(f, path->back().blk)) return -1;
  if (!lp.n.leaf()) return BT_CORRUPT(lp.blk);
  *slot = bt_node_search(lp.n, c->cmp, key, klen, addr, exact);
  return 1;
}

int root_check(BtFile* f) {
  if (f->root == 0) {
    bt_errno = kBtErrEmpty;
    return -1;
  }
  uint8_t* d = blk_get(f->bf, f->root);
  if (!d) {
    bt_errno = kBtErrRead;
    return -1;
  }
  bool freed = get_le32s(d + kNodeFirst) == 0;
  blk_unpin(f->bf, d);
  if (freed) {
    bt_errno = kBtErrFreedRoot;
    return -1;
  }
  return 1;
}

}  // namespace

int bt_delete(BtCursor* c, const uint8_t* key, int klen, int32_t addr) {
  if (!bt_check_cursor(c)) return -1;
  bt_errno = 0;
  BtFile* f = c->file;
  if (root_check(f) < 0) return -1;
  std::vector<BtStep> path;
  int slot;
  bool exact;
  NodePin leaf;
  if (locate(c, key, klen, addr, &path, &slot, &exact, &leaf) < 0) return -1;
  if (!exact) {
    bt_errno = kBtErrNotFound;
    return -1;
  }
  return delete_at(f, path, slot, nullptr, &leaf);
}

int bt_replace(BtCursor* c, const uint8_t* okey, int olen, int32_t oaddr, const uint8_t* nkey, int nlen,
               int32_t naddr, bool dups) {
  if (!bt_check_cursor(c)) return -1;
  bt_errno = 0;
  BtFile* f = c->file;
  if (olen < 0 || nlen < 0 || nlen > idx_max_key(bt_pool_block_size())) {
    bt_errno = kBtErrAlloc;
    return -1;
  }
  if (bt_cmp_pair(c->cmp, okey, olen, oaddr, nkey, nlen, naddr) == 0) return 1;
  if (f->root == 0) {
    bt_errno = kBtErrNotFound;
    return -1;
  }
  // Kept between calls (no allocation per entry); nothing below replaces
  // another entry.
  static std::vector<BtStep> npath, opath;
  int ns, os;
  bool nexact, oexact;
  NodePin np;
  if (locate(c, nkey, nlen, naddr, &npath, &ns, &nexact, &np) < 0) return -1;
  if (nexact) {
    bt_errno = kBtErrDuplicateEntry;
    return -1;
  }
  // The entry being replaced does not count as a duplicate of its own
  // key (a free block that grows keeps its address key).
  auto clashes = [&](int i) {
    if (i < 0 || i >= np.n.count()) return false;
    if (c->cmp(nkey, nlen, np.n.key(i), np.n.klen(i)) != 0) return false;
    return bt_cmp_pair(c->cmp, okey, olen, oaddr, np.n.key(i), np.n.klen(i), np.n.addr(i)) != 0;
  };
  if (!dups && (clashes(ns - 1) || clashes(ns))) {
    bt_errno = kBtErrDuplicateKey;
    return -1;
  }
  // The old entry usually lies in the same leaf (the key is unchanged, or
  // only the address moves): found there, it needs no descent of its own.
  os = bt_node_search(np.n, c->cmp, okey, olen, oaddr, &oexact);
  if (oexact) {
    bt_node_take(np.n, os);
    np.dirty();
    bt_upkeep_remove(f, np.blk, os, np.n.count(), np.n.right());
    if (os < ns) --ns;
    if (bt_node_fits(np.n, ns, nkey, nlen, c->cmp)) {
      bt_node_put(np.n, ns, nkey, nlen, naddr, 0, c->cmp);
      bt_upkeep_insert(f, np.blk, ns);
      return np.release() == 1 ? 1 : -1;
    }
    if (np.release() != 1) return -1;
    return bt_insert_level(c, 1, nkey, nlen, naddr, 0, dups);
  }
  const int32_t nleaf = np.blk;
  if (np.release() != 1) return -1;
  NodePin op;
  if (locate(c, okey, olen, oaddr, &opath, &os, &oexact, &op) < 0) return -1;
  if (!oexact) {
    bt_errno = kBtErrNotFound;
    return -1;
  }
  if (opath.back().blk == npath.back().blk) return BT_CORRUPT(nleaf);
  bool reshaped;
  if (delete_at(f, opath, os, &reshaped, &op) < 0) return -1;
  // Only the old entry's leaf changed: the descent made for the new entry
  // still leads where a new one would.
  if (!reshaped) return bt_insert_at(c, npath, nkey, nlen, naddr, dups);
  return bt_insert(c, nkey, nlen, naddr, dups);
}
