// Thumb-through: finding the key, the command loop on the message line, and
// editing and deleting the record on screen.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "flows/brw.h"
#include "flows/brw_internal.h"
#include "flows/cat_deep.h"
#include "flows/cat_display.h"
#include "flows/cat_error.h"
#include "catalog/cat_scan.h"
#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "db/db.h"
#include "flows/cat_fields.h"
#include "flows/cat_mode.h"
#include "print/rpt.h"
#include "screen/fld.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

namespace {

// One browse: the database, the search index with its key table, and what a
// record of the wanted kind looks like.
struct Browse {
  DbHandle* db;
  IndexHandle* idx;
  const char* const* values;
  IndexHandle* cascade;
  const char* const* cascade_values;
  const char* kind_value;
  int kind_field;

  // The buffer of the kind field (header or rec_type).
  char* kind_buffer() const { return values[kind_field] == cat_fields.header ? cat_fields.header : cat_fields.rec_type; }

  bool wanted() const {
    const char* kind = values[kind_field];
    return std::toupper(static_cast<unsigned char>(kind[0])) ==
           std::toupper(static_cast<unsigned char>(kind_value[0]));
  }
};

constexpr const char* kCommands =
    "\xB3<E>dit \xB3<D>elete \xB3<N>ext\xB3<M>atch\xB3<P>revious\xB3p<R>int\xB3<Home>\xB3<End>\xB3<ESC> cancel";

void set_text(char* field, int size, const char* text) { std::snprintf(field, static_cast<size_t>(size), "%s", text); }

int key_upper(int key) { return key > 0 && key < 256 ? std::toupper(key) : key; }

void display() { cat_show_entry_line(); }

// Reads the record the index stands on; 1, or the index state / -1.
int load(const Browse& b) { return cat_load_record(b.db, b.idx, &cat_fields); }

// Steps with step() until a record of the wanted kind is read. 1 when one is
// on screen, the step's result (-2, -3) at either end, -1 on an error (the
// display is left as it was).
int step_to_wanted(const Browse& b, int (*step)(DbHandle*, IndexHandle*)) {
  for (;;) {
    const int r = step(b.db, b.idx);
    if (r != kDbOk) return r;
    const int s = load(b);
    if (s != 1) return s;
    if (b.wanted()) return 1;
  }
}

// The record just read is shown if it is of the wanted kind; otherwise the
// index steps on to the next one that is.
int settle_on_wanted(const Browse& b) {
  if (b.wanted()) return 1;
  return step_to_wanted(b, idx_next);
}

// Home and End: the first (last) record of the wanted kind in the index,
// then the first record with its key. The index's first or last entry may
// be of the other kind (disk records lead the file-name index), so the walk
// steps on from it to one of the wanted kind before taking its key.
int jump(const Browse& b, int (*to)(DbHandle*, IndexHandle*), int (*on)(DbHandle*, IndexHandle*)) {
  int r = to(b.db, b.idx);
  if (r != kDbOk) return r;
  if ((r = load(b)) != 1) return r;
  if (!b.wanted() && (r = step_to_wanted(b, on)) != 1) return r;
  set_text(b.kind_buffer(), 2, b.kind_value);
  if ((r = idx_find(b.db, b.idx, b.values)) != kFoundExact) return r == -1 ? -1 : 0;
  return load(b);
}

// M: on to the next entry whose key equals the one on screen (stepping does
// not read records, so the field buffers keep the key). 1 when one is read,
// kAtEnd when the index ends first.
int next_match(const Browse& b) {
  for (;;) {
    const int r = idx_next(b.db, b.idx);
    if (r != kDbOk) return r;
    const int m = idx_match(b.db, b.idx, b.values);
    if (m == -1) return -1;
    if (m == 1) {
      const int s = load(b);
      if (s != 1 || b.wanted()) return s;
    }
  }
}

// N, P and M at the end of the index: the notice, Esc, and a new key.
void end_notice(const char* text) {
  snd_error();
  msg_line(text);
  brw_wait_esc();
}

// Runs one move of the command loop. The record on screen is marked first: a
// move that fails, or finds nothing, returns to it and reads it again, so
// that the field buffers always hold the record shown.
int move(const Browse& b, int (*how)(const Browse&)) {
  idx_mark(b.db, b.idx);
  const int r = how(b);
  if (r == 1) {
    display();
  } else {
    idx_goto_mark(b.db, b.idx);
    load(b);
  }
  return r;
}

// Edit fields in screen positions: the bracket's row and column.
FieldDesc disk_edit_fields[] = {
    {5, 21, 30, kFldKindDiskTitle, cat_fields.disktitle, kFldModeText},
    {9, 22, 15, 0, cat_fields.disk_cat, kFldModeText},
    {9, 54, 15, 0, cat_fields.disk_sub, kFldModeText},
    {10, 11, 55, 0, cat_fields.comment1, kFldModeText},
};
constexpr int kDiskEditFields = 4;
const FieldDesc kFileEditField{17, 8, 55, 0, cat_fields.comment2, kFldModeText};

// The title's place in the Disk Information window is blanked before it is
// edited, in the window's own colours.
void blank_title() {
  Window* w = cat_info_window;
  if (!w) return;
  constexpr int kCol = 7, kRow = 1, kPlaces = 44;
  const int attr = (w->cells[kRow * w->cols + kCol] >> 8) & 0xFF;
  char blanks[kPlaces + 1];
  for (int i = 0; i < kPlaces; ++i) blanks[i] = ' ';
  blanks[kPlaces] = '\0';
  win_puts(w, kCol, kRow, attr & 0x0F, attr >> 4, blanks);
}

void edit_fields() {
  msg_line("Enter NEW field data ... <ESC> when done");
  if (!cat_file_display) {
    blank_title();
    for (int i = 0;;) {
      const FieldDesc& f = disk_edit_fields[i];
      const int next = fld_prompt(f.row, f.col, f.width, f.buffer, f.mode, i, f.field);
      if (next == kDiskEditFields) {
        i = 0;  // on from the comment: back to the title
      } else if (next >= 0 && next < kDiskEditFields) {
        i = next;
      } else {
        break;  // Esc, or a key that leaves the field list
      }
    }
  } else {
    for (;;) {
      const FieldDesc& f = kFileEditField;
      const int next = fld_prompt(f.row, f.col, f.width, f.buffer, f.mode, 0, 0);
      if (next == kFldEsc || next == kKeyEsc) break;
    }
  }
}

std::vector<std::string> field_values() {
  std::vector<std::string> out;
  for (int i = 0; i < kCatFieldCount; ++i) out.emplace_back(cat_field_table[i]);
  return out;
}

// The update leaves the index on the entry after the record's old one, so
// the record just stored is looked up again by its (possibly edited) key:
// among the entries of that key, the one whose record holds every stored
// value. True when the index stands on it with its fields read.
void set_field_values(const std::vector<std::string>& values) {
  for (int i = 0; i < kCatFieldCount; ++i)
    std::snprintf(cat_field_table[i], static_cast<size_t>(cat_field_sizes[i]), "%s", values[static_cast<size_t>(i)].c_str());
}

bool stand_on(const Browse& b, const std::vector<std::string>& stored) {
  for (int r = idx_find(b.db, b.idx, b.values); r == kFoundExact || r == 1;) {
    if (load(b) == 1 && field_values() == stored) return true;
    set_field_values(stored);  // the key to match again
    r = idx_next(b.db, b.idx);
    if (r == kDbOk) r = idx_match(b.db, b.idx, b.values);
  }
  set_field_values(stored);
  return false;
}

// E: 0 to go on with the command loop, -1 to leave Thumb-thru.
int edit(const Browse& b) {
  edit_fields();
  snd_click();
  msg_line("<M>odify this record ... ESC> to cnacel");
  for (;;) {
    const int key = key_upper(kbd_getkey());
    if (key == kKeyEsc) return -1;
    if (key == 'M') break;
    snd_error();
  }
  msg_line("Modifying this record");
  const std::vector<std::string> stored = field_values();
  // One unit, so that a failure leaves the record as it was and tells why.
  const bool updated = db_begin() == kDbOk && db_update(b.db, b.idx, cat_field_table) == kDbOk;
  // The box tells the cause (a read-only catalogue, a full disk, another
  // program) before the undo clears the code.
  if (!updated) cat_error_box();
  if (!cat_end_unit(updated)) {
    snd_error();
    msg_line("Error in modifying this record ...Press any key");
    kbd_getkey();
  } else if (stand_on(b, stored)) {
    display();
    return 0;
  }
  // Show what the index stands on, whether the update went through or not.
  load(b);
  display();
  return 0;
}

void lower_count() {
  if (record_count > 0) --record_count;
  cat_show_mode(record_count, "THUMB");
}

// D: always 0 (a new key is asked for).
int remove(const Browse& b) {
  snd_click();
  msg_line("Confirm DELETE this record ... <Y/N>");
  if (!kbd_ask_yes_no()) {
    msg_line("Aborting DELETE record request ...");
    return 0;
  }
  msg_line("Removing records from database ... Please wait");
  // The record and, for a detail disk, its file records go as one unit
  // with the diskette's records in the companion: a failure leaves them all.
  const int32_t before = record_count;
  const bool disk = cat_fields.header[0] != '\0';
  DeepDb deep;
  if (disk && !cat_deep_open(&deep, false)) return 0;
  if (!cat_begin_unit()) {
    cat_deep_close(&deep);
    return 0;
  }
  bool removed = db_delete(b.db, b.idx) == kDbOk;
  if (!removed) cat_error_box();
  if (removed) {
    lower_count();
    if (deep.db) removed = cat_deep_remove(&deep);
  }
  if (removed && std::toupper(static_cast<unsigned char>(cat_fields.rec_type[0])) == 'D') {
    // A detail disk: its file records go with it.
    set_text(cat_fields.rec_type, sizeof cat_fields.rec_type, kCatRecFile);
    while (record_count > 0 && idx_find(b.db, b.cascade, b.cascade_values) == kFoundExact) {
      if (db_delete(b.db, b.cascade) != kDbOk) {
        cat_error_box();
        removed = false;
        break;
      }
      lower_count();
    }
  }
  if (!cat_end_unit(removed)) {
    record_count = before;
    cat_show_mode(record_count, "THUMB");
  }
  cat_deep_close(&deep);
  return 0;
}

// R: the Type menu, then the record on screen read again, so that an edit
// after a label (which reads other records into the field buffers) starts
// from the record shown.
void print(const Browse& b) {
  idx_mark(b.db, b.idx);
  const int choice = brw_print_menu(b.db, b.idx, b.values);
  if (choice == 1) {
    if (!cat_file_display) {
      rpt_disk_listing(b.db, b.idx, b.values, cat_handles.idex1a, cat_key_idex1a, &cat_fields);
    } else {
      brw_print_file_record();
    }
  }
  idx_goto_mark(b.db, b.idx);
  if (load(b) == 1) display();
}

}  // namespace

