// Byte layout of a database's index file (name.IDX): one B+-tree of
// variable-length keys in fixed-size blocks. Block 0 is the header, blocks
// 1, 2, ... are nodes. Block n lies at offset n * B. Shared by the engine
// and the tools that read the file directly. All integers are little-endian.
//
// Header, block 0 (the rest of the block is zero):
//   OFFSET | SIZE | FIELD       | NOTES
//   0      | 2    | block_size  | B
//   2      | 4    | root        | root node block; 0 when the tree is empty
//   6      | 4    | highest     | highest node block ever allocated
//   10     | 4    | first_leaf  | leftmost leaf; 0 when empty
//   14     | 4    | last_leaf   | rightmost leaf; 0 when empty
//   18     | 4    | free_head   | head of the freed-node list; 0 when none
//   22     | 2    | height      | signed: levels, 1 = root is a leaf, 0 = empty
//   24     | 2    | check       | XOR of the twelve 16-bit words at 0..22
//
// Node, any block >= 1, header of 16 bytes:
//   OFFSET | SIZE | LEAF              | INNER                 | FREED
//   0      | 4    | -1 (FF FF FF FF)  | leftmost child block  | 0
//   4      | 4    | left sibling or 0 | left sibling or 0     | next freed or 0
//   8      | 4    | right sibling / 0 | right sibling / 0     | (stale)
//   12     | 2    | entry count       | entries besides child | (stale)
//   14     | 2    | lowest key offset (B when no keys)        | (stale)
// Entries from offset 16:
//   leaf  (8):  key offset 2 | key length 2 | record address 4 (signed)
//   inner (12): key offset 2 | key length 2 | record address 4 | child 4
// Key bytes sit at the block's end in entry order: entry 0 lowest, the last
// entry's key ends at B. Neighbouring entries with equal keys share one
// stored copy (same offset and length).
//
// Key kinds, by first byte:
//   0x00      catalogue entry: index name NUL, key field names each NUL;
//             address = index id
//   1..64     entry of the index with that id: key field values each NUL;
//             address = record address in the data file
//   0xFE      free block by address: address BE32; address field = size
//   0xFF      free block by size: size BE16; address field = block address
#pragma once

#include <cstdint>

#include "db/le_bytes.h"

inline constexpr int kIdxBlockSize = 512;   // default block size B
inline constexpr int kIdxMinBlockSize = 38; // smallest block size of a file
inline constexpr int kPoolBuffers = 22;     // the original small pool (tests use it)
inline constexpr int kPoolDefaultBuffers = 5;
inline constexpr int kPoolMinBuffers = 4;
inline constexpr int kPoolMinBlockSize = 26;

// Header fields.
inline constexpr int kHdrBlockSize = 0;
inline constexpr int kHdrRoot = 2;
inline constexpr int kHdrHighest = 6;
inline constexpr int kHdrFirstLeaf = 10;
inline constexpr int kHdrLastLeaf = 14;
inline constexpr int kHdrFreeHead = 18;
inline constexpr int kHdrHeight = 22;
inline constexpr int kHdrCheck = 24;
inline constexpr int kHdrSize = 26;

// The check word: XOR of the twelve 16-bit words before it.
inline uint16_t idx_header_check(const uint8_t* hdr) {
  uint16_t x = 0;
  for (int i = 0; i < kHdrCheck; i += 2) x ^= get_le16(hdr + i);
  return x;
}

// Node header fields.
inline constexpr int kNodeFirst = 0;     // -1 leaf, child block inner, 0 freed
inline constexpr int kNodeLeft = 4;
inline constexpr int kNodeNextFree = 4;  // in a freed node
inline constexpr int kNodeRight = 8;
inline constexpr int kNodeCount = 12;
inline constexpr int kNodeLowKey = 14;
inline constexpr int kNodeHeaderSize = 16;
inline constexpr int32_t kNodeLeafMark = -1;

// Entry fields, relative to the entry.
inline constexpr int kEntKeyOffset = 0;
inline constexpr int kEntKeyLength = 2;
inline constexpr int kEntAddress = 4;
inline constexpr int kEntChild = 8;
inline constexpr int kLeafEntrySize = 8;
inline constexpr int kInnerEntrySize = 12;

// Longest key a pool of block size b accepts: an empty node's room after
// its header and one inner entry.
inline constexpr int idx_max_key(int pool_block_size) { return pool_block_size - 28; }
// Merge threshold T for block size b.
inline constexpr int idx_merge_threshold(int b) { return (3 * (b - 16)) / 4; }

// Key kinds.
inline constexpr uint8_t kKeyCatalogue = 0x00;
inline constexpr int kMaxIndexId = 64;
