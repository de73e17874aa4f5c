// Insertion: placing an entry into a node, shifting entries into the
// siblings under the same parent before splitting, the byte-balanced split,
// parent fix-up and root growth.
#include <cstdlib>

#include "db/bt_internal.h"

namespace {

struct Ent {
  std::vector<uint8_t> key;
  int32_t addr = 0;
  int32_t child = 0;
  int klen() const { return static_cast<int>(key.size()); }
};

// Puts e at slot s of a pinned node, with cursor upkeep in leaves.
void put_entry(BtFile* f, NodePin& p, int s, const Ent& e, BtCompare eq) {
  bt_node_put(p.n, s, e.key.data(), e.klen(), e.addr, e.child, eq);
  if (p.n.leaf()) bt_upkeep_insert(f, p.blk, s);
  p.dirty();
}

bool fits(const NodePin& p, int s, const Ent& e, BtCompare eq) {
  return bt_node_fits(p.n, s, e.key.data(), e.klen(), eq);
}

Ent entry_of(const Node& n, int i) {
  Ent e;
  e.key.assign(n.key(i), n.key(i) + n.klen(i));
  e.addr = n.addr(i);
  e.child = n.leaf() ? 0 : n.child(i);
  return e;
}

int first_ent(BtFile* f, int32_t blk, Ent* e) {
  e->child = blk;
  return bt_first_pair(f, blk, &e->key, &e->addr);
}

// Splits the pinned node, putting e at slot s; every new node is appended
// to need_sep. depth guards the re-split of a half that still cannot take
// an unusually long key.
int split(BtCursor* c, NodePin& np, int s, Ent e, std::vector<int32_t>* need_sep, int depth) {
  BtFile* f = c->file;
  if (depth > 4) {
    bt_errno = kBtErrAlloc;
    return -1;
  }
  Node& n = np.n;
  const bool leaf = n.leaf();
  const int es = n.es(), count = n.count(), B = f->B, klen = e.klen();
  const bool shared_prev = s > 0 && c->cmp(e.key.data(), klen, n.key(s - 1), n.klen(s - 1)) == 0;
  const bool shared_next = s < count && c->cmp(e.key.data(), klen, n.key(s), n.klen(s)) == 0;
  auto right_bytes = [&](int from) { return leaf ? n.bytes(from, count) : n.bytes(std::min(from + 1, count), count); };
  const int L = n.bytes(0, s);
  const int R = right_bytes(s);
  const int new_size = es + (shared_prev ? 0 : klen);
  // At slot 0 the new entry always stays: the old node keeps at least it.
  const bool left = (R >= L && L + new_size < B - 16) || s == 0;
  int cut;
  if (!left) {
    int m_n = s;
    int fb = n.bytes(0, m_n);
    int g = n.bytes(m_n, count) + (leaf ? (shared_next ? 8 : 8 + klen) : 0);
    while (g < fb && m_n > 1) {
      int m = es + ((m_n < count && n.koff(m_n - 1) == n.koff(m_n)) ? 0 : n.klen(m_n - 1));
      if (g + m >= B - 16) break;
      if (!(std::abs(fb - (g + m)) < std::abs(fb - g))) break;
      --m_n;
      g += m;
      fb = n.bytes(0, m_n);
    }
    cut = m_n;
  } else {
    int i = s;
    int fb = L + 8 + ((s > 0 && shared_prev) ? 0 : klen);
    int h = right_bytes(s);
    while (fb < h && i < count) {
      int m = fb + es + ((i > 0 && n.koff(i) == n.koff(i - 1)) ? 0 : n.klen(i));
      if (m >= B - 16) break;
      if (!(std::abs(h - m) < std::abs(h - fb))) break;
      ++i;
      fb = m;
      h = right_bytes(i);
    }
    // The new node must receive at least one entry (a leaf's first entry,
    // an inner node's leftmost child).
    cut = std::min(i, count - 1);
  }

  NodePin xp;
  int32_t x = bt_alloc_node(f, leaf, 0, &xp);
  if (x < 0) return -1;
  int32_t old_right = n.right();
  if (old_right) {
    NodePin rp;
    if (!rp.load(f, old_right)) return -1;
    rp.n.set_left(x);
    rp.dirty();
  }
  xp.n.set_left(np.blk);
  xp.n.set_right(old_right);
  n.set_right(x);
  if (leaf && f->last_leaf == np.blk) {
    f->last_leaf = x;
    f->header_dirty = true;
  }
  np.dirty();
  xp.dirty();

  // Move entries cut .. count-1 (an inner node's first moved entry gives
  // only its child, which becomes the new node's leftmost child).
  int from = cut;
  if (!leaf) {
    if (!left && s == cut) {
      xp.n.set_first(e.child);
    } else {
      xp.n.set_first(n.child(cut));
      from = cut + 1;
    }
  }
  for (int i = from; i < count; ++i)
    bt_node_put(xp.n, xp.n.count(), n.key(i), n.klen(i), n.addr(i), leaf ? 0 : n.child(i), bt_compare_default);
  for (int i = count - 1; i >= cut; --i) bt_node_take(n, i);
  if (leaf) bt_upkeep_split(f, np.blk, cut, x);
  need_sep->push_back(x);

  if (!leaf && !left && s == cut) return 2;  // the new entry became the leftmost child
  NodePin& target = left ? np : xp;
  int ts = left ? s : (leaf ? s - cut : s - cut - 1);
  if (fits(target, ts, e, c->cmp)) {
    put_entry(f, target, ts, e, c->cmp);
    return 2;
  }
  if (left) xp.release();
  else np.release();
  return split(c, target, ts, std::move(e), need_sep, depth + 1) < 0 ? -1 : 2;
}

// What a shift into a sibling did: whether entries moved, and whether the
// new entry found its place on the way.
struct Shift {
  bool moved = false;
  bool placed = false;
};

// Puts e at slot s of the node when it fits there now: true when placed.
bool try_place(BtCursor* c, NodePin& np, int s, const Ent& e, Shift* sh) {
  if (!fits(np, s, e, c->cmp)) return false;
  put_entry(c->file, np, s, e, c->cmp);
  sh->placed = true;
  return true;
}

// Moves a leaf's entries from its end down to slot s to the front of its
// right sibling until e fits at slot s; once nothing is left behind slot s,
// e itself may open the sibling.
void shift_right_leaf(BtCursor* c, NodePin& np, NodePin& rp, int s, const Ent& e, Shift* sh) {
  BtFile* f = c->file;
  Node& n = np.n;
  while (n.count() > s) {
    int last = n.count() - 1;
    if (!bt_node_fits(rp.n, 0, n.key(last), n.klen(last), bt_compare_default)) break;
    bt_node_put(rp.n, 0, n.key(last), n.klen(last), n.addr(last), 0, bt_compare_default);
    bt_upkeep_insert(f, rp.blk, 0);
    bt_node_take(n, last);
    bt_upkeep_move(f, np.blk, last, rp.blk, 0);
    np.dirty();
    rp.dirty();
    sh->moved = true;
    if (try_place(c, np, s, e, sh)) break;
  }
  if (!sh->placed && n.count() == s && fits(rp, 0, e, c->cmp)) {
    put_entry(f, rp, 0, e, c->cmp);
    sh->placed = sh->moved = true;
  }
}

// The inner node's form of shift_right_leaf: each move makes the node's last
// child the sibling's leftmost, and the sibling's old leftmost child an entry
// keyed by the first entry under it.
int shift_right_inner(BtCursor* c, NodePin& np, NodePin& rp, int s, const Ent& e, Shift* sh) {
  BtFile* f = c->file;
  Node& n = np.n;
  Ent sep;
  if (first_ent(f, rp.n.first(), &sep) < 0) return -1;
  while (n.count() > s) {
    int last = n.count() - 1;
    if (!fits(rp, 0, sep, bt_compare_default)) break;
    bt_node_put(rp.n, 0, sep.key.data(), sep.klen(), sep.addr, rp.n.first(), bt_compare_default);
    Ent moved = entry_of(n, last);
    rp.n.set_first(moved.child);
    bt_node_take(n, last);
    if (first_ent(f, moved.child, &sep) < 0) return -1;
    np.dirty();
    rp.dirty();
    sh->moved = true;
    if (try_place(c, np, s, e, sh)) break;
  }
  if (!sh->placed && n.count() == s && fits(rp, 0, sep, bt_compare_default)) {
    bt_node_put(rp.n, 0, sep.key.data(), sep.klen(), sep.addr, rp.n.first(), bt_compare_default);
    rp.n.set_first(e.child);
    rp.dirty();
    sh->placed = sh->moved = true;
  }
  return 0;
}

// Shifts into the right sibling r, the next child of the same parent.
int shift_right(BtCursor* c, NodePin& np, int32_t r, int s, const Ent& e, Shift* sh) {
  NodePin rp;
  if (np.n.right() != r || !rp.load(c->file, r)) return np.n.right() != r ? BT_CORRUPT(np.blk) : -1;
  if (rp.n.leaf() != np.n.leaf()) return BT_CORRUPT(r);
  if (np.n.leaf()) {
    shift_right_leaf(c, np, rp, s, e, sh);
    return 0;
  }
  return shift_right_inner(c, np, rp, s, e, sh);
}

// Moves a leaf's first entries to the end of its left sibling until e fits
// at its slot *s, which moves down with them; once nothing is left in front
// of it, e itself may close the sibling.
void shift_left_leaf(BtCursor* c, NodePin& np, NodePin& lp, int* s, const Ent& e, Shift* sh) {
  BtFile* f = c->file;
  Node& n = np.n;
  while (*s > 0) {
    int end = lp.n.count();
    if (!bt_node_fits(lp.n, end, n.key(0), n.klen(0), bt_compare_default)) break;
    bt_node_put(lp.n, end, n.key(0), n.klen(0), n.addr(0), 0, bt_compare_default);
    bt_node_take(n, 0);
    bt_upkeep_move(f, np.blk, 0, lp.blk, end);
    np.dirty();
    lp.dirty();
    sh->moved = true;
    --*s;
    if (try_place(c, np, *s, e, sh)) break;
  }
  if (!sh->placed && *s == 0 && fits(lp, lp.n.count(), e, c->cmp)) {
    // The left sibling now holds a pair at or above this node's old
    // separator, which must therefore be renewed.
    put_entry(f, lp, lp.n.count(), e, c->cmp);
    sh->placed = sh->moved = true;
  }
}

// The same rule as in a leaf, with the leftmost child taking part as the
// node's first item: t items (the leftmost child and entries 0 .. s-1) lie
// in front of the new entry. Each move takes the leftmost child to the end
// of the left sibling, keyed by the first entry under it; after each move
// the new entry is tried in the node, in front of its leftmost child once
// nothing is left before it. When e is still unplaced, *s and *e say where
// and what the node must still take.
int shift_left_inner(BtCursor* c, NodePin& np, NodePin& lp, int* s, Ent* e, Shift* sh) {
  BtFile* f = c->file;
  Node& n = np.n;
  int t = *s + 1;
  Ent sep;
  if (first_ent(f, n.first(), &sep) < 0) return -1;
  while (t > 0) {
    int end = lp.n.count();
    if (!fits(lp, end, sep, bt_compare_default)) break;
    bt_node_put(lp.n, end, sep.key.data(), sep.klen(), sep.addr, n.first(), bt_compare_default);
    lp.dirty();
    np.dirty();
    sh->moved = true;
    --t;
    if (n.count() == 0) {
      // The node gave away its only child; the new entry's child
      // takes its place.
      n.set_first(e->child);
      sh->placed = true;
      break;
    }
    n.set_first(n.child(0));
    bt_node_take(n, 0);
    if (t >= 1 && try_place(c, np, t - 1, *e, sh)) break;
    if (first_ent(f, n.first(), &sep) < 0) return -1;
    if (t == 0 && fits(np, 0, sep, bt_compare_default)) {
      // The new child becomes the leftmost; the old one entry 0.
      bt_node_put(n, 0, sep.key.data(), sep.klen(), sep.addr, n.first(), bt_compare_default);
      n.set_first(e->child);
      sh->placed = true;
    }
  }
  if (!sh->placed && t == 0 && fits(lp, lp.n.count(), *e, c->cmp)) {
    bt_node_put(lp.n, lp.n.count(), e->key.data(), e->klen(), e->addr, e->child, c->cmp);
    lp.dirty();
    sh->placed = sh->moved = true;
  }
  if (!sh->placed) {
    if (t == 0) {
      // The new child becomes the leftmost; the old one an entry,
      // keyed by the first entry under it (sep, from the last move).
      n.set_first(e->child);
      np.dirty();
      *e = std::move(sep);
      *s = 0;
    } else {
      *s = t - 1;
    }
  }
  return 0;
}

// Shifts into the left sibling l, the previous child of the same parent.
int shift_left(BtCursor* c, NodePin& np, int32_t l, int* s, Ent* e, Shift* sh) {
  NodePin lp;
  if (np.n.left() != l || !lp.load(c->file, l)) return np.n.left() != l ? BT_CORRUPT(np.blk) : -1;
  if (lp.n.leaf() != np.n.leaf()) return BT_CORRUPT(l);
  if (np.n.leaf()) {
    shift_left_leaf(c, np, lp, s, *e, sh);
    return 0;
  }
  return shift_left_inner(c, np, lp, s, e, sh);
}

// Places e at entry slot s (-1: in front of an inner node's leftmost child)
// of the node at the end of path. Answers 1 placed, 2 split, 4 entries moved
// to siblings then placed, 5 placed after a shift; need_sep receives the
// nodes that need a new separator in the parent level.
int node_insert(BtCursor* c, const std::vector<BtStep>& path, Ent e, int s, std::vector<int32_t>* need_sep) {
  BtFile* f = c->file;
  const size_t depth = path.size() - 1;
  NodePin np;
  if (!np.load(f, path[depth].blk)) return -1;
  Node& n = np.n;
  if (s == -1) {
    // The new child goes in front: the old leftmost child becomes entry 0,
    // keyed by the first entry under it.
    Ent old;
    if (first_ent(f, n.first(), &old) < 0) return -1;
    n.set_first(e.child);
    np.dirty();
    e = std::move(old);
    s = 0;
  }
  if (fits(np, s, e, c->cmp)) {
    put_entry(f, np, s, e, c->cmp);
    return 1;
  }
  if (depth == 0) return split(c, np, s, std::move(e), need_sep, 0) < 0 ? -1 : 2;

  NodePin pp;
  if (!pp.load(f, path[depth - 1].blk)) return -1;
  if (pp.n.leaf()) return BT_CORRUPT(pp.blk);
  const int pos = path[depth].pos;
  if (pos < -1 || pos >= pp.n.count() || pp.n.child(pos) != np.blk) return BT_CORRUPT(pp.blk);
  Shift right, left;
  int32_t right_blk = 0;
  if (pos < pp.n.count() - 1) {
    right_blk = pp.n.child(pos + 1);
    if (int st = shift_right(c, np, right_blk, s, e, &right); st < 0) return st;
  }
  if (!right.placed && pos >= 0) {
    if (int st = shift_left(c, np, pp.n.child(pos - 1), &s, &e, &left); st < 0) return st;
  }
  const bool placed = right.placed || left.placed;

  // The separators of the nodes whose first entry changed are taken out;
  // parent fix-up gives them fresh ones.
  if (right.moved) {
    bt_node_take(pp.n, pos + 1);
    pp.dirty();
  }
  if (left.moved) {
    bt_node_take(pp.n, pos);
    pp.dirty();
    need_sep->push_back(np.blk);
  }
  if (pp.release() != 1) return -1;
  int status = placed ? 5 : (left.moved || right.moved ? 4 : 1);
  if (!placed) {
    if (fits(np, s, e, c->cmp)) {
      put_entry(f, np, s, e, c->cmp);
    } else {
      if (split(c, np, s, std::move(e), need_sep, 0) < 0) return -1;
      status = 2;
    }
  }
  if (right.moved) need_sep->push_back(right_blk);
  return status;
}

}  // namespace

