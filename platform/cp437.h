// Code page 437 to Unicode: the glyph each of the 256 character codes shows on
// a PC text screen (the 0-31 symbols and 127 included; 0 shows as a blank).
// Used by the terminal backend to draw cells and by the headless backend to
// render rows as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern const char32_t kCp437ToUnicode[256];

// Appends the UTF-8 form of code page 437 character ch to out.
void cp437_append_utf8(std::string* out, uint8_t ch);
// Code page 437 code of a Unicode character, or -1 when it has none.
int unicode_to_cp437(char32_t cp);
// The character of UTF-8 text that begins at byte *at, and *at moved past
// it; a broken sequence is one U+FFFD, a byte at a time.
char32_t utf8_next(const std::string& text, size_t* at);
// UTF-8 text as code page 437 bytes: false (out partly filled) when a
// character has no code page 437 form or would be a control character.
bool cp437_from_utf8(const std::string& utf8, std::string* out);
