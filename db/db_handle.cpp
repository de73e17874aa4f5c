// Databases and index handles: create, open, close, the catalogue of index
// definitions in the index file, idx_create and idx_lookup.
#include <cctype>
#include <cstring>
#include <new>

#include "db/db_internal.h"
#include "db/blk.h"
#include "db/bt_snapshot.h"
#include "db/idx_format.h"
#include "platform/file_ops.h"

namespace {

// Opens, creates and closes databases, and keeps the index handles of each in step with the
// catalogue entries in its index file. Opening makes the canonical names, plays back a journal,
// reads the data file header and then turns every catalogue entry into a handle through
// make_index. When the index file is refused, the database runs with the physical index alone, and
// an empty idx_name marks that state for later calls. idx_create goes the other way: catalogue
// entry first, then handle, then the keys. The public functions at the end only wrap the bodies in
// a guard.
bool iequal(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // Both strings must end together: "ab" against "abc" leaves NUL against 'c' and is unequal.
  return *a == *b;
}

int field_position(const DbHandle* db, const char* name) {
  for (int i = 0; i < db->nfields; ++i)
    if (iequal(db->field_names[static_cast<size_t>(i)], name)) return i;
  return -1;
}

void free_index(IndexHandle* ix, int* result) {
  // A failed close is only noted, and the handle is freed all the same. result is never set back
  // to 1, so one variable can gather the failures of a whole list.
  if (ix->cur && bt_close(ix->cur) != 1) {
    *result = -1;
    db_errno = kDbErrCorrupt;
  }
  delete ix;
}

// Makes an index handle (its own cursor unless id 0) and puts it at the
// head of the database's list. names: the key field names.
int make_index(DbHandle* db, int id, const std::string& name, const std::vector<std::string>& names, int bad_field_code) {
  auto* ix = new (std::nothrow) IndexHandle;
  if (!ix) return db_fail(kDbErrNoMemory);
  try {
    ix->id = static_cast<int16_t>(id);
    ix->name = name;
    ix->db = db;
    // Id 0 takes every field in file order and ignores names. It also gets no cursor, which is why
    // it works without an index file.
    if (id == 0) {
      for (int i = 0; i < db->nfields; ++i) ix->fields.push_back(static_cast<int16_t>(i));
    } else {
      for (const auto& n : names) {
        int pos = field_position(db, n.c_str());
        if (pos < 0) {
          // The handle is not linked into the list yet, so deleting it undoes everything done so
          // far.
          delete ix;
          return db_fail(bad_field_code);
        }
        ix->fields.push_back(static_cast<int16_t>(pos));
      }
    }
  } catch (...) {
    delete ix;
    return db_fail(kDbErrNoMemory);
  }
  if (id != 0) {
    ix->cur = bt_open(db->idx_name.c_str(), nullptr);
    if (!ix->cur) {
      delete ix;
      return db_fail(kDbErrCorrupt);
    }
  }
  // Linked last, so a failure above leaves the list and the count as they were. idx_create relies
  // on the new handle being at the head.
  ix->next = db->indexes;
  db->indexes = ix;
  ++db->nindexes;
  return 1;
}

// The catalogue key: 0x00, the index name, NUL, each field name with NUL.
int catalogue_key(const char* name, const std::vector<std::string>& fields, std::vector<uint8_t>* key) {
  try {
    key->assign(1, kKeyCatalogue);
    // The + 1 takes the NUL along. Name "A" with field "B" gives the five bytes 00 41 00 42 00,
    // which db_open_index_file splits again at the NULs.
    key->insert(key->end(), name, name + std::strlen(name) + 1);
    for (const auto& f : fields) key->insert(key->end(), f.c_str(), f.c_str() + f.size() + 1);
  } catch (...) {
    return db_fail(kDbErrNoMemory);
  }
  if (key->size() > static_cast<size_t>(db_key_limit())) return db_fail(kDbErrKeyTooLong);
  return 1;
}

void close_and_free(DbHandle* db) {
  int ignored = 1;
  db_close_index_file(db, &ignored);
  db_lock_forget(db);
  if (db->fd >= 0) file_ops()->close(db->fd);
  db_list_remove(db);
  jnl_forget(db);
  delete db;
}

}  // namespace

