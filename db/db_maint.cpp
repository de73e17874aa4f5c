// Whole-database operations on files: destroy, rename, copy in the order
// of an index, and replacing a database's index file by an empty one.
#include <new>

#include "db/db_internal.h"
#include "db/idx_format.h"
#include "platform/file_ops.h"

namespace {

// The block size stored in an index file's header when its check word
// holds; 512 otherwise. Read directly, not through the block cache.
int stored_block_size(const std::string& idx) {
  FileOps* ops = file_ops();
  int fd;
  if (db_file_open(idx, kFileOpenRead, &fd) != kDosOk) return kIdxBlockSize;
  uint8_t h[kHdrSize];
  size_t got = 0;
  int rc = ops->read_at(fd, 0, h, kHdrSize, &got);
  ops->close(fd);
  if (rc != kDosOk || got != kHdrSize || get_le16(h + kHdrCheck) != idx_header_check(h)) return kIdxBlockSize;
  int b = get_le16(h + kHdrBlockSize);
  return b > 0 ? b : kIdxBlockSize;
}

}  // namespace

static int db_destroy_body(const char* name) {
  db_errno = 0;
  std::string dat, idx;
  if (db_make_names(name, &dat, &idx) != 1) return -1;
  if (db_find_open(dat)) return db_fail(kDbErrInUse);
  // Held exclusive while its files go: refused while another program has it.
  int lock_fd = -1;
  if (const int held = db_lock_closed(dat, &lock_fd); held != 1) return held == 0 ? db_fail(kDbErrFileNotFound) : -1;
  int result = 1;
  // A journal that stays would be played onto a database made anew here.
  if (jnl_discard(dat) != 1) {
    if (lock_fd >= 0) file_ops()->close(lock_fd);
    return -1;
  }
  if (file_ops()->remove(dat) != kDosOk) result = db_fail(kDbErrFileNotFound);
  if (file_ops()->remove(idx) != kDosOk) result = db_fail(kDbErrFileNotFound);
  // A new index file that a killed rebuild left behind goes with them.
  std::string building = idx.substr(0, idx.size() - 4) + kDbBuildingIndexExt;
  if (file_ops()->exists(building)) file_ops()->remove(building);
  if (db_sync_setting()) file_ops()->sync_dir(dat);
  if (lock_fd >= 0) file_ops()->close(lock_fd);
  return result;
}

static int db_rename_body(const char* old_name, const char* new_name) {
  db_errno = 0;
  std::string od, oi, nd, ni;
  if (db_make_names(old_name, &od, &oi) != 1 || db_make_names(new_name, &nd, &ni) != 1) return -1;
  if (db_find_open(od) || db_find_open(nd)) return db_fail(kDbErrInUse);
  FileOps* ops = file_ops();
  // Both names held exclusive for the two renames.
  int old_fd = -1, new_fd = -1;
  if (const int held = db_lock_closed(od, &old_fd); held != 1) return held == 0 ? db_fail(kDbErrRename) : -1;
  if (old_fd >= 0) {
    if (const int held = db_lock_closed(nd, &new_fd); held != 1) {
      ops->close(old_fd);
      return held == 0 ? db_fail(kDbErrRename) : -1;
    }
  }
  struct Held {
    int a, b;
    ~Held() {
      for (int fd : {a, b})
        if (fd >= 0) file_ops()->close(fd);
    }
  } held{old_fd, new_fd};
  // The two renames are one step: a note of it beside the new name lets
  // the next open finish it when the program stops between them.
  if (jnl_rename_begin(od, nd) != 1) return db_fail(kDbErrRename);
  // The file seam's rename never replaces an existing file, so no look
  // beforehand is needed (on a drive that is not ready it would ask once
  // more, for nothing).
  if (ops->rename(od, nd) != kDosOk) {
    jnl_rename_end(nd);
    return db_fail(kDbErrRename);
  }
  if (ops->rename(oi, ni) != kDosOk) {
    // Put back, the rename is undone; when that fails too, the note stays
    // and the next open of the new name finishes the rename instead.
    if (ops->rename(nd, od) == kDosOk) jnl_rename_end(nd);
    return db_fail(kDbErrRename);
  }
  // A journal left behind goes with the files it belongs to.
  jnl_rename(od, nd);
  jnl_rename_end(nd);
  if (db_sync_setting()) ops->sync_dir(nd);
  return 1;
}

