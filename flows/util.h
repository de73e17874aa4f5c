// The database utilities: rebuilding the indexes or the data file, creating
// a new catalogue and destroying the existing one, with their status and
// warning windows and the per-record progress line the engine drives. The
// shell creates the windows once at start-up (util_windows_create), hands
// the engine util_progress and calls the menu actions from its Database
// Utilities menu. The windows belong to this module until util_windows_destroy.
#pragma once

#include <cstdint>

struct Window;

// The windows, created hidden by util_windows_create.
extern Window* util_status_window;     // 41 x 8, progress texts and a rule
extern Window* util_interrupt_window;  // 24 x 4, "Do NOT Interrupt!"
extern Window* util_rebuild_window;    // 55 x 12, the rebuild question
extern Window* util_destroy_window;    // 40 x 10, the destroy warning
// The shell's Database Utilities menu window, when it has one: brought to
// the front again after an index rebuild. Null is allowed.
extern Window* util_menu_window;

// Builds the four windows and their fixed texts: 0, or -1 when one cannot be
// allocated (those made are freed again).
int util_windows_create();
// Frees them (for shutdown and tests).
void util_windows_destroy();

// Menu entries.
int util_build_indexes();     // "Create New Index file": 0 / -1
int util_rebuild_data();      // "Rebuild Data file": 0 / -1
int util_create_new();        // "Create NEW database": 0 created, -1 not
int util_destroy_existing();  // "Destroy EXISTING database": 0 destroyed, -1 not

// Steps of the rebuilds.
// Replaces the index file by an empty one and defines the 11 indexes: 0 / -1.
int util_reindex();
// Copies the catalogue into the scratch database korvil1, destroys the
// catalogue and renames korvil1 back: 1 copied, 0 copy failed (catalogue
// untouched), -1 swap failed.
int util_copy_via_scratch();
// Clears the status window and redraws its rule.
void util_status_clear();
// The engine's per-record progress callback.
void util_progress(int32_t record);
// "Making Index %i" on row 1 of the status window.
void util_index_progress(int index);
