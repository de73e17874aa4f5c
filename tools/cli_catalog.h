// What the catalogue commands (korvil-export, korvil-find, korvil-dups,
// korvil-batch) share: their common options, finding the catalogue from a
// Linux directory or from korvil.ini in the current directory, opening it
// locked (shared to read, exclusive to write) with its 11 indexes, reading
// records, and text in UTF-8. Messages are in Linux terms, on stderr, naming
// the command; exit status 2 means the command could not do its work.
#pragma once

#include <string>
#include <vector>

#include "catalog/cat_schema.h"
#include "db/db.h"

constexpr int kCliExitOk = 0;
constexpr int kCliExitNone = 1;   // nothing matched / some input was skipped
constexpr int kCliExitError = 2;  // bad command line, catalogue unusable

struct CliCatalog {
  std::string prog;        // the command's name, for messages
  std::string where;       // the catalogue as the user knows it (a Linux path)
  DbHandle* db = nullptr;
};

// Opens the catalogue of data_dir (a Linux directory; empty: the data path
// of ./korvil.ini). create makes a catalogue that is not there yet (only for
// a writer). 0, or kCliExitError after the message.
int cli_open(CliCatalog* c, const std::string& data_dir, bool write, bool create = false);
// Closes it (and stops the engine): 0, or kCliExitError when a write failed.
int cli_close(CliCatalog* c);

// Reads the record idx stands on into rec: true, or false (the record is
// damaged or too long; the caller reports it).
bool cli_load(CliCatalog* c, IndexHandle* idx, CatalogFields* rec);

// A walk through an index that tells about the records it cannot read.
struct CliWalk {
  long entry = 0;       // entries of the index passed, the current one included
  std::string last;     // the last record read, in words
  long unreadable = 0;  // records that could not be read
};
// cli_load into rec for the next entry of a walk: true loaded; false after
// a message on standard error that says where the record lies (its entry in
// the index and the record before it) and why it cannot be read.
bool cli_load_at(CliCatalog* c, IndexHandle* idx, CatalogFields* rec, CliWalk* w);
// rec in words: "disk 3 tray 1", or "GAME.EXE on disk 3 tray 1" for a file
// record.
std::string cli_record_words(const CatalogFields& rec);
// The closing message of a walk that met unreadable records (nothing when
// it met none): true when there were some.
bool cli_report_unreadable(const CliCatalog& c, const CliWalk& w);

// Standard output. cli_print writes text (UTF-8 already), flushed at once
// when asked; after the first failed write nothing more is written and
// cli_output_ok answers false. cli_end_output flushes; when a write failed
// it says why (and note, when given) and answers kCliExitError, else
// kCliExitOk. A reader that went away (EPIPE) is an error too unless
// reader_may_leave.
bool cli_print(const std::string& text, bool flush = false);
bool cli_output_ok();
int cli_end_output(const CliCatalog& c, bool reader_may_leave = false, const std::string& note = "");

// Text of the catalogue (code page 437) as UTF-8.
std::string cli_utf8(const char* cp437);
// The engine's text for db_errno.
std::string cli_db_error();
