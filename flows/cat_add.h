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
// user wants them. count is the record count on entry; returns the count of
// records after the run (records stored before a failure included).
int32_t cat_scan_detail(int32_t count);
