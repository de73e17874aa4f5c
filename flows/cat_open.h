// The catalogue as the flows open, create, read and add to it: the
// screenless routines of catalog/cat_schema.h with the error box, the bottom
// bar's notices and the dialog that offers to create a missing catalogue.
#pragma once

#include "db/db.h"

// Makes the directories of data_path (unless it is a bare drive such as B:),
// the database and its 11 indexes. 0, or -1 after the error box when any
// step failed, its close included; the files of a failed creation are
// removed again.
int cat_create();
// Opens db_base_name into cat_handles and looks up the 11 indexes. 0, or -1
// after the error box (the database is then closed again).
int cat_open();
// 0 when the catalogue opens (it is closed again at once); otherwise the
// error box and the offer to create it, whose result is returned. What a
// creation stopped half-way left is cleared first (the scratch files, an
// empty data file), and indexes missing from a catalogue that opens are
// made, so a half-made catalogue never keeps a new one from being made.
int cat_check_database();
// The dialog that offers to create a missing catalogue: 0 created, -1
// refused, failed or no window.
int cat_offer_create();
// Writes cat_fields as a new record of db; false after the error box.
bool cat_add_record(DbHandle* db);

// How cat_create makes the directories along data_path: the shell installs
// its own maker; null leaves the default, which creates each missing
// directory (without changing the current one) and tells a failure on the
// message line.
using CatMakePathFn = int (*)(const char* path);
void cat_set_make_path(CatMakePathFn fn);
int cat_make_path(const char* path);
