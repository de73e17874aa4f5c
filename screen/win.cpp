// The window manager: slots, stacking levels, the ownership map and the
// operations that create, show, hide, decorate, clear and scroll windows.
// Every change to a shown window's buffer goes to the screen at once, so the
// screen always equals the composition of the shown windows.
#include "screen/win.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

#include "screen/scr.h"

// Indexed by slot number. Entry 0 stays empty because 0 in the ownership map means that nobody
// owns the cell.
Window* win_slots[kWinSlots];
// Indexed by level, 1 in front. The backdrop is entered twice: at kWinBackdropLevel and right
// behind the deepest ordinary window.
Window* win_levels[kWinLevels];
// The deepest level an ordinary window occupies, 0 when none is shown; levels in front of it may
// be empty.
int win_depth = 0;
// For each screen cell, the slot of the frontmost window that covers it. copy_rows relies on it to
// keep covered cells off the screen.
uint8_t win_owner_map[kOwnerMapCols * kOwnerMapRows];

// Takes over win_scroll for a window with a pad; while it is null such a scroll does nothing and
// returns 0.
WinPadScrollHook win_pad_scroll_hook = nullptr;
WinPadDetachHook win_pad_detach_hook = nullptr;

namespace {

constexpr int kMaxOrdinaryLevel = 254;

// The part of the screen the map covers.
int map_cols() { return scr_cols < kOwnerMapCols ? scr_cols : kOwnerMapCols; }
int map_rows() { return scr_rows < kOwnerMapRows ? scr_rows : kOwnerMapRows; }

// Has no range check: callers test on_map first or loop within map_cols and map_rows.
uint8_t& owner_at(int col, int row) { return win_owner_map[row * kOwnerMapCols + col]; }

bool on_map(int col, int row) { return col >= 0 && col < map_cols() && row >= 0 && row < map_rows(); }

Window* backdrop() { return win_levels[kWinBackdropLevel]; }

// The two outer corners of a drop shadow let the window below show through.
bool transparent_corner(const Window* w, int col, int row) {
  // With side 4 the shadow runs along the bottom and the right, so the top-right and bottom-left
  // corners stay open.
  switch (w->shadow_side) {
    case 1:
    case 4:
      return (col == w->right && row == w->top) || (col == w->left && row == w->bottom);
    case 2:
    case 3:
      return (col == w->left && row == w->top) || (col == w->right && row == w->bottom);
    default:
      return false;
  }
}

// Writes the slot of the window at level into every map cell it covers.
void paint_level(int level) {
  const Window* w = win_levels[level];
  if (!w) return;
  for (int r = w->top; r <= w->bottom; ++r) {
    for (int c = w->left; c <= w->right; ++c) {
      // A skipped cell keeps the owner a deeper level gave it, which is what makes the shadow's
      // corners transparent.
      if (!on_map(c, r) || transparent_corner(w, c, r)) continue;
      owner_at(c, r) = static_cast<uint8_t>(w->slot);
    }
  }
}

// Paints levels from (deepest) down to to (front), in that order.
void paint_levels(int from, int to) {
  if (from > kWinBackdropLevel) from = kWinBackdropLevel;
  // Later levels overwrite earlier ones, so the front window must be painted last to win the
  // shared cells.
  for (int level = from; level >= to; --level) paint_level(level);
}

// Copies window rows [first, last] to the screen, each cell only where the
// window owns it; an unshadowed front window owns all of its cells.
void copy_rows(const Window* w, int first, int last) {
  if (!w || w->level == 0) return;
  if (first < 0) first = 0;
  if (last >= w->rows) last = w->rows - 1;
  // Nothing lies in front of level 1, and without a shadow it has no open corners, so the map need
  // not be consulted.
  const bool owns_all = w->level == 1 && w->shadow_side == 0;
  for (int r = first; r <= last; ++r) {
    const int sr = w->top + r;
    if (sr < 0 || sr >= map_rows()) continue;
    const uint16_t* src = w->cells + r * w->cols;
    if (owns_all) {
      scr_put_cells(w->left, sr, src, w->cols);
      continue;
    }
    int run = -1;  // first window column of the current run of owned cells
    // Goes one step past the last column, where owned is false, so a run that reaches the right
    // edge is still written. In a 10 column window covered at columns 4 to 6, the runs are 4 cells
    // from 0 and 3 cells from 7.
    for (int c = 0; c <= w->cols; ++c) {
      const int sc = w->left + c;
      const bool owned = c < w->cols && on_map(sc, sr) && owner_at(sc, sr) == w->slot;
      if (owned && run < 0) run = c;
      if (!owned && run >= 0) {
        scr_put_cells(w->left + run, sr, src + run, c - run);
        run = -1;
      }
    }
  }
}

void repaint_if_shown(const Window* w) {
  if (w->level) copy_rows(w, 0, w->rows - 1);
}

// Forgets every map cell the window owns (the screen is left as it is).
void unpaint(const Window* w) {
  for (int r = 0; r < map_rows(); ++r)
    for (int c = 0; c < map_cols(); ++c)
      if (owner_at(c, r) == w->slot) owner_at(c, r) = 0;
}

// Removes both entries of the backdrop from the level table.
void drop_backdrop_entries(const Window* w) {
  for (Window*& entry : win_levels)
    if (entry == w) entry = nullptr;
}

// Fills n cells from dst with cell.
void fill_cells(uint16_t* dst, int n, uint16_t cell) {
  for (int i = 0; i < n; ++i) dst[i] = cell;
}

// Rows are w->cols apart, not client_cols, because the client area is a part of the window's full
// buffer.
uint16_t* client_row(Window* w, int r) { return w->client + r * w->cols; }

}  // namespace

