#include "terminal/scancodes.h"

#include "terminal/kbd_decode.h"

int pc_key_word_for_char(int ch) {
  ch &= 0xFF;
  // 127 is left out: terminals send it for Backspace, a PC types it as Ctrl-Backspace.
  const int word = ch < 127 ? kbd_word_for_char(ch) : -1;
  if (word >= 0) return word;
  return ch == 127 ? 0x0E7F : ch;
}

int pc_scan_code_for_char(int ch) { return (pc_key_word_for_char(ch) >> 8) & 0xFF; }
