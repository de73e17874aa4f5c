// Pads: the slot table, teletype output and the view through a window.
#include "screen/pad.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "screen/scr.h"
#include "screen/text.h"

Pad* pad_slots[kPadSlots];

namespace {

constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kLineFeed = 10;
constexpr int kCarriageReturn = 13;
constexpr int kDelete = 127;

size_t cell_index(const Pad* p, int col, int row) {
  return static_cast<size_t>(row) * p->cols + static_cast<size_t>(col);
}

// Where the client area starts inside the window's own cells.
int client_left(const Window* w) { return static_cast<int>((w->client - w->cells) % w->cols); }
int client_top(const Window* w) { return static_cast<int>((w->client - w->cells) / w->cols); }

// Copies the pad's view into the client area of its window and, when the
// window is shown, to the screen.
void show_view(Pad* p) {
  Window* w = p->window;
  if (!w) return;
  for (int r = 0; r < w->client_rows; ++r) {
    const int pr = p->view_row + r;
    if (pr >= p->rows) break;
    int n = p->cols - p->view_col;
    if (n > w->client_cols) n = w->client_cols;
    if (n <= 0) break;
    std::memcpy(w->client + r * w->cols, p->cells + cell_index(p, p->view_col, pr),
                static_cast<size_t>(n) * sizeof(uint16_t));
  }
  if (w->level) win_refresh(w);
}

// A cell written into the pad reaches the window when it lies in the view,
// and the screen when the window is shown and owns that screen cell.
void sync_cell(Pad* p, int col, int row) {
  Window* w = p->window;
  if (!w) return;
  const int c = col - p->view_col;
  const int r = row - p->view_row;
  if (c < 0 || r < 0 || c >= w->client_cols || r >= w->client_rows) return;
  const uint16_t cell = p->cells[cell_index(p, col, row)];
  w->client[r * w->cols + c] = cell;
  if (!w->level) return;
  const int sc = w->left + client_left(w) + c;
  const int sr = w->top + client_top(w) + r;
  if (sc < 0 || sr < 0 || sc >= kOwnerMapCols || sr >= kOwnerMapRows) return;
  if (win_owner_map[sr * kOwnerMapCols + sc] == w->slot) scr_put_cell(sc, sr, cell);
}

void write_cell(Pad* p, int col, int row, int fg, int bg, int ch) {
  p->cells[cell_index(p, col, row)] = scr_make_cell(ch, scr_attr(fg, bg));
  sync_cell(p, col, row);
}

// Writes ch at the cursor and advances it, to the next row after the last
// column; after the last cell the cursor stands below the pad.
int put_raw(Pad* p, int fg, int bg, int ch) {
  if (p->cur_col >= p->cols || p->cur_row >= p->rows) return -1;
  write_cell(p, p->cur_col, p->cur_row, fg, bg, ch);
  if (++p->cur_col >= p->cols) {
    p->cur_col = 0;
    ++p->cur_row;
  }
  Window* w = p->window;
  if (w && w->level) {
    const int c = p->cur_col - p->view_col;
    const int r = p->cur_row - p->view_row;
    if (c >= 0 && r >= 0 && c < w->client_cols && r < w->client_rows) win_gotoxy(w, c, r);
  }
  return 0;
}

// Moves the cursor to column col of the next row; -1 below the last row.
int next_row(Pad* p, int col) {
  if (p->cur_row + 1 >= p->rows) return -1;
  ++p->cur_row;
  p->cur_col = static_cast<uint16_t>(col);
  return 0;
}

int back_space(Pad* p, int fg, int bg) {
  int col = p->cur_col;
  int row = p->cur_row;
  if (col == 0) {
    if (row == 0) return -1;
    --row;
    col = p->cols - 1;
  } else {
    --col;
  }
  p->cur_col = static_cast<uint16_t>(col);
  p->cur_row = static_cast<uint16_t>(row);
  write_cell(p, col, row, fg, bg, p->tty->backspace == kPadBackspaceErase ? ' ' : kBackspace);
  return 0;
}

int line_feed(Pad* p) {
  switch (p->tty->newline) {
    case 0: return next_row(p, p->cur_col);
    case 6: return next_row(p, 0);
    case 8: return 0;
    default: return -1;
  }
}

int carriage_return(Pad* p) {
  switch (p->tty->newline) {
    case 0: p->cur_col = 0; return 0;
    case 2: return next_row(p, 0);
    case 8: return 0;
    default: return -1;
  }
}

void pad_detach(Pad* p) {
  if (p) p->window = nullptr;
}

// win_scroll on a window with a pad: the view moves by lines, never before
// the first row nor so far that the client area would run past the last.
int pad_scroll_view(Window* w, int lines) {
  Pad* p = w->pad;
  if (!p) return 0;
  long long top = static_cast<long long>(p->view_row) + lines;
  const long long last = static_cast<long long>(p->rows) - w->client_rows;
  if (top > last) top = last;
  if (top < 0) top = 0;
  p->view_row = static_cast<uint16_t>(top);
  show_view(p);
  return p->view_row;
}

// One cell at an exact position (no centring); -1 outside the pad.
int put_at(Pad* p, int col, int row, int fg, int bg, int ch) {
  if (col < 0 || row < 0 || col >= p->cols || row >= p->rows) return -1;
  write_cell(p, col, row, fg, bg, ch & 0xFF);
  return 0;
}

}  // namespace

