// The index-file layer: one B+-tree of variable-length byte keys per index
// file, any number of cursors on it, each with its own position, mark and
// key comparison. Knows nothing of fields or records: an entry is (key,
// record address). Used by the database layer (db/db_*.cpp).
#pragma once

#include <cstdint>

struct BtCursor;

// Key comparison: negative, 0 or positive.
using BtCompare = int (*)(const uint8_t* a, int alen, const uint8_t* b, int blen);

// The default comparison: unsigned bytes, A..Z folded to a..z, shorter key
// first on a common prefix.
int bt_compare_default(const uint8_t* a, int alen, const uint8_t* b, int blen);
// Byte comparison, used for the free-space entries.
int bt_compare_bytes(const uint8_t* a, int alen, const uint8_t* b, int blen);

// Layer error word (bt_errno).
enum BtError {
  kBtErrNone = 0,
  kBtErrCreate = 1,
  kBtErrOpen = 2,
  kBtErrNotStarted = 3,
  kBtErrStarted = 4,
  kBtErrNoMemory = 5,
  kBtErrRead = 6,
  kBtErrAlloc = 7,
  kBtErrPut = 8,
  kBtErrUnpin = 9,
  kBtErrFlush = 10,
  kBtErrClose = 11,
  kBtErrCheckWord = 12,
  kBtErrBlockSize = 13,
  kBtErrNotOpen = 14,
  kBtErrCursor = 15,
  kBtErrSlot = 16,
  kBtErrDuplicateKey = 17,
  kBtErrDuplicateEntry = 18,
  kBtErrEmpty = 19,
  kBtErrFreedRoot = 20,
  kBtErrNotFound = 21,
  kBtErrNoMark = 22,
  kBtErrCorrupt = 23,   // a node, link or header field failed its checks
};
extern int bt_errno;

inline constexpr int kBtOnEntry = 1;
inline constexpr int kBtBoi = -2;
inline constexpr int kBtEoi = -3;
inline constexpr int kBtExact = 2;
inline constexpr int kBtGreater = 3;

int bt_init(int buffers, int block_size);
int bt_shutdown();
bool bt_started();
int bt_pool_block_size();   // 0 while not started
int bt_pool_buffers();
int bt_pinned_buffers();    // for tests: buffers still pinned

// One engine call: between bt_call_begin and the matching bt_call_end the
// pool holds changed blocks back; the outermost bt_call_end writes every
// changed block of every open file once and then each changed header, so
// nothing waits in memory between two calls. 1, or -1 when a write failed.
void bt_call_begin();
int bt_call_end();

BtCursor* bt_create(const char* path, BtCompare cmp, int block_size);
BtCursor* bt_open(const char* path, BtCompare cmp);
int bt_close(BtCursor* cur);
int bt_flush(BtCursor* cur);
// Writes the file out and gives it a new path name (after the file itself
// was renamed); every cursor on it follows. 1 / -1.
int bt_set_path(BtCursor* cur, const char* path);
int bt_insert(BtCursor* cur, const uint8_t* key, int klen, int32_t addr, bool dups);
int bt_delete(BtCursor* cur, const uint8_t* key, int klen, int32_t addr);
int bt_replace(BtCursor* cur, const uint8_t* okey, int olen, int32_t oaddr, const uint8_t* nkey,
               int nlen, int32_t naddr, bool dups);
int bt_find(BtCursor* cur, const uint8_t* key, int klen, int32_t* addr);
int bt_find_entry(BtCursor* cur, const uint8_t* key, int klen, int32_t addr, int32_t* out);
int bt_next(BtCursor* cur, int32_t* addr);
int bt_prev(BtCursor* cur, int32_t* addr);
int bt_last(BtCursor* cur, int32_t* addr);
int bt_current(BtCursor* cur, int32_t* addr);
int bt_read_key(BtCursor* cur, uint8_t* buf, int size);
int bt_key_length(BtCursor* cur, int* len);
int bt_mark(BtCursor* cur);
int bt_goto_mark(BtCursor* cur, int32_t* addr);
int bt_state(const BtCursor* cur);

// Where the last corruption check failed (file:line and block), for
// messages and tests; cleared by bt_clear_corrupt().
struct BtCorruptInfo {
  const char* file;
  int line;
  int32_t block;
};
BtCorruptInfo bt_last_corrupt();
void bt_clear_corrupt();
