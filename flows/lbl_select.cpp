// Labels for every catalogued disk of a date or of a tray (the Print Label
// menu): the selection prompt, then mailing labels through the report walk
// or diskette labels walked here over Idex5 or Idex2.
#include <string>

#include "flows/cat_fields.h"
#include "flows/cat_open.h"
#include "flows/lbl_menu.h"
#include "flows/sel_prompt.h"
#include "catalog/cat_schema.h"
#include "print/lbl.h"
#include "print/lbl_out.h"
#include "print/rpt.h"
#include "print/rpt_out.h"
#include "screen/kbd.h"

namespace {

// One way of selecting disks: the prompt, the field the typed value goes
// into (the first of the index's key values) and the index.
struct Selection {
  int (*prompt)(char* value);
  char* field;
  size_t field_size;
  IndexHandle* CatalogHandles::*index;
  const char* const* values;
};

int prompt_date(char* value) { return sel_prompt_date(value); }
int prompt_tray(char* value) { return sel_prompt_tray(value, "Enter starting tray number ... BLANK selects ALL"); }

const Selection kByDate{prompt_date, cat_fields.labeldate, sizeof cat_fields.labeldate, &CatalogHandles::idex5,
                        cat_key_idex5};
const Selection kByTray{prompt_tray, cat_fields.disktray, sizeof cat_fields.disktray, &CatalogHandles::idex2,
                        cat_key_idex2};

// One diskette label; false when the run is to end (a printer abort, a
// record that cannot be read, or Esc typed since the last label).
bool label(DbHandle* db, IndexHandle* idx) {
  if (lbl_print_catalogued(db, idx, &cat_fields) == -1) return false;
  return prn_check_abort() == 0;
}

bool is_disk(DbHandle* db, IndexHandle* idx) {
  return cat_load_record(db, idx, &cat_fields) == 1 && lbl::begins_with(cat_fields.header, kCatHeaderMark);
}

// With a typed value: whether a disk record has that key; the error sound
// and "No match FOUND ... Press any key" when none has.
bool found(DbHandle* db, IndexHandle* idx, const Selection& sel) {
  if (idx_find(db, idx, sel.values) == kFoundExact) return true;
  rpt::no_match_notice();
  return false;
}

// Diskette labels of every disk record whose key is the typed value (every
// disk record for a blank value), in index order.
void diskette_run(DbHandle* db, IndexHandle* idx, const Selection& sel, const std::string& typed) {
  if (prn_ready_prompt() == kKeyEsc) return;
  if (!typed.empty()) {
    if (idx_find(db, idx, sel.values) != kFoundExact) return;
    if (idx_match(db, idx, sel.values) == 1 && !label(db, idx)) return;
    // Equal keys stand together in the index: the run ends at the first
    // entry of another key.
    while (idx_next(db, idx) == 1) {
      lbl::copy(sel.field, sel.field_size, typed.c_str());
      lbl::copy(cat_fields.header, sizeof cat_fields.header, kCatHeaderMark);
      if (idx_match(db, idx, sel.values) != 1 || !label(db, idx)) return;
    }
    return;
  }
  for (int r = idx_first(db, idx); r == 1; r = idx_next(db, idx)) {
    if (is_disk(db, idx) && !label(db, idx)) return;
  }
}

void print_by(const Selection& sel) {
  if (cat_check_database() != 0) {
    snd_error();
    return;
  }
  if (cat_open() != 0) return;
  DbHandle* db = cat_handles.cat_db;
  IndexHandle* idx = cat_handles.*sel.index;
  char typed[16] = {};
  if (sel.prompt(typed) == 0) {
    lbl::copy(sel.field, sel.field_size, typed);
    lbl::copy(cat_fields.header, sizeof cat_fields.header, kCatHeaderMark);
    // A value that selects nothing is told before the printer is asked for.
    if (typed[0] == '\0' || found(db, idx, sel)) {
      if (label_type == 1 || label_type == 2)
        diskette_run(db, idx, sel, typed);
      else
        rpt_walk(db, idx, sel.values, kCatHeaderMark, kRptMailing, 0, 1, &cat_fields);
      prn_hide_status_window();
      prn_end_job();
    }
  }
  db_close(db);
  cat_handles = CatalogHandles{};
}

}  // namespace

void lbl_print_by_date() { print_by(kByDate); }
void lbl_print_by_tray() { print_by(kByTray); }

int lbl_menu_by_date() {
  lbl_print_by_date();
  return 0;
}

int lbl_menu_by_tray() {
  lbl_print_by_tray();
  return 0;
}
