// Taking and restoring the index layer's in-memory state around one call.
#include "db/bt_snapshot.h"

#include "db/blk_internal.h"
#include "db/bt_internal.h"

// Copies cursor positions and index headers out of memory and puts them back for one file.
// bt_snapshot_take records all listed cursors and their files; bt_snapshot_restore finds the file
// by descriptor, drops its cached blocks, then resets its header and cursors. The snapshot holds
// raw pointers, used on restore only to match entries of the current cursor list.
int bt_cursor_fd(const BtCursor* c) {
  if (!c || !bt_cursor_known(c) || !c->file) return -1;
  return blk_file_fd(c->file->bf);
}

int bt_cursor_block_size(const BtCursor* c) {
  if (!c || !bt_cursor_known(c) || !c->file) return 0;
  return c->file->B;
}

void bt_snapshot_take(BtSnapshot* s) {
  s->cursors.clear();
  s->files.clear();
  for (BtCursor* c = bt_cursor_list(); c; c = c->next) {
    s->cursors.push_back({c, c->state, c->leaf, c->slot, c->mark_state, c->mark_leaf, c->mark_slot});
    BtFile* f = c->file;
    // Files are reached through their cursors, and one shared by several cursors is stored once.
    bool seen = false;
    for (const BtSnapFile& x : s->files) seen = seen || x.f == f;
    if (!seen)
      s->files.push_back({f, f->root, f->highest, f->first_leaf, f->last_leaf, f->free_head, f->height,
                          f->header_dirty});
  }
}

void bt_snapshot_restore(const BtSnapshot& s, int fd) {
  BtFile* f = nullptr;
  for (BtCursor* c = bt_cursor_list(); c && !f; c = c->next)
    if (c->file && blk_file_fd(c->file->bf) == fd) f = c->file;
  if (!f) return;
  // Cached blocks and sound bits both describe the contents being undone, so both go before the
  // old header returns.
  blk_forget_fd(f->bf->pool, fd);
  bt_forget_known(f);
  for (const BtSnapFile& x : s.files)
    if (x.f == f) {
      f->root = x.root;
      f->highest = x.highest;
      f->first_leaf = x.first_leaf;
      f->last_leaf = x.last_leaf;
      f->free_head = x.free_head;
      f->height = x.height;
      f->header_dirty = x.header_dirty;
    }
  for (BtCursor* c = bt_cursor_list(); c; c = c->next) {
    if (c->file != f) continue;
    const BtSnapCursor* old = nullptr;
    for (const BtSnapCursor& x : s.cursors)
      if (x.c == c) old = &x;
    if (old) {
      c->state = old->state;
      c->leaf = old->leaf;
      c->slot = old->slot;
      c->mark_state = old->mark_state;
      c->mark_leaf = old->mark_leaf;
      c->mark_slot = old->mark_slot;
    } else {
      c->state = kBtBoi;
      c->leaf = -1;
      c->slot = -1;
      // A mark state of -1 means no mark, so the other mark fields can stay.
      c->mark_state = -1;
    }
  }
}
