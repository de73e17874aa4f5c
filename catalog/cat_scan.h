// Reading a diskette's directory into the catalogue's working fields: the
// scan filter prompt (fb_path), the summary scan that fills the header
// fields, and the conversion of one directory entry into the file fields,
// shown on the file line window. Used by the cataloguing flow and the label
// printing; the file line window is built once at start-up by
// cat_windows_create and belongs to this module.
#pragma once

#include <cstdint>

struct DosFind;
struct Window;

// The file line window: 76 x 6, column titles on rows 1 and 2, the current
// entry on row 3. Null until cat_windows_create.
extern Window* cat_file_window;

// Builds the catalogue's windows: 0, or -1 when one cannot be allocated.
int cat_windows_create();
void cat_windows_destroy();

// Resets fb_path to A:\*.* and lets the user edit it on the message line;
// a filter ending in '\' gets "*.*". Returns the editor's exit code
// (kFldEsc: the user cancelled, fb_path holds what was typed).
int cat_get_filter();
// Lists fb_path's entries (never descending) and fills volumeid, its date
// (datemo, dateda, dateyr), no_files, no_dir, used and avail.
void cat_scan_summary();
// Fills the file fields from one entry and shows it on row 3 of the file
// line window. Returns the entry's size.
uint32_t cat_scan_entry(const DosFind& entry);

// A packed DOS date as MM/DD/YY and a packed time as "HH:MM am" on a
// twelve-hour clock (12:30 pm, 12:05 am), into buffers of at least 9
// characters.
void cat_format_date(uint16_t packed, char* out);
void cat_format_time(uint16_t packed, char* out);
