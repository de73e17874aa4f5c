// Records through index handles: add, update, delete, read, length, and
// building a new index from every record.
#include <cstring>

#include "db/db_internal.h"
#include "db/idx_format.h"

namespace {

int insert_keys(DbHandle* db, IndexHandle* only, const char* const* by_field, int32_t addr) {
  int result = 1;
  static std::vector<uint8_t> key;  // reused by every call (one thread)
  for (IndexHandle* ix = db->indexes; ix; ix = ix->next) {
    if (ix->id == 0 || (only && ix != only)) continue;
    int len = db_build_key(ix, by_field, true, &key);
    if (len < 0) {
      result = -1;
      continue;
    }
    if (bt_insert(ix->cur, key.data(), len, addr, true) != 1) {
      db_errno = kDbErrCorrupt;
      result = -1;
    }
  }
  return result;
}

// The value table with a missing value read as an empty one, so that the
// stored record and the keys built from it agree.
bool complete(const DbHandle* db, const char* const* values, std::vector<const char*>* v) {
  try {
    v->assign(static_cast<size_t>(db->nfields) + 1, nullptr);
  } catch (...) {
    db_fail(kDbErrNoMemory);
    return false;
  }
  for (int i = 0; i < db->nfields; ++i) (*v)[static_cast<size_t>(i)] = values && values[i] ? values[i] : "";
  return true;
}

// The record under an index: 1 with its address, the index's state when it
// is not on a record, or -1.
int current_record(IndexHandle* idx, int32_t* addr) {
  if (idx->state != 1) return idx->state;
  int r = idx_current_addr(idx, addr);
  if (r != 1) return r;
  if (idx->id == 0 && *addr == 0) return db_fail(kDbErrNoCurrent);
  return 1;
}

}  // namespace

int idx_current_addr(IndexHandle* ix, int32_t* addr) {
  if (ix->id == 0) {
    *addr = ix->addr;
    return 1;
  }
  int r = bt_current(ix->cur, addr);
  if (r == kBtBoi || r == kBtEoi) {
    ix->state = static_cast<int16_t>(r);
    return r;
  }
  if (r != 1) return db_fail(kDbErrCorrupt);
  // The cursor may have been carried past the end of this index's run by
  // changes elsewhere in the tree; its entry then belongs to another index.
  uint8_t b[2] = {};
  if (bt_read_key(ix->cur, b, 1) != 1) return db_fail(kDbErrCorrupt);
  if (b[0] != ix->id) {
    ix->state = b[0] > ix->id ? kAtEnd : kAtBegin;
    return ix->state;
  }
  ix->state = 1;
  return 1;
}

static int db_add_body(DbHandle* db, IndexHandle* idx, const char* const* given) {
  if (idx ? !db_enter_change(db, idx) : !db_enter_change(db)) return -1;
  if (db_put_index_file(db) != 1) return -1;
  std::vector<const char*> table;
  if (!complete(db, given, &table)) return -1;
  const char* const* values = table.data();
  int32_t addr = dat_write_record(db, values);
  if (addr < 0) return -1;
  int result = insert_keys(db, nullptr, values, addr);
  if (result == 1 && idx) {
    if (idx->id == 0) {
      idx->addr = addr;
      idx->state = 1;
    } else {
      std::vector<uint8_t> key;
      int len = db_build_key(idx, values, true, &key);
      int32_t got;
      if (len < 0) return -1;
      if (bt_find_entry(idx->cur, key.data(), len, addr, &got) != kBtExact) return db_fail(kDbErrCorrupt);
      idx->state = 1;
    }
  }
  return result;
}

