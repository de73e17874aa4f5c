/*
 * Checks the headless platform that the other screen tests rely on: its settable clock, its reset
 * and its character grid. Time moves when a test sets it, advances it or sleeps, and date and tick
 * count follow it across midnight.
 */
#include <algorithm>
#include "terminal/platform.h"
#include "screen_fixture.h"

namespace {

using HeadlessTest = ScreenTest;

TEST_F(HeadlessTest, ClockDateAndTicksFollowTheSetTime) {
  headless_set_date(2024, 2, 28);
  headless_set_time(23, 59, 59);
  int h, m, s, y, mo, d;
  plat_time_of_day(&h, &m, &s);
  EXPECT_EQ(h * 10000 + m * 100 + s, 235959);
  // A day has 1573040 ticks; one second before midnight is about 18.2 less, rounded down to
  // 1573021.
  EXPECT_EQ(plat_bios_ticks(), 1573021u);
  headless_advance_ms(1000);
  plat_today(&y, &mo, &d);
  EXPECT_EQ(y * 10000 + mo * 100 + d, 20240229);  // leap day
  EXPECT_EQ(plat_bios_ticks(), 0u);
  headless_set_date(2026, 12, 31);
  headless_set_time(23, 59, 59);
  // Sleeping moves the set clock by 1500 ms, to half a second past midnight, so the year changes
  // and the time reads 0.
  plat_sleep_ms(1500);
  plat_today(&y, &mo, &d);
  plat_time_of_day(&h, &m, &s);
  EXPECT_EQ(y * 10000 + mo * 100 + d, 20270101);
  EXPECT_EQ(h * 10000 + m * 100 + s, 0);
  // Waiting for keys does not move the clock.
  headless_push_key(0x011B);
  const uint64_t t = plat_monotonic_ms();
  plat_key_wait(-1);
  EXPECT_EQ(plat_monotonic_ms(), t);
}

TEST_F(HeadlessTest, ResetGivesBlankGridDefaultClockAndCounters) {
  // Colours the grid first, so that the plain blank cell found below must come from the reset.
  scr_clear(14, 1);
  plat_beep();
  plat_suspend();
  plat_resume();
  EXPECT_EQ(headless_beeps(), 1);
  EXPECT_EQ(headless_suspends(), 1);
  headless_push_text("abc");
  headless_reset();
  EXPECT_EQ(headless_keys_left(), 0);
  EXPECT_EQ(headless_beeps(), 0);
  EXPECT_EQ(headless_cell(79, 24), 0x0720);
  int y, mo, d, h, m, s;
  plat_today(&y, &mo, &d);
  plat_time_of_day(&h, &m, &s);
  EXPECT_EQ(y * 10000 + mo * 100 + d, 20261222);
  EXPECT_EQ(h * 10000 + m * 100 + s, 120000);
}

TEST_F(HeadlessTest, RowsAsCodePageAndUtf8) {
  const uint16_t cells[3] = {0x07C9, 0x07CD, 0x0741};
  plat_put_cells(0, 3, cells, 3);
  // The literal is split because the A would otherwise be read as part of the hex escape.
  EXPECT_EQ(headless_row_text(3).substr(0, 3), "\xC9\xCD" "A");
  EXPECT_EQ(headless_row_utf8(3).substr(0, 7), "\xE2\x95\x94\xE2\x95\x90" "A");  // ╔═A
  const std::string dump = headless_screen_dump();
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
  plat_put_cells(78, 4, cells, 3);  // past the right edge: dropped
  // The first two cells land in columns 78 and 79; the third does not wrap.
  EXPECT_EQ(headless_cell(79, 4), 0x07CD);
}

}  // namespace
