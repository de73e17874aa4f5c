// Screen primitives on the platform's cell grid. A terminal is always taken
// as an 80 x 25 colour text screen (mode 3); the adapter probing, palette and
// slow output modes of a PC display have no counterpart and are absent, but
// the flags the rest of the library reads exist (always 0).
#include "screen/scr.h"

#include "platform/notice.h"
#include "screen/text.h"
#include "terminal/platform.h"

int scr_cols = kScreenCols;
int scr_rows = kScreenRows;
int scr_row_bytes = kScreenCols * 2;
int scr_mono = 0;
int scr_out_bios = 0;
int scr_out_snow = 0;
int scr_blink = 1;
int scr_display_on = 1;
int scr_shape_now = kScrDefaultShape;

// Colour values until scr_init runs (the colour display's).
int clr_black = 0, clr_blue = 1, clr_green = 2, clr_cyan = 3, clr_red = 4, clr_magenta = 5, clr_brown = 6,
    clr_lightgrey = 7;
int clr_darkgrey = 8, clr_lightblue = 9, clr_lightgreen = 10, clr_lightcyan = 11, clr_lightred = 12,
    clr_lightmagenta = 13, clr_yellow = 14, clr_white = 15;
int clr_blink = 128;
int clr_bright = 8;

namespace {

// State found at start, put back by scr_restore.
int g_saved_shape = kScrDefaultShape;
int g_mode = kScrModeColourText;
// The shape scr_cursor (0) remembered; 0 for none.
int g_remembered_shape = 0;
// Whether scr_init opened the platform screen (scr_restore closes it once).
bool g_open = false;

struct ColourRow {
  int* var;
  int colour;
  int mono;
};

const ColourRow kColourTable[] = {
    {&clr_black, 0, 0},         {&clr_blue, 1, 0},          {&clr_green, 2, 0},
    {&clr_cyan, 3, 0},          {&clr_red, 4, 0},           {&clr_magenta, 5, 0},
    {&clr_brown, 6, 0},         {&clr_lightgrey, 7, 7},     {&clr_darkgrey, 8, 7},
    {&clr_lightblue, 9, 7},     {&clr_lightgreen, 10, 7},   {&clr_lightcyan, 11, 7},
    {&clr_lightred, 12, 7},     {&clr_lightmagenta, 13, 7}, {&clr_yellow, 14, 7},
    {&clr_white, 15, 15},       {&clr_blink, 128, 128},     {&clr_bright, 8, 8},
};

}  // namespace

void scr_colours_init() {
  for (const ColourRow& row : kColourTable) *row.var = scr_mono ? row.mono : row.colour;
}

int scr_set_mode(int mode) {
  if (mode != -1 && mode != kScrModeColourText) return -1;
  g_mode = kScrModeColourText;
  scr_cols = kScreenCols;
  scr_rows = kScreenRows;
  scr_row_bytes = scr_cols * 2;
  return g_mode;
}

int scr_init() {
  if (plat_screen_open() != 0) return -1;
  g_open = true;
  plat_set_notice(msg_line);
  const int mode = scr_set_mode(-1);
  scr_display_on = 1;
  scr_blink = 1;
  scr_shape_now = kScrDefaultShape;
  g_saved_shape = kScrDefaultShape;
  g_remembered_shape = 0;
  scr_mono = (mode == 7 || mode == 15) ? 1 : 0;
  scr_out_bios = 0;
  scr_out_snow = 0;
  scr_colours_init();
  return mode;
}

void scr_restore() {
  scr_cursor_shape(g_saved_shape >> 8, g_saved_shape & 0xFF, 0);
  if (g_open) {
    plat_flush();
    plat_screen_close();
    g_open = false;
  }
}

void scr_clear(int fg, int bg) {
  uint16_t row[kScreenCols];
  const uint16_t cell = scr_make_cell(' ', scr_attr(fg, bg));
  for (uint16_t& c : row) c = cell;
  for (int r = 0; r < scr_rows; ++r) plat_put_cells(0, r, row, scr_cols);
}

void scr_set_blink(int on) {
  scr_blink = on ? 1 : 0;
  plat_set_blink(scr_blink);
}

void scr_cursor_shape(int start, int end, int /*force*/) {
  start &= 0xFF;
  end &= 0xFF;
  scr_shape_now = start * 256 + end;
  // Start line with bit 5 set is the invisible-cursor form as well.
  const bool hidden = (start == 0 && end == 0) || (start & 0x20);
  plat_cursor_visible(hidden ? 0 : 1);
}

int scr_cursor(int on) {
  if (!on) {
    if (scr_shape_now == 0) return -1;
    g_remembered_shape = scr_shape_now;
    scr_cursor_shape(0, 0, 0);
    return 0;
  }
  const int shape = g_remembered_shape ? g_remembered_shape : g_saved_shape;
  scr_cursor_shape(shape >> 8, shape & 0xFF, 0);
  return 0;
}

void scr_gotoxy(int col, int row) { plat_cursor_move(col, row); }

void scr_display(int on) { scr_display_on = on ? 1 : 0; }

void scr_put_cell(int col, int row, uint16_t cell) { scr_put_cells(col, row, &cell, 1); }

void scr_put_cells(int col, int row, const uint16_t* cells, int count) {
  if (!cells || row < 0 || row >= scr_rows || count <= 0 || col >= scr_cols) return;
  if (col < 0) {
    // Compared before adding, so no column however far left overflows.
    if (count <= -static_cast<long long>(col)) return;
    cells -= col;
    count += col;
    col = 0;
  }
  if (count > scr_cols - col) count = scr_cols - col;
  plat_put_cells(col, row, cells, count);
}

uint16_t scr_get_cell(int col, int row) {
  if (col < 0 || col >= scr_cols || row < 0 || row >= scr_rows) return 0;
  return plat_get_cell(col, row);
}
