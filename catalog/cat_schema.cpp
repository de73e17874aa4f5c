// The catalogue's fields, indexes and key tables, and the operations that
// create, open, read and add to it.
#include "catalog/cat_schema.h"

#include <cstdio>
#include <cstring>

#include "catalog/cat_error.h"
#include "catalog/cat_state.h"
#include "catalog/rebuild_note.h"
#include "catalog/util.h"
#include "platform/fat_drive.h"
#include "platform/file_lock.h"
#include "platform/file_ops.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

CatalogFields cat_fields;
CatalogHandles cat_handles;

#define CAT_FIELD(f) cat_fields.f
char* const cat_field_table[kCatFieldCount + 1] = {
    CAT_FIELD(diskno),   CAT_FIELD(disktray),  CAT_FIELD(disktitle), CAT_FIELD(disk_cat), CAT_FIELD(disk_sub),
    CAT_FIELD(datemo),   CAT_FIELD(dateda),    CAT_FIELD(dateyr),    CAT_FIELD(volumeid), CAT_FIELD(no_files),
    CAT_FIELD(no_dir),   CAT_FIELD(used),      CAT_FIELD(avail),     CAT_FIELD(filename), CAT_FIELD(type),
    CAT_FIELD(date),     CAT_FIELD(time),      CAT_FIELD(size),      CAT_FIELD(read),     CAT_FIELD(hidden),
    CAT_FIELD(system),   CAT_FIELD(archive),   CAT_FIELD(labeldate), CAT_FIELD(comment1), CAT_FIELD(comment2),
    CAT_FIELD(header),   CAT_FIELD(rec_type),  nullptr,
};
#undef CAT_FIELD

#define CAT_SIZE(f) static_cast<int>(sizeof cat_fields.f)
const int cat_field_sizes[kCatFieldCount] = {
    CAT_SIZE(diskno),   CAT_SIZE(disktray),  CAT_SIZE(disktitle), CAT_SIZE(disk_cat), CAT_SIZE(disk_sub),
    CAT_SIZE(datemo),   CAT_SIZE(dateda),    CAT_SIZE(dateyr),    CAT_SIZE(volumeid), CAT_SIZE(no_files),
    CAT_SIZE(no_dir),   CAT_SIZE(used),      CAT_SIZE(avail),     CAT_SIZE(filename), CAT_SIZE(type),
    CAT_SIZE(date),     CAT_SIZE(time),      CAT_SIZE(size),      CAT_SIZE(read),     CAT_SIZE(hidden),
    CAT_SIZE(system),   CAT_SIZE(archive),   CAT_SIZE(labeldate), CAT_SIZE(comment1), CAT_SIZE(comment2),
    CAT_SIZE(header),   CAT_SIZE(rec_type),
};
#undef CAT_SIZE

// ---- key tables -------------------------------------------------------------
const char* const cat_key_idex1[] = {cat_fields.diskno, cat_fields.disktray, cat_fields.header, nullptr};
const char* const cat_key_idex1a[] = {cat_fields.diskno, cat_fields.disktray, cat_fields.rec_type, nullptr};
const char* const cat_key_idex2[] = {cat_fields.disktray, cat_fields.header, cat_fields.disktray,
                                     cat_fields.rec_type, nullptr};
const char* const cat_key_idex3[] = {cat_fields.disktitle, cat_fields.header, cat_fields.disktitle,
                                     cat_fields.rec_type, nullptr};
const char* const cat_key_idex4[] = {cat_fields.filename, cat_fields.rec_type, nullptr};
const char* const cat_key_idex5[] = {cat_fields.labeldate, cat_fields.header, nullptr};
const char* const cat_key_idex6[] = {cat_fields.disk_cat, cat_fields.header, cat_fields.disk_cat,
                                     cat_fields.rec_type, nullptr};
const char* const cat_key_idex7[] = {cat_fields.disk_sub, cat_fields.header, cat_fields.disk_sub,
                                     cat_fields.rec_type, nullptr};
const char* const cat_key_idex8[] = {cat_fields.header, nullptr};

