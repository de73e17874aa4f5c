// The mode line.
#include "flows/cat_mode.h"

#include <cstdio>
#include <string>

#include "catalog/cat_state.h"
#include "screen/scr.h"
#include "screen/text.h"

namespace {

char mode_word[6];

}  // namespace

int32_t cat_show_mode(int32_t count, const char* mode) {
  if (mode != mode_word) std::snprintf(mode_word, sizeof mode_word, "%s", mode ? mode : "");
  // "%07.7s": the count's digits right-aligned in seven places, zero-filled
  // (printf's zero flag does not apply to strings, so it is done by hand).
  std::string digits = std::to_string(static_cast<long>(count));
  if (digits.size() < 7) digits.insert(0, 7 - digits.size(), '0');
  digits.resize(7);
  scr_printf(0, 0, clr_black, clr_lightcyan, "Current mode=%5.5s\xB3", mode_word);
  scr_printf(19, 0, clr_black, clr_lightcyan, "%-24.24s = OPENED\xB3%s records in database", db_base_name,
             digits.c_str());
  return count;
}

const char* cat_mode_word() { return mode_word; }
