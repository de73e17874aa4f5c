// Positions and in-memory headers of the index files, taken at the start of
// an engine call and put back when the journal rolls the call's writes
// back, so the tree in memory matches the file again. Used by db/jnl.cpp.
#pragma once

#include <cstdint>
#include <vector>

struct BtCursor;
struct BtFile;

struct BtSnapCursor {
  BtCursor* c;
  int16_t state;
  int32_t leaf;
  int slot;
  int16_t mark_state;
  int32_t mark_leaf;
  int mark_slot;
};

struct BtSnapFile {
  BtFile* f;
  int32_t root, highest, first_leaf, last_leaf, free_head;
  int16_t height;
  bool header_dirty;
};

struct BtSnapshot {
  std::vector<BtSnapCursor> cursors;
  std::vector<BtSnapFile> files;
};

// The descriptor of the index file a cursor is on; -1 for none.
int bt_cursor_fd(const BtCursor* c);
// The block size of that index file; 0 for none.
int bt_cursor_block_size(const BtCursor* c);
// Remembers every cursor's position and every open file's header.
void bt_snapshot_take(BtSnapshot* s);
// For the index file open on fd: forgets every cached block of it (changed
// ones included), puts its header and the positions of its cursors back as
// taken; a cursor made since goes before the first entry.
void bt_snapshot_restore(const BtSnapshot& s, int fd);