static int db_copy_body(const char* source, const char* target, const char* index_name, int block_size) {
  db_errno = 0;
  std::string sd, si, td, ti;
  if (db_make_names(source, &sd, &si) != 1 || db_make_names(target, &td, &ti) != 1) return -1;
  if (sd == td) return db_fail(kDbErrCopySelf);
  DbHandle* src = db_open(source);
  if (!src) return -1;
  IndexHandle* order = db_physical(src);
  if (index_name && db_errno == 0) {
    order = idx_lookup(src, index_name);
    if (!order) {
      int e = db_errno;
      db_close(src);
      return db_fail(e);
    }
  }
  db_errno = 0;
  if (block_size == 0) block_size = stored_block_size(si);
  // The target's indexes, in the order the source lists them.
  std::vector<IndexHandle*> defs;
  for (IndexHandle* ix = src->indexes; ix; ix = ix->next)
    if (ix->id != 0) defs.push_back(ix);
  std::vector<const char*> names(src->field_names.begin(), src->field_names.end());
  DbHandle* dst = db_create(target, block_size, names.data());
  if (!dst) {
    int e = db_errno;
    db_close(src);
    return db_fail(e);
  }
  DbProgressFn saved = g_db_progress;
  g_db_progress = nullptr;
  int code = 0;
  for (IndexHandle* ix : defs) {
    std::vector<const char*> f;
    for (int16_t pos : ix->fields) f.push_back(src->field_names[static_cast<size_t>(pos)]);
    f.push_back(nullptr);
    if (idx_create(dst, ix->name.c_str(), f.data()) != 1) {
      code = db_errno;
      break;
    }
  }
  g_db_progress = saved;
  int result = code ? -1 : 1;
  if (result == 1) {
    std::vector<char> buf(256);
    std::vector<char*> fields(static_cast<size_t>(src->nfields) + 1);
    int32_t count = 0;
    int r = idx_first(src, order);
    while (r == 1) {
      int16_t len = 0;
      if (db_record_length(src, order, &len) != 1) {
        r = -1;
        break;
      }
      if (len < 0) {  // an entry that leads to a free block: a damaged file
        db_errno = kDbErrIo;
        r = -1;
        break;
      }
      try {
        if (static_cast<size_t>(len) > buf.size()) buf.resize(static_cast<size_t>(len));
      } catch (...) {
        db_errno = kDbErrNoMemory;
        r = -1;
        break;
      }
      if (db_read(src, order, fields.data(), buf.data(), static_cast<int>(buf.size())) != 1 ||
          db_add(dst, nullptr, fields.data()) != 1) {
        r = -1;
        break;
      }
      if (g_db_progress) g_db_progress(++count);
      r = idx_next(src, order);
    }
    if (r != kAtEnd) {
      result = -1;
      code = db_errno ? db_errno : kDbErrCorrupt;
    }
  }
  db_close(dst);
  db_close(src);
  db_errno = code;
  return result;
}

static int db_new_index_file_body(DbHandle* db, int block_size, int replace) {
  if (!db_enter_change(db)) return -1;
  // The index file name comes from the canonical data file name, which is
  // whole already: made again as a database name, the directory of a
  // database in the deepest allowed directory would be one character too long.
  const std::string& dat = db->dat_name;
  if (dat.size() < 3 || dat.compare(dat.size() - 3, 3, ".DB") != 0) return db_fail(kDbErrFileName);
  const std::string base = dat.substr(0, dat.size() - 3);
  std::string idx = base + ".IDX";
  // Built under a name of its own and put in place once its indexes are
  // defined, so the old index file stays whole until the new one is.
  std::string building = base + kDbBuildingIndexExt;
  int result = 1;
  for (IndexHandle* ix = db->indexes; ix; ix = ix->next)
    if (ix->cur && bt_flush(ix->cur) != 1) result = -1;
  db_close_index_file(db, &result);
  db->idx_name.clear();
  db->idx_final.clear();
  if (result != 1) return db_fail(kDbErrCorrupt);
  if (replace != 1 && file_ops()->exists(idx)) return db_fail(kDbErrIndexExists);
  // A new file that cannot even be made leaves the database without its
  // indexes until it is closed (the old index file is untouched); asking
  // the drive again here would only ask the user once more.
  if (db_create_index_file(building, block_size) != 1) return -1;
  db->idx_name = building;
  db->idx_final = idx;
  // A failure from here on keeps the old index file: the new one goes.
  auto keep_old = [&] {
    const int e = db_errno;
    db_drop_new_index_file(db);
    return db_fail(e);
  };
  if (db_open_index_file(db) != 1) return keep_old();
  db_errno = 0;
  // The data file's free blocks were listed only in the old index file.
  return dat_list_free_blocks(db) == 1 ? 1 : keep_old();
}

// Public entry points: no exception leaves the engine.
int db_destroy(const char* name) {
  return db_guard([&] { return db_destroy_body(name); }, -1);
}

int db_rename(const char* old_name, const char* new_name) {
  return db_guard([&] { return db_rename_body(old_name, new_name); }, -1);
}

int db_copy(const char* source, const char* target, const char* index_name, int block_size) {
  return db_guard([&] { return db_copy_body(source, target, index_name, block_size); }, -1);
}

int db_new_index_file(DbHandle* db, int block_size, int replace) {
  return db_guard_change([&] { return db_new_index_file_body(db, block_size, replace); }, -1);
}
