// Inside the block layer: the pool, buffer and block-file records shared by
// blk_pool.cpp and blk_file.cpp. Nothing outside db/blk_*.cpp includes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/blk.h"
#include "db/jnl.h"

// One cached block. The headers of a pool lie side by side in one array
// (looking one up touches little memory) and the data areas in one slab;
// each data area is found from its pointer by its place in the slab.
struct Buffer {
  Buffer* newer = nullptr;   // towards the head (more recently used)
  Buffer* older = nullptr;   // towards the tail (less recently used)
  int16_t pins = 0;          // callers currently holding the block
  int fd = -1;               // owning file, -1 when the buffer is free
  int32_t block = -1;        // block number, -1 when free
  int16_t block_size = 0;    // owning file's block size
  int16_t dirty = 0;         // 1 when the data must be written before reuse
  bool checked = false;      // structure verified by the tree layer since load
  bool listed = false;       // in the pool's list of changed buffers
  BufferPool* pool = nullptr;
  uint8_t* data = nullptr;   // this buffer's area in the pool's slab
};

// (fd, block) -> buffer: an open-addressing table with linear probing,
// sized once for every buffer the pool can have, so lookups never allocate
// and an eviction moves no nodes.
class BlockMap {
 public:
  // Room for n entries at most half full; may throw std::bad_alloc.
  void reserve(size_t n) {
    size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    slots_.assign(cap, Slot{});
    mask_ = cap - 1;
  }
  Buffer* find(uint64_t key) const {
    for (size_t i = home(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.b) return nullptr;
      if (s.key == key) return s.b;
    }
  }
  void insert(uint64_t key, Buffer* b) {
    size_t i = home(key);
    while (slots_[i].b && slots_[i].key != key) i = (i + 1) & mask_;
    slots_[i] = Slot{key, b};
  }
  void erase(uint64_t key) {
    size_t i = home(key);
    while (slots_[i].b && slots_[i].key != key) i = (i + 1) & mask_;
    if (!slots_[i].b) return;
    // Backward shift: later entries of the run move into the hole when
    // their home lies at or before it.
    for (size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
      if (!slots_[j].b) break;
      size_t h = home(slots_[j].key);
      if (((j - h) & mask_) >= ((j - i) & mask_)) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
  }

 private:
  struct Slot {
    uint64_t key = 0;
    Buffer* b = nullptr;
  };
  size_t home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_; }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

struct BufferPool {
  BufferPool* next = nullptr;
  Buffer* tail = nullptr;    // least recently used
  Buffer* head = nullptr;    // most recently used
  int16_t block_size = 0;
  int buffers = 0;           // buffers allocated now
  int base = 0;              // the pool's own size; more only while held
  int held = 0;              // nesting of blk_pool_hold
  // Buffers that became dirty since the last write-back, each once (some
  // may have been cleaned since); never longer than the buffers.
  std::vector<Buffer*> dirty;
  std::vector<Buffer*> order;   // scratch of a write-back
  std::vector<uint8_t> run;     // neighbouring blocks written at once
  std::vector<size_t> run_starts;  // scratch of a write-back: where its runs start
  std::vector<JnlPiece> pieces;    // and what goes to the journal together
  std::unique_ptr<bool[]> piece_ok;
  // (fd, block) -> buffer, a faster stand-in for walking the recency list;
  // holds exactly the buffers whose fd is not -1.
  BlockMap map;
  int dirty_count = 0;       // buffers with dirty set
  // While writes are held: the search for a clean buffer starts here; every
  // buffer older than it is changed (null: at the tail). Kept exact, so the
  // buffer chosen is the one a walk from the tail would choose.
  Buffer* scan_from = nullptr;
  // Every buffer the pool can have (its own size and the growth of a held
  // call), made once: slot i owns bytes i * block_size of the slab.
  std::vector<Buffer> slots;
  uint8_t* slab = nullptr;
  int slot_shift = -1;         // log2 of the block size when it is a power of two
  std::vector<Buffer*> spare;  // slots not in use
};

struct BlockFile {
  BlockFile* next = nullptr;
  int fd = -1;
  BufferPool* pool = nullptr;
  int16_t block_size = 0;
};

inline uint64_t blk_map_key(int fd, int32_t block) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(fd)) << 32) | static_cast<uint32_t>(block);
}

bool blk_pool_known(const BufferPool* pool);
bool blk_file_known(const BlockFile* file);
void blk_file_list_add(BlockFile* file);
void blk_file_list_remove(BlockFile* file);
// Resets every buffer of fd (pinned ones included) to free.
void blk_forget_fd(BufferPool* pool, int fd);
// Writes one dirty buffer; 1 or -1 (blk_errno 4).
int blk_write_buffer(Buffer* b);
