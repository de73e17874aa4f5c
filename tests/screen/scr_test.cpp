/*
 * Tests the lowest screen layer: mode and geometry, the colour table, the cursor, blinking and
 * clipped cell output. Each test calls the scr functions and compares their globals with what the
 * headless grid received. A cell holds the attribute in its high byte and the character in its low
 * byte.
 */
#include <climits>

#include "screen_fixture.h"

namespace {

using ScrTest = ScreenTest;

TEST_F(ScrTest, InitSetsColourScreenGeometry) {
  EXPECT_EQ(scr_cols, 80);
  EXPECT_EQ(scr_rows, 25);
  EXPECT_EQ(scr_row_bytes, 160);
  EXPECT_EQ(scr_mono, 0);
  EXPECT_EQ(scr_out_bios, 0);
  EXPECT_EQ(scr_out_snow, 0);
  EXPECT_EQ(clr_yellow, 14);
  EXPECT_EQ(clr_blue, 1);
  EXPECT_EQ(scr_set_mode(-1), 3);
  EXPECT_EQ(scr_set_mode(3), 3);
  EXPECT_EQ(scr_set_mode(19), -1);  // a graphics mode the terminal cannot show
}

TEST_F(ScrTest, MonochromeColourTable) {
  scr_mono = 1;
  // The clr_ names are variables filled from scr_mono, so a change of the flag takes effect only
  // after this call. The test switches back the same way before it checks the colour values.
  scr_colours_init();
  const int expected[][2] = {
      {clr_black, 0},      {clr_blue, 0},         {clr_green, 0},      {clr_cyan, 0},
      {clr_red, 0},        {clr_magenta, 0},      {clr_brown, 0},      {clr_lightgrey, 7},
      {clr_darkgrey, 7},   {clr_lightblue, 7},    {clr_lightgreen, 7}, {clr_lightcyan, 7},
      {clr_lightred, 7},   {clr_lightmagenta, 7}, {clr_yellow, 7},     {clr_white, 15},
      {clr_blink, 128},    {clr_bright, 8},
  };
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(expected[i][0], expected[i][1]) << "row " << i;
  // Yellow on blue collapses to light grey on black.
  EXPECT_EQ(scr_attr(clr_yellow, clr_blue), 0x07);
  scr_mono = 0;
  scr_colours_init();
  EXPECT_EQ(clr_lightmagenta, 13);
  EXPECT_EQ(scr_attr(clr_yellow, clr_blue), 0x1E);
}

TEST_F(ScrTest, ClearFillsEveryCell) {
  scr_clear(14, 0);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(headless_cell(c, r), 0x0E20) << c << "," << r;
}

TEST_F(ScrTest, CursorHideTwiceAndShowRestoresShape) {
  scr_cursor_shape(2, 5, 0);
  // The shape packs the first scan line into the high byte and the last into the low byte.
  EXPECT_EQ(scr_shape_now, 0x0205);
  EXPECT_EQ(scr_cursor(0), 0);
  EXPECT_EQ(scr_shape_now, 0);
  EXPECT_EQ(headless_cursor_visible(), 0);
  EXPECT_EQ(scr_cursor(0), -1);  // the remembered shape stays the first call's
  EXPECT_EQ(scr_cursor(1), 0);
  EXPECT_EQ(scr_shape_now, 0x0205);
  EXPECT_EQ(headless_cursor_visible(), 1);
}

TEST_F(ScrTest, CursorShowWithoutRememberedShapeUsesStartShape) {
  // No hide came before, so there is no remembered shape and the start shape is used.
  EXPECT_EQ(scr_cursor(1), 0);
  EXPECT_EQ(scr_shape_now, kScrDefaultShape);
  scr_cursor_shape(0, 0, 1);
  EXPECT_EQ(headless_cursor_visible(), 0);
  scr_gotoxy(12, 7);
  EXPECT_EQ(headless_cursor_col(), 12);
  EXPECT_EQ(headless_cursor_row(), 7);
  scr_restore();
  EXPECT_EQ(scr_shape_now, kScrDefaultShape);
  EXPECT_EQ(headless_cursor_visible(), 1);
}

TEST_F(ScrTest, BrightBackgroundAfterBlinkOff) {
  scr_set_blink(1);
  EXPECT_EQ(headless_blink(), 1);
  scr_set_blink(0);
  EXPECT_EQ(scr_blink, 0);
  EXPECT_EQ(headless_blink(), 0);
  // The top attribute bit means either blinking or a bright background, depending on the mode set
  // above; the cell value is the same in both.
  scr_put_cell(3, 3, scr_make_cell('X', 0xF0));
  // The attribute stays 0xF0: black on bright white once blinking is off.
  EXPECT_EQ(headless_cell(3, 3), 0xF058);
}

TEST_F(ScrTest, RowWriterClipsAtBothEdges) {
  scr_clear(7, 0);
  const uint16_t cells[4] = {0x0741, 0x0742, 0x0743, 0x0744};
  scr_put_cells(-2, 0, cells, 4);
  EXPECT_EQ(headless_cell(0, 0), 0x0743);
  EXPECT_EQ(headless_cell(1, 0), 0x0744);
  scr_put_cells(78, 1, cells, 4);
  EXPECT_EQ(headless_cell(79, 1), 0x0742);
  scr_put_cells(0, 25, cells, 4);  // off the screen: nothing happens
  // Adding the count to a column near INT_MAX would overflow an int, so clipping must not rely on
  // that sum. The write at -4 ends just left of column 0, and row 2 must stay blank after all
  // three.
  scr_put_cells(INT_MAX - 1, 2, cells, 4);
  scr_put_cells(INT_MIN, 2, cells, 4);
  scr_put_cells(-4, 2, cells, 4);
  EXPECT_EQ(headless_row_text(2), std::string(80, ' '));
  // Column 80 is one past the edge, and reading there gives 0 instead of a cell.
  EXPECT_EQ(scr_get_cell(80, 0), 0);
}

}  // namespace
