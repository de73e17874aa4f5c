// The catalogue part of korvil-check.
#include "tools/check_catalogue.h"

#include <string>

#include "catalog/cat_check.h"
#include "db/db.h"
#include "db/jnl.h"

// Compares a finished check report with the schema of either the catalogue or its deep companion,
// and separately tells whether a journal waits beside a database. Both write to the caller's
// stream; the first answers the number of differences, so 0 means a match and prints nothing.
int check_catalogue(const DbCheckReport& report, std::FILE* out) {
  // The deep catalogue beside a catalogue is checked against its own schema.
  const bool deep = cat_is_deep_schema(report);
  const std::vector<std::string> problems = deep ? cat_check_deep_schema(report) : cat_check_schema(report);
  if (problems.empty()) return 0;
  std::fprintf(out, "not the %s (%zu differences; --engine-only checks other databases):\n",
               deep ? "deep catalogue" : "catalogue", problems.size());
  for (const std::string& p : problems) std::fprintf(out, "  %s\n", p.c_str());
  return static_cast<int>(problems.size());
}

bool check_pending_journal(const char* name, const std::string& shown, std::FILE* out) {
  char data[kDbMaxFileName + 1], index[kDbMaxFileName + 1];
  // A name that cannot be turned into file names answers false, just as a missing journal does.
  if (db_make_file_names(name, data, index) != 1 || !jnl_pending(data)) return false;
  std::fprintf(out,
               "%s: a change was interrupted; the next open of the database puts both files back as they\n"
               "were before it (the problems above may come from the half-made change)\n",
               shown.c_str());
  return true;
}
