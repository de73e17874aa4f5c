// The diskette windows and what fills them.
#include "flows/cat_display.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "catalog/cat_scan.h"
#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "flows/cat_fields.h"
#include "flows/cat_scan_screen.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

Window* cat_form_window = nullptr;
Window* cat_info_window = nullptr;
Window* cat_comment_window = nullptr;
int cat_file_display = 0;
CatStatusFn cat_status_printer = nullptr;

namespace {

constexpr int kFormCols = 64, kFormRows = 8;
constexpr int kInfoCols = 65, kInfoRows = 9;
constexpr int kInfoClientCol = 2;  // after the shadow and the frame
constexpr int kCommentCols = 65, kCommentRows = 3;
constexpr int kFileLineCols = 76;  // the file line window's width
constexpr int kFormDateCol = 27, kFormDateRow = 5;
constexpr int kCommentTextCol = 2;

// The styles stay alive as long as the windows point at them. The shadows
// fall to the left and below: the fields reach the last column inside the
// right frame, where a shadow on the right would have put the frame.
ShadowStyle form_shadow{3, 0, ' '};
BorderStyle form_frame{0, 0, 'D', 'S'};
ShadowStyle info_shadow{3, 0, ' '};
BorderStyle info_frame{0, 0, 'D', 'S'};
BorderStyle comment_frame{0, 0, 'S', 'S'};

// The forms are blue on white, the colours in which the line editor leaves
// a value it has edited.
int form_fg() { return clr_blue; }
int form_bg() { return clr_white; }
int file_fg() { return clr_white; }
int file_bg() { return clr_blue; }

int make_window(Window** w, int cols, int rows, ShadowStyle* shadow, BorderStyle* frame) {
  if (win_create(w, cols, rows) < 0) return -1;
  if (shadow) {
    shadow->attr = static_cast<int16_t>(scr_attr(clr_black, clr_black));
    win_shadow(*w, shadow, -1, -1, -1);
  }
  frame->fg = static_cast<int16_t>(form_fg());
  frame->bg = static_cast<int16_t>(form_bg());
  win_border(*w, frame, -1, -1, -1, -1);
  win_clear(*w, nullptr, form_fg(), form_bg(), ' ');
  return 0;
}

void put(Window* w, int col, int row, const char* text) { win_puts(w, col, row, form_fg(), form_bg(), text); }

// Blanks count places from col, then writes text at col.
void put_over(Window* w, int col, int row, int count, const char* text) {
  char blanks[kInfoCols + 1];
  if (count > kInfoCols) count = kInfoCols;
  std::memset(blanks, ' ', static_cast<size_t>(count));
  blanks[count] = '\0';
  put(w, col, row, blanks);
  put(w, col, row, text);
}

// Text centred on the given column of a window row.
int centred_on(int centre, const char* text) { return centre - static_cast<int>(std::strlen(text)) / 2; }

// Clears the client rows of the Disk Information window, keeping its frame.
void clear_info() { win_clear(cat_info_window, nullptr, form_fg(), form_bg(), ' '); }

// The title line of a window's frame, centred on its top border.
void title(Window* w, const char* text) { put(w, -1, 0, text); }

// A fixed text at its place in a window (column -1: centred).
struct Placed {
  int col, row;
  const char* text;
};

// The cataloguing form; the six values go over the dots.
constexpr Placed kForm[] = {
    {-1, 0, "\xB5 Diskette Cataloging Information \xC6"},
    {2, 1, "    This Diskette Number: ...      Category: ..............."},
    {2, 2, "             Tray Number: ...       Subject: ..............."},
    {2, 3, "          Diskette Title: .............................."},
    {5, 4, "......................................................."},
    // The label's leading blank would lie on the left frame; the date keeps
    // its column.
    {2, 5, "Date of this cataloging: "},
    {-1, 6, "\xB5 <F1> Done \xC6"},
};

// The empty Disk Information window.
constexpr Placed kTemplate[] = {
    {2, 1, "#..."},
    {54, 1, "Tray:..."},
    {2, 2, "Volume Label:............"},
    {34, 2, "Created on../../.."},
    {4, 3, "Bytes used:........"},
    {29, 3, "Free:........"},
    {49, 3, "Date:........"},
    {9, 4, "Files:......"},
    {38, 4, "Sub-directories:......"},
    {6, 5, "Category:..............."},
    {39, 5, "Subject:..............."},
    {-1, 6, "......................................................."},
};

const char* yes_no(const char* flag) { return flag[0] == '*' ? "YES" : "NO "; }

void show_comment2() {
  Window* w = cat_comment_window;
  if (!w) return;
  put_over(w, 1, 1, kCommentCols - 2, "");
  put(w, kCommentTextCol, 1, cat_fields.comment2);
}

void show_disk_line() {
  Window* w = cat_info_window;
  CatalogFields& f = cat_fields;
  put_over(w, 3, 1, 4, "");
  put(w, 4, 1, f.diskno);
  put_over(w, 60, 1, 3, f.disktray);
  put_over(w, 7, 1, 44, "");
  put(w, centred_on(32, f.disktitle), 1, f.disktitle);
  put_over(w, 15, 2, 13, "");
  put(w, 16, 2, f.volumeid);
  char date[9];
  std::snprintf(date, sizeof date, "%.2s/%.2s/%.2s", f.datemo, f.dateda, f.dateyr);
  put_over(w, 44, 2, 8, date);
  put_over(w, 16, 3, 10, f.used);
  put_over(w, 35, 3, 10, f.avail);
  put_over(w, 55, 3, 8, f.labeldate);
  put_over(w, 16, 4, 6, "");
  put(w, 17, 4, f.no_files);
  put_over(w, 55, 4, 6, f.no_dir);
  put_over(w, 16, 5, 15, f.disk_cat);
  put_over(w, 48, 5, 15, f.disk_sub);
  put_over(w, kInfoClientCol, 6, kInfoCols - 3, "");
  put(w, -1, 6, f.comment1);
}

void show_file_line() {
  Window* w = cat_file_window;
  if (!w) return;
  CatalogFields& f = cat_fields;
  win_puts(w, 5, 0, file_fg(), file_bg(),
           "\xCD\xCD\xCD\xCD\xB5 Disk#     \xC6\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5 Tray#     \xC6\xCD\xCD\xCD\xCD\xCD\xCD"
           "\xCD\xB5 Type             \xC6\xCD");
  win_puts(w, 17, 0, file_fg(), file_bg(), f.diskno);
  win_puts(w, 38, 0, file_fg(), file_bg(), f.disktray);
  win_puts(w, 57, 0, file_fg(), file_bg(), f.type);
  win_printf(w, 1, 3, file_fg(), file_bg(), "%*s", 73, "");
  win_printf(w, 4, 3, file_fg(), file_bg(), "%-12.12s  %8.8s  %8.8s   %8.8s   %3s    %3s    %3s    %3s", f.filename,
             f.size, f.date, f.time, yes_no(f.read), yes_no(f.hidden), yes_no(f.system), yes_no(f.archive));
}

}  // namespace

