// State the catalogue's users share: where the catalogue lives (data_path,
// db_base_name), the record count and today's date. It lives here, below the
// flows and the commands, so every one of them can reach it; the shell sets
// data_path and db_base_name from korvil.ini and refreshes today_date.
#pragma once

#include <cstdint>

// Directory of the catalogue, no trailing backslash ("C:" for a root).
inline constexpr int kCatPathSize = 1024;
extern char data_path[kCatPathSize];
// data_path + "\korvil": the engine adds ".DB" and ".IDX".
extern char db_base_name[kCatPathSize + 8];

// Sets data_path and makes db_base_name from it (a path too long for the
// buffers is cut). Null is taken as empty, which gives "\korvil" in the
// root of the current drive.
void cat_set_data_path(const char* path);
// Makes db_base_name from data_path as it stands.
void cat_make_base_name();

// Records in the open catalogue, kept by the catalogue flows for the mode line.
extern int32_t record_count;

// Today's date as MM/DD/YY; the shell refreshes it with the data-path line.
inline constexpr int kCatDateSize = 9;
extern char today_date[kCatDateSize];
