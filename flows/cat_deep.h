// Deep cataloguing in the program's flows: the question after the detail
// choice, and storing or removing a diskette's companion records (files
// below the root and inside archives, the image it was read from) inside the
// caller's transaction, so that the catalogue and the companion change as
// one. The companion is opened before the transaction begins and closed
// after it ends, since closing a database inside a transaction undoes it.
#pragma once

#include "catalog/deep_db.h"
#include "catalog/deep_scan.h"

// "Include SUB-DIRECTORIES and ARCHIVES? <Y/N>": true for Y.
bool cat_deep_ask();
// Opens the companion beside the catalogue: true (d->db null when there is
// none and create is false), or false after the error box.
bool cat_deep_open(DeepDb* d, bool create);
// Closes it; a failure shows the error box.
void cat_deep_close(DeepDb* d);
// What the deep reading of the diskette in hand found.
struct CatDeepRead {
  DeepScan scan;
  DeepImage image;
  bool have_image = false;
};
// Reads below the filter fb_path (and the image, when the filter's drive is
// an image file), telling the limits and damaged archives met on the
// message line: false when the filter's directory could not be read (told).
bool cat_deep_read(CatDeepRead* out);
// Stores what was read for the working fields' disk and tray, after
// removing what the companion held of them: false after the error box.
bool cat_deep_store(DeepDb* d, const CatDeepRead& read);
// Removes the companion records of the working fields' disk and tray:
// false after the error box.
bool cat_deep_remove(DeepDb* d);
