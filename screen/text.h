// Text output: straight onto the screen at absolute positions (scr_puts,
// scr_printf; a later window repaint may cover it) or into a window's buffer
// at window-relative positions counted from its outer corner (win_puts,
// win_printf, win_putc), and the message line in screen rows 22-24.
#pragma once

#include "screen/win.h"

// The formatted variants format into a buffer of this many characters.
constexpr int kTextFormatBuffer = 266;
// Screen rows of the message area: rule, text, rule.
constexpr int kMsgRuleTopRow = 22;
constexpr int kMsgTextRow = 23;
constexpr int kMsgRuleBottomRow = 24;

// Writes text at screen (col, row) in fg + 16 * bg; col -1 centres it.
// Cells past the screen edge are dropped.
void scr_puts(int col, int row, int fg, int bg, const char* text);
void scr_printf(int col, int row, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Writes text into the window's buffer; col -1 -> (cols - length) / 2, row -1
// -> (rows - 1) / 2. Cells past the window's row are dropped. Repaints the
// row when the window is shown. -1 for a null window.
int win_puts(Window* w, int col, int row, int fg, int bg, const char* text);
int win_printf(Window* w, int col, int row, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
// One cell; col -1 -> (cols - 1) / 2, row -1 -> (rows - 1) / 2.
int win_putc(Window* w, int col, int row, int fg, int bg, int ch);
// Draws the message area: rules in rows 22 and 24, text in row 23 from column 1.
void msg_line(const char* text);

// The window the message area alternates with (the shell's bottom bar, whose
// clock would otherwise repaint over a prompt); null until the shell sets it.
// A prompt hides it while it uses the message line and shows it again at
// column 0, row kMsgRuleTopRow afterwards; both do nothing when it is null
// or already in that state.
extern Window* msg_window;
void msg_window_hide();
void msg_window_show();
