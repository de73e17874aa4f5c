// ADD mode, the main menu's "Catalog a Diskette": one diskette after another
// is described in the cataloguing form, read from its drive, shown for
// approval, optionally labelled, and stored as a summary (one header record)
// or in detail (the header and one record per directory entry). The shell's
// flow table calls cat_add_diskette; it opens and closes the catalogue itself.
#pragma once

#include <cstdint>

// The whole of ADD mode, until Esc in the form (or at the insert prompt).
void cat_add_diskette();
// True (after ringing the console bell) when Idex1 holds a header record of
// the working fields' disk and tray (header must be "H"); the index then
// stands on it.
bool cat_find_duplicate();
// Stores the header record in the working fields (rec_type "D"), then one
// file record per entry of fb_path, asking for a comment per entry when the
// user wants them. The diskette is one unit with, when replace is true, the
// deletion of the old entry of its disk and tray: stored whole, or (after
// Esc, a confirmed abort or a failed call) not at all. count is the record
// count on entry; returns the count of records after the run.
// extra, when given, runs inside the unit once the catalogue's records are
// in, before the unit ends; its false (after its error box) undoes the unit.
using CatUnitExtra = bool (*)();
int32_t cat_scan_detail(int32_t count, bool replace = false, CatUnitExtra extra = nullptr);
// Deletes the entry of the working fields' disk and tray (its header record
// and, for a detail entry, its file records), lowering record_count; the
// working fields stay as they are. True when it is gone or was not there;
// false after the error box.
bool cat_remove_entry();