namespace {
int insert_along(BtCursor* c, int level, const std::vector<BtStep>& path, const uint8_t* key, int klen,
                 int32_t addr, int32_t child, bool dups, bool* plain = nullptr);
}  // namespace

int bt_insert_level(BtCursor* c, int level, const uint8_t* key, int klen, int32_t addr, int32_t child,
                    bool dups) {
  BtFile* f = c->file;
  if (level > 64) return BT_CORRUPT(f->root);  // no sound tree grows this tall
  if (level > 1 && c->cmp == bt_compare_bytes) {
    // A separator may be any kind of key; the byte comparison orders keys
    // with letters differently from the default one that orders the
    // catalogue and index entries, so separators are placed by the default
    // comparison (which compares free-space keys byte for byte as well).
    BtCursor structural = *c;
    structural.cmp = bt_compare_default;
    return bt_insert_level(&structural, level, key, klen, addr, child, dups);
  }
  // One path kept for every insertion (no allocation per key). The
  // separator insertions below descend into it again, so nothing reads it
  // once node_insert is done.
  static std::vector<BtStep> path;
  if (bt_descend(f, c->cmp, key, klen, addr, level, &path) < 0) return -1;
  return insert_along(c, level, path, key, klen, addr, child, dups);
}

int bt_insert_at(BtCursor* c, const std::vector<BtStep>& path, const uint8_t* key, int klen, int32_t addr,
                 bool dups) {
  if (path.empty() || static_cast<int>(path.size()) != c->file->height) return BT_CORRUPT(c->file->root);
  if (klen < 0 || klen > idx_max_key(bt_pool_block_size()) || klen > c->file->B - 28) {
    bt_errno = kBtErrAlloc;
    return -1;
  }
  return insert_along(c, 1, path, key, klen, addr, 0, dups);
}

