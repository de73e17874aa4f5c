// The block pool's answer to the journal: whether a cached block was
// changed in the running call.
#include "db/blk_internal.h"
#include "db/jnl.h"

bool blk_block_dirty(BufferPool* pool, int fd, int32_t block) {
  const Buffer* b = pool->map.find(blk_map_key(fd, block));
  return b && b->dirty;
}
