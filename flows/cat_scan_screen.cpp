// The cataloguing's file line window and the scan filter prompt.
#include "flows/cat_scan_screen.h"

#include <cstdio>
#include <cstring>

#include "catalog/cat_schema.h"
#include "catalog/fb_dir.h"
#include "screen/fld.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

// Shows the file being catalogued in a window built ahead of time, and asks for the filter that
// says which files to scan. cat_windows_create has to run before cat_show_scan_entry has a place
// to draw; until then that call does nothing. cat_get_filter writes straight to the screen, needs
// no window, and leaves its answer in fb_path.
Window* cat_file_window = nullptr;

namespace {

constexpr int kFileCols = 76;
constexpr int kFileRows = 6;
constexpr int kFilterWidth = 35;
constexpr int kFilterCol = 41;  // screen column of the "["
constexpr int kFilterRow = 23;

// Both colours are placeholders until cat_windows_create fills them in, just before win_border
// uses them.
BorderStyle file_frame{0, 0, 'D', 'S'};

int file_fg() { return clr_white; }
int file_bg() { return clr_blue; }

// The flag is a string and an empty one means NO; the trailing blank keeps both words three places
// wide.
const char* yes_no(const char* flag) { return flag[0] ? "YES" : "NO "; }

}  // namespace

int cat_windows_create() {
  if (win_create(&cat_file_window, kFileCols, kFileRows) < 0) return -1;
  file_frame.fg = static_cast<int16_t>(clr_yellow);
  file_frame.bg = static_cast<int16_t>(file_bg());
  win_border(cat_file_window, &file_frame, -1, -1, -1, -1);
  win_clear(cat_file_window, nullptr, file_fg(), file_bg(), ' ');
  win_puts(cat_file_window, 1, 1, clr_yellow, file_bg(),
           "   Filename      Size       Date       Time     RDO    HID    SYS    ARC ");
  win_puts(cat_file_window, 1, 2, clr_yellow, file_bg(),
           " \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  "
           "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  \xC4\xC4\xC4    "
           "\xC4\xC4\xC4    \xC4\xC4\xC4    \xC4\xC4\xC4");
  return 0;
}

void cat_windows_destroy() {
  if (cat_file_window) win_destroy(&cat_file_window);
}

int cat_get_filter() {
  std::snprintf(fb_path, sizeof fb_path, "A:\\%s", "*.*");
  msg_line("Enter FILTER ie., [C:*.EXE, F???.*, etc.]? ");
  char field[kFilterWidth + 3];
  field[0] = '[';
  std::memset(field + 1, kFldBlank, kFilterWidth);
  field[kFilterWidth + 1] = ']';
  field[kFilterWidth + 2] = '\0';
  scr_puts(kFilterCol, kFilterRow, clr_white, clr_blue, field);
  // The editor takes 1-based positions; the text starts right of the "[".
  char text[kFilterWidth + 1] = "A:\\*.*";
  // The bracket is in 0-based column 41, so the text starts in column 42, which the editor counts
  // as 43; row 23 likewise becomes 24.
  const int code = fld_edit(kFilterCol + 2, kFilterRow + 1, kFilterWidth, text, kFldModeText);
  std::snprintf(fb_path, sizeof fb_path, "%s", text);
  const size_t len = std::strlen(fb_path);
  if (len && fb_path[len - 1] == '\\') std::snprintf(fb_path + len, sizeof fb_path - len, "*.*");
  return code;
}

void cat_show_scan_entry(const CatalogFields& rec) {
  if (Window* w = cat_file_window) {
    // Fixed widths make each entry cover the one before it completely.
    win_printf(w, 4, 3, file_fg(), file_bg(), "%-12.12s  %8.8s  %-8.8s   %-8.8s    %3s   %3s    %3s    %3s",
               rec.filename, rec.size, rec.date, rec.time, yes_no(rec.read),
               yes_no(rec.hidden), yes_no(rec.system), yes_no(rec.archive));
  }
}
