// ADD mode: the cataloguing form, the duplicate check and the replacement of
// an old entry, reading the diskette, the label choice and summary storage.
// The detail run is in cat_detail.cpp.
#include "flows/cat_add.h"
#include "flows/cat_deep.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
#include "flows/fb_browse.h"
#include "catalog/fb_dir.h"
#include "platform/dos_path.h"
#include "terminal/platform.h"
#include "print/lbl.h"
#include "print/prn.h"
#include "screen/fld.h"
#include "screen/kbd.h"
#include "screen/text.h"
#include "screen/win.h"

namespace {

constexpr const char* kModeAdd = "ADD";
constexpr int kFormFieldCount = 6;
constexpr int kCommentField = 5;

// The form's fields in the order the cursor visits them: bracket at screen
// (row, col), width, kind (the disk title gets its caret), buffer, mode.
const FieldDesc kFormFields[kFormFieldCount] = {
    {6, 35, 3, 0, cat_fields.diskno, kFldModeNumber},
    {7, 35, 3, 1, cat_fields.disktray, kFldModeNumber},
    {8, 35, 30, kFldKindDiskTitle, cat_fields.disktitle, kFldModeText},
    {6, 54, 15, 3, cat_fields.disk_cat, kFldModeText},
    {7, 54, 15, 4, cat_fields.disk_sub, kFldModeText},
    {9, 12, 55, 5, cat_fields.comment1, kFldModeText},
};

// The fields a new diskette starts without; the disk, tray, title, category
// and subject stay as they were.
char* const kFreshFields[] = {
    cat_fields.volumeid, cat_fields.no_files, cat_fields.no_dir, cat_fields.used,   cat_fields.avail,
    cat_fields.type,     cat_fields.filename, cat_fields.date,   cat_fields.time,   cat_fields.size,
    cat_fields.read,     cat_fields.hidden,   cat_fields.system, cat_fields.archive, cat_fields.comment2,
    cat_fields.labeldate, cat_fields.rec_type,
};

// Copies of the typed fields that must survive a clearing of cat_fields.
struct CarryOver {
  char comment1[sizeof cat_fields.comment1];
  char disktitle[sizeof cat_fields.disktitle];
  char disk_cat[sizeof cat_fields.disk_cat];
  char disk_sub[sizeof cat_fields.disk_sub];
  char diskno[sizeof cat_fields.diskno];
  char disktray[sizeof cat_fields.disktray];
};
CarryOver carry;

template <size_t N>
void copy(char (&to)[N], const char* from) {
  std::snprintf(to, N, "%s", from);
}

void keep_descriptions() {
  copy(carry.comment1, cat_fields.comment1);
  copy(carry.disktitle, cat_fields.disktitle);
  copy(carry.disk_cat, cat_fields.disk_cat);
  copy(carry.disk_sub, cat_fields.disk_sub);
}

void restore_descriptions() {
  copy(cat_fields.comment1, carry.comment1);
  copy(cat_fields.disktitle, carry.disktitle);
  copy(cat_fields.disk_cat, carry.disk_cat);
  copy(cat_fields.disk_sub, carry.disk_sub);
}

void show_mode() { cat_show_mode(record_count, kModeAdd); }

// The six values in their places on the shown form, each over its dots. They
// go into the form's own cells, so that a window taken away from over the
// form leaves them standing.
void show_form_values() {
  Window* w = cat_form_window;
  if (!w || !w->level) return;
  for (const FieldDesc& d : kFormFields) {
    const std::string dots = " " + std::string(static_cast<size_t>(d.width), '.') + " ";
    // 1-based row and the value's column, as the line editor counts them.
    fld_show_value_in(w, d.row - w->top + 1, d.col - w->left + 1, dots.c_str(), d.buffer);
  }
}

// Ctrl-P in the form: the user looks at the diskette in the file browser.
void review_disk() {
  snd_click();
  if (cat_get_filter() != kFldEsc) fb_browse();
  show_form_values();
}

enum class FormEnd { kDone, kLeave };

FormEnd run_form() {
  int field = 0;
  for (;;) {
    msg_line(field == kCommentField
                 ? "Enter a LABEL COMMENT ... \xB3 <CTRL-P>review DISK contents \xB3 <ESC> cancel"
                 : "Enter Diskette Label Info ...\xB3 <CTRL-P>review DISK contents \xB3 <ESC> cancel");
    const int next = fld_prompt_desc(kFormFields, field, 0, 0);
    if (next == kFldCtrlP) {
      review_disk();
      field = 0;
    } else if (next == kFldF1) {
      return FormEnd::kDone;
    } else if (next == kFldEsc || next == kKeyEsc) {
      return FormEnd::kLeave;
    } else {
      field = next >= 0 && next < kFormFieldCount ? next : 0;
    }
  }
}

// The old entry of the disk and tray just confirmed for replacing (C and Y
// at the duplicate question): it stays until the new one is stored, and is
// deleted in the same unit as the new records.
bool replacing = false;

// The companion beside the catalogue while a diskette's unit runs, opened
// before the unit begins (closing a database inside a transaction undoes
// it): the old entry's companion records go with it, and a deep reading's
// records are stored in the same unit. Null db: there is no companion.
DeepDb* unit_companion = nullptr;
const CatDeepRead* unit_deep_read = nullptr;

// Stores the deep reading inside the diskette's unit, once its catalogue
// records are in: false after the error box.
bool store_deep_records() { return cat_deep_store(unit_companion, *unit_deep_read); }

enum class Step { kAgain, kNext, kLeave, kGoOn };

// The disk and tray are on file: Esc keeps the form, C and Y replace.
Step handle_duplicate() {
  msg_line("This entry IS currently on file! .... <C>ontinue  <ESC> cancel");
  for (;;) {
    const int key = kbd_getkey();
    if (key == kKeyEsc) return Step::kAgain;
    if (key == 'C' || key == 'c') break;
    snd_error();
  }
  snd_error();
  msg_line("This will DELETE this Disk catalog ... Confirm <Y/N>");
  if (!kbd_ask_yes_no()) return Step::kAgain;
  // The form goes on with the typed values alone; the old entry is deleted
  // when the new one is stored, in the same unit.
  keep_descriptions();
  copy(carry.diskno, cat_fields.diskno);
  copy(carry.disktray, cat_fields.disktray);
  cat_clear_fields();
  copy(cat_fields.disktray, carry.disktray);
  copy(cat_fields.diskno, carry.diskno);
  restore_descriptions();
  replacing = true;
  return Step::kGoOn;
}

// The filter's drive, 1 = A:; a filter without one names the current drive.
int filter_drive() {
  const unsigned char c = static_cast<unsigned char>(fb_path[0]);
  if (std::isalpha(c) && fb_path[1] == ':') return std::toupper(c) - 64;
  return dos_get_drive() + 1;
}

// Asks for the filter until it names a drive this system has: false when
// the user cancels it with Esc.
bool get_drive_filter() {
  // Selecting the current drive again reports the number of drives.
  const int drives = dos_set_drive(dos_get_drive());
  for (;;) {
    if (cat_get_filter() == kFldEsc) return false;
    const int drive = filter_drive();
    if (drive >= 1 && drive <= drives && !dos_drive_root(drive - 1).empty()) return true;
    snd_error();
    msg_line("Drive is not available on this system .. Press any key");
    kbd_getkey();
  }
}

// The insert prompt for the diskette drives: false when the user cancels.
bool diskette_inserted() {
  const int drive = filter_drive();
  if (drive >= 3) return true;
  char prompt[80];
  std::snprintf(prompt, sizeof prompt, " Insert DISKETTE into Drive %c: .... <ENTER> continue  <ESC> cancel",
                'A' + drive - 1);
  msg_line(prompt);
  for (;;) {
    const int key = kbd_getkey();
    if (key == kKeyEnter) return true;
    if (key == kKeyEsc) return false;
    snd_error();
  }
}

// The label of the diskette just read, in the stock label_type selects.
using LabelFn = int (*)(const CatalogFields& disk);
// One label is a whole print job: it is ended, so that a printer command
// behind a pipe gets its input now rather than with the next job.
int mailing_label(const CatalogFields& disk) {
  CatalogFields label = disk;
  const int r = lbl_print_catalogued(nullptr, nullptr, &label);
  prn_end_job();
  return r;
}
constexpr LabelFn kLabelPrinters[] = {mailing_label, lbl_print_35_scan, lbl_print_525_scan};

void label_choice() {
  constexpr const char* kChoice = "\xB3 <P>rint diskette LABEL \xB3 <L>abel Alignment test \xB3 <N>o Label \xB3";
  snd_click();
  msg_line(kChoice);
  for (;;) {
    switch (kbd_ask("PLN")) {
      case 'L':
        if (prn_ready_prompt() == kKeyEsc) return;
        lbl_alignment_test();
        msg_line(kChoice);
        break;
      case 'P':
        if (prn_ready_prompt() == kKeyEsc) return;
        kLabelPrinters[label_type >= 0 && label_type < 3 ? label_type : 0](cat_fields);
        return;
      default:
        return;
    }
  }
}

// The old entry (if one is replaced) and the header record are one unit.
void store_summary() {
  copy(cat_fields.header, kCatHeaderMark);
  copy(cat_fields.rec_type, kCatRecSummary);
  const int32_t before = record_count;
  // A replaced entry's companion records go in the same unit.
  DeepDb companion;
  if (replacing && !cat_deep_open(&companion, false)) {
    cat_hide_window(cat_info_window);
    return;
  }
  unit_companion = &companion;
  bool stored = cat_begin_unit() && (!replacing || cat_remove_entry());
  if (stored) {
    msg_line("Saving this catalog ... ");
    stored = cat_add_record(cat_handles.cat_db);
  }
  stored = cat_end_unit(stored);
  unit_companion = nullptr;
  cat_deep_close(&companion);
  if (!stored) {
    record_count = before;
    show_mode();
    cat_hide_window(cat_info_window);
    return;
  }
  ++record_count;
  show_mode();
  snd_click();
  msg_line("Cataloging of this Diskete has been COMPLETED ...  Press any key");
  kbd_getkey();
}

void store_detail() {
  // When the sub-directories cannot be read, or the companion cannot be
  // made (both told), the diskette is still catalogued without them.
  CatDeepRead found;
  DeepDb companion;
  const bool deep = cat_deep_ask() && cat_deep_read(&found) && cat_deep_open(&companion, true);
  // A replaced entry's companion records go in the same unit.
  if (!deep && replacing && !cat_deep_open(&companion, false)) return;
  keep_descriptions();
  copy(cat_fields.header, kCatHeaderMark);
  copy(cat_fields.rec_type, kCatRecDetail);
  unit_companion = &companion;
  unit_deep_read = deep ? &found : nullptr;
  msg_line("Doing detail cataloging ... ");
  record_count = cat_scan_detail(record_count, replacing, deep ? store_deep_records : nullptr);
  unit_companion = nullptr;
  unit_deep_read = nullptr;
  cat_deep_close(&companion);
  restore_descriptions();
}

void store_choice() {
  snd_click();
  msg_line("ADD this to DATABASE? <Y/N>");
  if (!kbd_ask_yes_no()) return;
  snd_click();
  msg_line("Do you want a <S>UMMARY or <D>ETAIL reading?");
  if (kbd_ask("SD") == 'S') {
    store_summary();
  } else {
    store_detail();
  }
}

// One diskette from its form to its storage.
Step one_diskette() {
  replacing = false;
  if (run_form() == FormEnd::kLeave) return Step::kLeave;
  copy(cat_fields.header, kCatHeaderMark);
  if (cat_find_duplicate()) {
    const Step s = handle_duplicate();
    if (s != Step::kGoOn) return s;
  }
  // Esc at the filter: the form comes back with what was typed.
  if (!get_drive_filter()) return Step::kAgain;
  if (!diskette_inserted()) {
    cat_hide_window(cat_form_window);
    return Step::kLeave;
  }
  msg_line("Reading disk information ... Please wait");
  cat_scan_summary(&cat_fields);
  cat_show_disk_info();
  cat_hide_window(cat_form_window);
  cat_show_window(cat_info_window, kCatInfoRow);

  snd_click();
  msg_line("Is this acceptable? .. <Y/N>");
  if (!kbd_ask_yes_no()) {
    cat_hide_window(cat_info_window);
    return Step::kAgain;
  }
  msg_line("");
  label_choice();
  store_choice();
  return Step::kNext;
}

// The form of the next diskette: the following disk number (left empty when
// it would not fit the field's three places) and no label comment.
void next_disk_number() {
  const long next = std::strtol(cat_fields.diskno, nullptr, 10) + 1;
  char text[24];
  std::snprintf(text, sizeof text, "%ld", next);
  if (std::strlen(text) >= sizeof cat_fields.diskno) text[0] = '\0';
  copy(cat_fields.diskno, text);
  cat_fields.comment1[0] = '\0';
}

void start_diskette() {
  show_mode();
  for (char* f : kFreshFields) f[0] = '\0';
  cat_form_show_date();
  cat_show_window(cat_form_window, kCatFormRow);
  show_form_values();
}

void leave_add_mode() {
  msg_line("Exiting ADD mode ...   ");
  if (cat_status_printer) cat_status_printer();
  db_close(cat_handles.cat_db);
  cat_handles = CatalogHandles{};
  cat_hide_window(cat_form_window);
  msg_window_show();
}

}  // namespace

