// Test-only control of the headless backend: a scripted key queue, the cell
// grid in memory, a settable clock and date. Include only from tests and
// test tools; program code uses terminal/platform.h alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Switches to the headless backend and resets it: empty key queue, blank
// grid, clock at 12:00:00 on 2026-12-22 unless set.
void headless_reset();

// Appends one key word (scan * 256 + char) to the queue.
void headless_push_key(int key_word);
// Types key_word once ms milliseconds of the headless clock have passed
// (plat_sleep_ms and headless_advance_ms move it; see below).
void headless_push_key_after(int ms, int key_word);
// Appends the characters of text as ordinary keys (scan codes filled in for
// letters, digits and the usual punctuation; '\r' becomes Enter, '\x1b' Esc).
void headless_push_text(const std::string& text);
// The key words of what a terminal sends when text (UTF-8) is typed,
// decoded as the terminal backend decodes it: é is code page 437 0x82, a
// character code page 437 lacks kPlatKeyUntypeable, an escape sequence its
// key.
std::vector<int> headless_typed_words(const std::string& utf8);
// Keys left in the queue.
int headless_keys_left();
// When the queue is empty and the program waits for a key, the headless
// backend prints a diagnostic with the screen contents and ends the process
// with a failure status, so a test that runs out of keys fails at once
// instead of hanging. A test may instead install a hook that is called then;
// if the hook returns a key word >= 0 it is delivered.
using HeadlessStarvedHook = int (*)();
void headless_set_starved_hook(HeadlessStarvedHook hook);

// The cell grid as the program last wrote it.
uint16_t headless_cell(int col, int row);
// One row's characters as code page 437 bytes (80 of them).
std::string headless_row_text(int row);
// One row's characters as UTF-8 (the glyphs the terminal backend shows).
std::string headless_row_utf8(int row);
// The whole screen as 25 lines of UTF-8, for diagnostics.
std::string headless_screen_dump();
// Hardware cursor state.
int headless_cursor_col();
int headless_cursor_row();
int headless_cursor_visible();
int headless_blink();

// The clock: time of day and date seen by the program. Waiting for keys does
// not advance it; plat_sleep_ms and headless_advance_ms do.
void headless_set_time(int hour, int minute, int second);
void headless_set_date(int year, int month, int day);
void headless_advance_ms(int ms);
// Number of plat_beep calls so far.
int headless_beeps();
// Number of suspend / resume pairs so far (terminal handed to a child).
int headless_suspends();