int db_drop_new_index_file(DbHandle* db) {
  int ignored = 1;
  // The cursors on the new file are closed before it is removed and before idx_name changes back
  // to the old file.
  db_close_index_file(db, &ignored);
  if (file_ops()->exists(db->idx_name)) file_ops()->remove(db->idx_name);
  db->idx_name = db->idx_final;
  db->idx_final.clear();
  jnl_build_abandoned(db);
  if (db_open_index_file(db) != 1) {
    // If the old file does not open either, the database goes on in file order only, and this
    // still counts as success.
    db->idx_name.clear();
    if (db_add_physical_only(db) != 1) return -1;
  }
  db_errno = 0;
  return 1;
}

namespace {

// Common start of create and open: the engine runs, the names are made and
// the database is not open yet.
bool prepare_names(const char* name, std::string* dat, std::string* idx) {
  db_errno = 0;
  if (!db_ensure_started()) return false;
  if (db_make_names(name, dat, idx) != 1) return false;
  // The comparison uses the canonical name, so another spelling of an open database's name is
  // found too.
  if (db_find_open(*dat)) {
    db_fail(kDbErrInUse);
    return false;
  }
  return true;
}

}  // namespace

DbHandle* db_find_open(const std::string& dat_name) {
  for (DbHandle* d = db_list(); d; d = d->next)
    if (d->dat_name == dat_name) return d;
  return nullptr;
}

IndexHandle* db_physical(DbHandle* db) {
  for (IndexHandle* i = db->indexes; i; i = i->next)
    if (i->id == 0) return i;
  return nullptr;
}

void db_close_index_file(DbHandle* db, int* result) {
  while (IndexHandle* ix = db->indexes) {
    db->indexes = ix->next;
    free_index(ix, result);
  }
  db->nindexes = 0;
  db->idx_mapped = false;
  for (BtCursor** c : {&db->fs, &db->cat})
    if (*c) {
      if (bt_close(*c) != 1) {
        *result = -1;
        db_errno = kDbErrCorrupt;
      }
      *c = nullptr;
    }
}

int db_add_physical_only(DbHandle* db) { return make_index(db, 0, kPhysicalIndexName, {}, kDbErrBadIndexFile); }

int db_open_index_file(DbHandle* db) {
  db->cat = bt_open(db->idx_name.c_str(), nullptr);
  if (db->cat) db->fs = bt_open(db->idx_name.c_str(), bt_compare_bytes);
  if (!db->cat || !db->fs) {
    // Whatever refused the file (missing, check word, a block size larger
    // than the pool's), an existing index file that cannot be opened is a
    // bad index file: the database opens without it.
    int ignored = 1;
    db_close_index_file(db, &ignored);
    return db_fail(kDbErrBadIndexFile);
  }
  // The index file in its place is read and written through a shared map
  // where the file layer offers one; a new one being built is written once,
  // in order, through its descriptor.
  db->idx_mapped = !db->read_only && db->idx_final.empty() && file_ops()->map(bt_cursor_fd(db->cat)) == kDosOk;
  bool seen[kMaxIndexId + 1] = {};
  std::vector<uint8_t> key(static_cast<size_t>(db_key_limit()) + 1);
  int32_t id;
  int r;
  while ((r = bt_next(db->cat, &id)) == 1) {
    int len = 0;
    if (bt_key_length(db->cat, &len) != 1 || bt_read_key(db->cat, key.data(), static_cast<int>(key.size())) != 1) {
      r = -1;
      break;
    }
    if (len < 1 || key[0] != kKeyCatalogue) break;
    // A catalogue entry: the name and the field names, each NUL-ended.
    std::vector<std::string> parts;
    size_t p = 1;
    bool ok = len <= static_cast<int>(key.size()) - 1;
    while (ok && p < static_cast<size_t>(len)) {
      const void* nul = std::memchr(key.data() + p, 0, static_cast<size_t>(len) - p);
      if (!nul) {
        ok = false;
        break;
      }
      size_t e = static_cast<size_t>(static_cast<const uint8_t*>(nul) - key.data());
      parts.emplace_back(reinterpret_cast<const char*>(key.data() + p), e - p);
      p = e + 1;
    }
    if (!ok || parts.empty() || id < 0 || id > kMaxIndexId || seen[id] || (id == 0 && parts.size() != 1)) {
      r = -2;
      break;
    }
    seen[id] = true;
    std::vector<std::string> fields(parts.begin() + 1, parts.end());
    if (make_index(db, id, parts[0], fields, kDbErrBadIndexFile) != 1) {
      int e = db_errno;
      int ignored = 1;
      db_close_index_file(db, &ignored);
      return db_fail(e);
    }
  }
  if (r == -1 || r == -2 || !seen[0]) {
    int ignored = 1;
    db_close_index_file(db, &ignored);
    return db_fail(kDbErrBadIndexFile);
  }
  return 1;
}

