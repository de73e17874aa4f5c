// Pads: off-screen text pages of any size, written like a teletype from a
// cursor and shown through a window that acts as a viewport onto them
// (win_scroll on such a window moves the view, not the text). Any screen/ or
// application file may include it. Callers own a Pad* variable per pad,
// filled by pad_create and cleared by pad_free; the TeletypeMode and
// ColourPair records a pad points at stay the caller's.
#pragma once

#include <cstdint>

#include "screen/win.h"

// How pad_putc prints control characters and letters.
struct TeletypeMode {
  int16_t raw;          // non-zero: every character is a glyph, no control handling
  int16_t tab_width;    // a tab prints this many spaces; 0: the tab's glyph
  int16_t newline;      // line feed / carriage return rule (pad_putc)
  int16_t backspace;    // kPadBackspaceErase: erase with a space; else the glyph 8
  int16_t letter_case;  // kPadUpperCase, kPadLowerCase, other values: unchanged
  int16_t show_ctl[32]; // other control characters: 1 print the glyph, 0 swallow
  int16_t show_del;     // the same for character 127
};

constexpr int16_t kPadBackspaceErase = 0x5300;
constexpr int16_t kPadUpperCase = 21;
constexpr int16_t kPadLowerCase = 22;

struct Pad {
  uint16_t* cells;              // cols * rows cells, row-major
  uint16_t cols, rows;
  uint16_t view_col, view_row;  // pad cell shown in the window's top-left client cell
  int16_t slot;                 // 1..254 in pad_slots
  ColourPair* colours;          // pair last used to clear, or null
  Window* window;               // the window it is attached to, or null
  uint16_t cur_col, cur_row;    // teletype cursor (cur_row == rows: past the end)
  const TeletypeMode* tty;      // must be set before text is printed
};

// Pad slot table, apart from the windows': entry 0 unused, pads 1..254.
constexpr int kPadSlots = 255;
extern Pad* pad_slots[kPadSlots];

// Results of pad_create.
constexpr int kPadNoRecord = -1;
constexpr int kPadNoCells = -2;
constexpr int kPadNoSlot = -3;

// Creates a pad of cols x rows zero cells in the lowest free slot, cursor at
// (0, 0), no window, no teletype mode. Returns the slot 1..254, or -1 / -2
// (no memory; also -2 for a size outside 1..65535) / -3 (no free slot).
int pad_create(Pad** p, int cols, int rows);
// Empties its slot, detaches it from its window (whose pad becomes null),
// frees it and empties *p. -1 when *p is null.
int pad_free(Pad** p);
// Fills every cell with ch (-1 a space) in fg + 16 * bg; -1 colours come
// from the pair (or the pad's last pair), which when given becomes the pad's
// and receives the values used. An attached window shows the result.
int pad_clear(Pad* p, ColourPair* pair, int fg, int bg, int ch);
// Teletype output of one character at the cursor: 0, or -1 when it cannot
// be placed (the cursor is past the pad, a line feed would leave it, the
// mode refuses a carriage return ...). A pad never scrolls.
int pad_putc(Pad* p, int fg, int bg, int ch);
// pad_putc for each character; stops at the first -1 and returns it.
int pad_puts(Pad* p, int fg, int bg, const char* text);
// Formats into a buffer of kTextFormatBuffer characters, then pad_puts.
int pad_printf(Pad* p, int fg, int bg, const char* format, ...) __attribute__((format(printf, 4, 5)));
// Writes one cell without moving the cursor; -1 outside the pad. col / row
// -1 centre: (cols - 1) / 2, (rows - 1) / 2.
int pad_put_at(Pad* p, int col, int row, int fg, int bg, int ch);
// pad_put_at along the row (col -1 centres the text); -1 as soon as a
// character falls outside, the characters before it written.
int pad_puts_at(Pad* p, int col, int row, int fg, int bg, const char* text);

// Attaches p to w with pad cell (c0, r0) in the top-left client cell, and
// copies that part of the pad into the client area (client cells the pad
// does not reach keep their content); refreshes w when shown. A pad or
// window attached elsewhere before is detached from it. -1 for a null
// argument or a first cell outside the pad.
int win_attach_pad(Window* w, Pad* p, int c0, int r0);