static int db_update_body(DbHandle* db, IndexHandle* idx, const char* const* given) {
  if (!db_enter_change(db, idx)) return -1;
  if (db_put_index_file(db) != 1) return -1;
  std::vector<const char*> table;
  if (!complete(db, given, &table)) return -1;
  const char* const* values = table.data();
  int32_t addr;
  int r = current_record(idx, &addr);
  if (r != 1) return r;
  RecImage old;
  if (dat_read_record(db, addr, &old) != 1) return -1;
  // Every new key is made before the record changes: a key too long for
  // the buffer (11) or for the index file (9) would leave its index with
  // the old entry, which points at the freed block once the record moves.
  std::vector<std::vector<uint8_t>> nkeys;
  for (IndexHandle* ix = db->indexes; ix; ix = ix->next) {
    nkeys.emplace_back();
    if (ix->id == 0) continue;
    if (db_build_key(ix, values, true, &nkeys.back()) < 0) return -1;
    if (nkeys.back().size() > static_cast<size_t>(idx_max_key(bt_pool_block_size()))) return db_fail(kDbErrCorrupt);
  }
  int32_t naddr = dat_rewrite_record(db, addr, old.length, values);
  if (naddr < 0) return -1;
  int result = 1;
  std::vector<uint8_t> okey;
  size_t n = 0;
  for (IndexHandle* ix = db->indexes; ix; ix = ix->next) {
    const std::vector<uint8_t>& nkey = nkeys[n++];
    if (ix->id == 0) {
      ix->addr = naddr;
      ix->state = 1;
      continue;
    }
    int ol = db_build_key(ix, old.fields.data(), true, &okey);
    int nl = static_cast<int>(nkey.size());
    if (ol < 0) {
      result = -1;
      continue;
    }
    if (bt_replace(ix->cur, okey.data(), ol, addr, nkey.data(), nl, naddr, true) != 1) {
      db_errno = kDbErrCorrupt;
      result = -1;
    }
  }
  return result;
}

static int db_delete_body(DbHandle* db, IndexHandle* idx) {
  if (!db_enter_change(db, idx)) return -1;
  if (db_put_index_file(db) != 1) return -1;
  if (idx->state != 1) return db_fail(kDbErrNoCurrent);
  int32_t addr;
  int r = idx_current_addr(idx, &addr);
  if (r == -1) return -1;
  if (r != 1 || (idx->id == 0 && addr == 0)) return db_fail(kDbErrNoCurrent);
  RecImage rec;
  if (dat_read_record(db, addr, &rec) != 1) return -1;
  if (dat_free_block(db, addr, rec.length) != 1) return -1;
  int result = 1;
  std::vector<uint8_t> key;
  for (IndexHandle* ix = db->indexes; ix; ix = ix->next) {
    if (ix->id == 0) {
      // The file-order walk goes on after the deleted record; a walk that
      // stands elsewhere stays where it is.
      if (ix == idx || (ix->state == 1 && ix->addr == addr)) {
        int32_t next;
        int n = dat_next(db, addr, &next);
        if (n == 1) {
          ix->addr = next;
          ix->state = 1;
        } else {
          ix->addr = 0;
          ix->state = kAtEnd;
          if (n == -1) result = -1;
        }
      }
      continue;
    }
    int len = db_build_key(ix, rec.fields.data(), true, &key);
    if (len < 0) {
      result = -1;
      continue;
    }
    if (bt_delete(ix->cur, key.data(), len, addr) != 1) {
      db_errno = kDbErrCorrupt;
      result = -1;
    }
    // An index before its first or after its last record stays there, even
    // when its parked cursor is carried onto one of its entries.
    if (ix->state == 1) {
      int32_t a;
      if (idx_current_addr(ix, &a) == -1) result = -1;
    }
  }
  return result;
}