namespace {
// Inserts along path, a descent made for this entry; *plain (when given)
// tells whether the entry simply went into the node at the end of path.
int insert_along(BtCursor* c, int level, const std::vector<BtStep>& path, const uint8_t* key, int klen,
                 int32_t addr, int32_t child, bool dups, bool* plain) {
  BtFile* f = c->file;
  if (plain) *plain = false;
  if (level > 64) return BT_CORRUPT(f->root);
  int s;
  {
    NodePin np;
    if (!np.load(f, path.back().blk)) return -1;
    if (np.n.leaf() != (level == 1)) return BT_CORRUPT(np.blk);
    bool exact;
    s = bt_node_search(np.n, c->cmp, key, klen, addr, &exact);
    if (exact) {
      bt_errno = kBtErrDuplicateEntry;
      return -1;
    }
    if (level == 1) {
      if (!dups && ((s > 0 && c->cmp(key, klen, np.n.key(s - 1), np.n.klen(s - 1)) == 0) ||
                    (s < np.n.count() && c->cmp(key, klen, np.n.key(s), np.n.klen(s)) == 0))) {
        bt_errno = kBtErrDuplicateKey;
        return -1;
      }
    } else if (s == 0) {
      std::vector<uint8_t> fk;
      int32_t fa;
      if (bt_first_pair(f, np.n.first(), &fk, &fa) < 0) return -1;
      int r = bt_cmp_pair(c->cmp, key, klen, addr, fk.data(), static_cast<int>(fk.size()), fa);
      if (r == 0) {
        bt_errno = kBtErrDuplicateEntry;
        return -1;
      }
      if (r < 0) s = -1;
    }
    // The common case, an entry that fits where it belongs, is placed here
    // (as node_insert would place it, without copying the key first).
    if (s >= 0 && bt_node_fits(np.n, s, key, klen, c->cmp)) {
      bt_node_put(np.n, s, key, klen, addr, child, c->cmp);
      if (level == 1) bt_upkeep_insert(f, np.blk, s);
      np.dirty();
      if (np.release() != 1) return -1;
      if (plain) *plain = true;
      return 1;
    }
  }
  Ent e;
  e.key.assign(key, key + klen);
  e.addr = addr;
  e.child = child;
  std::vector<int32_t> need_sep;
  int32_t node = path.back().blk;
  const bool at_root = path.size() == 1;
  // The path down to the parent, kept before the separator insertions
  // below reuse the caller's path: the parent's own place in the tree does
  // not change when entries move among its children.
  static std::vector<BtStep> parents[66];
  std::vector<BtStep>& up = parents[level];
  if (!at_root) up.assign(path.begin(), path.end() - 1);
  int st = node_insert(c, path, std::move(e), s, &need_sep);
  if (st < 0) return -1;
  if (st == 1) {
    if (plain) *plain = true;
    return 1;
  }
  if (at_root) {
    if (st != 2) return 1;
    // Root growth: a new root over the old one, then a separator for every
    // node to its right on the old root's level.
    NodePin gp;
    int32_t g = bt_alloc_node(f, false, node, &gp);
    if (g < 0) return -1;
    if (gp.release() != 1) return -1;
    f->root = g;
    ++f->height;
    f->header_dirty = true;
    int32_t b;
    {
      NodePin op;
      if (!op.load(f, node)) return -1;
      b = op.n.right();
    }
    for (int32_t steps = 0; b && steps <= f->highest; ++steps) {
      std::vector<uint8_t> fk;
      int32_t fa;
      if (bt_first_pair(f, b, &fk, &fa) < 0) return -1;
      if (bt_insert_level(c, level + 1, fk.data(), static_cast<int>(fk.size()), fa, b, true) < 0) return -1;
      NodePin bp;
      if (!bp.load(f, b)) return -1;
      b = bp.n.right();
    }
    if (b) return BT_CORRUPT(b);
    return 1;
  }
  // A separator is the first entry under its node, which lies inside the
  // parent's range, so a descent for it ends at the parent: the kept path,
  // for as long as each separator before it simply went into the parent.
  // (Only under the default order: separators are placed by it.)
  bool reuse = c->cmp == bt_compare_default;
  for (int32_t b : need_sep) {
    if (b <= 0) continue;
    std::vector<uint8_t> fk;
    int32_t fa;
    if (bt_first_pair(f, b, &fk, &fa) < 0) return -1;
    if (reuse) {
      if (insert_along(c, level + 1, up, fk.data(), static_cast<int>(fk.size()), fa, b, true, &reuse) < 0)
        return -1;
    } else if (bt_insert_level(c, level + 1, fk.data(), static_cast<int>(fk.size()), fa, b, true) < 0) {
      return -1;
    }
  }
  return 1;
}
}  // namespace
