// Whether a checked database is the catalogue: its 27 fields and its 11
// indexes with their key fields, as the catalogue defines them. Used by the
// korvil-check tool and the tests, after db_check has read the files.
#pragma once

#include <string>
#include <vector>

#include "db/db_check.h"

// One line per difference from the catalogue's schema (missing or extra
// fields, a missing index, an index with other key fields); empty when the
// report's database is the catalogue. Names compare without case, as the
// engine compares them. A report of files that could not be read gives
// no lines (db_check has listed why).
std::vector<std::string> cat_check_schema(const DbCheckReport& report);
// The same against the companion database's schema (catalog/deep_db.h).
std::vector<std::string> cat_check_deep_schema(const DbCheckReport& report);
// True when the report's fields are the companion's.
bool cat_is_deep_schema(const DbCheckReport& report);
