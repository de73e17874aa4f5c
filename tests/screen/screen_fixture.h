// Shared fixture of the screen tests: a fresh headless screen, and every
// window left over by a test destroyed afterwards so tests stay independent.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "terminal/headless.h"
#include "screen/scr.h"
#include "screen/win.h"

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset();
    ASSERT_EQ(scr_init(), 3);
    scr_set_blink(0);
  }
  void TearDown() override {
    for (Window*& slot : win_slots) {
      Window* w = slot;
      if (w) win_destroy(&w);
    }
    EXPECT_EQ(win_depth, 0);
  }

  static int ch_at(int col, int row) { return headless_cell(col, row) & 0xFF; }
  static int attr_at(int col, int row) { return headless_cell(col, row) >> 8; }
  // Characters of screen row from col, count of them.
  static std::string text_at(int col, int row, int count) { return headless_row_text(row).substr(static_cast<size_t>(col), static_cast<size_t>(count)); }
  // A window filled with one character in one attribute.
  static Window* filled(int cols, int rows, char ch, int attr) {
    Window* w = nullptr;
    EXPECT_GT(win_create(&w, cols, rows), 0);
    win_clear(w, nullptr, attr & 15, attr >> 4, ch);
    return w;
  }
};
