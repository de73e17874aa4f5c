// Index files: engine start and stop, creating and opening files, the
// header in block 0 with its check word, flushing and closing cursors.
#include <new>

#include "db/bt_internal.h"
#include "db/jnl.h"
#include "platform/file_ops.h"

namespace {
// One pool serves all open files, and a null pointer means the engine is stopped. The two sizes
// below are those bt_init settled on, which may differ from the ones asked for.
BufferPool* g_pool = nullptr;
int g_block_size = 0;
int g_buffers = 0;
// File records are shared: each cursor on a file adds one to its count, and bt_close frees the
// record when the count reaches zero.
BtFile* g_files = nullptr;
BtCursor* g_cursors = nullptr;

BtFile* find_file(const char* path) {
  for (BtFile* f = g_files; f; f = f->next)
    if (f->path == path) return f;
  return nullptr;
}

void unlink_file(BtFile* f) {
  // pp points at the link itself, so removing the head needs no special case. The record is only
  // taken off the list; the caller frees it.
  for (BtFile** pp = &g_files; *pp; pp = &(*pp)->next)
    if (*pp == f) {
      *pp = f->next;
      return;
    }
}

BtCursor* new_cursor(BtFile* f, BtCompare cmp) {
  auto* c = new (std::nothrow) BtCursor;
  if (!c) {
    bt_errno = kBtErrNoMemory;
    return nullptr;
  }
  c->file = f;
  c->cmp = cmp ? cmp : bt_compare_default;
  c->next = g_cursors;
  g_cursors = c;
  ++f->cursors;
  return c;
}

bool file_known(const BtFile* f) {
  // Only addresses are compared and f is never followed, so the question can be asked of a record
  // that may already be freed.
  for (BtFile* x = g_files; x; x = x->next)
    if (x == f) return true;
  return false;
}

// Reads and checks block 0 into f.
int read_header(BtFile* f) {
  bt_forget_known(f);
  uint8_t* d = blk_get(f->bf, 0);
  if (!d) {
    bt_errno = kBtErrRead;
    return -1;
  }
  // The header is copied out so the buffer can be unpinned at once, before any of the returns
  // below.
  uint8_t h[kHdrSize];
  std::memcpy(h, d, kHdrSize);
  blk_unpin(f->bf, d);
  if (get_le16(h + kHdrCheck) != idx_header_check(h)) {
    bt_errno = kBtErrCheckWord;
    return -1;
  }
  f->B = get_le16(h + kHdrBlockSize);
  f->root = get_le32s(h + kHdrRoot);
  f->highest = get_le32s(h + kHdrHighest);
  f->first_leaf = get_le32s(h + kHdrFirstLeaf);
  f->last_leaf = get_le32s(h + kHdrLastLeaf);
  f->free_head = get_le32s(h + kHdrFreeHead);
  f->height = get_le16s(h + kHdrHeight);
  // Every block the header names must exist in the file.
  int32_t blocks = blk_file_blocks(f->bf);
  // Zero passes as a block number because it stands for none.
  auto in_range = [&](int32_t b) { return b >= 0 && b <= f->highest; };
  // The comparisons at the end tie the fields together: root, height, first_leaf and last_leaf are
  // all zero for an empty tree and all nonzero otherwise, so a root of 7 with height 0 is refused.
  // In a file of 10 blocks, highest may be at most 9.
  bool ok = f->B == blk_block_size(f->bf) && f->highest >= 0 && f->highest < blocks && in_range(f->root) &&
            in_range(f->first_leaf) && in_range(f->last_leaf) && in_range(f->free_head) && f->height >= 0 &&
            f->height <= 64 && (f->root == 0) == (f->height == 0) && (f->root == 0) == (f->first_leaf == 0) &&
            (f->first_leaf == 0) == (f->last_leaf == 0);
  if (!ok) return BT_CORRUPT(0);
  f->header_dirty = false;
  return 1;
}

void fill_header(const BtFile* f, uint8_t* h) {
  put_le16(h + kHdrBlockSize, static_cast<uint32_t>(f->B));
  put_le32(h + kHdrRoot, static_cast<uint32_t>(f->root));
  put_le32(h + kHdrHighest, static_cast<uint32_t>(f->highest));
  put_le32(h + kHdrFirstLeaf, static_cast<uint32_t>(f->first_leaf));
  put_le32(h + kHdrLastLeaf, static_cast<uint32_t>(f->last_leaf));
  put_le32(h + kHdrFreeHead, static_cast<uint32_t>(f->free_head));
  put_le16(h + kHdrHeight, static_cast<uint32_t>(f->height));
  // The check word goes last, as it is computed from the fields stored above.
  put_le16(h + kHdrCheck, idx_header_check(h));
}

// A new file record with its block file open (not yet in the list).
BtFile* open_block_file(const char* path) {
  auto* f = new (std::nothrow) BtFile;
  if (!f) {
    bt_errno = kBtErrNoMemory;
    return nullptr;
  }
  // Copying the path can throw when memory runs out; that is turned into an error code here, as
  // with the allocation above.
  try {
    f->path = path;
  } catch (...) {
    delete f;
    bt_errno = kBtErrNoMemory;
    return nullptr;
  }
  f->bf = blk_open(path, g_pool);
  if (!f->bf) {
    bt_errno = blk_errno == kBlkErrBlockSize ? kBtErrBlockSize : kBtErrOpen;
    delete f;
    return nullptr;
  }
  return f;
}

}  // namespace

