// korvil-check [--engine-only] NAME: checks the database NAME (NAME.DB and
// NAME.IDX, any extension given is replaced) and prints its counts and every
// problem found, and (unless --engine-only) whether it is the catalogue.
// Exit status: 0 sound, 1 damaged or not the catalogue, 2 the files cannot
// be read or the command line is wrong.
#include <cstdio>
#include <cstring>

#include "db/db_check.h"
#include "tools/check_catalogue.h"

int main(int argc, char** argv) {
  // --engine-only: only the engine's structures (any database), not the
  // catalogue's fields and indexes.
  const bool engine_only = argc == 3 && std::strcmp(argv[1], "--engine-only") == 0;
  const char* name = argc == 2 ? argv[1] : engine_only ? argv[2] : nullptr;
  if (!name || std::strcmp(name, "-h") == 0 || std::strcmp(name, "--help") == 0) {
    std::fprintf(stderr,
                 "usage: korvil-check [--engine-only] NAME\n"
                 "Checks the catalogue NAME.DB / NAME.IDX and reports every damage found, and\n"
                 "whether its fields and 11 indexes are the catalogue's; with --engine-only,\n"
                 "checks the engine's structures of any database.\n"
                 "Exit status: 0 sound, 1 damaged (or not the catalogue), 2 unreadable.\n");
    return 2;
  }
  DbCheckReport report;
  int rc = db_check(name, &report);
  std::fputs(db_check_format(report).c_str(), stdout);
  if (rc >= 0 && !engine_only && check_catalogue(report, stdout) > 0) rc = 1;
  if (check_pending_journal(name, stdout) && rc == 0) rc = 1;
  if (rc == 0) return 0;
  return rc > 0 ? 1 : 2;
}