int db_create_index_file(const std::string& idx, int block_size) {
  BtCursor* c = bt_create(idx.c_str(), nullptr, block_size);
  if (!c) return db_fail(bt_errno == kBtErrBlockSize ? kDbErrBlockSize : kDbErrCorrupt);
  bool ok = true;
  std::vector<uint8_t> key;
  if (catalogue_key(kPhysicalIndexName, {}, &key) != 1) {
    ok = false;
  } else if (bt_insert(c, key.data(), static_cast<int>(key.size()), 0, false) != 1) {
    db_fail(bt_errno == kBtErrNoMemory ? kDbErrNoMemory : kDbErrCorrupt);
    ok = false;
  }
  // The file is closed in either case, but a failed close sets the code only when no earlier error
  // is waiting to be reported.
  if (bt_close(c) != 1 && ok) {
    db_fail(kDbErrCorrupt);
    ok = false;
  }
  if (!ok) {
    file_ops()->remove(idx);
    return -1;
  }
  return 1;
}

static DbHandle* db_create_body(const char* name, int index_block_size, const char* const* field_names) {
  std::string dat, idx;
  if (!prepare_names(name, &dat, &idx)) return nullptr;
  if (jnl_discard(dat) != 1) return nullptr;
  if (dat_create(dat, field_names) != 1) return nullptr;
  if (db_create_index_file(idx, index_block_size) != 1) {
    file_ops()->remove(dat);
    return nullptr;
  }
  return db_open(name);
}

static DbHandle* db_open_body(const char* name, bool read_only) {
  std::string dat, idx;
  if (!prepare_names(name, &dat, &idx)) return nullptr;
  auto* db = new (std::nothrow) DbHandle;
  if (!db) {
    db_fail(kDbErrNoMemory);
    return nullptr;
  }
  try {
    db->dat_name = dat;
    db->idx_name = idx;
  } catch (...) {
    delete db;
    db_fail(kDbErrNoMemory);
    return nullptr;
  }
  db_list_push(db);
  FileOps* ops = file_ops();
  int rc = read_only ? kDosAccessDenied : db_file_open(dat, kFileOpenReadWrite, &db->fd);
  // Files or a directory that may only be read: the database opens for reading.
  if (rc == kDosAccessDenied || rc == kDosWriteProtect) {
    rc = db_file_open(dat, kFileOpenRead, &db->fd);
    db->read_only = true;
  }
  if (rc != kDosOk) {
    db->fd = -1;
    close_and_free(db);
    db_fail(rc == kDosSharingViolation ? kDbErrLocked : kDbErrFileNotFound);
    return nullptr;
  }
  if (db_lock_open(db) != 1) {
    close_and_free(db);
    db_fail(kDbErrLocked);
    return nullptr;
  }
  // A journal left by a process that stopped inside a call is played back
  // before anything is read, with the database held exclusive. A reader
  // finding one plays it back only when no writer has the database (the
  // writer that left it is gone), and only where it may write.
  if (!db->read_only || jnl_pending(dat)) {
    if (db->read_only && db_lock_writer(db) != 1) {
      close_and_free(db);
      db_fail(kDbErrLocked);
      return nullptr;
    }
    const bool held = db->excl;
    if (db_lock_exclusive(db) != 1) {
      close_and_free(db);
      db_fail(kDbErrLocked);
      return nullptr;
    }
    const int recovered = jnl_recover(dat);
    if (!held) db_lock_release(db);
    if (db->read_only) ops->lock(db->fd, 0, kFileUnlock);
    if (recovered != 1) {
      const int e = db->read_only && jnl_pending(dat) ? kDbErrReadOnly : db_errno;
      close_and_free(db);
      db_fail(e);
      return nullptr;
    }
    // Inside a unit the new database is held like the others.
    if (jnl_in_txn() && !db->read_only && db_lock_exclusive(db) != 1) {
      close_and_free(db);
      db_fail(kDbErrLocked);
      return nullptr;
    }
  }
  // Read and written through a shared map of the file where the file
  // layer offers one (else through its descriptor, as before).
  if (!db->read_only) ops->map(db->fd);
  if (dat_read_header(db) != 1) {
    int e = db_errno;
    close_and_free(db);
    db_fail(e);
    return nullptr;
  }
  g_blk_open_read_only = db->read_only;
  const int opened = db_open_index_file(db);
  g_blk_open_read_only = false;
  if (opened != 1) {
    // The database still opens, in file order only, so that its index
    // file can be made anew.
    int e = db_errno;
    db->idx_name.clear();
    if (db_add_physical_only(db) != 1) {
      close_and_free(db);
      return nullptr;
    }
    db_errno = e;
  }
  return db;
}

