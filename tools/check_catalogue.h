// The catalogue part of korvil-check: whether the checked database is the
// program's catalogue, and whether a journal of an interrupted change waits
// beside it. Used by tools/korvil_check.cpp only.
#pragma once

#include <cstdio>
#include <string>

#include "db/db_check.h"

// Prints each way the database differs from the catalogue's fields and
// 11 indexes; answers how many there are.
int check_catalogue(const DbCheckReport& report, std::FILE* out);

// Prints a note when the database NAME has a journal waiting (the files
// then hold a half-made change that its next open undoes), naming the
// journal as shown (the user's path for it); true then.
bool check_pending_journal(const char* name, const std::string& shown, std::FILE* out);
