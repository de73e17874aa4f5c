// The time-of-day clock: "HH:MM:SS" kept live in eight cells of a window
// while the program waits for keys, driven by the platform's timer tick.
// clk_start allocates the ClockRecord into the caller's pointer; clk_stop
// frees it. The window must outlive its clock (stop the clock first).
#pragma once

#include <cstdint>

#include "screen/win.h"

struct ClockRecord {
  Window* window;          // the window the clock writes into
  uint16_t* cell;          // the clock's first cell in that window's buffer
  uint32_t screen_offset;  // byte offset of the same cell on the screen
  int16_t slot;            // callback slot 0..2
  int16_t row;             // window row of the clock, repainted on every tick
  int16_t attr;            // fg + 16 * bg
  uint16_t count_a, count_b;  // counters: set to 0, not used further
  uint32_t count_c;
  uint16_t count_d;
  uint32_t start_tick;     // tick count when the clock was started
  int16_t col;             // window column of the clock
};

// The callback a clock registers (clk_tick for the program's clock).
using ClockCallback = void (*)();
constexpr int kClockSlots = 3;

// Registers callback in the first free of three slots (-1 when all are
// taken: nothing is allocated or hooked). When rec is given, a record for the
// clock at (col, row) of w in fg/bg is allocated into *rec first. The first
// registration hooks the timer tick. Returns the slot 0..2 or -1.
int clk_start(Window* w, ClockRecord** rec, int col, int row, int fg, int bg, ClockCallback callback);
// Frees the record and clears its slot; the last stop puts back the tick
// hook found by the first start. A null record does nothing.
void clk_stop(ClockRecord* rec);
// The program's clock callback: writes the time of day of the current tick
// count into the eight cells of the clock whose slot is being called (a
// callback registered without a record has nothing to write) and repaints
// that window row when the window is shown.
void clk_tick();
// The text clk_tick wrote last ("00:00:00" before the first tick).
const char* clk_text();