int cat_display_windows_create() {
  if (make_window(&cat_form_window, kFormCols, kFormRows, &form_shadow, &form_frame) != 0 ||
      make_window(&cat_info_window, kInfoCols, kInfoRows, &info_shadow, &info_frame) != 0 ||
      make_window(&cat_comment_window, kCommentCols, kCommentRows, nullptr, &comment_frame) != 0) {
    cat_display_windows_destroy();
    return -1;
  }
  for (const Placed& t : kForm) put(cat_form_window, t.col, t.row, t.text);
  title(cat_info_window, "\xB5 Disk Information \xC6");
  title(cat_comment_window, "\xB4 Comments \xC3");
  return 0;
}

void cat_display_windows_destroy() {
  for (Window** w : {&cat_form_window, &cat_info_window, &cat_comment_window}) {
    if (*w) win_destroy(w);
  }
}

void cat_show_window(Window* w, int row) {
  if (w && !w->level) win_show(w, -1, row, 1);
}

void cat_hide_window(Window* w) {
  if (w && w->level) win_hide(w);
}

void cat_form_show_date() { put(cat_form_window, kFormDateCol, kFormDateRow, today_date); }

void cat_show_disk_info() {
  Window* w = cat_info_window;
  if (!w) return;
  CatalogFields& f = cat_fields;
  clear_info();
  put(w, 2, 1, "#");
  put(w, 3, 1, f.diskno);
  put(w, centred_on(32, f.disktitle), 1, f.disktitle);
  put(w, 54, 1, "Tray: ");
  put(w, 60, 1, f.disktray);
  put(w, 2, 2, "Volume Label:");
  win_printf(w, 15, 2, form_fg(), form_bg(), "%-13s     Created on %2s/%2s/%2s", f.volumeid, f.datemo, f.dateda,
             f.dateyr);
  put(w, 4, 3, "Bytes used: ");
  win_printf(w, 16, 3, form_fg(), form_bg(), "%8s", f.used);
  put(w, 29, 3, "Free: ");
  win_printf(w, 35, 3, form_fg(), form_bg(), "%8s", f.avail);
  put(w, 49, 3, "Date: ");
  std::snprintf(f.labeldate, sizeof f.labeldate, "%s", today_date);
  put(w, 55, 3, f.labeldate);
  put(w, 9, 4, "Files: ");
  put(w, 16, 4, f.no_files);
  put(w, 38, 4, "Sub-directories: ");
  put(w, 55, 4, f.no_dir);
  put(w, 6, 5, "Category: ");
  win_printf(w, 16, 5, form_fg(), form_bg(), "%-15s", f.disk_cat);
  put(w, 39, 5, "Subject: ");
  win_printf(w, 48, 5, form_fg(), form_bg(), "%-15s", f.disk_sub);
  put(w, -1, 6, f.comment1);
}

void cat_show_disk_template() {
  cat_clear_fields();
  Window* w = cat_info_window;
  if (!w) return;
  clear_info();
  for (const Placed& t : kTemplate) put(w, t.col, t.row, t.text);
}

void cat_clear_file_line() {
  if (Window* w = cat_file_window) {
    char line[kFileLineCols - 1];
    std::memset(line, '\xCD', sizeof line - 1);
    line[sizeof line - 1] = '\0';
    win_puts(w, 1, 0, clr_yellow, file_bg(), line);
    win_printf(w, 1, 3, file_fg(), file_bg(), "%*s", kFileLineCols - 3, "");
  }
  if (cat_comment_window) put_over(cat_comment_window, 1, 1, kCommentCols - 2, "");
}

void cat_show_entry_line() {
  if (cat_file_display) {
    show_file_line();
  } else if (cat_info_window) {
    show_disk_line();
  }
  show_comment2();
}