int win_create(Window** pw, int cols, int rows) {
  // Cleared first, so every later failure leaves the caller with a null pointer.
  if (pw) *pw = nullptr;
  if (!pw) return kWinNoRecord;
  int slot = 1;
  while (slot < kWinSlots && win_slots[slot]) ++slot;
  if (slot >= kWinSlots) return kWinNoSlot;
  Window* w = new (std::nothrow) Window();
  if (!w) return kWinNoRecord;
  // Checked before the casts below, since the size is stored in 16 bits.
  if (cols < 1 || rows < 1 || cols > 0xFFFF || rows > 0xFFFF) {
    delete w;
    return kWinNoCells;
  }
  w->cells = new (std::nothrow) uint16_t[static_cast<size_t>(cols) * static_cast<size_t>(rows)]();
  if (!w->cells) {
    delete w;
    return kWinNoCells;
  }
  w->cols = static_cast<uint16_t>(cols);
  w->rows = static_cast<uint16_t>(rows);
  // The client area is the whole window until win_shadow or win_border shrinks it.
  w->client = w->cells;
  w->client_cols = static_cast<int16_t>(cols);
  w->client_rows = static_cast<int16_t>(rows);
  w->slot = static_cast<int16_t>(slot);
  // Entered only after both allocations succeeded, so no failure path has a slot to give back.
  win_slots[slot] = w;
  *pw = w;
  return slot;
}

int win_destroy(Window** pw) {
  if (!pw || !*pw) return -1;
  Window* w = *pw;
  if (w->level == kWinBackdropLevel) {
    // The backdrop is released, not hidden: the screen keeps its cells.
    drop_backdrop_entries(w);
    // The map must not keep the slot, because a later win_create may hand the same number to
    // another window.
    unpaint(w);
    w->level = 0;
  } else if (w->level) {
    // Must come before the memory is released: it takes the window out of the level table and the
    // map and redraws what it covered.
    win_hide(w);
  }
  if (w->slot > 0 && w->slot < kWinSlots && win_slots[w->slot] == w) win_slots[w->slot] = nullptr;
  if (w->pad) {
    // Called while the window still exists, so the pad can be parted from it before the pointer
    // dies.
    if (win_pad_detach_hook) win_pad_detach_hook(w->pad);
    w->pad = nullptr;
  }
  // Releases cells and not client, which may point inside the same block. The colour, border and
  // shadow records are not freed here.
  delete[] w->cells;
  delete w;
  *pw = nullptr;
  return 0;
}