int pad_create(Pad** pp, int cols, int rows) {
  if (!pp) return kPadNoRecord;
  *pp = nullptr;
  int slot = 1;
  while (slot < kPadSlots && pad_slots[slot]) ++slot;
  if (slot >= kPadSlots) return kPadNoSlot;
  Pad* p = new (std::nothrow) Pad();
  if (!p) return kPadNoRecord;
  if (cols < 1 || rows < 1 || cols > 0xFFFF || rows > 0xFFFF) {
    delete p;
    return kPadNoCells;
  }
  p->cells = new (std::nothrow) uint16_t[static_cast<size_t>(cols) * static_cast<size_t>(rows)]();
  if (!p->cells) {
    delete p;
    return kPadNoCells;
  }
  p->cols = static_cast<uint16_t>(cols);
  p->rows = static_cast<uint16_t>(rows);
  p->slot = static_cast<int16_t>(slot);
  pad_slots[slot] = p;
  *pp = p;
  return slot;
}

int pad_free(Pad** pp) {
  if (!pp || !*pp) return -1;
  Pad* p = *pp;
  if (p->slot > 0 && p->slot < kPadSlots && pad_slots[p->slot] == p) pad_slots[p->slot] = nullptr;
  if (p->window && p->window->pad == p) p->window->pad = nullptr;
  delete[] p->cells;
  delete p;
  *pp = nullptr;
  return 0;
}

int pad_clear(Pad* p, ColourPair* pair, int fg, int bg, int ch) {
  if (!p) return -1;
  win_clear_colours(pair, p->colours, &fg, &bg, &ch);
  if (pair) p->colours = pair;
  const uint16_t cell = scr_make_cell(ch, scr_attr(fg, bg));
  const size_t n = static_cast<size_t>(p->cols) * p->rows;
  for (size_t i = 0; i < n; ++i) p->cells[i] = cell;
  show_view(p);
  return 0;
}

int pad_putc(Pad* p, int fg, int bg, int ch) {
  if (!p || !p->tty) return -1;
  if (p->cur_col >= p->cols || p->cur_row >= p->rows) return -1;
  ch &= 0xFF;
  const TeletypeMode* t = p->tty;
  if (!t->raw) {
    if (ch == kBackspace) return back_space(p, fg, bg);
    if (ch == kTab && t->tab_width > 0) {
      for (int i = 0; i < t->tab_width; ++i)
        if (put_raw(p, fg, bg, ' ') < 0) return -1;
      return 0;
    }
    if (ch == kLineFeed) return line_feed(p);
    if (ch == kCarriageReturn) return carriage_return(p);
    if (ch < 32 && ch != kTab && !t->show_ctl[ch]) return 0;
    if (ch == kDelete && !t->show_del) return 0;
    if (t->letter_case == kPadUpperCase && ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    if (t->letter_case == kPadLowerCase && ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  }
  return put_raw(p, fg, bg, ch);
}

int pad_puts(Pad* p, int fg, int bg, const char* text) {
  if (!p || !text) return -1;
  for (; *text; ++text)
    if (pad_putc(p, fg, bg, static_cast<unsigned char>(*text)) < 0) return -1;
  return 0;
}

int pad_printf(Pad* p, int fg, int bg, const char* format, ...) {
  char buffer[kTextFormatBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
  va_end(args);
  return pad_puts(p, fg, bg, buffer);
}

int pad_put_at(Pad* p, int col, int row, int fg, int bg, int ch) {
  if (!p) return -1;
  if (col == -1) col = (p->cols - 1) / 2;
  if (row == -1) row = (p->rows - 1) / 2;
  return put_at(p, col, row, fg, bg, ch);
}

int pad_puts_at(Pad* p, int col, int row, int fg, int bg, const char* text) {
  if (!p || !text) return -1;
  const int len = static_cast<int>(std::strlen(text));
  if (col == -1) col = (p->cols - len) / 2;
  if (row == -1) row = (p->rows - 1) / 2;
  for (int i = 0; i < len; ++i)
    if (put_at(p, col + i, row, fg, bg, static_cast<unsigned char>(text[i])) < 0) return -1;
  return 0;
}

int win_attach_pad(Window* w, Pad* p, int c0, int r0) {
  if (!w || !p || c0 < 0 || r0 < 0 || c0 >= p->cols || r0 >= p->rows) return -1;
  if (w->pad && w->pad != p) w->pad->window = nullptr;
  if (p->window && p->window != w) p->window->pad = nullptr;
  win_pad_scroll_hook = pad_scroll_view;
  win_pad_detach_hook = pad_detach;
  w->pad = p;
  p->window = w;
  p->view_col = static_cast<uint16_t>(c0);
  p->view_row = static_cast<uint16_t>(r0);
  show_view(p);
  return 0;
}
