// korvil-check NAME: checks the database NAME (NAME.DB and NAME.IDX, any
// extension given is replaced) and prints its counts and every problem
// found. Exit status: 0 sound, 1 damaged, 2 the files cannot be read or the
// command line is wrong.
#include <cstdio>
#include <cstring>

#include "db/db_check.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr,
                 "usage: korvil-check NAME\n"
                 "Checks the database NAME.DB / NAME.IDX and reports every damage found.\n"
                 "Exit status: 0 sound, 1 damaged, 2 unreadable.\n");
    return 2;
  }
  DbCheckReport report;
  int rc = db_check(argv[1], &report);
  std::fputs(db_check_format(report).c_str(), stdout);
  if (rc == 0) return 0;
  return rc > 0 ? 1 : 2;
}
