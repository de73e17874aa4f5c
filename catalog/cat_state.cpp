// Shared catalogue state and the mode line.
#include "catalog/cat_state.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "screen/scr.h"
#include "screen/text.h"

char data_path[kCatPathSize];
char db_base_name[kCatPathSize + 8];
int32_t record_count = 0;
char today_date[kCatDateSize];

namespace {

char mode_word[6];

}  // namespace

void cat_set_data_path(const char* path) {
  std::snprintf(data_path, sizeof data_path, "%s", path ? path : "");
  cat_make_base_name();
}

void cat_make_base_name() { std::snprintf(db_base_name, sizeof db_base_name, "%s\\korvil", data_path); }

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
