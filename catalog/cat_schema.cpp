// The catalogue's fields and indexes, and the screenless
// operations on its records: look-up of the indexes, reading and writing a
// record.
#include "catalog/cat_schema.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "catalog/cat_state.h"
#include "platform/fat_drive.h"
#include "platform/file_lock.h"
#include "platform/file_ops.h"

CatalogHandles cat_handles;

#define CAT_FIELD(f) offsetof(CatalogFields, f)
// Where each field lies in a record, in schema order.
const size_t kFieldOffsets[kCatFieldCount] = {
    CAT_FIELD(diskno),   CAT_FIELD(disktray),  CAT_FIELD(disktitle), CAT_FIELD(disk_cat), CAT_FIELD(disk_sub),
    CAT_FIELD(datemo),   CAT_FIELD(dateda),    CAT_FIELD(dateyr),    CAT_FIELD(volumeid), CAT_FIELD(no_files),
    CAT_FIELD(no_dir),   CAT_FIELD(used),      CAT_FIELD(avail),     CAT_FIELD(filename), CAT_FIELD(type),
    CAT_FIELD(date),     CAT_FIELD(time),      CAT_FIELD(size),      CAT_FIELD(read),     CAT_FIELD(hidden),
    CAT_FIELD(system),   CAT_FIELD(archive),   CAT_FIELD(labeldate), CAT_FIELD(comment1), CAT_FIELD(comment2),
    CAT_FIELD(header),   CAT_FIELD(rec_type),
};
#undef CAT_FIELD

#define CAT_SIZE(f) static_cast<int>(sizeof CatalogFields::f)
const int cat_field_sizes[kCatFieldCount] = {
    CAT_SIZE(diskno),   CAT_SIZE(disktray),  CAT_SIZE(disktitle), CAT_SIZE(disk_cat), CAT_SIZE(disk_sub),
    CAT_SIZE(datemo),   CAT_SIZE(dateda),    CAT_SIZE(dateyr),    CAT_SIZE(volumeid), CAT_SIZE(no_files),
    CAT_SIZE(no_dir),   CAT_SIZE(used),      CAT_SIZE(avail),     CAT_SIZE(filename), CAT_SIZE(type),
    CAT_SIZE(date),     CAT_SIZE(time),      CAT_SIZE(size),      CAT_SIZE(read),     CAT_SIZE(hidden),
    CAT_SIZE(system),   CAT_SIZE(archive),   CAT_SIZE(labeldate), CAT_SIZE(comment1), CAT_SIZE(comment2),
    CAT_SIZE(header),   CAT_SIZE(rec_type),
};
#undef CAT_SIZE

// ---- operations --------------------------------------------------------------
namespace {

// A record is read into a buffer of this size; longer ones are not loaded.
constexpr int kRecordBuffer = 650;

// What a failed read of cat_load_record shows (the flows' error box).
CatReadFailedFn g_read_failed = nullptr;

// Catalogues written before the twelve-hour clock hold the hour after noon
// and after midnight as "00:MM pm" and "00:MM am": read as 12:MM.
void twelve_hour_clock(char* time) {
  if (std::strlen(time) == 8 && std::strncmp(time, "00:", 3) == 0 && (time[6] == 'a' || time[6] == 'p') &&
      time[7] == 'm') {
    time[0] = '1';
    time[1] = '2';
  }
}

// True when the database base opens with the catalogue's 11 indexes.
bool complete(const char* base) {
  DbHandle* db = db_open(base);
  if (!db) return false;
  CatalogHandles found{};
  const bool whole = cat_lookup_indexes(db, &found) == nullptr;
  return db_close(db) == kDbOk && whole;
}

// The order in which cat_open looks the indexes up, with the handle each fills.
struct Lookup {
  const char* name;
  IndexHandle* CatalogHandles::*slot;
};
constexpr Lookup kLookupOrder[kCatIndexCount] = {
    {"Idex5", &CatalogHandles::idex5},   {"Idex3", &CatalogHandles::idex3},  {"Idex2", &CatalogHandles::idex2},
    {"Idex8", &CatalogHandles::idex8},   {"Idex7a", &CatalogHandles::idex7a}, {"Idex7", &CatalogHandles::idex7},
    {"Idex6a", &CatalogHandles::idex6a}, {"Idex6", &CatalogHandles::idex6}, {"Idex1a", &CatalogHandles::idex1a},
    {"Idex1", &CatalogHandles::idex1},   {"Idex4", &CatalogHandles::idex4},
};

}  // namespace