int win_show(Window* w, int col, int row, int level) {
  // A window already shown is refused; to move it or change its level, hide it first.
  if (!w || w->level) return -1;
  if (level < 1 || level > kWinBackdropLevel) return -1;
  if (level == kWinBackdropLevel && backdrop()) return -1;
  if (col == -1) col = (scr_cols - w->cols) / 2;
  if (row == -1) row = (scr_rows - w->rows) / 2;

  if (level == kWinBackdropLevel) {
    // This second entry lets win_hide repaint from win_depth + 1 and still reach the backdrop.
    win_levels[win_depth + 1] = w;
    win_levels[kWinBackdropLevel] = w;
  } else if (level > win_depth) {
    // The backdrop's second entry moves behind the new deepest level. With win_depth 2 and level
    // 5, entry 3 is cleared, entry 6 gets the backdrop, and levels 3 and 4 stay empty.
    if (Window* b = backdrop()) {
      win_levels[win_depth + 1] = nullptr;
      win_levels[level + 1] = b;
    }
    win_depth = level;
  } else if (win_levels[level]) {
    // Make room: push the windows from level back to the first empty level.
    int empty = level;
    while (empty <= win_depth && win_levels[empty]) ++empty;
    // No level is free; nothing has been moved yet, so the tables stay as they were.
    if (empty > kMaxOrdinaryLevel) return -1;
    // Runs from the back so no entry is overwritten before it is copied. With levels 1 and 2 taken
    // and 3 empty, showing at 1 moves 2 to 3, then 1 to 2, and leaves level 4 alone.
    for (int k = empty; k > level; --k) {
      win_levels[k] = win_levels[k - 1];
      win_levels[k]->level = static_cast<int16_t>(k);
    }
    // The shift ran into the backdrop's second entry, so the stack grows by one and that entry is
    // written again behind it.
    if (empty == win_depth + 1) {
      ++win_depth;
      if (Window* b = backdrop()) win_levels[win_depth + 1] = b;
    }
  }

  w->left = static_cast<int16_t>(col);
  w->top = static_cast<int16_t>(row);
  // Right and bottom are inclusive: 40 columns at column 20 end at 59.
  w->right = static_cast<int16_t>(col + w->cols - 1);
  w->bottom = static_cast<int16_t>(row + w->rows - 1);
  w->screen_offset = static_cast<uint16_t>(row * scr_row_bytes + col * 2);
  if (level == kWinBackdropLevel) {
    w->level = kWinBackdropLevel;
    paint_levels(kWinBackdropLevel, 1);
  } else {
    win_levels[level] = w;
    w->level = static_cast<int16_t>(level);
    // Showing a window only adds cover, so windows further back need no repainting in the map;
    // those in front must reclaim their cells.
    paint_levels(level + 1, 1);
  }
  win_refresh(w);
  return 0;
}