bool cat_remove_entry() {
  CatalogHandles& h = cat_handles;
  msg_line("Removing records from database ... Please wait");
  const CatalogFields typed = cat_fields;
  copy(cat_fields.header, kCatHeaderMark);
  bool removed = true;
  const int found = idx_find(h.cat_db, h.idex1, cat_key_idex1);
  if (found == kDbFail) {
    cat_error_box();
    removed = false;
  } else if (found == kFoundExact) {
    removed = cat_load_record(h.cat_db, h.idex1, &cat_fields) == kDbOk;
    if (removed && db_delete(h.cat_db, h.idex1) != kDbOk) {
      cat_error_box();
      removed = false;
    }
    if (removed) {
      --record_count;
      show_mode();
    }
    if (removed && std::toupper(static_cast<unsigned char>(cat_fields.rec_type[0])) == kCatRecDetail[0]) {
      copy(cat_fields.rec_type, kCatRecFile);
      while (record_count > 0 && idx_find(h.cat_db, h.idex1a, cat_key_idex1a) == kFoundExact) {
        if (db_delete(h.cat_db, h.idex1a) != kDbOk) {
          cat_error_box();
          removed = false;
          break;
        }
        --record_count;
        show_mode();
      }
    }
  }
  cat_fields = typed;
  // The companion's records of the disk and tray, when a unit's companion
  // is open.
  if (removed && unit_companion) removed = cat_deep_remove(unit_companion);
  return removed;
}

bool cat_find_duplicate() {
  if (idx_find(cat_handles.cat_db, cat_handles.idex1, cat_key_idex1) != kFoundExact) return false;
  plat_beep();
  return true;
}

void cat_add_diskette() {
  if (cat_check_database() != 0 || cat_open() != 0) return;
  cat_clear_fields();
  msg_window_hide();
  msg_line("Checking Database ... Please wait ...");
  record_count = static_cast<int32_t>(
      std::strtol(cat_count(cat_handles.cat_db, cat_handles.idex1).c_str(), nullptr, 10));
  for (;;) {
    start_diskette();
    const Step s = one_diskette();
    if (s == Step::kLeave) break;
    if (s == Step::kNext) {
      cat_hide_window(cat_info_window);
      next_disk_number();
    }
  }
  leave_add_mode();
}
