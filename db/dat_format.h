// Byte layout of a database's data file (name.DB): a header naming the
// fields, then blocks back to back, each a live record or a free block.
// Shared by the engine and the tools that read the file directly.
// All integers are little-endian.
//
// Header, at offset 0:
//   OFFSET | SIZE    | FIELD          | NOTES
//   0      | 2       | name_area_size | bytes of the field-name area (unsigned)
//   2      | 2       | field_count    | number of fields (unsigned)
//   4      | size    | field names    | each NUL-terminated, in schema order
// The first block starts at 4 + name_area_size.
//
// Block, at a record address (the file offset of its length word):
//   OFFSET | SIZE    | FIELD    | NOTES
//   0      | 2       | L        | signed: > 0 live record of L bytes,
//          |         |          | < 0 free block of -L content bytes
//   2      | abs(L)  | contents | record: field values, each NUL-terminated,
//          |         |          | in schema order, then slack of no meaning
//
// Free blocks are found through two kinds of entries in the index file's
// tree (see idx_format.h): by size (0xFF, size BE16 -> address) and by
// address (0xFE, address BE32 -> size).
#pragma once

#include <cstdint>

#include "db/le_bytes.h"

inline constexpr int kDatNameAreaSizeOffset = 0;
inline constexpr int kDatFieldCountOffset = 2;
inline constexpr int kDatHeaderSize = 4;       // bytes before the name area
inline constexpr int kDatLengthWordSize = 2;   // bytes of a block's length word
inline constexpr int32_t kDatMaxBlock = 32767; // largest record or free block

// Free-space entry keys in the index file.
inline constexpr uint8_t kFreeBySizeKind = 0xFF;
inline constexpr uint8_t kFreeByAddrKind = 0xFE;
inline constexpr int kFreeBySizeKeyLen = 3;   // 0xFF, size BE16
inline constexpr int kFreeByAddrKeyLen = 5;   // 0xFE, address BE32