int win_hide(Window* w) {
  if (!w || w->level == 0) return -1;
  const int level = w->level;
  if (level == kWinBackdropLevel) {
    drop_backdrop_entries(w);
  } else {
    // Everything behind moves one level forward, the backdrop's entry too.
    const int last = win_depth + 1;
    for (int k = level + 1; k <= last && k <= kMaxOrdinaryLevel; ++k) {
      win_levels[k - 1] = win_levels[k];
      // The backdrop's second entry moves forward too, but its own level stays kWinBackdropLevel.
      if (win_levels[k - 1] && win_levels[k - 1]->level != kWinBackdropLevel)
        win_levels[k - 1]->level = static_cast<int16_t>(k - 1);
    }
    if (last <= kMaxOrdinaryLevel)
      win_levels[last] = nullptr;
    else
      win_levels[kMaxOrdinaryLevel] = backdrop();
    // Hiding level 2 of 3 moves level 3 to 2 and the backdrop's entry from 4 to 3, leaving
    // win_depth 2.
    --win_depth;
    // Empty levels at the back are not "in use": keep win_depth the deepest
    // occupied level (0 when none is shown), with the backdrop right behind.
    while (win_depth > 0 && (!win_levels[win_depth] || win_levels[win_depth] == backdrop())) {
      if (win_levels[win_depth] == backdrop()) win_levels[win_depth] = nullptr;
      --win_depth;
    }
    if (Window* b = backdrop()) {
      // The backdrop's second entry sits only right behind the deepest
      // window (hiding at level 254 left one there).
      for (int k = win_depth + 2; k <= kMaxOrdinaryLevel; ++k)
        if (win_levels[k] == b) win_levels[k] = nullptr;
      win_levels[win_depth + 1] = b;
    }
  }
  w->level = 0;
  // The map does not record what lay beneath the hidden window, so it is rebuilt from nothing,
  // back to front.
  std::memset(win_owner_map, 0, sizeof win_owner_map);
  paint_levels(win_depth + 1, 1);

  // Uncovered cells come from their new owners; a cell nobody owns stays.
  uint16_t row_cells[kOwnerMapCols];
  for (int sr = w->top; sr <= w->bottom; ++sr) {
    if (sr < 0 || sr >= map_rows()) continue;
    const int c0 = w->left < 0 ? 0 : w->left;
    const int c1 = w->right >= map_cols() ? map_cols() - 1 : w->right;
    // The window lies wholly beside the screen in this row.
    if (c1 < c0) continue;
    for (int sc = c0; sc <= c1; ++sc) {
      const Window* o = win_slots[owner_at(sc, sr)];
      // The screen position is turned into one inside the owner: for an owner at column 10, row 5,
      // screen cell (12, 6) is its column 2, row 1.
      row_cells[sc - c0] = (owner_at(sc, sr) && o)
                               ? o->cells[(sr - o->top) * o->cols + (sc - o->left)]
                               : scr_get_cell(sc, sr);
    }
    scr_put_cells(c0, sr, row_cells, c1 - c0 + 1);
  }
  return 0;
}

int win_refresh(Window* w) {
  if (!w || w->level == 0) return -1;
  copy_rows(w, 0, w->rows - 1);
  return 0;
}

int win_paint_row(Window* w, int row) {
  if (!w || w->level == 0 || row < 0 || row >= w->rows) return -1;
  copy_rows(w, row, row);
  return 0;
}

void win_clear_colours(ColourPair* pair, const ColourPair* current, int* fg, int* bg, int* ch) {
  // A given pair takes precedence over the current one, and only the given pair is written back.
  // With a pair of 7 on 1, fg -1 and bg 4, the result is 7 on 4 and the pair then holds 7 and 4.
  const ColourPair* from = pair ? pair : current;
  if (*fg == -1) *fg = from ? from->fg : 7;
  if (*bg == -1) *bg = from ? from->bg : 0;
  if (*ch == -1) *ch = ' ';
  if (pair) {
    pair->fg = static_cast<int16_t>(*fg);
    pair->bg = static_cast<int16_t>(*bg);
  }
}

int win_clear(Window* w, ColourPair* pair, int fg, int bg, int ch) {
  if (!w) return -1;
  win_clear_colours(pair, w->colours, &fg, &bg, &ch);
  // The window keeps the pointer and win_recolour writes through it, so the pair must stay valid
  // as long as the window uses it.
  if (pair) w->colours = pair;
  const uint16_t cell = scr_make_cell(ch, scr_attr(fg, bg));
  for (int r = 0; r < w->client_rows; ++r) fill_cells(client_row(w, r), w->client_cols, cell);
  repaint_if_shown(w);
  return 0;
}

int win_recolour(Window* w, int fg, int bg) {
  if (!w) return -1;
  // Foreground 15 on background 1 gives attribute 0x1F, so a cell 0x0741 becomes 0x1F41: the
  // character stays, the colours change.
  const uint16_t attr = static_cast<uint16_t>(scr_attr(fg, bg) << 8);
  for (int r = 0; r < w->client_rows; ++r) {
    uint16_t* cells = client_row(w, r);
    for (int c = 0; c < w->client_cols; ++c) cells[c] = static_cast<uint16_t>((cells[c] & 0xFF) | attr);
  }
  if (w->colours) {
    w->colours->fg = static_cast<int16_t>(fg);
    w->colours->bg = static_cast<int16_t>(bg);
  }
  repaint_if_shown(w);
  return 0;
}

