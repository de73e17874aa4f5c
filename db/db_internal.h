// Inside the database layer: the handle records, engine state and the
// data-file and key helpers shared by db/db_*.cpp, db/dat_*.cpp and
// db/idx_*.cpp. Nothing outside db/ includes it.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "db/bt.h"
#include "db/db.h"
#include "db/jnl.h"

struct IndexHandle {
  IndexHandle* next = nullptr;   // next index of the same database
  int16_t id = 0;                // 0: "Physical Index"; else the key's first byte
  std::string name;
  BtCursor* cur = nullptr;       // none for "Physical Index"
  DbHandle* db = nullptr;
  std::vector<int16_t> fields;   // key fields as field positions, key order
  int16_t state = kAtBegin;      // 1 on a record, kAtBegin, kAtEnd
  int32_t addr = 0;              // "Physical Index": current record, 0 none
  int16_t mark_state = -1;       // -1 no mark; 1 on the cursor's mark; or BOI/EOI
};

struct DbHandle {
  DbHandle* next = nullptr;
  std::string dat_name;          // canonical data file name
  int fd = -1;                   // data file, -1 when closed
  int64_t dat_size = 0;          // bytes in the data file
  int nfields = 0;
  std::string name_area;         // field names as read from the header
  std::vector<const char*> field_names;  // nfields + 1 slots, last null
  int32_t first_block = 0;
  std::string idx_name;          // empty when running without an index file
  // A new index file is built under a name of its own (idx_name) and put
  // in the place of this one when its indexes are defined: at the first
  // change of records or at close. Empty when there is none to put.
  std::string idx_final;
  BtCursor* cat = nullptr;       // catalogue cursor (default comparison)
  BtCursor* fs = nullptr;        // free-space cursor (byte comparison)
  int nindexes = 0;
  IndexHandle* indexes = nullptr;  // newest first
  std::vector<const char*> index_name_table;
  // The last window of the data file read in one call: small reads inside
  // it (length words, records, the walk in file order) need no call of
  // their own. Every write to the file goes through dat_write_at, which
  // keeps the window's bytes equal to the file's.
  std::vector<uint8_t> window;
  int64_t window_off = 0;
  size_t window_len = 0;         // 0: no window
  // Writes of the running engine call that follow one another in the file,
  // sent as one write when the next does not follow, before any read from
  // the file, and at the latest when the call returns.
  std::vector<uint8_t> pending;
  int64_t pending_off = 0;
  bool read_only = false;        // opened for reading: every change is refused (code 25)
  bool excl = false;             // holds its read slot exclusive (a change runs)
  bool idx_mapped = false;       // the index file is read and written through a map
};

// A record read from the data file.
struct RecImage {
  int16_t length = 0;            // the length word
  std::vector<char> bytes;       // contents plus a NUL
  std::vector<const char*> fields;  // nfields + 1 slots; missing fields null
};

// Engine state.
extern DbProgressFn g_db_progress;
DbHandle* db_list();
void db_list_push(DbHandle* db);
void db_list_remove(DbHandle* db);
DbHandle* db_find_open(const std::string& dat_name);
bool db_known(const DbHandle* db);
bool db_index_known(const DbHandle* db, const IndexHandle* idx);
// Clears db_errno and checks the handle (code 1), the index (code 2).
bool db_enter(DbHandle* db);
bool db_enter(DbHandle* db, IndexHandle* idx);
int db_fail(int code);           // sets db_errno, answers -1
bool db_ensure_started();        // starts with 5 x 512 when needed (code 9)
int db_key_limit();              // the shared key buffer's size

// File names.
int db_make_names(const char* name, std::string* dat, std::string* idx);

// Keys. values may be null-terminated early; a null value ends the key.
// Answers the length, or -1 with code 11 when the key exceeds the limit.
int db_build_key(const IndexHandle* idx, const char* const* by_field, bool record_order,
                 std::vector<uint8_t>* key);

// Data file.
int dat_create(const std::string& name, const char* const* field_names);
int dat_read_header(DbHandle* db);
int dat_length_word(DbHandle* db, int32_t addr, int16_t* len);
// The fields a reader needs (an index's key fields): the others are not
// looked for and stay null.
struct FieldSet {
  std::vector<char> need;      // per field position: 1 when needed
  std::vector<int> next_need;  // per position: the first needed one at or after it
  int upto = 0;                // one past the last needed position
};
FieldSet dat_field_set(const DbHandle* db, const std::vector<int16_t>& fields);
// Reads the record at addr and finds its fields (only those of only, when
// given).
int dat_read_record(DbHandle* db, int32_t addr, RecImage* rec, const FieldSet* only = nullptr);
int32_t dat_write_record(DbHandle* db, const char* const* values);
int32_t dat_rewrite_record(DbHandle* db, int32_t addr, int16_t old_len, const char* const* values);
int dat_free_block(DbHandle* db, int32_t addr, int32_t size);
// Worst fit: 1 with the address and the length word to write, 0 when the
// record goes at the end of the file, -1 on failure.
int dat_find_space(DbHandle* db, int32_t n, int32_t* addr, int16_t* len);
// Enters every free block of the data file in the index file's free-space
// entries, walking the file in order and joining neighbouring free blocks
// as freeing does; for an index file made anew. 1, or -1 (code 7 for a
// damaged block, 9 for the index file).
int dat_list_free_blocks(DbHandle* db);
// Walk in file order: 1 with *addr, kAtEnd, or -1 (code 7).
int dat_first(DbHandle* db, int32_t* addr);
int dat_next(DbHandle* db, int32_t cur, int32_t* addr);
// The record after the block at cur whose length word L is known already.
int dat_next_after(DbHandle* db, int32_t cur, int16_t L, int32_t* addr);

