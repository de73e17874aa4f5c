// Thumb-through: the key prompts of the four search kinds and the loop that
// asks for one key after another until the user leaves.
#include "flows/brw.h"

#include <cstdio>

#include "flows/brw_internal.h"
#include "flows/cat_display.h"
#include "flows/cat_error.h"
#include "catalog/cat_scan.h"
#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "db/db.h"
#include "flows/cat_fields.h"
#include "flows/cat_mode.h"
#include "flows/cat_open.h"
#include "flows/cat_scan_screen.h"
#include "screen/fld.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

namespace {

// One search kind: its index and key table, the index that finds the file
// records of a deleted detail disk, and the record kind it shows.
struct KindRow {
  int kind;
  IndexHandle* CatalogHandles::*index;
  const char* const* values;
  IndexHandle* CatalogHandles::*cascade;
  const char* const* cascade_values;
  const char* kind_value;
  int kind_field;  // position of header / rec_type in values
};

const KindRow kKinds[] = {
    {BRW_BY_DISK, &CatalogHandles::idex1, cat_key_idex1, &CatalogHandles::idex1a, cat_key_idex1a, kCatHeaderMark, 2},
    {BRW_BY_CATEGORY, &CatalogHandles::idex6, cat_key_idex6, &CatalogHandles::idex1a, cat_key_idex1a, kCatHeaderMark, 1},
    {BRW_BY_SUBJECT, &CatalogHandles::idex7, cat_key_idex7, &CatalogHandles::idex1a, cat_key_idex1a, kCatHeaderMark, 1},
    {BRW_BY_FILENAME, &CatalogHandles::idex4, cat_key_idex4, &CatalogHandles::idex4, cat_key_idex4, kCatRecFile, 1},
};

// Key fields: bracket positions inside the Disk Information window (the file
// line window for file names).
constexpr FieldDesc kKeyDisk{1, 3, 3, 0, cat_fields.diskno, kFldModeNumber};
constexpr FieldDesc kKeyTray{1, 59, 3, 1, cat_fields.disktray, kFldModeNumber};
constexpr FieldDesc kKeyCategory{5, 16, 15, 0, cat_fields.disk_cat, kFldModeText};
constexpr FieldDesc kKeySubject{5, 47, 15, 0, cat_fields.disk_sub, kFldModeText};
// A DOS name has twelve characters at most, all that the buffer holds.
constexpr FieldDesc kKeyFilename{3, 2, sizeof cat_fields.filename - 1, 0, cat_fields.filename, kFldModeText};

bool edited(int code) { return code != kFldEsc && code != kKeyEsc; }

int prompt_in(const FieldDesc& f, Window* w, const char* message) {
  msg_line(message);
  return fld_prompt(f.row + w->top, f.col + w->left, f.width, f.buffer, f.mode, f.field, 0);
}

// Disk and tray: Up in the tray field goes back to the disk number.
bool ask_disk_and_tray() {
  Window* w = cat_info_window;
  for (int field = 0;;) {
    if (field == 0) {
      if (!edited(prompt_in(kKeyDisk, w, "Enter 'DISK NUMBER'...  <ESC> cancel"))) return false;
      field = 1;
    } else {
      const int next = prompt_in(kKeyTray, w, "Enter 'TRAY NUMBER' ... <ESC> cancel ");
      if (!edited(next)) return false;
      if (next == 0) {  // Up
        field = 0;
        continue;
      }
      return true;
    }
  }
}

void file_line_rule() {
  char rule[66 * 3 + 1];
  int n = 0;
  for (int i = 0; i < 65; ++i) rule[n++] = static_cast<char>(0xCD);
  rule[n] = '\0';
  win_puts(cat_file_window, 5, 0, clr_white, clr_blue, rule);
}

}  // namespace

int brw_run(int kind) {
  const KindRow* k = nullptr;
  for (const KindRow& row : kKinds)
    if (row.kind == kind) k = &row;
  if (!k) return -1;

  cat_file_display = 0;
  if (cat_check_database() != 0 || cat_open() != 0) return -1;
  DbHandle* db = cat_handles.cat_db;
  IndexHandle* idx = cat_handles.*(k->index);
  IndexHandle* cascade = cat_handles.*(k->cascade);

  if (kind != BRW_BY_FILENAME) cat_show_window(cat_info_window, kCatInfoRow);
  msg_window_hide();
  msg_line("Checking Database ... Please wait ...");
  cat_show_count(db, cat_handles.idex1);

  for (;;) {
    cat_clear_fields();
    cat_show_disk_template();
    cat_show_mode(record_count, "THUMB");
    if (record_count == 0) {
      snd_error();
      msg_line("Database is EMPTY ... Cannot perform this service. <ESC> to continue");
      brw_wait_esc();
      break;
    }
    if (kind == BRW_BY_DISK) {
      if (!ask_disk_and_tray()) break;
      std::snprintf(cat_fields.header, sizeof cat_fields.header, "%s", kCatHeaderMark);
    } else if (kind == BRW_BY_CATEGORY || kind == BRW_BY_SUBJECT) {
      const bool category = kind == BRW_BY_CATEGORY;
      const int code = prompt_in(category ? kKeyCategory : kKeySubject, cat_info_window,
                                 category ? "Enter 'CATEGORY'...  <ESC> to cancel"
                                          : "Enter 'SUBJECT'...     <ESC> to cancel");
      if (!edited(code)) break;
      std::snprintf(cat_fields.header, sizeof cat_fields.header, "%s", kCatHeaderMark);
    } else {
      cat_file_display = 1;
      cat_show_window(cat_file_window, kCatFileRowThumb);
      cat_show_window(cat_comment_window, kCatCommentRowThumb);
      // The file and comment of the previous key (or of a detail run just
      // finished) go from view before the next name is typed.
      cat_clear_file_line();
      cat_fields.filename[0] = '\0';
      if (!edited(prompt_in(kKeyFilename, cat_file_window, "Enter 'FILENAME'...     <ESC> cancel"))) break;
      std::snprintf(cat_fields.rec_type, sizeof cat_fields.rec_type, "%s", kCatRecFile);
    }
    const int result = brw_browse(db, idx, k->values, cascade, k->cascade_values, k->kind_value, k->kind_field);
    if (kind == BRW_BY_FILENAME) file_line_rule();
    if (result == -1) break;
  }

  if (kind != BRW_BY_FILENAME) {
    cat_hide_window(cat_info_window);
  } else {
    cat_hide_window(cat_file_window);
    cat_hide_window(cat_comment_window);
  }
  cat_file_display = 0;
  if (cat_status_printer) cat_status_printer();
  msg_window_show();
  db_close(db);
  cat_handles = CatalogHandles{};
  return 0;
}

int brw_run_by_disk() { return brw_run(BRW_BY_DISK); }
int brw_run_by_category() { return brw_run(BRW_BY_CATEGORY); }
int brw_run_by_subject() { return brw_run(BRW_BY_SUBJECT); }
int brw_run_by_filename() { return brw_run(BRW_BY_FILENAME); }
