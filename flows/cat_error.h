// The engine error box, the one way an engine failure reaches the user, and
// the record counter that walks an index while a spinner turns. Any
// catalogue, browse or print flow may include it.
#pragma once

#include <cstdint>
#include <string>

#include "db/db.h"

// The spinner's four characters; a position 0-3 selects one and wraps.
extern const char spinner_chars[5];

// Rings the bell twice, shows "ERROR ERROR" with the text for db_errno in a
// 50 x 4 box at column 10, row 4 and waits for a key. Without memory for the
// box the program ends with status -1.
void cat_error_box();
// Counts the entries of idx, turning the spinner at column 76, row 23.
// An engine error shows the error box; the count so far is returned.
std::string cat_count(DbHandle* db, IndexHandle* idx);
// record_count := cat_count; writes the mode line with the last mode word.
void cat_show_count(DbHandle* db, IndexHandle* idx);

// A change the user sees as one (a diskette catalogued, an entry deleted
// with its file records) is one unit of the engine. cat_begin_unit starts
// it: false after the error box. cat_end_unit commits it when done is true,
// else undoes it; true when it was committed (a failed commit shows the
// error box: nothing of the unit was stored).
bool cat_begin_unit();
bool cat_end_unit(bool done);
