// Engine start and stop, the error word, handle checks and key building.
#include <cstdlib>
#include <cstring>

#include "db/db_internal.h"
#include "db/idx_format.h"

// Holds the error word, the list of open databases and the start and stop of the block pool that
// the rest of the engine relies on. Opening a database pushes its handle on the list, and later
// calls pass through db_enter, which clears db_errno and accepts only handles still listed.
// Shutdown closes whatever is listed before it stops the pool. Key building is here too, bounded
// by the pool's block size.
int db_errno = 0;
DbProgressFn g_db_progress = nullptr;

namespace {
DbHandle* g_dbs = nullptr;
bool g_atexit = false;

void shutdown_at_exit() {
  // The program may have shut the engine down itself before exit, so a stopped engine is left
  // alone.
  if (bt_started()) db_shutdown();
}
}  // namespace

DbHandle* db_list() { return g_dbs; }
void db_list_push(DbHandle* db) {
  db->next = g_dbs;
  g_dbs = db;
}
void db_list_remove(DbHandle* db) {
  // Walking the links rather than the nodes lets the head be unlinked like any other entry; a
  // handle not in the list changes nothing.
  for (DbHandle** pp = &g_dbs; *pp; pp = &(*pp)->next)
    if (*pp == db) {
      *pp = db->next;
      return;
    }
}

// Compares addresses without reading through db, so a handle already closed and deleted can be
// tested.
bool db_known(const DbHandle* db) {
  for (DbHandle* d = g_dbs; d; d = d->next)
    if (d == db) return true;
  return false;
}

bool db_index_known(const DbHandle* db, const IndexHandle* idx) {
  for (IndexHandle* i = db->indexes; i; i = i->next)
    if (i == idx) return true;
  return false;
}

int db_fail(int code) {
  db_errno = code;
  return -1;
}

bool db_enter(DbHandle* db) {
  db_errno = 0;
  if (!db || !db_known(db)) {
    db_errno = kDbErrBadHandle;
    return false;
  }
  return true;
}

bool db_enter(DbHandle* db, IndexHandle* idx) {
  // The database goes first, because the index check reads db->indexes.
  if (!db_enter(db)) return false;
  if (!idx || !db_index_known(db, idx)) {
    db_errno = kDbErrBadIndex;
    return false;
  }
  return true;
}

bool db_enter_change(DbHandle* db) {
  if (!db_enter(db)) return false;
  if (db->read_only) {
    db_errno = kDbErrReadOnly;
    return false;
  }
  return true;
}

bool db_enter_change(DbHandle* db, IndexHandle* idx) {
  return db_enter(db, idx) && db_enter_change(db);
}

// Lets open and create work without db_init; a db_init after that fails with kDbErrAlreadyInit.
bool db_ensure_started() {
  if (bt_started()) return true;
  if (!g_atexit) {
    g_atexit = std::atexit(shutdown_at_exit) == 0;
  }
  if (bt_init(kPoolDefaultBuffers, kIdxBlockSize) != 1) {
    db_errno = kDbErrCorrupt;
    return false;
  }
  return true;
}

int db_key_limit() { return bt_pool_block_size(); }

static int db_init_body(int buffers, int block_size) {
  db_errno = 0;
  if (bt_started()) return db_fail(kDbErrAlreadyInit);
  if (!g_atexit) g_atexit = std::atexit(shutdown_at_exit) == 0;
  if (bt_init(buffers, block_size) != 1) return db_fail(kDbErrCorrupt);
  return 1;
}

static int db_shutdown_body() {
  db_errno = 0;
  int first = 0;
  while (DbHandle* d = g_dbs) {
    if (db_close(d) != 1 && !first) first = db_errno;
    if (g_dbs == d) db_list_remove(d);  // never loop on a handle that will not close
  }
  while (jnl_in_txn()) jnl_txn_end(false);  // closing undid it already
  db_lock_stop();
  if (bt_started() && bt_shutdown() != 1 && !first) first = kDbErrCorrupt;
  // Each db_close clears db_errno, so the first failure is kept aside and stored last.
  db_errno = first;
  return first ? -1 : 1;
}

void db_set_progress(DbProgressFn fn) {
  db_errno = 0;
  g_db_progress = fn;
}

// The key is the index id byte, then each value with its NUL: id 3 with "AB" and "C" gives 03 41
// 42 00 43 00, length 6. A null value ends the key early, leaving a shorter prefix.
int db_build_key(const IndexHandle* idx, const char* const* vals, bool record_order, std::vector<uint8_t>* key) {
  key->clear();
  key->push_back(static_cast<uint8_t>(idx->id));
  for (size_t j = 0; j < idx->fields.size(); ++j) {
    const char* v = nullptr;
    // In record order vals is indexed by field position, otherwise by place in the key.
    if (vals) v = record_order ? vals[idx->fields[j]] : vals[j];
    if (!v) break;
    size_t len = std::strlen(v);
    // Tested before the copy, with 1 for the NUL, so the key never outgrows the limit.
    if (key->size() + len + 1 > static_cast<size_t>(db_key_limit())) return db_fail(kDbErrKeyTooLong);
    key->insert(key->end(), v, v + len + 1);
  }
  if (key->size() > static_cast<size_t>(db_key_limit())) return db_fail(kDbErrKeyTooLong);
  return static_cast<int>(key->size());
}

int idx_state(const IndexHandle* idx) { return idx ? idx->state : -1; }
int idx_id(const IndexHandle* idx) { return idx ? idx->id : -1; }
const char* idx_name(const IndexHandle* idx) { return idx ? idx->name.c_str() : nullptr; }

// Public entry points: no exception leaves the engine.
int db_init(int buffers, int block_size) {
  return db_guard([&] { return db_init_body(buffers, block_size); }, -1);
}

int db_shutdown() {
  return db_guard([&] { return db_shutdown_body(); }, -1);
}

int db_begin() {
  db_errno = 0;
  return jnl_txn_begin() == 1 ? kDbOk : kDbFail;
}

int db_commit() {
  db_errno = 0;
  return jnl_txn_end(true) == 1 ? kDbOk : kDbFail;
}

int db_rollback() {
  db_errno = 0;
  jnl_txn_end(false);
  return kDbOk;
}

int db_in_transaction() { return jnl_in_txn() ? 1 : 0; }