BtCursor* bt_cursor_list() { return g_cursors; }

bool bt_cursor_known(const BtCursor* c) {
  for (BtCursor* x = g_cursors; x; x = x->next)
    if (x == c) return true;
  return false;
}

bool bt_check_cursor(BtCursor* c) {
  // The list is searched before c is followed, so a pointer to a closed cursor is refused without
  // being read. The file is then looked up the same way before its count is used.
  if (!c || !bt_cursor_known(c)) {
    bt_errno = kBtErrCursor;
    return false;
  }
  if (!file_known(c->file) || c->file->cursors <= 0) {
    bt_errno = kBtErrNotOpen;
    return false;
  }
  return true;
}

int bt_init(int buffers, int block_size) {
  bt_errno = 0;
  if (g_pool) {
    bt_errno = kBtErrStarted;
    return -1;
  }
  if (buffers == 0) buffers = kPoolDefaultBuffers;
  if (buffers < kPoolMinBuffers) buffers = kPoolMinBuffers;
  // A size that is too small becomes kIdxBlockSize, not the minimum, while one that is too large
  // is cut: 40000 becomes 32767.
  if (block_size == 0 || block_size < kPoolMinBlockSize) block_size = kIdxBlockSize;
  if (block_size > 32767) block_size = 32767;
  g_pool = blk_pool_create(block_size, buffers);
  if (!g_pool) {
    bt_errno = kBtErrNoMemory;
    return -1;
  }
  g_block_size = block_size;
  g_buffers = buffers;
  return 1;
}

int bt_shutdown() {
  bt_errno = 0;
  if (!g_pool) {
    bt_errno = kBtErrNotStarted;
    return -1;
  }
  int result = 1;
  // bt_close takes the cursor off the list even when its flush fails, which is what moves this
  // loop on. The pool is destroyed only afterwards, since closing still writes through it.
  while (g_cursors)
    if (bt_close(g_cursors) != 1) result = -1;
  int first = bt_errno;
  if (blk_pool_destroy(g_pool) != 1) {
    result = -1;
    first = kBtErrStarted;
  }
  g_pool = nullptr;
  g_block_size = g_buffers = 0;
  bt_errno = result == 1 ? 0 : first;
  return result;
}

bool bt_started() { return g_pool != nullptr; }
int bt_pool_block_size() { return g_pool ? g_block_size : 0; }
int bt_pool_buffers() { return g_pool ? g_buffers : 0; }
int bt_pinned_buffers() { return blk_pinned_count(g_pool); }

BtCursor* bt_create(const char* path, BtCompare cmp, int block_size) {
  bt_errno = 0;
  if (block_size == 0) block_size = kIdxBlockSize;
  if (block_size < kIdxMinBlockSize) block_size = kIdxMinBlockSize;
  // With the engine stopped the pool's block size reads as 0, so the call ends here too.
  if (block_size > bt_pool_block_size()) {
    bt_errno = kBtErrBlockSize;
    return nullptr;
  }
  // Truncating a file that cursors still use would pull it from under them.
  if (find_file(path)) {
    bt_errno = kBtErrCreate;
    return nullptr;
  }
  FileOps* ops = file_ops();
  int fd;
  if (db_file_open(path, kFileCreate, &fd) != kDosOk) {
    bt_errno = kBtErrCreate;
    return nullptr;
  }
  // blk_open is given no block size, so the size is written to the start of the file before it is
  // called; the full header follows as block 0.
  uint8_t w[2];
  put_le16(w, static_cast<uint32_t>(block_size));
  int wrc = ops->write_at(fd, 0, w, 2);
  // Closing comes before the result is tested, so a failed write leaves no descriptor open.
  ops->close(fd);
  if (wrc != kDosOk) {
    bt_errno = kBtErrPut;
    return nullptr;
  }
  BtFile* f = open_block_file(path);
  if (!f) return nullptr;
  f->B = block_size;
  uint8_t* d = blk_new(f->bf, 0);
  if (d) fill_header(f, d);
  if (!d || blk_put(f->bf, d, true) != 1) {
    blk_close(f->bf);
    delete f;
    bt_errno = kBtErrPut;
    return nullptr;
  }
  f->next = g_files;
  g_files = f;
  BtCursor* c = new_cursor(f, cmp);
  // A file without cursors would never be closed, because that happens only with its last cursor,
  // so the steps above are undone.
  if (!c) {
    unlink_file(f);
    blk_close(f->bf);
    delete f;
  }
  return c;
}

