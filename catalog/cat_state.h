// State the catalogue flows share with the application shell: where the
// catalogue lives (data_path, db_base_name), the record count and the mode
// line in screen row 0, and today's date. It lives here, below the shell, so
// every catalogue flow can reach it; the shell sets data_path and
// db_base_name from korvil.ini and refreshes today_date.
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

// Writes the mode line in screen row 0, black on light cyan: "Current
// mode=%5.5s" and, from column 19, the catalogue's name (24 places) with the
// count in seven zero-filled places. Returns count.
int32_t cat_show_mode(int32_t count, const char* mode);
// The mode word the mode line showed last ("" before the first).
const char* cat_mode_word();

// How cat_create makes the directories along data_path: the shell installs
// its own maker; null leaves the default, which creates each missing
// directory (without changing the current one) and tells a failure on the
// message line.
using CatMakePathFn = int (*)(const char* path);
void cat_set_make_path(CatMakePathFn fn);
int cat_make_path(const char* path);
