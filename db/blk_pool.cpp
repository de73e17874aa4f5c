// The buffer pool: LRU recency list, pins, write-back of dirty blocks.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "db/blk_internal.h"
#include "db/jnl.h"
#include "platform/file_ops.h"

int blk_errno = 0;

namespace {

BufferPool* g_pools = nullptr;

void unlink_buffer(BufferPool* p, Buffer* b) {
  if (p->scan_from == b) p->scan_from = b->newer;
  if (b->newer) b->newer->older = b->older; else p->head = b->older;
  if (b->older) b->older->newer = b->newer; else p->tail = b->newer;
  b->newer = b->older = nullptr;
}

void push_head(BufferPool* p, Buffer* b) {
  b->older = p->head;
  b->newer = nullptr;
  if (p->head) p->head->newer = b;
  p->head = b;
  if (!p->tail) p->tail = b;
}

void to_head(BufferPool* p, Buffer* b) {
  if (p->head == b) return;
  unlink_buffer(p, b);
  push_head(p, b);
}

void reset_buffer(BufferPool* p, Buffer* b) {
  if (b->fd != -1) p->map.erase(blk_map_key(b->fd, b->block));
  b->fd = -1;
  b->block = -1;
  if (b->dirty) {
    --p->dirty_count;
    p->scan_from = nullptr;
  }
  b->dirty = 0;
  b->checked = false;
}

// A new buffer at the tail, counted in the pool; null when every slot is
// in use.
Buffer* add_buffer(BufferPool* p) {
  if (p->spare.empty()) return nullptr;
  Buffer* b = p->spare.back();
  p->spare.pop_back();
  uint8_t* data = b->data;
  *b = Buffer{};
  b->pool = p;
  b->data = data;
  std::memset(data, 0, static_cast<size_t>(p->block_size));
  b->newer = p->tail;
  if (p->tail) p->tail->older = b; else p->head = b;
  p->tail = b;
  p->scan_from = nullptr;  // a clean buffer older than all
  ++p->buffers;
  return b;
}

void free_buffer(BufferPool* p, Buffer* b) {
  unlink_buffer(p, b);
  p->spare.push_back(b);  // room reserved for every slot; add_buffer resets it
  --p->buffers;
}

// The buffer owning data when data is the start of one of p's areas.
Buffer* buffer_of(const BufferPool* p, const uint8_t* data) {
  const size_t bs = static_cast<size_t>(p->block_size);
  if (!p->slab || data < p->slab || data >= p->slab + p->slots.size() * bs) return nullptr;
  const size_t off = static_cast<size_t>(data - p->slab);
  if (p->slot_shift >= 0) {
    if (off & (bs - 1)) return nullptr;
    return const_cast<Buffer*>(&p->slots[off >> p->slot_shift]);
  }
  if (off % bs != 0) return nullptr;
  return const_cast<Buffer*>(&p->slots[off / bs]);
}

void compact_dirty(BufferPool* p);

void mark_dirty(BufferPool* p, Buffer* b) {
  if (!b->dirty) ++p->dirty_count;
  b->dirty = 1;
  if (b->listed) return;
  if (p->dirty.size() == p->dirty.capacity()) compact_dirty(p);
  b->listed = true;
  p->dirty.push_back(b);  // reserved for every buffer the pool can have
}

// The least recently used unpinned buffer, written back first when dirty;
// a buffer whose write fails stays dirty and the next one is tried. While
// writes are held, clean buffers go first, then a new one while the pool
// may still grow.
Buffer* choose_victim(BufferPool* p) {
  bool any_unpinned = false;
  // A long call (an index build, a copy) changes more blocks than are
  // worth holding: past kBlkHoldDirty changed blocks it writes the least
  // recently used one out as without a hold.
  if (p->held && p->dirty_count < kBlkHoldDirty) {
    bool all_changed = true;  // every buffer passed so far is changed
    for (Buffer* b = p->scan_from ? p->scan_from : p->tail; b; b = b->newer) {
      if (b->pins > 0) {
        all_changed = false;
        continue;
      }
      any_unpinned = true;
      if (b->dirty) {
        if (all_changed) p->scan_from = b->newer;
        continue;
      }
      reset_buffer(p, b);
      return b;
    }
    // The buffers below the start are changed and unpinned.
    if (p->scan_from && p->scan_from != p->tail) any_unpinned = true;
    if (any_unpinned && p->buffers < p->base + kBlkHoldExtra)
      if (Buffer* b = add_buffer(p)) return b;
  }
  for (Buffer* b = p->tail; b; b = b->newer) {
    if (b->pins > 0) continue;
    any_unpinned = true;
    if (b->dirty && blk_write_buffer(b) != 1) continue;
    reset_buffer(p, b);
    return b;
  }
  if (!any_unpinned) blk_errno = kBlkErrAllPinned;
  return nullptr;
}

// Drops the entries of p->dirty that are clean now.
void compact_dirty(BufferPool* p) {
  size_t k = 0;
  for (Buffer* b : p->dirty) {
    if (b->dirty) p->dirty[k++] = b;
    else b->listed = false;
  }
  p->dirty.resize(k);
}

// Writes the dirty buffers of fd (every fd when fd is -1) in block order,
// block 0 (the header) of each file last. Neighbouring blocks go in one
// write; the writes of one file go to the journal together, up to
// kRunBlocks blocks at a time (so the staging buffer stays small). A
// failed write leaves its buffers dirty and the rest go on.
constexpr size_t kRunBlocks = 64;
int write_back(BufferPool* p, int fd) {
  if (p->dirty.empty()) return 1;
  std::vector<Buffer*>& w = p->order;
  w.clear();
  for (Buffer* b : p->dirty)
    if (b->dirty && (fd == -1 || b->fd == fd)) w.push_back(b);
  auto order = [](const Buffer* b) { return b->block == 0 ? INT32_MAX : b->block; };
  std::sort(w.begin(), w.end(), [&](const Buffer* a, const Buffer* b) {
    return a->fd != b->fd ? a->fd < b->fd : order(a) < order(b);
  });
  int result = 1;
  std::vector<uint8_t>& run = p->run;
  std::vector<size_t>& starts = p->run_starts;
  std::vector<JnlPiece>& pieces = p->pieces;
  for (size_t i = 0; i < w.size();) {
    // One batch: runs of neighbouring blocks of one file.
    starts.clear();
    size_t j = i, blocks = 0, staged = 0;
    while (j < w.size() && w[j]->fd == w[i]->fd && blocks < kRunBlocks) {
      size_t e = j + 1;
      while (e < w.size() && blocks + (e - j) < kRunBlocks && w[e]->fd == w[j]->fd &&
             w[e]->block == w[e - 1]->block + 1 && w[e]->block_size == w[j]->block_size && w[e]->block != 0)
        ++e;
      if (e - j > 1) staged += (e - j) * static_cast<size_t>(w[j]->block_size);
      starts.push_back(j);
      blocks += e - j;
      j = e;
    }
    starts.push_back(j);
    run.resize(staged);
    pieces.clear();
    size_t at = 0;
    for (size_t r = 0; r + 1 < starts.size(); ++r) {
      const size_t a = starts[r], e = starts[r + 1];
      const size_t bs = static_cast<size_t>(w[a]->block_size);
      const int64_t off = static_cast<int64_t>(w[a]->block) * w[a]->block_size;
      if (e - a == 1) {
        pieces.push_back(JnlPiece{off, w[a]->data, bs});
        continue;
      }
      for (size_t k = a; k < e; ++k) std::memcpy(run.data() + at + (k - a) * bs, w[k]->data, bs);
      pieces.push_back(JnlPiece{off, run.data() + at, (e - a) * bs});
      at += (e - a) * bs;
    }
    bool* ok = p->piece_ok.get();
    jnl_write_pieces(w[i]->fd, pieces.data(), pieces.size(), ok);
    for (size_t r = 0; r + 1 < starts.size(); ++r) {
      if (!ok[r]) {
        blk_errno = kBlkErrIo;
        result = -1;
        continue;
      }
      for (size_t k = starts[r]; k < starts[r + 1]; ++k) w[k]->dirty = 0;
      p->scan_from = nullptr;
      p->dirty_count -= static_cast<int>(starts[r + 1] - starts[r]);
    }
    i = j;
  }
  compact_dirty(p);
  return result;
}

}  // namespace