int cat_create_indexes(DbHandle* db, CatIndexProgress progress) {
  for (int n = 1; n <= kCatIndexCount; ++n) {
    if (progress) progress(n);
    const CatIndexDef& def = cat_index_defs[n - 1];
    if (idx_create(db, def.name, def.fields) != kDbOk) return -1;
  }
  return 0;
}

std::string cat_scratch_name(const char* base) {
  std::string s = base;
  const size_t slash = s.find_last_of("\\/:");
  s.resize(slash == std::string::npos ? 0 : slash + 1);
  return s + "korvilnw";
}

int cat_make_whole(const char* base, CatIndexProgress progress) {
  const std::string scratch = cat_scratch_name(base);
  if (cat_data_file_exists(scratch.c_str())) db_destroy(scratch.c_str());
  int err = 0;
  DbHandle* db = db_create(scratch.c_str(), 0, cat_field_names);
  if (!db) err = db_errno;
  else if (cat_create_indexes(db, progress) != 0) err = db_errno;
  if (db && db_close(db) != kDbOk && !err) err = db_errno;
  // Only a complete catalogue gets the real name; one there already goes
  // first (refused while another program has it). Stopped between the two,
  // the next start finds the complete scratch catalogue and puts it in place.
  if (!err && cat_data_file_exists(base) && db_destroy(base) != kDbOk) err = db_errno;
  if (!err && db_rename(scratch.c_str(), base) != kDbOk) err = db_errno;
  if (!err) return 0;
  db_destroy(scratch.c_str());
  db_errno = err ? err : kDbErrIo;
  return -1;
}

void cat_clear_half_made(const char* base) {
  const std::string scratch = cat_scratch_name(base);
  if (cat_data_file_exists(scratch.c_str())) {
    if (cat_data_file_exists(base) || !complete(scratch.c_str()) || db_rename(scratch.c_str(), base) != kDbOk)
      db_destroy(scratch.c_str());
  }
  char dat[kDbMaxFileName + 1], idx[kDbMaxFileName + 1];
  if (db_make_file_names(base, dat, idx) != 1 || fat_path_on_image(dat)) return;
  FileOps* ops = file_ops();
  int fd = -1;
  int64_t size = -1;
  if (ops->exists(dat) && ops->open(dat, kFileOpenRead, &fd) == kDosOk) {
    if (ops->size(fd, &size) != kDosOk) size = -1;
    ops->close(fd);
  }
  if (size == 0) db_destroy(base);
  db_errno = 0;
}

int cat_finish_indexes(DbHandle* db) {
  CatalogHandles found{};
  if (!cat_lookup_indexes(db, &found)) return 0;
  // Without its index file (the rebuild makes one) or only to be read, it
  // is told when a flow opens it.
  if (db_errno == kDbErrBadIndexFile || db_read_only(db) == 1) {
    db_errno = 0;
    return 0;
  }
  for (const CatIndexDef& def : cat_index_defs) {
    if (idx_lookup(db, def.name)) continue;
    if (idx_create(db, def.name, def.fields) != kDbOk) return -1;
  }
  db_errno = 0;
  return 0;
}

bool cat_in_use() {
  // Making the names is an engine call, which clears the error the caller
  // is about to show.
  const int saved = db_errno;
  char dat[kDbMaxFileName + 1], idx[kDbMaxFileName + 1];
  const bool busy = db_make_file_names(db_base_name, dat, idx) == 1 && file_lock_in_use(dat);
  db_errno = saved;
  return busy;
}