// ---- operations --------------------------------------------------------------
namespace {

// A record is read into a buffer of this size; longer ones are not loaded.
constexpr int kRecordBuffer = 650;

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

void forget_handles() { cat_handles = CatalogHandles{}; }

}  // namespace

int cat_create() {
  const size_t len = std::strlen(data_path);
  if (len == 0 || data_path[len - 1] != ':') {
    if (cat_make_path(data_path) != 0) return -1;
  }
  if (cat_make_whole(db_base_name) == 0) return 0;
  cat_error_box();
  return -1;
}

std::string cat_scratch_name(const char* base) {
  std::string s = base;
  const size_t slash = s.find_last_of("\\/:");
  s.resize(slash == std::string::npos ? 0 : slash + 1);
  return s + "korvilnw";
}

int cat_make_whole(const char* base) {
  const std::string scratch = cat_scratch_name(base);
  if (cat_data_file_exists(scratch.c_str())) db_destroy(scratch.c_str());
  int err = 0;
  DbHandle* db = db_create(scratch.c_str(), 0, cat_field_names);
  if (!db) err = db_errno;
  else if (cat_create_indexes(db) != 0) err = db_errno;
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

int cat_create_indexes(DbHandle* db) {
  for (int n = 1; n <= kCatIndexCount; ++n) {
    util_index_progress(n);
    const CatIndexDef& def = cat_index_defs[n - 1];
    if (idx_create(db, def.name, def.fields) != kDbOk) return -1;
  }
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

namespace {

// True when a file of the catalogue is there but may not be written (a
// read-only file, or one the user may only read): the engine opens both for
// writing, so such a catalogue does not open. A catalogue on a diskette
// image is never asked (the image is read-only anyway and would prompt).
bool files_read_only() {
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

void bottom_bar_notice(const char* text) {
  snd_error();
  msg_line(text);
  kbd_getkey();
  msg_line("");
}

}  // namespace

// A catalogue that would not open: another program holding it, or files the
// user may not write, get their own message (nothing is wrong with the
// files), anything else the error box.
void cat_open_failed() {
  if (cat_in_use()) {
    bottom_bar_notice("The catalogue is in use by another program ... Press any key");
    return;
  }
  if (files_read_only()) {
    bottom_bar_notice("The catalogue's files are read-only ... Press any key");
    return;
  }
  cat_error_box();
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

int cat_open() {
  forget_handles();
  DbHandle* db = db_open(db_base_name);
  if (!db) {
    cat_open_failed();
    return -1;
  }
  CatalogHandles found{};
  if (cat_lookup_indexes(db, &found)) {
    cat_error_box();
    db_close(db);
    return -1;
  }
  cat_handles = found;
  return 0;
}

namespace {

// True when the database base opens with the catalogue's 11 indexes.
bool complete(const char* base) {
  DbHandle* db = db_open(base);
  if (!db) return false;
  CatalogHandles found{};
  const bool whole = cat_lookup_indexes(db, &found) == nullptr;
  return db_close(db) == kDbOk && whole;
}

// Clears or finishes what a creation stopped half-way left: a scratch
// catalogue is put in place when it is complete and no catalogue is there,
// else removed; an empty data file standing alone (from before creations
// were whole) is removed.
void clear_half_made() {
  const std::string scratch = cat_scratch_name(db_base_name);
  if (cat_data_file_exists(scratch.c_str())) {
    if (cat_data_file_exists(db_base_name) || !complete(scratch.c_str()) ||
        db_rename(scratch.c_str(), db_base_name) != kDbOk)
      db_destroy(scratch.c_str());
  }
  char dat[kDbMaxFileName + 1], idx[kDbMaxFileName + 1];
  if (db_make_file_names(db_base_name, dat, idx) != 1 || fat_path_on_image(dat)) return;
  FileOps* ops = file_ops();
  int fd = -1;
  int64_t size = -1;
  if (ops->exists(dat) && ops->open(dat, kFileOpenRead, &fd) == kDosOk) {
    if (ops->size(fd, &size) != kDosOk) size = -1;
    ops->close(fd);
  }
  if (size == 0) db_destroy(db_base_name);
  db_errno = 0;
}

// Makes the indexes missing from an open catalogue (a creation stopped
// between its index definitions); 0, or -1 with db_errno.
int finish_indexes(DbHandle* db) {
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

}  // namespace

int cat_check_database() {
  // A rebuild stopped half-way is finished before anything looks.
  rebuild_note_finish();
  clear_half_made();
  if (DbHandle* db = db_open(db_base_name)) {
    const int made = finish_indexes(db);
    const int e = db_errno;
    db_close(db);
    if (made != 0) {
      db_errno = e;
      cat_error_box();
      return -1;
    }
    return 0;
  }
  cat_open_failed();
  if (cat_in_use()) return -1;
  // Creation is offered only for a catalogue that is not there: one that is
  // damaged or in use would be overwritten by an empty one.
  if (cat_data_file_exists(db_base_name)) return -1;
  return cat_offer_create();
}

int cat_offer_create() {
  constexpr int kCols = 56;
  constexpr int kRows = 7;
  snd_click();
  Window* w = nullptr;
  if (win_create(&w, kCols, kRows) < 0) {
    // Without the dialog nothing was created: the caller must not go on as
    // if the catalogue existed.
    snd_error();
    msg_line("OUT OF MEMORY ... Press any key ");
    kbd_getkey();
    return -1;
  }
  ShadowStyle shadow{4, static_cast<int16_t>(scr_attr(clr_black, clr_black)), ' '};
  BorderStyle frame{static_cast<int16_t>(clr_yellow), static_cast<int16_t>(clr_blue), 'D', 'D'};
  win_shadow(w, &shadow, -1, -1, -1);
  win_border(w, &frame, -1, -1, -1, -1);
  win_clear(w, nullptr, clr_white, clr_blue, ' ');
  win_printf(w, -1, 2, clr_white, clr_blue, "%s.db does not exist.", db_base_name);
  win_puts(w, -1, 3, clr_white, clr_blue, "Do you wish to create? <Y/N>");
  win_show(w, 40 - kCols / 2, 7, 1);

  int result = -1;
  for (;;) {
    const int key = kbd_getkey();
    if (key == 'N' || key == 'n') {
      win_clear(w, nullptr, clr_white, clr_blue, ' ');
      break;
    }
    if (key == 'Y' || key == 'y') {
      win_clear(w, nullptr, clr_white, clr_blue, ' ');
      win_printf(w, -1, 2, clr_white, clr_blue, "Creating %s Please wait ...", db_base_name);
      result = cat_create();
      break;
    }
    snd_error();
  }
  win_hide(w);
  win_destroy(&w);
  return result;
}

bool cat_data_file_exists(const char* base) {
  char data[kDbMaxFileName + 1];
  char index[kDbMaxFileName + 1];
  if (db_make_file_names(base, data, index) != kDbOk) return true;  // nothing could replace it
  return file_ops()->exists(data);
}

void cat_clear_fields() {
  for (int i = 0; i < kCatFieldCount; ++i) cat_field_table[i][0] = '\0';
}

int cat_read_record(DbHandle* db, IndexHandle* idx, bool* read_failed) {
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
  cat_clear_fields();
  if (!fits) return 0;  // too long or too many fields: every field stays empty
  for (int i = 0; i < nfields; ++i) {
    if (fields[i]) std::snprintf(cat_field_table[i], cat_field_sizes[i], "%s", fields[i]);
  }
  return kDbOk;
}

int cat_load_record(DbHandle* db, IndexHandle* idx) {
  bool read_failed = false;
  const int r = cat_read_record(db, idx, &read_failed);
  if (read_failed) cat_error_box();
  return r == 0 ? kDbOk : r;
}

bool cat_add_record(DbHandle* db) {
  if (db_add(db, nullptr, cat_field_table) == kDbOk) {
    msg_line("");
    return true;
  }
  snd_error();
  cat_error_box();
  msg_line("");
  return false;
}