bool blk_pool_known(const BufferPool* pool) {
  for (BufferPool* p = g_pools; p; p = p->next)
    if (p == pool) return true;
  return false;
}

int blk_write_buffer(Buffer* b) {
  int rc = jnl_write_at(b->fd, static_cast<int64_t>(b->block) * b->block_size, b->data,
                        static_cast<size_t>(b->block_size));
  if (rc != kDosOk) {
    blk_errno = kBlkErrIo;
    return -1;
  }
  if (b->dirty) --b->pool->dirty_count;
  b->dirty = 0;
  b->pool->scan_from = nullptr;
  return 1;
}

void blk_forget_fd(BufferPool* p, int fd) {
  for (Buffer* b = p->tail; b; b = b->newer) {
    if (b->fd != fd) continue;
    reset_buffer(p, b);
    b->pins = 0;
  }
}

BufferPool* blk_pool_create(int block_size, int buffers) {
  blk_errno = 0;
  auto* p = new (std::nothrow) BufferPool;
  if (!p) {
    blk_errno = kBlkErrNoMemory;
    return nullptr;
  }
  p->block_size = static_cast<int16_t>(block_size);
  p->base = buffers;
  if (block_size > 0 && (block_size & (block_size - 1)) == 0)
    p->slot_shift = std::countr_zero(static_cast<unsigned>(block_size));
  const size_t cap = static_cast<size_t>(buffers + kBlkHoldExtra);
  try {
    p->map.reserve(cap);
    p->dirty.reserve(cap);
    p->order.reserve(cap);
    p->slots.resize(cap);
    p->spare.reserve(cap);
    p->run_starts.reserve(kRunBlocks + 1);
    p->pieces.reserve(kRunBlocks);
    p->run.reserve(kRunBlocks * static_cast<size_t>(block_size));
    p->piece_ok = std::make_unique<bool[]>(kRunBlocks);
  } catch (...) {
    delete p;
    blk_errno = kBlkErrNoMemory;
    return nullptr;
  }
  p->slab = static_cast<uint8_t*>(std::malloc(cap * static_cast<size_t>(block_size)));
  if (!p->slab) {
    delete p;
    blk_errno = kBlkErrNoMemory;
    return nullptr;
  }
  // Taken from the back: the first slots are used first.
  for (size_t i = cap; i-- > 0;) {
    p->slots[i].data = p->slab + i * static_cast<size_t>(block_size);
    p->spare.push_back(&p->slots[i]);
  }
  for (int i = 0; i < buffers; ++i) add_buffer(p);
  p->next = g_pools;
  g_pools = p;
  return p;
}