int db_put_index_file(DbHandle* db) {
  if (db->idx_final.empty()) return 1;
  if (jnl_build_failed(db)) return db_drop_new_index_file(db);
  // Every cursor of the file shares one BtFile: renaming through one
  // renames it for all.
  if (!db->cat || bt_flush(db->cat) != 1) return db_fail(kDbErrCorrupt);
  // The blocks are flushed before the file takes its final name. idx_name follows only after both
  // the file and the shared path have changed, as make_index opens new cursors by it.
  if (file_ops()->replace(db->idx_name, db->idx_final) != kDosOk) return db_fail(kDbErrRename);
  if (bt_set_path(db->cat, db->idx_final.c_str()) != 1) return db_fail(kDbErrCorrupt);
  db->idx_name = db->idx_final;
  db->idx_final.clear();
  return 1;
}

static int db_close_body(DbHandle* db) {
  if (!db_enter(db)) return -1;
  // A unit still open is not kept: it goes whole before its database does.
  jnl_txn_undo();
  int result = 1;
  int code = 0;
  if (db_put_index_file(db) != 1) {
    result = -1;
    code = db_errno;
  }
  for (IndexHandle* ix = db->indexes; ix; ix = ix->next)
    if (ix->cur && bt_flush(ix->cur) != 1) {
      result = -1;
      code = kDbErrCorrupt;
    }
  if (dat_flush_pending(db) != 1) {
    result = -1;
    code = kDbErrIo;
  }
  // What the close wrote stands, or is put back when a write failed.
  if (!jnl_close(db, result == 1) && result == 1) {
    result = -1;
    code = kDbErrIo;
  }
  int r2 = 1;
  db_close_index_file(db, &r2);
  if (r2 != 1) {
    result = -1;
    code = kDbErrCorrupt;
  }
  db_lock_forget(db);
  if (db->fd >= 0 && file_ops()->close(db->fd) != kDosOk) {
    result = -1;
    code = kDbErrIo;
  }
  db->fd = -1;
  db_list_remove(db);
  jnl_forget(db);
  delete db;
  db_errno = code;
  return result;
}

static int db_field_count_body(DbHandle* db) {
  if (!db_enter(db)) return -1;
  return db->nfields;
}

static const char* const* db_field_names_body(DbHandle* db) {
  if (!db_enter(db)) return nullptr;
  return db->field_names.data();
}

