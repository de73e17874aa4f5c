// Building an index from its sorted keys: one walk of the data file in file
// order gathers every record's key and address into a sort in bounded
// memory (db/idx_sort.h, spilling sorted runs to a scratch file beside the
// database when they do not fit); the sorted entries then go into the tree.
// When they all lie after its last entry (a new index whose id is the
// highest, as after a copy or in a new index file; the free-space entries
// that follow are taken out and appended after them) they are appended at
// its right edge in full leaves (db/bt_bulk.h); otherwise each is inserted
// in order, which keeps every insertion near the one before it.
#include <algorithm>
#include <string>

#include "db/bt_bulk.h"
#include "db/db_internal.h"
#include "db/idx_sort.h"
#include "platform/file_ops.h"

namespace {

// The sort's buffer, besides the pool: while the pool holds less than
// 1 MB, a quarter of it and at least 64 KB (128 KB with the program's 1000
// buffers, which keeps it under 8 MB resident while it rebuilds the indexes
// of 10^6 records); a pool of 1 MB or more gets 1 MB more than itself, up
// to 4 MB, so that the keys of some 50,000 records sort without a scratch
// file.
size_t sort_budget() {
  constexpr size_t kMB = 1024 * 1024;
  const size_t pool = static_cast<size_t>(bt_pool_buffers()) * static_cast<size_t>(bt_pool_block_size());
  if (pool < kMB) return std::max<size_t>(pool / 4, 64 * 1024);
  return std::min(pool + kMB, 4 * kMB);
}

// The scratch file of a database's sort: beside its data file.
std::string sort_scratch_name(const DbHandle* db) {
  const std::string& dat = db->dat_name;
  std::string base = dat.size() > 3 ? dat.substr(0, dat.size() - 3) : dat;
  return base + kDbSortScratchExt;
}

// When nothing but free-space entries lies after the place of the new
// index's entries, they are taken out of the tree and given to the sort,
// whose order puts them after every index entry: the whole sorted stream
// can then be appended. 1 (taken, or nothing to take), 0 when other
// entries follow (the new entries are then inserted), -1.
int lift_free_space(IndexHandle* idx, KeySorter* sorter) {
  BtCursor* c = idx->cur;
  const uint8_t id = static_cast<uint8_t>(idx->id);
  int32_t addr;
  int r = bt_find(c, &id, 1, &addr);
  if (r == kBtEoi) return 1;
  if (r < 0) return db_fail(kDbErrCorrupt);
  std::vector<uint8_t> key(static_cast<size_t>(db_key_limit()) + 1);
  const int size = static_cast<int>(key.size());
  if (bt_read_key(c, key.data(), size) != 1) return db_fail(kDbErrCorrupt);
  if (key[0] < 0xFE) return 0;
  int klen = 0;
  for (r = kBtOnEntry; r == kBtOnEntry; r = bt_next(c, &addr)) {
    if (bt_current(c, &addr) != 1 || bt_key_length(c, &klen) != 1 || bt_read_key(c, key.data(), size) != 1)
      return db_fail(kDbErrCorrupt);
    if (sorter->add(key.data(), klen, addr) != 1) return -1;
  }
  if (r != kBtEoi) return db_fail(kDbErrCorrupt);
  // Taken out from the end, so no entry moves before it goes.
  while ((r = bt_last(c, &addr)) == kBtOnEntry) {
    if (bt_key_length(c, &klen) != 1 || bt_read_key(c, key.data(), size) != 1) return db_fail(kDbErrCorrupt);
    if (key[0] < 0xFE) break;
    if (bt_delete(c, key.data(), klen, addr) != 1) return db_fail(kDbErrCorrupt);
  }
  return r < 0 ? db_fail(kDbErrCorrupt) : 1;
}

int put_sorted(IndexHandle* idx, KeySorter* sorter) {
  BtAppender app;
  if (app.begin(idx->cur) != 1) return db_fail(kDbErrCorrupt);
  const uint8_t* key;
  int klen;
  int32_t addr;
  int rc = sorter->next(&key, &klen, &addr);
  if (rc < 0) return -1;
  if (rc == 0) return 1;
  int after = app.after_last(key, klen, addr);
  if (after < 0) return db_fail(kDbErrCorrupt);
  for (; rc == 1; rc = sorter->next(&key, &klen, &addr)) {
    int ok = after ? app.add(key, klen, addr) : bt_insert(idx->cur, key, klen, addr, true);
    if (ok != 1) return db_fail(kDbErrCorrupt);
  }
  if (rc < 0) return -1;
  return app.end() == 1 ? 1 : db_fail(kDbErrCorrupt);
}

}  // namespace

int idx_build(DbHandle* db, IndexHandle* idx) {
  IndexHandle* phys = db_physical(db);
  if (!phys) return db_fail(kDbErrCorrupt);
  // A scratch file left by a build that was stopped goes first (removing
  // one that is not there costs no more than asking whether it is).
  const std::string scratch = sort_scratch_name(db);
  file_ops()->remove(scratch);
  KeySorter sorter(scratch, sort_budget(), db_key_limit());
  int result = 1, code = 0;
  int32_t count = 0;
  RecImage rec;
  std::vector<uint8_t> key;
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
      int len = db_build_key(idx, rec.fields.data(), true, &key);
      if (len < 0) {
        result = -1;
        code = db_errno;
      } else if (sorter.add(key.data(), len, addr) != 1) {
        return -1;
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
  if (lift_free_space(idx, &sorter) < 0) return -1;
  if (sorter.finish() != 1 || put_sorted(idx, &sorter) != 1) return -1;
  if (result != 1) db_errno = code;
  return result;
}