int blk_pool_destroy(BufferPool* pool) {
  blk_errno = 0;
  if (!blk_pool_known(pool)) {
    blk_errno = kBlkErrBadPool;
    return -1;
  }
  int result = 1;
  if (write_back(pool, -1) != 1) result = -1;
  pool->dirty.clear();
  while (Buffer* b = pool->tail) free_buffer(pool, b);
  std::free(pool->slab);
  for (BufferPool** pp = &g_pools; *pp; pp = &(*pp)->next)
    if (*pp == pool) {
      *pp = pool->next;
      break;
    }
  delete pool;
  return result;
}

namespace {

bool check_args(BlockFile* file, int32_t block) {
  blk_errno = 0;
  if (!blk_file_known(file)) {
    blk_errno = kBlkErrBadFile;
    return false;
  }
  if (block < 0) {
    blk_errno = kBlkErrIo;
    return false;
  }
  return true;
}

// Gives a free buffer to (file, block), clean.
bool claim(BlockFile* file, Buffer* b, int32_t block) {
  file->pool->map.insert(blk_map_key(file->fd, block), b);
  b->fd = file->fd;
  b->block = block;
  b->block_size = file->block_size;
  b->dirty = 0;
  return true;
}

}  // namespace

namespace {
// The buffer holding (file, block), read in when it is not cached, and
// made the most recently used; null on failure.
Buffer* fetch(BlockFile* file, int32_t block) {
  if (!check_args(file, block)) return nullptr;
  BufferPool* p = file->pool;
  Buffer* b = p->map.find(blk_map_key(file->fd, block));
  if (!b) {
    b = choose_victim(p);
    if (!b) return nullptr;
    size_t got = 0;
    int rc = db_note_dos(file_ops()->read_at(file->fd, static_cast<int64_t>(block) * file->block_size, b->data,
                                             static_cast<size_t>(file->block_size), &got));
    if (rc != kDosOk || got != static_cast<size_t>(file->block_size)) {
      // The victim stays free.
      blk_errno = kBlkErrIo;
      return nullptr;
    }
    if (!claim(file, b, block)) return nullptr;
  }
  if (g_jnl_capturing && !b->dirty) jnl_block_fetched(p, file->fd, block, b->data, file->block_size);
  to_head(p, b);
  return b;
}
}  // namespace

