// The catalogue part of korvil-check: whether the checked database is the
// program's catalogue, and whether a journal of an interrupted change waits
// beside it. Used by tools/korvil_check.cpp only.
#pragma once

#include <cstdio>

#include "db/db_check.h"

// Prints each way the database differs from the catalogue's fields and
// 11 indexes; answers how many there are.
int check_catalogue(const DbCheckReport& report, std::FILE* out);

// Prints a note when the database NAME has a journal waiting (the files
// then hold a half-made change that its next open undoes); true then.
bool check_pending_journal(const char* name, std::FILE* out);
