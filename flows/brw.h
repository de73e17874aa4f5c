// Thumb-through: look up catalogued disks or files by disk and tray,
// category, subject or file name, step through them in index order, edit the
// descriptive fields, delete entries (a detail disk with all its file
// records) and print a label or a listing of the one on screen. Included by
// the menu flows. The catalogue is open only while brw_run runs.
#pragma once

struct DbHandle;
struct IndexHandle;

// The four search kinds of the Thumb-thru menu.
constexpr int BRW_BY_DISK = 1;
constexpr int BRW_BY_CATEGORY = 2;
constexpr int BRW_BY_SUBJECT = 3;
constexpr int BRW_BY_FILENAME = 4;

// Asks for keys of the given kind and browses from each until the user
// leaves: -1 when the catalogue could not be opened, else 0.
int brw_run(int kind);
// Positions idx on the key in values and runs the command loop: 0 asks for a
// new key, -1 leaves Thumb-thru. cascade/cascade_values find the file records
// of a deleted detail disk; kind_value ("H" or "R") and kind_field (its
// position in values) tell the records to show from those to skip.
int brw_browse(DbHandle* db, IndexHandle* idx, const char* const* values, IndexHandle* cascade,
               const char* const* cascade_values, const char* kind_value, int kind_field);
// The "Type" pop-up: -2 no memory, -1 done, 1 "Entire Record", 2 "Cancel".
int brw_print_menu(DbHandle* db, IndexHandle* idx, const char* const* values);

// Menu entries of the Thumb-thru sub-menu.
int brw_run_by_disk();
int brw_run_by_category();
int brw_run_by_subject();
int brw_run_by_filename();
