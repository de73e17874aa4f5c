/*
 * Checks the on-screen clock by setting the headless time and then asking for a key, since each
 * key wait gives one timer tick. The tick runs the callback of every started clock; clk_tick
 * writes the time into its window's buffer and, if the window is shown, onto the screen. Clocks
 * share three slots and a single tick hook, which is put in by the first start and taken out by
 * the last stop.
 */
#include <string>

#include "terminal/backend.h"
#include "terminal/platform.h"
#include "screen/clock.h"
#include "screen/kbd.h"
#include "screen_fixture.h"

namespace {

using ClockTest = ScreenTest;

// Seconds since midnight -> BIOS ticks, rounded down as the timer counts.
void set_ticks_time(int h, int m, int s, int ms = 0) {
  headless_set_time(h, m, s);
  headless_advance_ms(ms);
}

// Reads the window's own buffer, not the screen, so it also works for a hidden window. Cells are
// stored row by row with the character in the low byte and the attribute in the high byte.
std::string window_text(const Window* w, int col, int row, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(w->cells[row * w->cols + col + i] & 0xFF));
  return s;
}

TEST_F(ClockTest, TickArithmetic) {
  struct Case {
    int h, m, s, ms;
    const char* text;
  };
  // A second is about 18.2 ticks but counts as 18, just short of a full second, so 00:00:01 still
  // reads 00:00:00. In the same way 12:00:00 reads 11:59:59, and 600 ms later the text has caught
  // up.
  const Case cases[] = {
      {0, 0, 0, 0, "00:00:00"},   {23, 59, 59, 990, "23:59:59"}, {12, 0, 0, 0, "11:59:59"},
      {12, 0, 0, 600, "12:00:00"}, {9, 5, 7, 500, "09:05:07"},   {0, 0, 1, 0, "00:00:00"},
  };
  Window* w = nullptr;
  win_create(&w, 80, 3);
  ClockRecord* rec = nullptr;
  ASSERT_EQ(clk_start(w, &rec, 36, 0, 14, 1, clk_tick), 0);
  for (const Case& k : cases) {
    set_ticks_time(k.h, k.m, k.s, k.ms);
    // The key is queued first so that the wait returns at once; its value does not matter.
    headless_push_key(0x1C0D);
    kbd_getkey();  // one tick per key wait
    EXPECT_STREQ(clk_text(), k.text) << k.h << ":" << k.m << ":" << k.s << "." << k.ms;
    EXPECT_EQ(window_text(w, 36, 0, 8), k.text);
  }
  // Past midnight the count starts again.
  set_ticks_time(23, 59, 59, 990);
  headless_advance_ms(100);
  headless_push_key(0x1C0D);
  kbd_getkey();
  EXPECT_STREQ(clk_text(), "00:00:00");
  // Colour 14 on background 1, as given to clk_start.
  EXPECT_EQ(w->cells[36] >> 8, 0x1E);
  clk_stop(rec);
}

TEST_F(ClockTest, ShownWindowRepaintsAndHiddenWindowKeepsBuffer) {
  Window* bar = nullptr;
  win_create(&bar, 80, 3);
  win_clear(bar, nullptr, 15, 1, ' ');
  ClockRecord* rec = nullptr;
  ASSERT_EQ(clk_start(bar, &rec, 36, 0, 15, 1, clk_tick), 0);
  win_show(bar, 0, 22, 1);
  headless_set_time(10, 30, 15);
  headless_push_key(0x011B);
  kbd_getkey();
  EXPECT_EQ(text_at(36, 22, 8), "10:30:14");  // the timer's tick counts run a little behind
  win_hide(bar);
  // Wipes the old time off the screen, so that text found there later could only come from a tick.
  scr_clear(7, 0);
  headless_set_time(11, 0, 1);
  headless_push_key(0x011B);
  kbd_getkey();
  EXPECT_EQ(window_text(bar, 36, 0, 8), "11:00:00");
  EXPECT_EQ(text_at(36, 22, 8), "        ");  // hidden: the screen is not touched
  win_show(bar, 0, 22, 1);
  // No key wait lies in between, so this time comes from the buffer that was updated while the
  // window was hidden.
  EXPECT_EQ(text_at(36, 22, 8), "11:00:00");
  clk_stop(rec);
}

int g_calls[3];
void cb0() { ++g_calls[0]; }
void cb1() { ++g_calls[1]; }
int g_previous_calls = 0;
void previous_hook() { ++g_previous_calls; }

TEST_F(ClockTest, ThreeSlotsChainAndRestoreThePreviousHook) {
  plat_set_tick_hook(previous_hook);
  ClockRecord* a = nullptr;
  ClockRecord* b = nullptr;
  ClockRecord* c = nullptr;
  ClockRecord* d = nullptr;
  EXPECT_EQ(clk_start(nullptr, &a, 0, 0, 7, 0, cb0), 0);
  const PlatTickHook installed = plat_tick_hook();
  EXPECT_NE(installed, previous_hook);
  EXPECT_EQ(clk_start(nullptr, &b, 0, 0, 7, 0, cb1), 1);
  EXPECT_EQ(clk_start(nullptr, &c, 0, 0, 7, 0, cb1), 2);
  // The three slots are taken, so the start fails with -1.
  EXPECT_EQ(clk_start(nullptr, &d, 0, 0, 7, 0, cb0), -1);
  EXPECT_EQ(d, nullptr);  // nothing allocated
  EXPECT_EQ(plat_tick_hook(), installed);

  headless_push_key(0x011B);
  kbd_getkey();
  EXPECT_EQ(g_calls[0], 1);
  // One tick runs cb1 twice, once for b and once for c.
  EXPECT_EQ(g_calls[1], 2);
  EXPECT_EQ(g_previous_calls, 1);

  clk_stop(b);
  EXPECT_EQ(clk_start(nullptr, &d, 0, 0, 7, 0, cb0), 1);  // the freed slot
  clk_stop(a);
  clk_stop(c);
  // d still runs in slot 1, so the hook has to stay.
  EXPECT_EQ(plat_tick_hook(), installed);
  clk_stop(d);
  EXPECT_EQ(plat_tick_hook(), previous_hook);
  clk_stop(nullptr);
  // Takes the test's own hook out so that later tests do not call it.
  plat_set_tick_hook(nullptr);
}

}  // namespace
