// The Reports menu entries: each opens the catalogue, asks for its
// selection, prints its report and closes the catalogue again.
#include <cstdio>

#include "flows/cat_fields.h"
#include "flows/cat_open.h"
#include "flows/sel_prompt.h"
#include "catalog/cat_schema.h"
#include "db/db.h"
#include "print/rpt.h"
#include "screen/kbd.h"
#include "screen/text.h"

namespace {

// A one-line listing: its title, how its selection is asked for, the field
// that receives it, the index and key table it walks, the record kind it
// lists and the layout of its lines. The selection is entry 0 of the key
// table, the record kind entry 1.
struct Listing {
  const char* title;
  int (*prompt)(char* value);
  char* field;
  size_t field_size;
  IndexHandle* CatalogHandles::*index;
  const char* const* keys;
  const char* kind_value;
  int kind;
};

int prompt_starting_tray(char* value) {
  return sel_prompt_tray(value, "Enter starting tray number ... BLANK selects ALL");
}

const Listing kTray = {"Tray Index Listing Summary", prompt_starting_tray, cat_fields.disktray,
                       sizeof cat_fields.disktray, &CatalogHandles::idex2, cat_key_idex2, kCatHeaderMark, kRptDisks};
const Listing kFilename = {"Index Listing by 'FILENAME'", sel_prompt_filename, cat_fields.filename,
                           sizeof cat_fields.filename, &CatalogHandles::idex4, cat_key_idex4, kCatRecFile, kRptFiles};
const Listing kCategory = {"Index Listing by 'CATEGORY'", sel_prompt_category, cat_fields.disk_cat,
                           sizeof cat_fields.disk_cat, &CatalogHandles::idex6, cat_key_idex6, kCatHeaderMark,
                           kRptDisks};
const Listing kSubject = {"Index Listing by 'SUBJECT'", sel_prompt_subject, cat_fields.disk_sub,
                          sizeof cat_fields.disk_sub, &CatalogHandles::idex7, cat_key_idex7, kCatHeaderMark,
                          kRptDisks};
const Listing kTitle = {"Index Listing by 'DISK TITLE'", sel_prompt_title, cat_fields.disktitle,
                        sizeof cat_fields.disktitle, &CatalogHandles::idex3, cat_key_idex3, kCatHeaderMark, kRptDisks};

constexpr int kSelectField = 0;
constexpr int kKindField = 1;
constexpr int kPromptBuffer = 40;

// cat_check_database and cat_open: true when the catalogue is open.
bool open_catalogue() {
  if (cat_check_database() != 0) {
    snd_error();
    return false;
  }
  return cat_open() == 0;
}

void close_catalogue() {
  db_close(cat_handles.cat_db);
  cat_handles = CatalogHandles{};
}

void set_title(const char* title) { std::snprintf(rpt_title, sizeof rpt_title, "%s", title); }

int run_listing(const Listing& l) {
  if (!open_catalogue()) return -1;
  char value[kPromptBuffer];
  if (l.prompt(value) != 0) {
    close_catalogue();
    return -1;
  }
  set_title(l.title);
  cat_clear_fields();
  std::snprintf(l.field, l.field_size, "%s", value);
  rpt_listing(cat_handles.cat_db, cat_handles.*l.index, l.keys, l.kind_value, l.kind, kSelectField, kKindField,
              &cat_fields);
  close_catalogue();
  return 0;
}

}  // namespace

int rpt_menu_detail() {
  if (!open_catalogue()) return -1;
  char tray[sizeof cat_fields.disktray], disk[sizeof cat_fields.diskno];
  for (;;) {
    if (sel_prompt_tray(tray, "Enter tray number ... ") != 0) {
      close_catalogue();
      return -1;
    }
    if (tray[0] != '\0') break;
    snd_error();
    msg_window_hide();
    msg_line("You must enter a tray number ... Press any key");
    kbd_getkey();
    msg_window_show();
  }
  if (sel_prompt_disk(disk) != 0) {
    close_catalogue();
    return -1;
  }
  set_title("Detail Catalog Index Listing");
  cat_clear_fields();
  std::snprintf(cat_fields.diskno, sizeof cat_fields.diskno, "%s", disk);
  std::snprintf(cat_fields.disktray, sizeof cat_fields.disktray, "%s", tray);
  rpt_detail_listing(cat_handles.cat_db, cat_handles.idex1a, cat_key_idex1a, cat_handles.idex1, cat_key_idex1,
                     kRptDetail, &cat_fields);
  close_catalogue();
  return 0;
}

int rpt_menu_tray() { return run_listing(kTray); }
int rpt_menu_filename() { return run_listing(kFilename); }
int rpt_menu_category() { return run_listing(kCategory); }
int rpt_menu_subject() { return run_listing(kSubject); }
int rpt_menu_title() { return run_listing(kTitle); }