uint8_t* blk_get(BlockFile* file, int32_t block) {
  Buffer* b = fetch(file, block);
  if (!b) return nullptr;
  ++b->pins;
  return b->data;
}

uint8_t* blk_peek(BlockFile* file, int32_t block) {
  Buffer* b = fetch(file, block);
  return b ? b->data : nullptr;
}

uint8_t* blk_new(BlockFile* file, int32_t block) {
  if (!check_args(file, block)) return nullptr;
  BufferPool* p = file->pool;
  // A stale copy of the same block (possible only in a damaged file whose
  // header under-counts its blocks) must not stay findable beside the new one.
  if (Buffer* old = p->map.find(blk_map_key(file->fd, block))) {
    if (old->pins > 0) {
      blk_errno = kBlkErrIo;
      return nullptr;
    }
    reset_buffer(p, old);
  }
  Buffer* b = choose_victim(p);
  if (!b) return nullptr;
  std::memset(b->data, 0, static_cast<size_t>(p->block_size));
  if (!claim(file, b, block)) return nullptr;
  if (g_jnl_capturing) jnl_block_fetched(p, file->fd, block, nullptr, file->block_size);
  ++b->pins;
  to_head(p, b);
  return b->data;
}

namespace {
Buffer* owned_buffer(BlockFile* file, uint8_t* data) {
  if (!blk_file_known(file)) {
    blk_errno = kBlkErrBadFile;
    return nullptr;
  }
  // Only pointers this pool handed out are accepted.
  Buffer* b = buffer_of(file->pool, data);
  if (!b || b->fd != file->fd || b->pins <= 0) {
    blk_errno = kBlkErrBadFile;
    return nullptr;
  }
  return b;
}
}  // namespace

int blk_put(BlockFile* file, uint8_t* data, bool write_now) {
  blk_errno = 0;
  Buffer* b = owned_buffer(file, data);
  if (!b) return -1;
  --b->pins;
  to_head(file->pool, b);
  if (write_now && !file->pool->held) {
    if (blk_write_buffer(b) != 1) {
      mark_dirty(file->pool, b);
      return -1;
    }
    return 1;
  }
  mark_dirty(file->pool, b);
  return 1;
}

int blk_unpin(BlockFile* file, uint8_t* data) {
  blk_errno = 0;
  Buffer* b = owned_buffer(file, data);
  if (!b) return -1;
  --b->pins;
  to_head(file->pool, b);
  return 1;
}

int blk_flush(BlockFile* file) {
  blk_errno = 0;
  if (!blk_file_known(file)) {
    blk_errno = kBlkErrBadFile;
    return -1;
  }
  return write_back(file->pool, file->fd);
}

void blk_pool_hold(BufferPool* pool) {
  if (pool) ++pool->held;
}

bool blk_pool_holding(const BufferPool* pool) { return pool && pool->held > 0; }

int blk_pool_release(BufferPool* pool) {
  if (!pool || pool->held <= 0) return 1;
  if (--pool->held > 0) return 1;
  pool->scan_from = nullptr;
  int result = write_back(pool, -1);
  // Back to the pool's own size: the least recently used clean buffers go.
  for (Buffer* b = pool->tail; b && pool->buffers > pool->base;) {
    Buffer* newer = b->newer;
    if (b->pins == 0 && !b->dirty) {
      reset_buffer(pool, b);
      free_buffer(pool, b);
    }
    b = newer;
  }
  return result;
}

int blk_pool_block_size(const BufferPool* pool) { return pool ? pool->block_size : 0; }
int blk_pool_buffers(const BufferPool* pool) { return pool ? pool->buffers : 0; }
int blk_pinned_count(const BufferPool* pool) {
  int n = 0;
  if (pool)
    for (Buffer* b = pool->tail; b; b = b->newer) n += b->pins > 0;
  return n;
}

namespace {
// The buffer of a data pointer handed out by any pool (there is one).
Buffer* any_buffer_of(const uint8_t* data) {
  for (BufferPool* p = g_pools; p; p = p->next)
    if (Buffer* b = buffer_of(p, data)) return b;
  return nullptr;
}
}  // namespace

bool blk_checked(const uint8_t* data) {
  const Buffer* b = any_buffer_of(data);
  return b && b->checked;
}
void blk_set_checked(uint8_t* data, bool checked) {
  if (Buffer* b = any_buffer_of(data)) b->checked = checked;
}