static const char* const* db_index_names_body(DbHandle* db) {
  if (!db_enter(db)) return nullptr;
  try {
    // The table is rebuilt on each call, newest index first and null at the end. Its entries point
    // into the index handles, so it must not be used after the database is closed.
    db->index_name_table.clear();
    for (IndexHandle* i = db->indexes; i; i = i->next) db->index_name_table.push_back(i->name.c_str());
    db->index_name_table.push_back(nullptr);
  } catch (...) {
    db_fail(kDbErrNoMemory);
    return nullptr;
  }
  return db->index_name_table.data();
}

static IndexHandle* idx_lookup_body(DbHandle* db, const char* name) {
  if (!db_enter(db)) return nullptr;
  for (IndexHandle* i = db->indexes; i && name; i = i->next)
    if (iequal(i->name.c_str(), name)) return i;
  // A null name skips the loop and ends here as well. Without an index file the code blames the
  // file rather than the name.
  db_fail(db->idx_name.empty() ? kDbErrBadIndexFile : kDbErrUnknownIndex);
  return nullptr;
}

static int idx_create_body(DbHandle* db, const char* name, const char* const* field_names) {
  if (!db_enter_change(db)) return -1;
  if (db->idx_name.empty() || !db->cat) return db_fail(kDbErrBadIndexFile);
  if (!name || !*name) return db_fail(kDbErrDupIndexName);
  for (IndexHandle* i = db->indexes; i; i = i->next)
    if (iequal(i->name.c_str(), name)) return db_fail(kDbErrDupIndexName);
  std::vector<std::string> fields;
  try {
    for (int i = 0; field_names && field_names[i]; ++i) {
      if (field_position(db, field_names[i]) < 0) return db_fail(kDbErrNotField);
      fields.emplace_back(field_names[i]);
    }
  } catch (...) {
    return db_fail(kDbErrNoMemory);
  }
  std::vector<uint8_t> key;
  if (catalogue_key(name, fields, &key) != 1) return -1;
  bool used[kMaxIndexId + 1] = {};
  for (IndexHandle* i = db->indexes; i; i = i->next)
    if (i->id >= 0 && i->id <= kMaxIndexId) used[i->id] = true;
  int id = 0;
  while (id <= kMaxIndexId && used[id]) ++id;
  if (id > kMaxIndexId) return db_fail(kDbErrTooManyIndexes);
  if (bt_insert(db->cat, key.data(), static_cast<int>(key.size()), id, false) != 1) return db_fail(kDbErrCorrupt);
  if (make_index(db, id, name, fields, kDbErrNotField) != 1) return -1;
  int r = idx_build(db, db->indexes);
  if (r != 1) return -1;
  db_errno = 0;
  if (idx_first(db, db->indexes) == -1) return -1;
  db_errno = 0;
  return 1;
}

// Public entry points: no exception leaves the engine.
DbHandle* db_create(const char* name, int index_block_size, const char* const* field_names) {
  return db_guard([&] { return db_create_body(name, index_block_size, field_names); }, nullptr);
}

DbHandle* db_open(const char* name) {
  return db_guard([&] { return db_open_body(name, false); }, nullptr);
}

DbHandle* db_open_read(const char* name) {
  return db_guard([&] { return db_open_body(name, true); }, nullptr);
}

int db_read_only(DbHandle* db) {
  return db_guard([&] { return db_enter(db) ? (db->read_only ? 1 : 0) : -1; }, -1);
}

int db_close(DbHandle* db) {
  return db_guard([&] { return db_close_body(db); }, -1);
}

int db_field_count(DbHandle* db) {
  return db_guard([&] { return db_field_count_body(db); }, -1);
}

const char* const* db_field_names(DbHandle* db) {
  return db_guard([&] { return db_field_names_body(db); }, nullptr);
}

const char* const* db_index_names(DbHandle* db) {
  return db_guard([&] { return db_index_names_body(db); }, nullptr);
}

int idx_create(DbHandle* db, const char* name, const char* const* field_names) {
  // Needs the changing guard: a build that fails after the catalogue insert has to take the entry
  // out of the file again.
  return db_guard_change([&] { return idx_create_body(db, name, field_names); }, -1);
}

IndexHandle* idx_lookup(DbHandle* db, const char* name) {
  return db_guard([&] { return idx_lookup_body(db, name); }, nullptr);
}
