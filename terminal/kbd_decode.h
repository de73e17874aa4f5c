// Terminal key decoding: turns what a terminal sends (characters, and the key
// codes curses reports for sequences it recognised) into PC BIOS key words
// (scan code * 256 + character code). Pure functions over plain data, used by
// the ncurses backend and by the tests; nothing here touches the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One unit of terminal input: a character (a Unicode code point, 0..0x10FFFF)
// or a curses key code (KEY_UP ..., or a code registered for kbd_sequences).
struct KbdInput {
  int value;
  bool is_key;
};

// Escape sequences registered with curses through define_key are reported as
// kKbdSeqKeyBase + their index in kbd_sequences().
constexpr int kKbdSeqKeyBase = 0x3000;

// Every escape sequence the decoder knows: the plain forms of xterm, tmux /
// screen, the Linux console and rxvt, and the xterm-style modifier forms
// (ESC [ 1 ; m X and ESC [ n ; m ~) of those that take them. The backend
// registers each with define_key, so that curses matches them with its own
// escape timing whatever the terminfo entry lacks.
const std::vector<std::string>& kbd_sequences();

// Decodes in[0..n) and appends the key words to out. Esc followed at once by
// a character is that character with Alt; an escape sequence is one key
// (unknown sequences are swallowed, so they never type garbage); Esc at the
// end of the input is the Esc key. Returns how many inputs were used: when
// at_end is false, an escape sequence still incomplete at the end is left
// unused (the rest may be on its way); when at_end is true all are used.
size_t kbd_decode(const KbdInput* in, size_t n, bool at_end, std::vector<int>* out);

// The key word of one curses key code (KEY_F(1) -> 0x3B00 ...), or -1 when the
// code stands for no PC key.
int kbd_word_for_curses_key(int code);
// The key word of typing character ch alone (Unicode; non-ASCII characters
// give their code page 437 code with scan code 0, or kPlatKeyUntypeable
// when code page 437 lacks them), or -1 when the PC cannot type it.
int kbd_word_for_char(int ch);
// The key word of ch typed with Alt (Alt-S 0x1F00), or -1.
int kbd_word_for_alt_char(int ch);
