// Shared catalogue state.
#include "catalog/cat_state.h"

#include <cstdio>
#include <cstring>
#include <string>


// Keeps the catalogue's shared globals; setting the path also rebuilds the base name, so "C:\DATA"
// gives "C:\DATA\korvil" and the two agree.
char data_path[kCatPathSize];
char db_base_name[kCatPathSize + 8];
int32_t record_count = 0;
char today_date[kCatDateSize];

void cat_set_data_path(const char* path) {
  std::snprintf(data_path, sizeof data_path, "%s", path ? path : "");
  cat_make_base_name();
}

void cat_make_base_name() { std::snprintf(db_base_name, sizeof db_base_name, "%s\\korvil", data_path); }
