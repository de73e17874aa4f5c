// The Backup Label Info form: four values typed into catalogue field
// buffers (title, number of disks, path, comment), then the backup labels.
#include "catalog/cat_schema.h"
#include "flows/cat_fields.h"
#include "flows/lbl_menu.h"
#include "print/lbl.h"
#include "screen/fld.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

Window* bkp_form_window = nullptr;

namespace {

constexpr int kCols = 70;
constexpr int kRows = 6;
constexpr int kShowRow = 4;
constexpr int kFields = 4;

// Window-relative places of the fields' brackets.
const FieldDesc kFieldTable[kFields] = {
    {1, 20, 30, 0, cat_fields.disktitle, kFldModeText},
    {2, 20, 3, 0, cat_fields.disktray, kFldModeNumber},
    {3, 12, 50, 0, cat_fields.comment1, kFldModeText},
    {4, 12, 50, 0, cat_fields.comment2, kFldModeText},
};
constexpr const char* kLabels[kFields] = {"     Series Title: ", "# disks in backup: ", "    Path:", " Comment: "};

BorderStyle g_frame{0, 0, 'S', 'S'};
ColourPair g_colours{0, 0};

}  // namespace

int bkp_create_window() {
  if (bkp_form_window) return bkp_form_window->slot;
  const int slot = win_create(&bkp_form_window, kCols, kRows);
  if (slot < 1) return slot;
  Window* w = bkp_form_window;
  win_border(w, &g_frame, 'S', 'S', clr_blue, clr_white);
  win_clear(w, &g_colours, clr_blue, clr_white, -1);
  for (int i = 0; i < kFields; ++i) win_puts(w, 1, i + 1, clr_blue, clr_white, kLabels[i]);
  win_puts(w, -1, 0, clr_blue, clr_white, "\xB4 Backup Label Info \xC3");
  win_puts(w, -1, kRows - 1, clr_blue, clr_white, "\xB4 <ESC> cancel \xC3");
  return slot;
}

void bkp_destroy_window() {
  if (bkp_form_window) win_destroy(&bkp_form_window);
}

int bkp_edit_field(int field) {
  if (field < 0 || field >= kFields || !bkp_form_window) return kFldEsc;
  kFieldTable[field].buffer[0] = '\0';
  const int r = fld_prompt_desc(kFieldTable, field, bkp_form_window->left, bkp_form_window->top);
  switch (r) {
    case kKeyEsc:
    case kFldEsc:
      return kFldEsc;
    // The editor's command keys choose nothing here: the field is asked
    // again. (Ctrl-D on the last field cannot be told from moving past it.)
    case kFldCtrlD:
      return field < kFields - 1 ? field : r;
    case kFldCtrlP:
    case kFldCtrlW:
    case kFldF1:
      return field;
    default:
      return r;
  }
}

void bkp_run() {
  if (!bkp_form_window) return;
  win_show(bkp_form_window, -1, kShowRow, 1);
  // The four buffers are catalogue fields: whatever the last record read
  // left there (a thumbed-through disk's tray as the count, its comment as
  // the path) must not print from a field the user never visits.
  for (const FieldDesc& d : kFieldTable) d.buffer[0] = '\0';
  int field = 0;
  for (;;) {
    const int r = bkp_edit_field(field);
    if (r == kFldEsc) {
      win_hide(bkp_form_window);
      return;
    }
    // Past the last field, or up from the first: the form is done.
    if (r >= kFields) break;
    field = r;
  }
  lbl_print_backup(cat_fields);
  win_hide(bkp_form_window);
}
