// Code page 437 to Unicode: the glyph each of the 256 character codes shows on
// a PC text screen (the 0-31 symbols and 127 included; 0 shows as a blank).
// Used by the terminal backend to draw cells and by the headless backend to
// render rows as UTF-8.
#pragma once

#include <cstdint>
#include <string>

extern const char32_t kCp437ToUnicode[256];

// Appends the UTF-8 form of code page 437 character ch to out.
void cp437_append_utf8(std::string* out, uint8_t ch);
// Code page 437 code of a Unicode character, or -1 when it has none.
int unicode_to_cp437(char32_t cp);