void brw_wait_esc() {
  while (kbd_getkey() != kKeyEsc) {
  }
}

int brw_browse(DbHandle* db, IndexHandle* idx, const char* const* values, IndexHandle* cascade,
               const char* const* cascade_values, const char* kind_value, int kind_field) {
  const Browse b{db, idx, values, cascade, cascade_values, kind_value, kind_field};
  msg_line("Searching ......... ");
  const int found = idx_find(db, idx, values);
  if (found == -1) {
    cat_error_box();
    return -1;
  }
  if (found == kFoundExact) {
    if (load(b) == 1 && b.wanted()) display();
  } else {
    snd_error();
    msg_line("Exact MATCH not found .... Display Closest MATCH? <Y/N> ..   ");
    if (!kbd_ask_yes_no()) return 0;
    msg_line("");
    int r = load(b);
    if (r == 1) r = settle_on_wanted(b);
    if (r != 1) {
      snd_error();
      msg_line("BOI, EOI, or ERROR encountered ... Press any key");
      kbd_getkey();
      return 0;
    }
    display();
  }

  for (;;) {
    msg_line(kCommands);
    const int key = key_upper(kbd_getkey());
    switch (key) {
      case 'N':
        if (move(b, [](const Browse& x) { return step_to_wanted(x, idx_next); }) == kAtEnd) {
          end_notice("End of File ...  <ESC> to continue");
          return 0;
        }
        break;
      case 'P':
        if (move(b, [](const Browse& x) { return step_to_wanted(x, idx_prev); }) == kAtBegin) {
          end_notice("Beginning of File ...  <ESC> to conitinue");
          return 0;
        }
        break;
      case 'M':
        if (move(b, next_match) == kAtEnd) {
          end_notice("No more MATCHES -End of file ... <ESC> to continue");
          return 0;
        }
        break;
      case kKeyHome:
        move(b, [](const Browse& x) { return jump(x, idx_first, idx_next); });
        break;
      case kKeyEnd:
        move(b, [](const Browse& x) { return jump(x, idx_last, idx_prev); });
        break;
      case 'E':
        if (edit(b) == -1) return -1;
        break;
      case 'D':
        return remove(b);
      case 'R':
        print(b);
        break;
      case kKeyEsc:
        return -1;
      default:
        break;
    }
  }
}
