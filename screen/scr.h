// The bottom layer of the text screen: screen geometry, the colour numbers the
// application uses, and the primitive cell, clear, cursor and blink
// operations everything above is built on. Any screen/ or application file
// may include it; it owns no memory callers see.
#pragma once

#include <cstdint>

// ---- screen state (set by scr_init) ---------------------------------------
extern int scr_cols;        // columns of the text screen (80)
extern int scr_rows;        // rows of the text screen (25)
extern int scr_row_bytes;   // bytes per screen row, scr_cols * 2
extern int scr_mono;        // 1 on a monochrome display (never on a terminal)
extern int scr_out_bios;    // cell-by-cell output mode flag; always 0 here
extern int scr_out_snow;    // retrace-waiting output mode flag; always 0 here
extern int scr_blink;       // 1: attribute bit 7 blinks; 0: bright background
extern int scr_display_on;  // 1 while the display is enabled
extern int scr_shape_now;   // cursor shape: start line * 256 + end line; 0 = hidden

// The cursor shape a colour text screen starts with (lines 6 to 7).
constexpr int kScrDefaultShape = 0x0607;
// The one video mode the program runs in: 80 x 25 colour text.
constexpr int kScrModeColourText = 3;

// ---- colour variables -----------------------------------------------------
// The application never passes literal colour numbers, only these; on a
// monochrome display the dark colours become black and the light ones grey.
extern int clr_black, clr_blue, clr_green, clr_cyan, clr_red, clr_magenta, clr_brown, clr_lightgrey;
extern int clr_darkgrey, clr_lightblue, clr_lightgreen, clr_lightcyan, clr_lightred, clr_lightmagenta,
    clr_yellow, clr_white;
extern int clr_blink;   // 128: the blink bit of an attribute
extern int clr_bright;  // 8: the intensity bit of a colour

// Sets the colour variables for the display scr_mono describes.
void scr_colours_init();

// ---- operations -----------------------------------------------------------
// Opens the terminal as an 80 x 25 colour text screen, remembers the state to
// restore and sets the colour variables. Returns the video mode (3), or -1
// when the terminal cannot be used.
int scr_init();
// Puts the cursor back as it was found and hands the terminal back.
void scr_restore();
// -1 reads the current mode and geometry; a mode number asks for that mode.
// Returns the mode, or -1 for a mode the terminal cannot show (only the 80 x
// 25 colour text mode 3 exists here).
int scr_set_mode(int mode);
// Every cell becomes a space with attribute fg + 16 * bg.
void scr_clear(int fg, int bg);
// 1: attribute bit 7 blinks; 0: it selects one of 16 background colours.
void scr_set_blink(int on);
// 0 hides the cursor, remembering its shape (-1 when it was already hidden,
// else 0); 1 shows it with the remembered shape, or the start-up shape.
int scr_cursor(int on);
// Sets the cursor's scan lines; start = end = 0 hides it. force has no effect
// on a terminal (it suppressed the adapters' cursor emulation).
void scr_cursor_shape(int start, int end, int force);
// Moves the hardware cursor (0-based).
void scr_gotoxy(int col, int row);
// Enables or blanks the display; only the bookkeeping exists on a terminal.
void scr_display(int on);

// ---- cells ----------------------------------------------------------------
// A cell: character (code page 437) in the low byte, attribute in the high.
constexpr uint16_t scr_make_cell(int ch, int attr) {
  return static_cast<uint16_t>((ch & 0xFF) | ((attr & 0xFF) << 8));
}
constexpr int scr_attr(int fg, int bg) { return (fg + 16 * bg) & 0xFF; }

// The cell writer: one cell at screen (col, row); off-screen cells are dropped.
void scr_put_cell(int col, int row, uint16_t cell);
// The row writer: count cells of one row from (col, row) rightward; cells
// past either edge are dropped.
void scr_put_cells(int col, int row, const uint16_t* cells, int count);
// The cell on the screen at (col, row); 0 off the screen.
uint16_t scr_get_cell(int col, int row);
