/*
 * Checks that text written to the screen or into a window lands in the right cells with the right
 * colours. Tests write through the text calls and read the result back from the headless screen or
 * from the window's own cell array. Windows that are shown are checked on the screen as well,
 * since a write to them must appear there at once.
 */
#include <climits>
#include <string>

#include "screen/text.h"
#include "screen_fixture.h"

namespace {

using TextTest = ScreenTest;

TEST_F(TextTest, ScrPutsCentresAndColours) {
  struct Case {
    int length;
    int col;
  };
  // The start column is (80 - length) / 2 rounded down: length 21 gives 59 / 2 = 29.
  for (const Case k : {Case{20, 30}, Case{21, 29}, Case{80, 0}, Case{1, 39}}) {
    scr_clear(7, 0);
    const std::string text(static_cast<size_t>(k.length), 'x');
    scr_puts(-1, 5, 14, 1, text.c_str());
    EXPECT_EQ(headless_row_text(5).find('x'), static_cast<size_t>(k.col)) << "length " << k.length;
    EXPECT_EQ(attr_at(k.col, 5), 0x1E);
  }
}

TEST_F(TextTest, ScrPrintfFormatsAndLongTextIsDroppedAtTheEdge) {
  scr_clear(7, 0);
  // Column 75 leaves five cells, so the last character of ab-007 falls off the row.
  scr_printf(75, 2, 15, 0, "%s-%03d", "ab", 7);
  EXPECT_EQ(text_at(75, 2, 5), "ab-00");
  EXPECT_EQ(ch_at(0, 3), ' ');  // nothing spilt into the next row
  // A text longer than the format buffer is cut, never overrun.
  const std::string big(1000, 'y');
  scr_printf(0, 4, 7, 0, "%s", big.c_str());
  EXPECT_EQ(text_at(0, 4, 80), std::string(80, 'y'));
}

TEST_F(TextTest, WinPutsCentresTitleInFrameLine) {
  Window* w = nullptr;
  win_create(&w, 30, 6);
  win_border(w, nullptr, 's', 's', 0, 15);
  const char title[] = "\xB4 Setup Menu \xC3";  // 14 characters
  // A title of 14 in a width of 30 starts at (30 - 14) / 2 = 8 and ends in cell 21, so cell 7 must
  // still hold the frame line.
  win_puts(w, -1, 0, 0, 15, title);
  EXPECT_EQ(w->cells[8] & 0xFF, 0xB4);
  EXPECT_EQ(w->cells[21] & 0xFF, 0xC3);
  EXPECT_EQ(w->cells[7] & 0xFF, 196);
  win_puts(w, 1, -1, 0, 15, "mid");  // row -1: (6 - 1) / 2 = 2
  EXPECT_EQ(w->cells[2 * 30 + 1] & 0xFF, 'm');
  win_putc(w, -1, -1, 0, 15, '*');  // (29 / 2, 5 / 2)
  EXPECT_EQ(w->cells[2 * 30 + 14] & 0xFF, '*');
}

TEST_F(TextTest, WinPutsRepaintsShownRowAndStaysInsideRow) {
  Window* w = nullptr;
  win_create(&w, 10, 3);
  win_clear(w, nullptr, 7, 0, '.');
  win_show(w, 5, 5, 1);
  win_puts(w, 7, 1, 15, 4, "abcdef");
  EXPECT_EQ(text_at(5, 6, 10), ".......abc");
  EXPECT_EQ(text_at(5, 7, 10), "..........");  // not spilt into row 2
  EXPECT_EQ(attr_at(12, 6), 0x4F);
  win_printf(w, -3, 0, 7, 0, "%d", 12345);  // cells left of the window are dropped
  EXPECT_EQ(text_at(5, 5, 3), "45.");
  EXPECT_EQ(win_puts(nullptr, 0, 0, 7, 0, "x"), -1);
  // Stepping right from INT_MAX - 1 passes the range of int after one character, so clipping must
  // not depend on that sum.
  win_puts(w, INT_MAX - 1, 2, 7, 0, "far right");
  win_puts(w, INT_MIN, 2, 7, 0, "far left");
  EXPECT_EQ(text_at(5, 7, 10), "..........");
}

TEST_F(TextTest, MessageLineRows) {
  scr_clear(14, 0);
  msg_line("Insert DISKETTE into Drive A:");
  const std::string rule = headless_row_text(22);
  // Plain char may be signed, in which case 176 would read as a negative number without the cast.
  EXPECT_EQ(static_cast<unsigned char>(rule[0]), 176);
  EXPECT_EQ(static_cast<unsigned char>(rule[1]), 198);
  EXPECT_EQ(rule.substr(2, 76), std::string(76, '\xCD'));
  EXPECT_EQ(static_cast<unsigned char>(rule[78]), 181);
  EXPECT_EQ(static_cast<unsigned char>(rule[79]), 176);
  EXPECT_EQ(headless_row_text(24), rule);
  EXPECT_EQ(ch_at(0, 23), ' ');
  EXPECT_EQ(text_at(1, 23, 29), "Insert DISKETTE into Drive A:");
  EXPECT_EQ(attr_at(1, 23), 0xF0);   // black on white
  EXPECT_EQ(attr_at(0, 23), 0xF1);   // blue on white
  EXPECT_EQ(attr_at(79, 23), 0xF1);
  EXPECT_EQ(attr_at(40, 22), 0xF1);
  EXPECT_EQ(headless_row_utf8(22).substr(0, 6), "\xE2\x96\x91\xE2\x95\x9E");  // light shade, ╞
  msg_line("");
  EXPECT_EQ(text_at(0, 23, 80), std::string(80, ' '));
}

}  // namespace