static int db_read_body(DbHandle* db, IndexHandle* idx, char** fields, char* buffer, int size) {
  if (!db_enter(db, idx)) return -1;
  int32_t addr;
  int r = current_record(idx, &addr);
  if (r != 1) return r;
  idx->state = 1;
  int16_t L = 0;
  if (dat_length_word(db, addr, &L) != 1) return -1;
  if (L < 0 || addr + 2 + static_cast<int64_t>(L) > db->dat_size) return db_fail(kDbErrIo);
  if (fields)
    for (int i = 0; i <= db->nfields; ++i) fields[i] = nullptr;
  if (!buffer || size < 1) return 1;
  int n = L < size ? L : size - 1;
  // One byte more than kept is read when the record is cut, to know
  // whether the cut byte was the last value's NUL.
  int want = L < size ? L : size;
  size_t got = 0;
  if (want > 0 &&
      (file_ops_read(db, addr + 2, buffer, static_cast<size_t>(want), &got) != 1 || got != static_cast<size_t>(want)))
    return db_fail(kDbErrIo);
  bool cut_nul = n < L ? buffer[n] == '\0' : false;
  buffer[n] = '\0';
  if (!fields) return 1;
  int p = 0;
  for (int i = 0; i < db->nfields && p < n; ++i) {
    const void* nul = std::memchr(buffer + p, 0, static_cast<size_t>(n - p));
    if (nul) {
      fields[i] = buffer + p;
      p = static_cast<int>(static_cast<const char*>(nul) - buffer) + 1;
    } else {
      if (cut_nul) fields[i] = buffer + p;
      break;
    }
  }
  return 1;
}

static int db_record_length_body(DbHandle* db, IndexHandle* idx, int16_t* length) {
  if (!db_enter(db, idx)) return -1;
  int32_t addr;
  int r = current_record(idx, &addr);
  if (r != 1) return r;
  int16_t L = 0;
  if (dat_length_word(db, addr, &L) != 1) return -1;
  if (length) *length = L;
  return 1;
}

int idx_build(DbHandle* db, IndexHandle* idx) {
  IndexHandle* phys = db_physical(db);
  if (!phys) return db_fail(kDbErrCorrupt);
  int result = 1, code = 0;
  int32_t count = 0;
  RecImage rec;
  const FieldSet only = dat_field_set(db, idx->fields);
  // The walk in file order of the "Physical Index" handle, made here
  // directly: each next block is found from the length of the record just
  // read, and the handle ends where its own walk would leave it.
  int32_t addr = 0;
  int r = dat_first(db, &addr);
  phys->addr = r == 1 ? addr : 0;
  phys->state = r == 1 ? 1 : kAtEnd;
  while (r == 1) {
    bool read = dat_read_record(db, addr, &rec, &only) == 1;
    if (read) {
      if (insert_keys(db, idx, rec.fields.data(), addr) != 1) {
        result = -1;
        code = db_errno;
      }
    } else {
      result = -1;
      code = db_errno;
    }
    if (g_db_progress) g_db_progress(++count);
    r = read ? dat_next_after(db, addr, rec.length, &addr) : dat_next(db, addr, &addr);
    if (r == 1) phys->addr = addr;
    if (r == kAtEnd) {
      phys->addr = 0;
      phys->state = kAtEnd;
    }
  }
  if (r != kAtEnd) return -1;
  if (result != 1) db_errno = code;
  return result;
}

// Public entry points: no exception leaves the engine.
int db_add(DbHandle* db, IndexHandle* idx, const char* const* given) {
  return db_guard_change([&] { return db_add_body(db, idx, given); }, -1);
}

int db_update(DbHandle* db, IndexHandle* idx, const char* const* given) {
  return db_guard_change([&] { return db_update_body(db, idx, given); }, -1);
}

int db_delete(DbHandle* db, IndexHandle* idx) {
  return db_guard_change([&] { return db_delete_body(db, idx); }, -1);
}

int db_read(DbHandle* db, IndexHandle* idx, char** fields, char* buffer, int size) {
  return db_guard([&] { return db_read_body(db, idx, fields, buffer, size); }, -1);
}

int db_record_length(DbHandle* db, IndexHandle* idx, int16_t* length) {
  return db_guard([&] { return db_record_length_body(db, idx, length); }, -1);
}
