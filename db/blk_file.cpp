// Block files: opening an index file on the pool, closing it, and the list
// of open block files every file argument is checked against.
#include <climits>
#include <new>

#include "db/blk_internal.h"
#include "db/jnl.h"
#include "db/le_bytes.h"
#include "platform/file_ops.h"

namespace {
BlockFile* g_files = nullptr;
}

bool blk_file_known(const BlockFile* file) {
  for (BlockFile* f = g_files; f; f = f->next)
    if (f == file) return true;
  return false;
}

void blk_file_list_add(BlockFile* file) {
  file->next = g_files;
  g_files = file;
}

void blk_file_list_remove(BlockFile* file) {
  for (BlockFile** pp = &g_files; *pp; pp = &(*pp)->next)
    if (*pp == file) {
      *pp = file->next;
      return;
    }
}

bool g_blk_open_read_only = false;

BlockFile* blk_open(const char* path, BufferPool* pool) {
  blk_errno = 0;
  if (!blk_pool_known(pool)) {
    blk_errno = kBlkErrBadPool;
    return nullptr;
  }
  auto* f = new (std::nothrow) BlockFile;
  if (!f) {
    blk_errno = kBlkErrNoMemory;
    return nullptr;
  }
  int fd = -1;
  if (db_file_open(path, g_blk_open_read_only ? kFileOpenRead : kFileOpenReadWrite, &fd) !=
      kDosOk) {
    delete f;
    blk_errno = kBlkErrIo;
    return nullptr;
  }
  uint8_t w[2];
  size_t got = 0;
  if (file_ops()->read_at(fd, 0, w, 2, &got) != kDosOk || got != 2) {
    file_ops()->close(fd);
    delete f;
    blk_errno = kBlkErrIo;
    return nullptr;
  }
  int bs = get_le16(w);
  if (bs > pool->block_size) {
    file_ops()->close(fd);
    delete f;
    blk_errno = kBlkErrBlockSize;
    return nullptr;
  }
  // A block size too small for a node header cannot be a real index file.
  if (bs < 26) {
    file_ops()->close(fd);
    delete f;
    blk_errno = kBlkErrIo;
    return nullptr;
  }
  f->fd = fd;
  f->pool = pool;
  f->block_size = static_cast<int16_t>(bs);
  blk_file_list_add(f);
  return f;
}

int blk_close(BlockFile* file) {
  blk_errno = 0;
  if (!blk_file_known(file)) {
    blk_errno = kBlkErrBadFile;
    return -1;
  }
  int result = blk_flush(file);
  BufferPool* p = file->pool;
  for (Buffer* b = p->tail; b; b = b->newer)
    if (b->fd == file->fd && b->pins > 0) {
      blk_errno = kBlkErrPinnedAtClose;
      result = -1;
    }
  // Every buffer of the descriptor is let go, even one still pinned or one
  // whose write failed: the descriptor number is reused by the next open,
  // and a stale block found under it would be another file's data.
  blk_forget_fd(p, file->fd);
  if (file_ops()->close(file->fd) != kDosOk) result = -1;
  blk_file_list_remove(file);
  delete file;
  return result;
}

int blk_block_size(const BlockFile* file) { return file ? file->block_size : 0; }
int blk_file_fd(const BlockFile* file) { return file ? file->fd : -1; }

int32_t blk_file_blocks(BlockFile* file) {
  if (!blk_file_known(file)) return -1;
  int64_t sz = 0;
  if (file_ops()->size(file->fd, &sz) != kDosOk) return -1;
  int64_t n = sz / file->block_size;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}
