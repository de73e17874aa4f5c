// Inside the block layer: the pool, buffer and block-file records shared by
// blk_pool.cpp and blk_file.cpp. Nothing outside db/blk_*.cpp includes it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/blk.h"

// One cached block. The data area follows the header in the same
// allocation; the header is found in front of a data pointer.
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
  uint8_t* data = nullptr;   // the bytes right behind this header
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
  // (fd, block) -> buffer, a faster stand-in for walking the recency list;
  // holds exactly the buffers whose fd is not -1.
  std::unordered_map<uint64_t, Buffer*> map;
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
