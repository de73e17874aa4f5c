// The platform seam for the terminal: screen cells, hardware cursor, keys, the
// timer tick, the time of day, sound and handing the terminal to a child program.
// Everything above terminal/ reaches the terminal only through these functions;
// which backend serves them (ncursesw or headless) is chosen once, before
// plat_screen_open, and is invisible to callers.
#pragma once

#include <cstddef>
#include <cstdint>

// Screen geometry of the program's text mode.
constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

// ---- backend choice -------------------------------------------------------
// Selects the ncursesw terminal backend (the default when nothing is chosen).
void plat_use_terminal();
// Selects the headless backend (tests); see terminal/headless.h.
void plat_use_headless();

// ---- screen ---------------------------------------------------------------
// A cell is character (code page 437) in the low byte and attribute
// (fg + 16 * bg) in the high byte.
//
// Opens the screen: 0 on success, -1 when the terminal cannot be used (the
// reason has then been printed on stderr).
int plat_screen_open();
// Restores the terminal as it was found. Safe to call twice.
void plat_screen_close();
// Puts count cells of one row, from (col, row) rightward; cells past the
// right edge are dropped.
void plat_put_cells(int col, int row, const uint16_t* cells, int count);
void plat_put_cell(int col, int row, uint16_t cell);
// The cell currently on the screen (what the program last wrote there).
uint16_t plat_get_cell(int col, int row);
// 1: attribute bit 7 blinks; 0: it selects a bright background.
void plat_set_blink(int on);
// The hardware cursor.
void plat_cursor_move(int col, int row);
void plat_cursor_visible(int on);
// Sends every pending change to the terminal now. Backends also flush by
// themselves whenever a key is waited for, and at most every ~30 ms while
// output goes on.
void plat_flush();
// Hands the terminal to a child program (normal tty modes, cursor shown,
// screen cleared) and takes it back (full repaint of the cell grid).
void plat_suspend();
void plat_resume();

// ---- keys -----------------------------------------------------------------
// Keys arrive as PC BIOS key words: scan code * 256 + character code, with
// character code 0 for extended keys (F1 0x3B00, Up 0x4800, Enter 0x1C0D,
// Esc 0x011B, Alt-S 0x1F00, Shift-Tab 0x0F00 ...). A character of code page
// 437 above 127 (typed as é, ½, ...) comes with scan code 0 and its code.
// A character code page 437 does not hold comes as kPlatKeyUntypeable, so
// that the program can refuse it aloud instead of dropping it unheard.
constexpr int kPlatKeyUntypeable = 0xFF00;
//
// Waits up to timeout_ms (negative: forever) for a key and returns its key
// word, or -1 when the time ran out. While waiting, the tick hook is called
// about 18 times a second and the screen is flushed.
int plat_key_wait(int timeout_ms);
// 1 when a key is waiting (it stays waiting), else 0. Never blocks long.
int plat_key_ready();

// ---- timer tick and time --------------------------------------------------
// The hook called on every timer tick (about 18.2 per second) while the
// program waits for a key; null removes it. It runs on the main thread, so
// it is serialised with every other screen write.
using PlatTickHook = void (*)();
void plat_set_tick_hook(PlatTickHook hook);
// BIOS-style tick count since midnight (0 .. 1573039, 1193180/65536 Hz).
uint32_t plat_bios_ticks();
// Today's date and the time of day, local time.
void plat_today(int* year, int* month, int* day);
void plat_time_of_day(int* hour, int* minute, int* second);
// Milliseconds from an arbitrary start; never goes backwards.
uint64_t plat_monotonic_ms();
// Sleeps (really waits) for ms milliseconds.
void plat_sleep_ms(int ms);

// ---- sound ----------------------------------------------------------------
// The terminal bell (the PC speaker's stand-in).
void plat_beep();