// True when a file of the catalogue is there but may not be written (a
// read-only file, or one the user may only read): the engine opens both for
// writing, so such a catalogue does not open. A catalogue on a diskette
// image is never asked (the image is read-only anyway and would prompt).
bool cat_files_read_only() {
  const int saved = db_errno;
  char dat[kDbMaxFileName + 1], idx[kDbMaxFileName + 1];
  bool read_only = false;
  if (db_make_file_names(db_base_name, dat, idx) == 1 && !fat_path_on_image(dat)) {
    FileOps* ops = file_ops();
    for (const char* name : {dat, idx}) {
      int fd = -1;
      if (!ops->exists(name)) continue;
      const int rc = ops->open(name, kFileOpenReadWrite, &fd);
      if (rc == kDosOk) ops->close(fd);
      if (rc == kDosAccessDenied) read_only = true;
    }
  }
  db_errno = saved;
  return read_only;
}

const char* cat_lookup_indexes(DbHandle* db, CatalogHandles* out) {
  *out = CatalogHandles{};
  out->cat_db = db;
  for (const Lookup& l : kLookupOrder) {
    IndexHandle* idx = idx_lookup(db, l.name);
    if (!idx) return l.name;
    out->*l.slot = idx;
  }
  return nullptr;
}

bool cat_data_file_exists(const char* base) {
  char data[kDbMaxFileName + 1];
  char index[kDbMaxFileName + 1];
  if (db_make_file_names(base, data, index) != kDbOk) return true;  // nothing could replace it
  return file_ops()->exists(data);
}

char* cat_field_of(CatalogFields* rec, int i) { return reinterpret_cast<char*>(rec) + kFieldOffsets[i]; }

void cat_clear_record(CatalogFields* rec) {
  for (int i = 0; i < kCatFieldCount; ++i) cat_field_of(rec, i)[0] = '\0';
}

int cat_read_record(DbHandle* db, IndexHandle* idx, CatalogFields* rec, bool* read_failed) {
  if (read_failed) *read_failed = false;
  char buffer[kRecordBuffer] = {};
  int16_t length = 0;
  const int r = db_record_length(db, idx, &length);
  if (r != kDbOk) return r;

  const int nfields = db_field_count(db);
  char* fields[kCatFieldCount + 2] = {};
  const bool fits = nfields >= 0 && nfields < kCatFieldCount + 1 && length >= 0 && length < kRecordBuffer;
  if (fits) {
    const int rr = db_read(db, idx, fields, buffer, kRecordBuffer);
    if (rr == kDbFail && read_failed) *read_failed = true;
    if (rr != kDbOk) return rr;
  }
  cat_clear_record(rec);
  if (!fits) return 0;  // too long or too many fields: every field stays empty
  for (int i = 0; i < nfields; ++i) {
    if (fields[i]) std::snprintf(cat_field_of(rec, i), static_cast<size_t>(cat_field_sizes[i]), "%s", fields[i]);
  }
  twelve_hour_clock(rec->time);
  return kDbOk;
}

void cat_set_read_failed(CatReadFailedFn fn) { g_read_failed = fn; }

int cat_load_record(DbHandle* db, IndexHandle* idx, CatalogFields* rec) {
  bool read_failed = false;
  const int r = cat_read_record(db, idx, rec, &read_failed);
  if (read_failed && g_read_failed) g_read_failed();
  return r == 0 ? kDbOk : r;
}

bool cat_write_record(DbHandle* db, CatalogFields* rec) {
  char* fields[kCatFieldCount + 1];
  for (int i = 0; i < kCatFieldCount; ++i) fields[i] = cat_field_of(rec, i);
  fields[kCatFieldCount] = nullptr;
  return db_add(db, nullptr, fields) == kDbOk;
}
