// The cataloguing's file line window, built once at start-up by
// cat_windows_create, and the scan filter prompt that sets fb_path.
#pragma once

struct CatalogFields;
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
// Shows rec's file fields on row 3 of the file line window (when built).
void cat_show_scan_entry(const CatalogFields& rec);
