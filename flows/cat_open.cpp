// The catalogue flows' opening, creation and record calls: the same work as
// the screenless routines of catalog/cat_schema.h, with the error box, the
// bottom bar's notices and the dialog that offers to create a catalogue.
#include "flows/cat_open.h"

#include <cstring>

#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "catalog/rebuild_note.h"
#include "flows/cat_error.h"
#include "flows/cat_fields.h"
#include "flows/util.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

namespace {

void forget_handles() { cat_handles = CatalogHandles{}; }

void bottom_bar_notice(const char* text) {
  snd_error();
  msg_line(text);
  kbd_getkey();
  msg_line("");
}


// A catalogue that would not open: another program holding it, or files the
// user may not write, get their own message (nothing is wrong with the
// files), anything else the error box.
void cat_open_failed() {
  if (cat_in_use()) {
    bottom_bar_notice("The catalogue is in use by another program ... Press any key");
    return;
  }
  if (cat_files_read_only()) {
    bottom_bar_notice("The catalogue's files are read-only ... Press any key");
    return;
  }
  cat_error_box();
}


}  // namespace

int cat_create() {
  const size_t len = std::strlen(data_path);
  if (len == 0 || data_path[len - 1] != ':') {
    if (cat_make_path(data_path) != 0) return -1;
  }
  if (cat_make_whole(db_base_name, util_index_progress) == 0) return 0;
  cat_error_box();
  return -1;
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


int cat_check_database() {
  // A rebuild stopped half-way is finished before anything looks.
  rebuild_note_finish();
  cat_clear_half_made(db_base_name);
  if (DbHandle* db = db_open(db_base_name)) {
    const int made = cat_finish_indexes(db);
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


bool cat_add_record(DbHandle* db) {
  if (cat_write_record(db, &cat_fields)) {
    msg_line("");
    return true;
  }
  snd_error();
  cat_error_box();
  msg_line("");
  return false;
}
