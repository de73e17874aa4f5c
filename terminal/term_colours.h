// How a PC text attribute (fg + 16 * bg, bit 7 blink or bright background)
// looks on a terminal with 16, 8 or no colours: curses colour numbers, the
// colour pair to use and the video attributes. Pure data, used by the ncurses
// backend and the tests.
#pragma once

#include <cstdint>

enum class TermColourMode {
  kMono,  // no colours: bold, reverse and blink only
  k8,     // 8 colours: bright foregrounds as bold, bright backgrounds dark
  k16,    // 16 colours or more: curses colours 8-15 are the bright ones
};

struct TermStyle {
  int fg = 0;           // curses colour number (unused in kMono)
  int bg = 0;
  int pair = 0;         // colour pair: 0 is light grey on black
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool blank = false;   // show a space: the glyph would be invisible anyway
};

// The curses colour number of PC colour 0..15. The PC's order is black, blue,
// green, cyan, red, magenta, brown, grey; the terminal's swaps blue and red
// (and cyan and brown).
int term_curses_colour(int pc_colour, TermColourMode mode);
// Colour pairs the mode needs (pair numbers 0 .. count - 1).
int term_pair_count(TermColourMode mode);
// The style of attribute attr; blink_on: bit 7 blinks instead of selecting a
// bright background.
TermStyle term_style(uint8_t attr, TermColourMode mode, bool blink_on);
