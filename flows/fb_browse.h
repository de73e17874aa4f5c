// The file browser: a scrolling listing of fb_path (catalog/fb_dir.h)
// with a cursor bar, and its commands: change directory, delete, copy, move,
// run, DOS shell, sort order and help. Reached from the cataloguing form;
// the browser owns its listing pad, its window and the entry table while it
// runs, and frees all three when it returns.
#pragma once

#include "screen/pad.h"

// The listing's teletype mode: tabs of 4, line feed to column 0 of the next
// row, carriage return refused, letters upper-cased, control characters
// 0..19 shown as glyphs and 20..31 and 127 swallowed.
extern const TeletypeMode fb_tty_mode;

// The listing pad (50 columns, one row per entry and four more) and the
// window it is seen through (54 x 15, framed, shadowed, 12 entries a page);
// null while the browser is not running.
extern Pad* fb_list_pad;
extern Window* fb_list_window;
constexpr int kFbPageEntries = 12;

// Runs the browser on fb_path until Esc: 0, or -1 when the sort menu, the
// listing pad or its window could not be created (the user was told).
int fb_browse();

// The "Sort Selection" pop-up: the sort choice 0..4 (name, extension, size,
// date, time), or -1 after "Out of memory ... Press any key" when its window
// cannot be built. Esc does not leave it.
int fb_sort_menu();

// Copies (kFbCopy) or moves (kFbMove: copy, then delete the source) file src
// to dst, DOS paths both. The copy gets the source's date and time. A file
// larger than the free space of dst's drive is refused before anything is
// created; an existing dst is replaced only when the user answers Y to the
// overwrite question. Every failure is reported on the message line and
// waits for a key. Returns 0 done or declined, -1 refused for space or
// stopped by a read or write error, else the DOS error code.
constexpr int kFbCopy = 1;
constexpr int kFbMove = 2;
int fb_copy_move(const char* src, const char* dst, int mode);

// The help window; waits for a key.
void fb_help();

// A blank 80 x 25 window over everything, for a program run with the
// terminal handed over: 0, or -1 after the memory message. fb_restore_screen
// removes it and puts back the screen exactly as it was before, the cells
// flows wrote straight onto it (mode line, message line) included.
int fb_blank_screen();
void fb_restore_screen();
