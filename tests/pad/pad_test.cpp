// Pads: teletype output under the modes, the slot table, the view through a
// window, cell synchronisation with the screen, and scrolling the view.
#include <string>
#include <vector>

#include "flows/fb_browse.h"
#include "screen/pad.h"
#include "screen/screen_fixture.h"
#include "screen/text.h"

namespace {

class PadTest : public ScreenTest {
 protected:
  void TearDown() override {
    for (Pad*& slot : pad_slots) {
      Pad* p = slot;
      if (p) pad_free(&p);
    }
    ScreenTest::TearDown();
  }
  static Pad* make(int cols, int rows, const TeletypeMode* tty = &fb_tty_mode) {
    Pad* p = nullptr;
    EXPECT_GT(pad_create(&p, cols, rows), 0);
    if (p) {
      pad_clear(p, nullptr, 7, 0, '.');
      p->tty = tty;
    }
    return p;
  }
  static int ch(const Pad* p, int col, int row) { return p->cells[row * p->cols + col] & 0xFF; }
  static int attr(const Pad* p, int col, int row) { return p->cells[row * p->cols + col] >> 8; }
  static std::string row_text(const Pad* p, int row) {
    std::string s;
    for (int c = 0; c < p->cols; ++c) s += static_cast<char>(ch(p, c, row));
    return s;
  }
};

TEST_F(PadTest, PrintingPastTheLastCellWritesWhatFitsAndReturnsMinusOne) {
  Pad* p = make(50, 3);
  EXPECT_EQ(pad_puts(p, 0, 15, std::string(160, 'x').c_str()), -1);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(row_text(p, r), std::string(50, 'X')) << "row " << r;
  // The cursor stands below the pad: nothing more can be placed, and the
  // pad never scrolls.
  EXPECT_EQ(p->cur_col, 0);
  EXPECT_EQ(p->cur_row, 3);
  EXPECT_EQ(pad_putc(p, 0, 15, 'y'), -1);
  EXPECT_EQ(pad_putc(p, 0, 15, '\n'), -1);
  EXPECT_EQ(attr(p, 49, 2), 0xF0);
}

TEST_F(PadTest, BrowserModeTabLineFeedAndCarriageReturn) {
  Pad* p = make(10, 3);
  EXPECT_EQ(pad_puts(p, 1, 7, "a\tb\n"), 0);
  EXPECT_EQ(row_text(p, 0), "A    B....");
  EXPECT_EQ(p->cur_col, 0);
  EXPECT_EQ(p->cur_row, 1);
  const std::vector<uint16_t> before(p->cells, p->cells + 30);
  EXPECT_EQ(pad_putc(p, 1, 7, '\r'), -1);
  EXPECT_EQ(std::vector<uint16_t>(p->cells, p->cells + 30), before);
  EXPECT_EQ(p->cur_col, 0);
  EXPECT_EQ(p->cur_row, 1);
}

// Each case prints text into a fresh 6 x 3 pad under a mode and compares
// the first two rows, the cursor and the result.
struct TtyCase {
  const char* what;
  int16_t raw, tab_width, newline, backspace, letter_case;
  const char* text;
  const char* row0;
  const char* row1;
  int col, row, result;
};

TEST_F(PadTest, TeletypeRulesByMode) {
  const int16_t erase = kPadBackspaceErase;
  const TtyCase cases[] = {
      {"glyphs 0..19 shown, 20..31 and 127 swallowed", 0, 4, 6, 4, 21, "\x01\x13\x14\x1f\x7f" "z", "\x01\x13Z...",
       "......", 3, 0, 0},
      {"backspace writes its glyph", 0, 4, 6, 4, 21, "ab\b", "A\b....", "......", 1, 0, 0},
      {"backspace erases", 0, 4, 6, erase, 0, "ab\b", "a ....", "......", 1, 0, 0},
      {"backspace from column 0 goes up a row", 0, 4, 6, erase, 0, "abcdefg\b\b", "abcde ", " .....", 5, 0, 0},
      {"backspace at the first cell", 0, 4, 6, erase, 0, "\b", "......", "......", 0, 0, -1},
      {"line feed keeps the column", 0, 4, 0, 4, 0, "ab\ncd", "ab....", "..cd..", 4, 1, 0},
      {"carriage return to column 0", 0, 4, 0, 4, 0, "ab\rc", "cb....", "......", 1, 0, 0},
      {"carriage return to the next row", 0, 4, 2, 4, 0, "ab\rc", "ab....", "c.....", 1, 1, 0},
      {"line feed refused by mode 2", 0, 4, 2, 4, 0, "a\nb", "a.....", "......", 1, 0, -1},
      {"newline mode 8 ignores both", 0, 4, 8, 4, 0, "a\r\nb", "ab....", "......", 2, 0, 0},
      {"line feed below the last row", 0, 4, 6, 4, 0, "\n\n\nx", "......", "......", 0, 2, -1},
      {"lower case", 0, 4, 6, 4, 22, "AbC1", "abc1..", "......", 4, 0, 0},
      {"tab of width 0 is a glyph", 0, 0, 6, 4, 0, "\t", "\t.....", "......", 1, 0, 0},
      {"a tab that runs off the pad", 0, 4, 6, 4, 0, "\n\nabc\t", "......", "......", 0, 3, -1},
      {"raw prints every character", 1, 4, 6, 4, 21, "a\t\n\r\b", "a\t\n\r\b.", "......", 5, 0, 0},
  };
  for (const TtyCase& c : cases) {
    TeletypeMode mode = fb_tty_mode;
    mode.raw = c.raw;
    mode.tab_width = c.tab_width;
    mode.newline = c.newline;
    mode.backspace = c.backspace;
    mode.letter_case = c.letter_case;
    Pad* p = make(6, 3, &mode);
    EXPECT_EQ(pad_puts(p, 7, 0, c.text), c.result) << c.what;
    EXPECT_EQ(row_text(p, 0), c.row0) << c.what;
    EXPECT_EQ(row_text(p, 1), c.row1) << c.what;
    EXPECT_EQ(p->cur_col, c.col) << c.what;
    EXPECT_EQ(p->cur_row, c.row) << c.what;
    pad_free(&p);
  }
}

TEST_F(PadTest, PrintfFormatsIntoTheTextBuffer) {
  TeletypeMode raw = fb_tty_mode;
  raw.raw = 1;
  Pad* p = make(300, 1, &raw);
  EXPECT_EQ(pad_printf(p, 7, 0, "%d-%s", 42, std::string(300, 'q').c_str()), 0);
  // The formatted text is cut to the buffer (266 characters, NUL included).
  EXPECT_EQ(p->cur_col, kTextFormatBuffer - 1);
  EXPECT_EQ(row_text(p, 0).substr(0, 4), "42-q");
}

TEST_F(PadTest, PutAtCentresAndRefusesCellsOutside) {
  Pad* p = make(7, 5);
  EXPECT_EQ(pad_put_at(p, -1, -1, 7, 0, '*'), 0);
  EXPECT_EQ(ch(p, 3, 2), '*');
  EXPECT_EQ(pad_put_at(p, 7, 0, 7, 0, '*'), -1);
  EXPECT_EQ(pad_put_at(p, 0, 5, 7, 0, '*'), -1);
  EXPECT_EQ(pad_put_at(p, -2, 0, 7, 0, '*'), -1);
  EXPECT_EQ(pad_puts_at(p, 4, 0, 7, 0, "abcd"), -1);
  EXPECT_EQ(row_text(p, 0), "....abc");
  EXPECT_EQ(pad_puts_at(p, -1, 4, 7, 0, "mid"), 0);
  EXPECT_EQ(row_text(p, 4), "..mid..");
  EXPECT_EQ(pad_puts_at(p, -1, 1, 7, 0, "much too long"), -1);
  EXPECT_EQ(p->cur_col, 0);  // the teletype cursor never moves
  EXPECT_EQ(p->cur_row, 0);
}

TEST_F(PadTest, SlotsSizesAndLinksToTheWindow) {
  std::vector<Pad*> pads(254, nullptr);
  for (int i = 0; i < 254; ++i) ASSERT_EQ(pad_create(&pads[static_cast<size_t>(i)], 1, 1), i + 1);
  Pad* extra = nullptr;
  EXPECT_EQ(pad_create(&extra, 1, 1), kPadNoSlot);
  EXPECT_EQ(extra, nullptr);
  pad_free(&pads[9]);
  EXPECT_EQ(pads[9], nullptr);
  EXPECT_EQ(pad_create(&extra, 2, 2), 10);
  for (Pad*& p : pads) pad_free(&p);
  pad_free(&extra);
  EXPECT_EQ(pad_free(&extra), -1);

  Pad* bad = nullptr;
  EXPECT_EQ(pad_create(&bad, 0, 5), kPadNoCells);
  EXPECT_EQ(pad_create(&bad, 70000, 1), kPadNoCells);
  // More than 64 KB of cells in one block.
  Pad* big = make(400, 200);
  EXPECT_EQ(pad_put_at(big, 399, 199, 7, 0, 'z'), 0);
  EXPECT_EQ(ch(big, 399, 199), 'z');

  // Freeing either side of an attachment leaves the other without a link.
  Window* w = filled(12, 6, ' ', 0x07);
  Pad* p = make(10, 10);
  ASSERT_EQ(win_attach_pad(w, p, 0, 0), 0);
  EXPECT_EQ(w->pad, p);
  pad_free(&p);
  EXPECT_EQ(w->pad, nullptr);
  EXPECT_EQ(win_scroll(w, 1, 7, 0), 0);  // an ordinary window again
  p = make(10, 10);
  win_attach_pad(w, p, 0, 0);
  win_destroy(&w);
  EXPECT_EQ(p->window, nullptr);
  EXPECT_EQ(pad_putc(p, 7, 0, 'a'), 0);
}

TEST_F(PadTest, NarrowerViewShowsTheFirstColumnsOnly) {
  scr_clear(7, 0);
  // 50 columns wide with a one-cell frame: 48 client columns.
  Window* w = filled(50, 6, '#', 0x17);
  win_border(w, nullptr, 'S', 'S', 7, 1);
  ASSERT_EQ(w->client_cols, 48);
  win_show(w, 5, 2, 1);
  Pad* p = make(50, 2);
  for (int c = 0; c < 50; ++c) pad_put_at(p, c, 0, 0, 15, 'A' + c % 26);
  ASSERT_EQ(win_attach_pad(w, p, 0, 0), 0);
  // Screen columns 6..53 show pad columns 0..47; the frame follows.
  for (int c = 0; c < 48; ++c) EXPECT_EQ(ch_at(6 + c, 3), 'A' + c % 26) << c;
  EXPECT_EQ(ch_at(54, 3), 179);
  // Client rows the pad does not reach keep what they had.
  EXPECT_EQ(ch_at(6, 5), '#');
  EXPECT_EQ(ch_at(6, 4), '.');
  // A write off the view stays in the pad; one inside reaches the screen.
  pad_put_at(p, 49, 1, 0, 15, '!');
  EXPECT_EQ(ch_at(54, 4), 179);
  pad_put_at(p, 47, 1, 0, 15, '?');
  EXPECT_EQ(ch_at(53, 4), '?');
  EXPECT_EQ(attr_at(53, 4), 0xF0);
  EXPECT_EQ(win_attach_pad(w, p, 50, 0), -1);
  EXPECT_EQ(win_attach_pad(w, p, 0, 2), -1);
}

TEST_F(PadTest, WritesReachOnlyScreenCellsTheWindowOwns) {
  scr_clear(7, 0);
  Window* w = filled(20, 5, ' ', 0x07);
  win_show(w, 0, 0, 1);
  Pad* p = make(20, 5);
  win_attach_pad(w, p, 0, 0);
  Window* front = filled(5, 5, 'F', 0x4F);
  win_show(front, 10, 0, 1);
  pad_put_at(p, 12, 1, 7, 0, 'x');
  pad_put_at(p, 2, 1, 7, 0, 'y');
  EXPECT_EQ(ch_at(12, 1), 'F');
  EXPECT_EQ(ch_at(2, 1), 'y');
  win_hide(front);
  EXPECT_EQ(ch_at(12, 1), 'x');  // the window's buffer had it all along

  // Teletype output into a hidden window's pad reaches its buffer, and the
  // screen only once the window is shown.
  win_hide(w);
  scr_clear(7, 0);
  p->cur_col = 0;
  p->cur_row = 3;
  pad_puts(p, 7, 0, "hid");
  EXPECT_EQ(ch_at(0, 3), ' ');
  win_show(w, 0, 0, 1);
  EXPECT_EQ(ch_at(0, 3), 'H');
  // Printing in a shown window moves its cursor along, not the view.
  pad_puts(p, 7, 0, "den");
  EXPECT_EQ(headless_cursor_col(), 6);
  EXPECT_EQ(headless_cursor_row(), 3);
  EXPECT_EQ(p->view_row, 0);
}

TEST_F(PadTest, ScrollingMovesTheViewWithinThePad) {
  Window* w = filled(30, 15, ' ', 0x07);
  win_show(w, 0, 0, 1);
  Pad* p = make(30, 100);
  for (int r = 0; r < 100; ++r) pad_printf(p, 7, 0, "row %d\n", r);
  win_attach_pad(w, p, 0, 0);
  struct Step {
    int lines, view;
  };
  const Step steps[] = {{1000, 85}, {-10, 75}, {3, 78}, {-1000, 0}, {0, 0}, {99, 85}};
  for (const Step& s : steps) {
    EXPECT_EQ(win_scroll(w, s.lines, 7, 0), s.view) << s.lines;
    EXPECT_EQ(p->view_row, s.view);
    EXPECT_EQ(headless_row_text(0).substr(0, 7), ("ROW " + std::to_string(s.view) + "..").substr(0, 7)) << s.lines;
    EXPECT_EQ(headless_row_text(14).substr(0, 7), ("ROW " + std::to_string(s.view + 14) + "..").substr(0, 7));
  }
  // A pad shorter than the window has nowhere to scroll.
  Pad* small = make(30, 4);
  win_attach_pad(w, small, 0, 0);
  EXPECT_EQ(p->window, nullptr);
  EXPECT_EQ(win_scroll(w, 5, 7, 0), 0);
}

}  // namespace