int win_border(Window* w, BorderStyle* style, int hstyle, int vstyle, int fg, int bg) {
  if (!w) return -1;
  if (hstyle == -1) hstyle = style ? style->hstyle : 'S';
  if (vstyle == -1) vstyle = style ? style->vstyle : 'S';
  if (fg == -1) fg = style ? style->fg : 7;
  if (bg == -1) bg = style ? style->bg : 0;

  auto upper = [](int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; };
  const int h = upper(hstyle);
  const int v = upper(vstyle);
  // top-left, horizontal, top-right, vertical, bottom-right, bottom-left
  unsigned char chars[6] = {};
  auto set = [&chars](std::initializer_list<unsigned char> six) { std::copy(six.begin(), six.end(), chars); };
  if (h == 'S' || h == 'D') {
    // A line style cannot be combined with a literal character; this returns before any cell is
    // changed.
    if (v != 'S' && v != 'D') return -1;
    if (h == 'S' && v == 'S') set({218, 196, 191, 179, 217, 192});
    if (h == 'S' && v == 'D') set({214, 196, 183, 186, 189, 211});
    if (h == 'D' && v == 'S') set({213, 205, 184, 179, 190, 212});
    if (h == 'D' && v == 'D') set({201, 205, 187, 186, 188, 200});
  } else {
    // Literal characters come from the arguments as given, not from the upper-cased copies, so 'x'
    // draws a small x.
    const auto hc = static_cast<unsigned char>(hstyle);
    const auto vc = static_cast<unsigned char>(vstyle);
    set({hc, hc, hc, vc, hc, hc});
  }

  // The frame rings the area a shadow leaves (or the whole window).
  const int side = w->shadow_side;
  const int x0 = (side == 1 || side == 3) ? 1 : 0;
  const int y0 = (side == 1 || side == 2) ? 1 : 0;
  const int fw = side ? w->cols - 1 : w->cols;
  const int fh = side ? w->rows - 1 : w->rows;
  // The four corners need two columns and two rows of their own.
  if (fw < 2 || fh < 2) return -1;

  const int attr = scr_attr(fg, bg);
  auto put = [&](int c, int r, unsigned char ch) { w->cells[(y0 + r) * w->cols + x0 + c] = scr_make_cell(ch, attr); };
  put(0, 0, chars[0]);
  put(fw - 1, 0, chars[2]);
  put(fw - 1, fh - 1, chars[4]);
  put(0, fh - 1, chars[5]);
  for (int c = 1; c < fw - 1; ++c) {
    put(c, 0, chars[1]);
    put(c, fh - 1, chars[1]);
  }
  for (int r = 1; r < fh - 1; ++r) {
    put(0, r, chars[3]);
    put(fw - 1, r, chars[3]);
  }

  // Computed from cells, not from the previous client area. A 20 x 10 window with shadow side 4
  // has a 19 x 9 frame and a 17 x 7 client area.
  w->client = w->cells + (y0 + 1) * w->cols + x0 + 1;
  w->client_cols = static_cast<int16_t>(fw - 2);
  w->client_rows = static_cast<int16_t>(fh - 2);
  w->frame_width = static_cast<int16_t>(w->frame_width + 2);
  w->bordered = 1;
  if (style) {
    style->fg = static_cast<int16_t>(fg);
    style->bg = static_cast<int16_t>(bg);
    style->hstyle = static_cast<int16_t>(hstyle);
    style->vstyle = static_cast<int16_t>(vstyle);
    w->border = style;
  }
  repaint_if_shown(w);
  return 0;
}

