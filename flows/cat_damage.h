// After a diskette has been read in detail: which of the entries it lists
// have damaged cluster chains, told on the message line. Used by the
// cataloguing flow; it reads fb_path and keeps nothing.
#pragma once

// Checks the chains of fb_path's entries on a diskette image; when any is
// damaged, sounds the error tune, names the files ("DAMAGED cluster
// chain(s): ... Press any key", as many names as the line holds and how many
// more) and waits for a key. Returns the number of damaged entries (0 on a
// host directory or when the directory cannot be read again).
int cat_report_damaged_files();
