// Thumb-through: the "Type" pop-up of the print command and the listing of
// a single file record.
#include <cstdio>

#include "flows/brw.h"
#include "flows/brw_internal.h"
#include "flows/cat_fields.h"
#include "catalog/cat_schema.h"
#include "print/lbl.h"
#include "print/prn.h"
#include "print/rpt.h"
#include "screen/kbd.h"
#include "screen/menu.h"
#include "screen/text.h"
#include "screen/win.h"

namespace {

// Kept in the order of TypeItem, because the result of menu_run is matched against those values.
constexpr const char* kTypeItems[] = {"Label", "Label Alignment", "Entire Record", "Cancel", nullptr};
// Offsets of the hot letters: 6 skips "Label " to reach the A, as Label already has the L.
constexpr int16_t kTypeHot[] = {0, 6, 0, 0};  // L, A, E, C
enum TypeItem { kItemLabel, kItemAlignment, kItemEntire, kItemCancel };
constexpr int kTypeCol = 4, kTypeRow = 3;

void close_menu(Window** w) {
  if (*w && (*w)->level) win_hide(*w);
  win_destroy(w);
}

}  // namespace

// Returns -2 when the menu cannot be opened, -1 after a label or Esc at its printer prompt, 1 for
// Entire Record, which is left to the caller to print, and 2 for Cancel.
int brw_print_menu(DbHandle* db, IndexHandle* idx, const char* const* /*values*/) {
  MenuDef def = menu_std_def("\xB4 Type \xC3", kTypeItems, kTypeHot);
  Window* w = nullptr;
  if (menu_open(&w, &def, 0, 0) < 0) {
    msg_line("Out of memory ... Press any key");
    kbd_getkey();
    return -2;
  }
  win_show(w, kTypeCol, kTypeRow, 1);
  for (;;) {
    switch (menu_run(w)) {
      case kItemLabel:
        if (prn_ready_prompt() == kKeyEsc) {
          close_menu(&w);
          return -1;
        }
        close_menu(&w);
        lbl_print_catalogued(db, idx, &cat_fields);
        prn_end_job();  // one label is the whole job
        return -1;
      case kItemAlignment:
        // With or without the test, the break leaves only the switch, so the menu runs again.
        if (prn_ready_prompt() != kKeyEsc) lbl_alignment_test();
        break;
      case kItemEntire:
        close_menu(&w);
        return 1;
      case kItemCancel:
        close_menu(&w);
        return 2;
      default:
        snd_error();
        break;
    }
  }
}

void brw_print_file_record() {
  if (prn_ready_prompt() == kKeyEsc) return;
  if (prn_wait_ready() != 0) return;
  // prn_print_line takes no argument, so the text must be in the shared buffer first.
  std::snprintf(prn_line_buffer, kPrnLineSize, "Disk# %3s     Tray# %3s   File type: %-13s", cat_fields.diskno,
                cat_fields.disktray, cat_fields.type);
  if (prn_print_line() == 0) {
    // The chain stops at the first failure; prn_spaces signals it with -1, the others with
    // nonzero.
    if (prn_spaces(80, '-') != -1 && prn_newline() == 0 && rpt_file_heading(1) == 0 &&
        rpt_line(kRptDetail, cat_fields) == 0 && prn_newline() == 0)
      prn_newline();
  }
  // Reached after a failed line too, but not after the early returns.
  prn_end_job();
}