int win_shadow(Window* w, ShadowStyle* style, int side, int attr, int ch) {
  if (!w) return -1;
  if (side == -1) side = style ? style->side : 4;
  if (attr == -1) attr = style ? style->attr : 0;
  if (ch == -1) ch = ' ';
  // At least 2 x 2 is needed, so that one client row and column remain after the shadow takes its
  // own.
  if (side < 1 || side > 4 || w->client_cols < 2 || w->client_rows < 2) return -1;

  const uint16_t cell = scr_make_cell(ch, attr);
  const int cols = w->client_cols;
  const int rows = w->client_rows;
  // The shadow row: the client's top (sides 1, 2) or bottom row (3, 4).
  uint16_t* srow = client_row(w, (side <= 2) ? 0 : rows - 1) + ((side == 2 || side == 4) ? 1 : 0);
  // One cell short of the full width, which leaves an outer corner of the shadow unfilled. The
  // shadow is cut from the current client area, so win_border should follow this call for the
  // frame to lie inside the shadow.
  fill_cells(srow, cols - 1, cell);
  // The shadow column: the client's left (sides 1, 3) or right column (2, 4).
  const int scol = (side == 1 || side == 3) ? 0 : cols - 1;
  for (int r = 0; r < rows - 1; ++r) client_row(w, r)[scol] = cell;

  // A shadow at the top or left pushes the client's first cell inward; at the bottom or right only
  // the size shrinks.
  if (side <= 2) w->client += w->cols;
  if (side == 1 || side == 3) w->client += 1;
  w->client_cols = static_cast<int16_t>(cols - 1);
  w->client_rows = static_cast<int16_t>(rows - 1);
  w->frame_width = static_cast<int16_t>(w->frame_width + 1);
  w->shadow_side = static_cast<int16_t>(side);
  if (style) {
    style->side = static_cast<int16_t>(side);
    style->attr = static_cast<int16_t>(attr);
    style->ch = static_cast<int16_t>(ch);
    w->shadow = style;
  }
  repaint_if_shown(w);
  return 0;
}

int win_scroll(Window* w, int lines, int fg, int bg) {
  if (!w) return -1;
  if (w->pad) return win_pad_scroll_hook ? win_pad_scroll_hook(w, lines) : 0;

  // scr_cursor (0) returns -1 when the cursor was already hidden, and then it is not switched on
  // afterwards.
  const bool cursor_was_on = scr_cursor(0) == 0;
  const int n = w->client_rows;
  const int width = w->client_cols;
  const uint16_t blank = scr_make_cell(' ', scr_attr(fg, bg));
  const size_t row_bytes = static_cast<size_t>(width) * sizeof(uint16_t);
  if (lines > 0) {
    if (lines > n) lines = n;
    // Works downward so each source row is read before it is overwritten. Scrolling 10 rows by 3
    // copies rows 3 to 9 into 0 to 6 and blanks 7 to 9.
    for (int r = 0; r < n - lines; ++r) std::memmove(client_row(w, r), client_row(w, r + lines), row_bytes);
    for (int r = n - lines; r < n; ++r) fill_cells(client_row(w, r), width, blank);
  } else if (lines < 0) {
    int k = -lines;
    if (k > n) k = n;
    // Moving the text down needs the opposite order, from the bottom up, for the same reason.
    for (int r = n - 1; r >= k; --r) std::memmove(client_row(w, r), client_row(w, r - k), row_bytes);
    for (int r = 0; r < k; ++r) fill_cells(client_row(w, r), width, blank);
  }
  repaint_if_shown(w);
  if (cursor_was_on) scr_cursor(1);
  return 0;
}

int win_gotoxy(Window* w, int col, int row) {
  if (!w) return -1;
  // The position is remembered for a hidden window too; the hardware cursor moves only when the
  // window is shown.
  w->cur_col = static_cast<int16_t>(col);
  w->cur_row = static_cast<int16_t>(row);
  if (w->level) {
    const int b = w->bordered ? 1 : 0;
    const int s1 = (w->shadow_side == 1 || w->shadow_side == 3) ? 1 : 0;
    const int s2 = (w->shadow_side == 1 || w->shadow_side == 2) ? 1 : 0;
    // Turns a client position into a screen position. With a border and shadow side 1 at column
    // 10, row 5, client (0, 0) is screen (12, 7).
    scr_gotoxy(w->left + col + b + s1, w->top + row + b + s2);
  }
  return 0;
}

int scr_capture(int cols, int rows) {
  // win_show accepts only one backdrop, so the old one goes first. Releasing it leaves the screen
  // unchanged, so the picture can still be read below.
  if (Window* old = backdrop()) win_destroy(&old);
  Window* w = nullptr;
  const int rc = win_create(&w, cols, rows);
  // Passes on win_create's error code, at which point there is no backdrop.
  if (rc < 1) return rc;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) w->cells[r * cols + c] = scr_get_cell(c, r);
  win_show(w, 0, 0, kWinBackdropLevel);
  return cols * rows;
}
