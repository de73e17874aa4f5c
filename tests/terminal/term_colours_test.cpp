// PC attributes on terminals with 16, 8 and no colours.
#include "terminal/term_colours.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr int kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6, kWhite = 7;

TEST(TermColours, PcColoursToCursesColours) {
  const int dark[8] = {kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kYellow, kWhite};
  for (int pc = 0; pc < 8; ++pc) {
    EXPECT_EQ(term_curses_colour(pc, TermColourMode::k16), dark[pc]) << "pc colour " << pc;
    EXPECT_EQ(term_curses_colour(pc + 8, TermColourMode::k16), dark[pc] + 8) << "pc colour " << pc + 8;
    EXPECT_EQ(term_curses_colour(pc + 8, TermColourMode::k8), dark[pc]) << "pc colour " << pc + 8;
  }
}

TEST(TermColours, SixteenColours) {
  // Yellow on blue.
  TermStyle s = term_style(0x1E, TermColourMode::k16, false);
  EXPECT_EQ(s.fg, kYellow + 8);
  EXPECT_EQ(s.bg, kBlue);
  EXPECT_FALSE(s.bold);
  // Bright background with blinking off: black on bright white.
  s = term_style(0xF0, TermColourMode::k16, false);
  EXPECT_EQ(s.fg, kBlack);
  EXPECT_EQ(s.bg, kWhite + 8);
  EXPECT_FALSE(s.blink);
  // With blinking on the same attribute blinks on light grey.
  s = term_style(0xF0, TermColourMode::k16, true);
  EXPECT_EQ(s.bg, kWhite);
  EXPECT_TRUE(s.blink);
  // Light grey on black is the terminal's pair 0.
  EXPECT_EQ(term_style(0x07, TermColourMode::k16, false).pair, 0);
}

TEST(TermColours, EightColours) {
  // Bright foreground as bold, bright background as its dark colour.
  TermStyle s = term_style(0xCE, TermColourMode::k8, false);  // yellow on light red
  EXPECT_EQ(s.fg, kYellow);
  EXPECT_TRUE(s.bold);
  EXPECT_EQ(s.bg, kRed);
  // Bright and dark forms of one colour share the pair, bold tells them apart.
  EXPECT_EQ(term_style(0x16, TermColourMode::k8, false).pair, term_style(0x1E, TermColourMode::k8, false).pair);
  EXPECT_FALSE(term_style(0x16, TermColourMode::k8, false).bold);
}

// Every (fg, bg) combination the mode shows has a pair of its own within the
// pairs it asks for, and equal pairs mean equal colours.
TEST(TermColours, PairsAreDistinctAndInRange) {
  for (TermColourMode mode : {TermColourMode::k16, TermColourMode::k8}) {
    std::set<int> pairs;
    for (int a = 0; a < 256; ++a) {
      const TermStyle s = term_style(static_cast<uint8_t>(a), mode, false);
      EXPECT_GE(s.pair, 0);
      EXPECT_LT(s.pair, term_pair_count(mode)) << "attribute " << a;
      for (int b = 0; b < 256; ++b) {
        const TermStyle t = term_style(static_cast<uint8_t>(b), mode, false);
        if (s.pair == t.pair) {
          EXPECT_TRUE(s.fg == t.fg && s.bg == t.bg) << a << " and " << b;
        }
      }
      pairs.insert(s.pair);
    }
    EXPECT_EQ(static_cast<int>(pairs.size()), term_pair_count(mode));
  }
}

TEST(TermColours, Monochrome) {
  EXPECT_TRUE(term_style(0x70, TermColourMode::kMono, false).reverse);   // black on grey
  EXPECT_FALSE(term_style(0x17, TermColourMode::kMono, false).reverse);  // grey on blue
  EXPECT_FALSE(term_style(0x1E, TermColourMode::kMono, false).reverse);  // yellow on blue
  EXPECT_TRUE(term_style(0xF1, TermColourMode::kMono, false).reverse);   // blue on white
  EXPECT_TRUE(term_style(0x0F, TermColourMode::kMono, false).bold);      // white on black
  EXPECT_TRUE(term_style(0x00, TermColourMode::kMono, false).blank);
  EXPECT_TRUE(term_style(0x8F, TermColourMode::kMono, true).blink);
}

}  // namespace