// Index handles and the index file.
// The extension of an index file while db_new_index_file builds it.
inline constexpr const char* kDbBuildingIndexExt = ".IX$";
// The extension of the scratch file of an index build's sort.
inline constexpr const char* kDbSortScratchExt = ".SR$";
// Puts a new index file built by db_new_index_file in its place; 1 or -1.
int db_put_index_file(DbHandle* db);
// Drops the new index file being built (idx_name) and opens the old one
// (idx_final) again, which the build never changed; 1, or -1.
int db_drop_new_index_file(DbHandle* db);
// Creates an empty index file holding only the "Physical Index" entry
// (code 20 or 9; 5 without memory); a half-made file is deleted.
int db_create_index_file(const std::string& idx, int block_size);
int db_open_index_file(DbHandle* db);
void db_close_index_file(DbHandle* db, int* result);
IndexHandle* db_physical(DbHandle* db);
int db_add_physical_only(DbHandle* db);
// Builds an index from all records: their keys sorted, then put into the
// tree in order (db/idx_bulk.cpp). 1, or -1.
int idx_build(DbHandle* db, IndexHandle* idx);
// The current record address of an index: 1, a state, or -1.
int idx_current_addr(IndexHandle* idx, int32_t* addr);

// Positioned read of the data file: 1 with *got bytes, or -1.
int file_ops_read(DbHandle* db, int64_t off, void* buf, size_t n, size_t* got);
// Positioned write to the data file (the size and the read window follow):
// 1, or -1 with code 7.
int dat_write_at(DbHandle* db, int64_t off, const void* buf, size_t n);
// Sends the pending writes of db (1, or -1 with code 7).
int dat_flush_pending(DbHandle* db);
// Depth of nested engine calls (0 between calls).
extern int g_db_call_depth;
// Sends every open database's pending writes; 1, or -1 with code 7.
int db_flush_all_pending();

// Locks (db/db_lock.cpp). At open: the writer slot (unless read-only) and a
// share of the read slot; 1, or -1 with code 26.
int db_lock_open(DbHandle* db);
// The writer slot alone, for a reader that must play back a journal.
int db_lock_writer(DbHandle* db);
// The read slot exclusive, waiting a while for readers; 1, or -1 (26).
int db_lock_exclusive(DbHandle* db);
void db_lock_release(DbHandle* db);
// Every database open for writing held exclusive for one change or unit;
// false with code 26 (nothing then held).
// At the end of a change or unit the exclusive lingers when
// db_set_lock_linger is on (given back after a moment without changes).
bool db_lock_changes();
void db_unlock_changes();
// A handle going away: never touched by the give-back thread again.
void db_lock_forget(DbHandle* db);
// Lingering exclusives given back and the give-back thread stopped.
void db_lock_stop();
// A closed database's data file opened and both slots held exclusive (for
// destroy and rename): 1 with *fd (-1 when there is no such file), -1
// with code 26 when another program has it open, 0 when the file cannot be
// opened (a drive not ready; the cause is noted).
int db_lock_closed(const std::string& dat, int* fd);
// The first failing DOS result of the running call (0: none): a call that
// fails with the generic I/O or index-file code then tells the cause
// instead (disk full, read-only, in use, a device error).
extern int g_db_dos_error;
int db_code_of_dos(int rc);
// Clears db_errno and checks the handle and that it may be changed.
bool db_enter_change(DbHandle* db);
bool db_enter_change(DbHandle* db, IndexHandle* idx);

// Runs an entry point's body so that no exception crosses the C interface:
// an allocation failure becomes code 5, anything else code 9.
// It is also one call of the engine: the index file's changed blocks and
// header are written when the outermost call returns (a failed write makes
// the call fail with code 9). A call that may change files (Change) is all
// or nothing: when it fails, the journal puts back both files and every
// position as they were before it (db/jnl.h).
template <bool Change = false, typename Fn, typename F>
auto db_guard(Fn fn, F fail) noexcept -> decltype(fn()) {
  if constexpr (Change) {
    if (jnl_txn_refused()) {
      db_errno = kDbErrTxnUndone;
      return fail;
    }
  }
  if (g_db_call_depth == 0) g_db_dos_error = 0;
  if (!jnl_call_begin(Change)) return fail;
  bt_call_begin();
  ++g_db_call_depth;
  decltype(fn()) r = fail;
  try {
    r = fn();
  } catch (const std::bad_alloc&) {
    db_errno = kDbErrNoMemory;
  } catch (...) {
    db_errno = kDbErrCorrupt;
  }
  if (--g_db_call_depth == 0 && db_flush_all_pending() != 1) {
    if constexpr (std::is_arithmetic_v<decltype(r)>) r = fail;
  }
  if (bt_call_end() != 1) {
    db_errno = kDbErrCorrupt;
    if constexpr (std::is_arithmetic_v<decltype(r)>) r = fail;
  }
  if (jnl_call_end(r == fail)) {
    if (!db_errno) db_errno = kDbErrIo;
    if constexpr (std::is_arithmetic_v<decltype(r)>) r = fail;
  }
  if (g_db_call_depth == 0 && r == fail && (db_errno == kDbErrIo || db_errno == kDbErrCorrupt) && g_db_dos_error) {
    if (const int cause = db_code_of_dos(g_db_dos_error)) db_errno = cause;
  }
  return r;
}

// The guard of a call that changes records or indexes.
template <typename Fn, typename F>
auto db_guard_change(Fn fn, F fail) noexcept -> decltype(fn()) {
  return db_guard<true>(fn, fail);
}
