// Overlapping text windows: each owns a cell buffer mirrored on the screen
// where no window in front covers it; an ownership map records which window
// shows in every screen cell. Callers own a Window* variable per window,
// filled by win_create and cleared by win_destroy; the style records a window
// points at (ColourPair, BorderStyle, ShadowStyle) stay the caller's.
#pragma once

#include <cstdint>

struct Pad;      // a scrollable virtual screen viewed through a window
struct MenuDef;  // the menu a window was built for (screen/menu.h)

// The colour pair last used to clear a client area.
struct ColourPair {
  int16_t fg;
  int16_t bg;
};

// A one-cell frame: colours and the horizontal and vertical line styles
// ('S' single, 'D' double, any other character drawn as itself).
struct BorderStyle {
  int16_t fg;
  int16_t bg;
  int16_t hstyle;
  int16_t vstyle;
};

// A drop shadow: side 1 top+left, 2 top+right, 3 bottom+left, 4 bottom+right;
// attr is the attribute byte itself, ch the shadow character.
struct ShadowStyle {
  int16_t side;
  int16_t attr;
  int16_t ch;
};

struct Window {
  uint16_t* cells;            // cols * rows cells, row-major
  uint16_t cols, rows;        // outer size, border and shadow included
  int16_t left, top;          // screen rectangle (inclusive), set by win_show
  int16_t right, bottom;
  uint16_t screen_offset;     // top * scr_row_bytes + left * 2
  int16_t level;              // stacking level while shown (1 = front); 0 = hidden
  int16_t slot;               // 1..254: slot table index, the value in the ownership map
  uint16_t* client;           // first client cell inside cells
  int16_t client_cols, client_rows;
  int16_t frame_width;        // +1 per shadow, +2 per border
  int16_t cur_col, cur_row;   // client-relative cursor; a menu's highlighted row
  ColourPair* colours;        // pair last used to clear, or null
  BorderStyle* border;        // border drawn last, or null
  ShadowStyle* shadow;        // shadow drawn last, or null
  Pad* pad;                   // attached pad, or null
  MenuDef* menu;              // set when built as a menu, else null
  // The window manager's own copy of what was drawn, so painting never
  // depends on a shared style record that another window may rewrite.
  int16_t shadow_side;        // side of the shadow drawn, 0 for none
  int16_t bordered;           // 1 once a border has been drawn
};

// ---- tables of the window manager ----------------------------------------
constexpr int kWinSlots = 255;      // entry 0 unused; slots 1..254
constexpr int kWinLevels = 256;     // level 1 front .. 254; 255 the backdrop
constexpr int kWinBackdropLevel = 255;
constexpr int kOwnerMapCols = 132;
constexpr int kOwnerMapRows = 50;

extern Window* win_slots[kWinSlots];
extern Window* win_levels[kWinLevels];
extern int win_depth;  // deepest ordinary level in use, 0 when none is shown
// Byte (row * kOwnerMapCols + col): the slot visible in that screen cell, 0 none.
extern uint8_t win_owner_map[kOwnerMapCols * kOwnerMapRows];

// Result codes of win_create (and menu_open).
constexpr int kWinNoRecord = -1;
constexpr int kWinNoCells = -2;
constexpr int kWinNoSlot = -3;

// ---- operations -----------------------------------------------------------
// Coordinates are 0-based, column before row; -1 means centred.
//
// Creates a hidden window of cols x rows zero cells in the lowest free slot.
// Returns the slot 1..254, or -1 / -2 (no memory) / -3 (no free slot).
int win_create(Window** w, int cols, int rows);
// Hides (except the backdrop, which is just released), detaches its pad,
// frees the window and empties *w. -1 when *w is null.
int win_destroy(Window** w);
// Places the window at (col, row) on level 1..255 and shows it. -1 when it is
// already shown (or no level is free).
int win_show(Window* w, int col, int row, int level);
// Removes the window and repaints the cells it covered from their owners.
// -1 when it is not shown.
int win_hide(Window* w);
// Copies every cell the window owns to the screen; -1 when hidden.
int win_refresh(Window* w);
// The same for one window row (relative to its top).
int win_paint_row(Window* w, int row);
// Fills the client area with ch (-1 space) in fg/bg; -1 colours come from the
// pair, which (when given) becomes the window's and receives what was used.
int win_clear(Window* w, ColourPair* pair, int fg, int bg, int ch);
// The colours and character of a clear, for windows and pads alike: fg / bg
// -1 come from pair, else from current (the pair last used), else 7 / 0; ch
// -1 is a space. A given pair receives the values used.
void win_clear_colours(ColourPair* pair, const ColourPair* current, int* fg, int* bg, int* ch);
// Sets the attribute of every client cell, keeping the characters.
int win_recolour(Window* w, int fg, int bg);
// Draws a one-cell frame and shrinks the client area; -1 arguments come from
// the style. -1 (nothing drawn) for 'S'/'D' with a vstyle neither 'S' nor 'D'.
int win_border(Window* w, BorderStyle* style, int hstyle, int vstyle, int fg, int bg);
// Draws a one-cell shadow along two sides and shrinks the client area by one
// column and one row. side/attr -1 come from the style; ch -1 is a space.
int win_shadow(Window* w, ShadowStyle* style, int side, int attr, int ch);
// Scrolls the client area up (lines > 0) or down (< 0), filling with spaces
// in fg/bg. With a pad attached it moves the pad view instead and returns
// the pad's first visible row; else 0.
int win_scroll(Window* w, int lines, int fg, int bg);
// Sets the client-relative cursor; moves the hardware cursor if shown.
int win_gotoxy(Window* w, int col, int row);
// Copies the screen into a new cols x rows window shown as the backdrop
// (replacing the previous one); returns the cells copied or a win_create code.
int scr_capture(int cols, int rows);

// ---- pad seam -------------------------------------------------------------
// The pad module installs these when it attaches a pad to a window (the
// window layer itself knows nothing of a pad's fields):
// win_scroll on a window with a pad calls the scroll hook, which moves the
// view by lines and returns the first visible pad row; win_destroy calls the
// detach hook to clear the pad's link back to the window.
using WinPadScrollHook = int (*)(Window* w, int lines);
using WinPadDetachHook = void (*)(Pad* p);
extern WinPadScrollHook win_pad_scroll_hook;
extern WinPadDetachHook win_pad_detach_hook;
