// Block files and the buffer pool: fixed-size blocks of index files read
// and written through one shared cache of block buffers with LRU reuse and
// pin counts. Used only by the index-file layer (db/bt.h). Callers get the
// data pointer of a pinned buffer and give it back with blk_put/blk_unpin.
#pragma once

#include <cstdint>

struct BufferPool;
struct BlockFile;

// Layer error word (blk_errno).
enum BlkError {
  kBlkErrNone = 0,
  kBlkErrBadPool = 1,
  kBlkErrNoMemory = 2,
  kBlkErrAllPinned = 3,
  kBlkErrIo = 4,
  kBlkErrPinnedAtClose = 6,
  kBlkErrBlockSize = 7,
  kBlkErrBadFile = 8,
};
extern int blk_errno;

BufferPool* blk_pool_create(int block_size, int buffers);
int blk_pool_destroy(BufferPool* pool);
BlockFile* blk_open(const char* path, BufferPool* pool);
// While set, blk_open opens files for reading only (a database opened for
// reading); its files are always opened with the engine's own locks.
extern bool g_blk_open_read_only;
int blk_close(BlockFile* file);
uint8_t* blk_get(BlockFile* file, int32_t block);
// As blk_get followed at once by blk_unpin: the block is read in when
// needed and becomes the most recently used, but stays unpinned, so its
// bytes may be read only until the next call into the pool.
uint8_t* blk_peek(BlockFile* file, int32_t block);
uint8_t* blk_new(BlockFile* file, int32_t block);
int blk_put(BlockFile* file, uint8_t* data, bool write_now);
int blk_unpin(BlockFile* file, uint8_t* data);
int blk_flush(BlockFile* file);

// Holding writes back for the length of one engine call: while held, a
// buffer that must be reused is taken from the clean ones, and when only
// changed ones are left the pool grows by up to kBlkHoldExtra buffers
// instead of writing one out early; write-now puts only mark the block
// changed. blk_pool_release ends the hold (when the outermost one ends):
// it writes every changed block once, in block order with neighbouring
// blocks in one write, and shrinks the pool back to its own size.
inline constexpr int kBlkHoldExtra = 32;
inline constexpr int kBlkHoldDirty = 64;  // changed blocks a call holds at most
void blk_pool_hold(BufferPool* pool);
int blk_pool_release(BufferPool* pool);  // 1, or -1 when a write failed
bool blk_pool_holding(const BufferPool* pool);

// Introspection for the tree layer and tests.
int blk_block_size(const BlockFile* file);
int blk_pool_block_size(const BufferPool* pool);
int blk_pool_buffers(const BufferPool* pool);
int blk_pinned_count(const BufferPool* pool);   // buffers with pin count > 0
int blk_file_fd(const BlockFile* file);
// Size of the file in blocks of its block size (-1 on failure).
int32_t blk_file_blocks(BlockFile* file);

// A per-buffer flag the tree layer sets once it has checked a block's
// structure; cleared whenever the buffer is (re)loaded from disk or made
// by blk_new. data must be a pointer this layer handed out.
bool blk_checked(const uint8_t* data);
void blk_set_checked(uint8_t* data, bool checked);