BtCursor* bt_open(const char* path, BtCompare cmp) {
  bt_errno = 0;
  if (!g_pool) {
    bt_errno = kBtErrNotStarted;
    return nullptr;
  }
  // A path that is already open gets another cursor on the same record, so all its cursors share
  // one root and one header in memory. The header is read only for the first.
  BtFile* f = find_file(path);
  if (!f) {
    f = open_block_file(path);
    if (!f) return nullptr;
    if (read_header(f) != 1) {
      // The error is kept aside so that the clean-up cannot replace the cause.
      int e = bt_errno;
      blk_close(f->bf);
      delete f;
      bt_errno = e;
      return nullptr;
    }
    f->next = g_files;
    g_files = f;
  }
  BtCursor* c = new_cursor(f, cmp);
  // When the file was open before, its other cursors still need the record, so it is dropped only
  // if none use it.
  if (!c && f->cursors == 0) {
    unlink_file(f);
    blk_close(f->bf);
    delete f;
    bt_errno = kBtErrNoMemory;
  }
  return c;
}

void bt_call_begin() {
  // The hold lasts until bt_call_end, which writes the changed blocks and headers together.
  if (g_pool) blk_pool_hold(g_pool);
}

int bt_call_end() {
  if (!g_pool || !blk_pool_holding(g_pool)) return 1;
  int result = 1;
  // While the pool still holds, the headers join the blocks written below.
  for (BtFile* f = g_files; f; f = f->next)
    if (bt_write_header(f, false) != 1) result = -1;
  // The release runs even after a header failed, so the pool is not left holding; either failure
  // is reported as kBtErrFlush.
  if (blk_pool_release(g_pool) != 1) result = -1;
  if (result != 1) bt_errno = kBtErrFlush;
  return result;
}

int bt_write_header(BtFile* f, bool force) {
  if (!f->header_dirty && !force) return 1;
  uint8_t* d = blk_get(f->bf, 0);
  if (!d) {
    bt_errno = kBtErrFlush;
    return -1;
  }
  fill_header(f, d);
  if (blk_put(f->bf, d, true) != 1) {
    bt_errno = kBtErrPut;
    return -1;
  }
  // The mark is cleared only once the block has been put, so after a failure the next call tries
  // again.
  f->header_dirty = false;
  return 1;
}

int bt_flush(BtCursor* c) {
  if (!bt_check_cursor(c)) return -1;
  bt_errno = 0;
  int result = 1;
  // The nodes go out before the header that names them. A failure is remembered in result but does
  // not keep the later steps from running.
  if (blk_flush(c->file->bf) != 1) {
    bt_errno = kBtErrFlush;
    result = -1;
  }
  if (bt_write_header(c->file, false) != 1) result = -1;
  // Inside an engine call the header was only marked changed: it is written
  // now all the same, so the file on disk is whole when this returns.
  if (blk_flush(c->file->bf) != 1) {
    bt_errno = kBtErrFlush;
    result = -1;
  }
  return result;
}

int bt_set_path(BtCursor* c, const char* path) {
  // bt_flush also checks the cursor, so c->file is not touched before that. Only the name that
  // find_file compares changes; the block file stays open as it is.
  if (bt_flush(c) != 1) return -1;
  try {
    c->file->path = path;
  } catch (...) {
    bt_errno = kBtErrNoMemory;
    return -1;
  }
  return 1;
}

int bt_close(BtCursor* c) {
  if (!bt_check_cursor(c)) return -1;
  // A failed flush does not stop the close: the cursor is freed all the same, and its error is
  // kept in err for the end.
  int result = bt_flush(c);
  int err = bt_errno;
  for (BtCursor** pp = &g_cursors; *pp; pp = &(*pp)->next)
    if (*pp == c) {
      *pp = c->next;
      break;
    }
  // The file is fetched before the cursor is deleted, since it is reached through c.
  BtFile* f = c->file;
  delete c;
  if (--f->cursors == 0) {
    if (blk_close(f->bf) != 1) {
      result = -1;
      err = kBtErrClose;
    }
    unlink_file(f);
    delete f;
  }
  bt_errno = result == 1 ? 0 : err;
  return result;
}

int bt_insert(BtCursor* c, const uint8_t* key, int klen, int32_t addr, bool dups) {
  if (!bt_check_cursor(c)) return -1;
  bt_errno = 0;
  BtFile* f = c->file;
  // The key must suit both the pool's block size and this file's own, which may be smaller: with B
  // = 512 the last test lets through at most 484 bytes.
  if (klen < 0 || klen > idx_max_key(bt_pool_block_size()) || klen > f->B - 28) {
    bt_errno = kBtErrAlloc;
    return -1;
  }
  if (f->root == 0) {
    NodePin p;
    int32_t b = bt_alloc_node(f, true, 0, &p);
    if (b < 0) return -1;
    // The first entry makes a single leaf that is root, first and last leaf at once. These fields
    // and the height change together, because read_header refuses a header in which only some are
    // zero.
    f->root = f->first_leaf = f->last_leaf = b;
    f->height = 1;
    f->header_dirty = true;
    bt_node_put(p.n, 0, key, klen, addr, 0, c->cmp);
    bt_upkeep_insert(f, b, 0);
    p.dirty();
    return p.release() == 1 ? 1 : -1;
  }
  return bt_insert_level(c, 1, key, klen, addr, 0, dups);
}
