// Text output onto the screen and into window buffers, and the message line.
#include "screen/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "terminal/platform.h"
#include "screen/scr.h"

namespace {

// The formatted variants share one buffer (texts are short prompts and lines).
char g_format_buffer[kTextFormatBuffer];

// The result points into the shared buffer, so it holds only until the next formatted call. Text
// beyond 265 characters is cut, as vsnprintf keeps one place for the terminating zero; a null
// format gives an empty string.
const char* format_text(const char* format, va_list args) {
  std::vsnprintf(g_format_buffer, sizeof g_format_buffer, format ? format : "", args);
  return g_format_buffer;
}

int text_length(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// Stores the characters into one window row; cells outside the row are dropped.
void store_in_row(Window* w, int col, int row, int attr, const char* text, int len) {
  if (row < 0 || row >= w->rows) return;
  uint16_t* cells = w->cells + row * w->cols;
  for (int i = 0; i < len; ++i) {
    const long long c = static_cast<long long>(col) + i;  // any col, no overflow
    if (c >= 0 && c < w->cols) cells[c] = scr_make_cell(static_cast<unsigned char>(text[i]), attr);
  }
}

// Builds the whole row first so that one scr_put_cells call writes it: two end cells on each side
// and 76 cells of 205 between them.
void rule_row(int row) {
  uint16_t cells[kScreenCols];
  const int attr = scr_attr(clr_blue, clr_white);
  cells[0] = scr_make_cell(176, attr);
  cells[1] = scr_make_cell(198, attr);
  for (int i = 2; i < kScreenCols - 2; ++i) cells[i] = scr_make_cell(205, attr);
  cells[kScreenCols - 2] = scr_make_cell(181, attr);
  cells[kScreenCols - 1] = scr_make_cell(176, attr);
  scr_put_cells(0, row, cells, kScreenCols);
}

}  // namespace

void scr_puts(int col, int row, int fg, int bg, const char* text) {
  const int len = text_length(text);
  // Text wider than the screen gets a negative column and shows its middle: 100 characters give
  // -10, so characters 10 to 89 appear. The first run loses 10 cells on the left, the second loses
  // its last 10 on the right.
  if (col == -1) col = (scr_cols - len) / 2;
  if (len == 0) return;
  const int attr = scr_attr(fg, bg);
  uint16_t cells[kScreenCols];
  // In runs of at most one screen row; whatever lies past the edge is dropped.
  for (int done = 0; done < len && col + done < scr_cols; done += kScreenCols) {
    const int n = (len - done) < kScreenCols ? len - done : kScreenCols;
    for (int i = 0; i < n; ++i) cells[i] = scr_make_cell(static_cast<unsigned char>(text[done + i]), attr);
    scr_put_cells(col + done, row, cells, n);
  }
}

void scr_printf(int col, int row, int fg, int bg, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = format_text(format, args);
  va_end(args);
  scr_puts(col, row, fg, bg, text);
}

int win_puts(Window* w, int col, int row, int fg, int bg, const char* text) {
  if (!w) return -1;
  const int len = text_length(text);
  // Centring uses the outer width, border and shadow included, not the client area.
  if (col == -1) col = (w->cols - len) / 2;
  if (row == -1) row = (w->rows - 1) / 2;
  store_in_row(w, col, row, scr_attr(fg, bg), text, len);
  // A hidden window has level 0; its buffer is updated but nothing is painted.
  if (w->level) win_paint_row(w, row);
  return 0;
}

int win_printf(Window* w, int col, int row, int fg, int bg, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = format_text(format, args);
  va_end(args);
  return win_puts(w, col, row, fg, bg, text);
}

int win_putc(Window* w, int col, int row, int fg, int bg, int ch) {
  if (!w) return -1;
  if (col == -1) col = (w->cols - 1) / 2;
  if (row == -1) row = (w->rows - 1) / 2;
  // Passing a length of 1 lets character 0 be stored as a cell, whereas win_puts ends its text
  // there.
  const char c = static_cast<char>(ch);
  store_in_row(w, col, row, scr_attr(fg, bg), &c, 1);
  if (w->level) win_paint_row(w, row);
  return 0;
}

// Draws straight onto the screen and leaves every window buffer alone. scr_init also installs it
// as the platform's notice function.
void msg_line(const char* text) {
  rule_row(kMsgRuleTopRow);
  uint16_t blank[kScreenCols];
  const uint16_t cell = scr_make_cell(' ', scr_attr(clr_blue, clr_white));
  // The row is blanked first because scr_puts writes only as many cells as the text has; the tail
  // of a longer earlier message would otherwise remain. A null or empty text therefore just clears
  // the line.
  for (uint16_t& c : blank) c = cell;
  scr_put_cells(0, kMsgTextRow, blank, kScreenCols);
  scr_puts(1, kMsgTextRow, clr_black, clr_white, text);
  rule_row(kMsgRuleBottomRow);
}
