// The PC keyboard's scan codes (US layout) for the characters a key types,
// for whatever turns code page 437 text into BIOS key words (the headless
// key script). The table itself is the terminal decoder's (kbd_decode.h).
#pragma once

// Scan code of the key that types ch (0..255), shifted or with Ctrl where
// needed: 'a' and 'A' 0x1E, '\r' 0x1C, Esc 0x01, '\b' 0x0E, '\t' 0x0F,
// Ctrl-A (1) 0x1E. 0 for characters no key types directly (code page 437
// characters above 127 are entered on the numeric pad).
int pc_scan_code_for_char(int ch);
// The key word (scan code * 256 + character code) for typing ch.
int pc_key_word_for_char(int ch);
