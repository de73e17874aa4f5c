#include "terminal/term_colours.h"

namespace {

// Curses colour of each PC colour's dark form (PC order).
constexpr int kCursesOfPc[8] = {
    0,  // black
    4,  // blue
    2,  // green
    6,  // cyan
    1,  // red
    5,  // magenta
    3,  // brown (the terminal's yellow)
    7,  // light grey (the terminal's white)
};

// Pair numbers run over the PC colours so that light grey on black, the
// terminal's pair 0, comes out as 0: (fg ^ 7) + colours * bg.
int pair_of(int fg, int bg, int colours) { return (fg ^ 7) + colours * bg; }

}  // namespace

int term_curses_colour(int pc_colour, TermColourMode mode) {
  const int base = kCursesOfPc[pc_colour & 7];
  if (mode == TermColourMode::k16 && (pc_colour & 8)) return base + 8;
  return base;
}

int term_pair_count(TermColourMode mode) {
  switch (mode) {
    case TermColourMode::k16: return 256;
    case TermColourMode::k8: return 64;
    case TermColourMode::kMono: break;
  }
  return 1;
}

TermStyle term_style(uint8_t attr, TermColourMode mode, bool blink_on) {
  TermStyle s;
  const int fg = attr & 15;
  int bg = attr >> 4;
  if (blink_on) {
    s.blink = (attr & 0x80) != 0;
    bg &= 7;
  }
  switch (mode) {
    case TermColourMode::k16:
      s.fg = term_curses_colour(fg, mode);
      s.bg = term_curses_colour(bg, mode);
      s.pair = pair_of(fg, bg, 16);
      break;
    case TermColourMode::k8:
      s.fg = term_curses_colour(fg, mode);
      s.bg = term_curses_colour(bg, mode);
      s.bold = (fg & 8) != 0;
      s.pair = pair_of(fg & 7, bg & 7, 8);
      break;
    case TermColourMode::kMono:
      // As on a PC monochrome screen, colours from light grey up are light
      // and the others dark: a light background under a dark foreground is
      // reverse video, a bright foreground bold; equal colours hide the
      // character as they do on a colour screen.
      s.reverse = bg >= 7 && fg < 7;
      s.bold = (fg & 8) != 0;
      s.blank = fg == bg;
      break;
  }
  return s;
}
