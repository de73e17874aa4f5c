// The mode line in screen row 0 that every catalogue flow keeps up to date.
#pragma once

#include <cstdint>

// Writes the mode line in screen row 0, black on light cyan: "Current
// mode=%5.5s" and, from column 19, the catalogue's name (24 places) with the
// count in seven zero-filled places. Returns count.
int32_t cat_show_mode(int32_t count, const char* mode);
// The mode word the mode line showed last ("" before the first).
const char* cat_mode_word();
