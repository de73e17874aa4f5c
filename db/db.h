// The database engine's public interface: databases of variable-length text
// records (name.DB) with any number of named indexes kept in one B+-tree
// index file (name.IDX). C-style: every call answers a code and leaves the
// error in db_errno (db/db_errors.h). The engine owns every handle and all
// memory it hands out; handles stay valid until db_close / db_shutdown.
#pragma once

#include <cstdint>

#include "db/db_errors.h"

// Results.
inline constexpr int kDbOk = 1;
inline constexpr int kDbFail = -1;
inline constexpr int kAtBegin = -2;     // BOI: before the first entry
inline constexpr int kAtEnd = -3;       // EOI: after the last entry
inline constexpr int kFoundExact = 2;   // idx_find: key equal
inline constexpr int kFoundClosest = 3; // idx_find: positioned on the next greater

inline constexpr const char* kPhysicalIndexName = "Physical Index";
inline constexpr int kDbMaxFileName = 77;

struct DbHandle;     // an open database
struct IndexHandle;  // one index of an open database, with its own position

// The last error code (0 to 22), cleared by every public call.
extern int db_errno;

// Called with a running count (1, 2, ...) once per record during index
// builds and copies.
using DbProgressFn = void (*)(int32_t count);

// Engine. The program's pool unless told otherwise: 1000 buffers of 512
// bytes (half a megabyte of blocks). With its libraries the program then
// stays under 8 MB resident while it rebuilds the indexes of 10^6 records.
inline constexpr int kDefaultPoolBuffers = 1000;
int db_init(int buffers, int block_size);
int db_shutdown();
void db_set_progress(DbProgressFn fn);
// Sync setting (off by default). Every changing call is all or nothing
// either way: before it overwrites bytes of NAME.DB or NAME.IDX it saves
// them in NAME.JNL; a failed call puts them back, and the next open plays
// back the journal a killed process left. Off, that guards against failed
// writes and killed processes. On, the journal is forced to the disk
// before the files are changed and the files before the journal is
// cleared, which guards against a power cut as well, at the price of
// forced writes in every changing call (one per batch of saved bytes, one
// per file and one for the commit).
void db_set_sync(int on);
int db_sync_setting();
// The journal itself is on unless turned off; off, a failed or killed call
// can leave half-made changes. Only for measuring what the journal costs.
void db_set_journal(int on);

// Transactions. Everything changed in any open database between db_begin
// and db_commit is one unit: kept whole by db_commit, or undone whole by
// db_rollback, by a failed call, by a kill (the next open plays the
// journals back) and, with sync on, by a power cut. Nesting is counted:
// only the outermost db_commit commits. db_rollback at any depth undoes the
// whole unit at once; a changing call that fails inside a transaction does
// the same. After that, changing calls fail (code 27) until the outermost
// end, and the outermost db_commit answers kDbFail with code 27.
// db_close of a database inside a transaction undoes the transaction first.
int db_begin();           // kDbOk, or kDbFail (code 26: in use by another program)
int db_commit();          // kDbOk, or kDbFail (then everything was undone)
int db_rollback();        // kDbOk; undoes everything since the outermost db_begin
int db_in_transaction();  // 1 inside a transaction, else 0

// Locks. A database open for writing is held by one program at a time: a
// second open for writing answers code 26 while another program has it.
// Handles opened for reading work beside it and see the database as of the
// last commit: each holds a share that a change or a unit of the writer
// waits for (up to the lock wait, 3000 ms unless set), else the change
// fails with code 26. The same wait applies to a reader's open while a
// change runs. Destroy and rename answer code 26 while any program has the
// database open.
void db_set_lock_wait(int ms);
// On (1): a writer keeps its database held exclusive between changes that
// follow one another closely, and gives it back about 1 ms after the last;
// a reader waiting meanwhile gets in within the same few milliseconds.
// Off (0, the default): given back at the end of each change or unit.
// On applies while the POSIX file layer is installed; 2 applies under any
// layer, one that passes the host's descriptors on (it gives back through
// the POSIX layer, from another thread).
void db_set_lock_linger(int on);
// Holds the database name for reading without opening it (for tools that
// read its files directly): a share of its read slot, taken when no change
// runs. A token for db_release, or -1 with code 26 (a change did not end
// within the lock wait) or 10 (no such data file).
int db_hold(const char* name);
void db_release(int token);

// Databases. Names are DOS paths (relative or absolute; '/' is taken as '\').
// db_open opens for writing, or for reading when the files or their
// directory may only be read (then every change answers code 25);
// db_open_read opens for reading only, for programs that never change it.
DbHandle* db_create(const char* name, int index_block_size, const char* const* field_names);
DbHandle* db_open(const char* name);
DbHandle* db_open_read(const char* name);
// 1 when db was opened for reading only, 0 when for writing, -1 for a bad handle.
int db_read_only(DbHandle* db);
int db_close(DbHandle* db);
int db_field_count(DbHandle* db);
const char* const* db_field_names(DbHandle* db);
// Null-terminated table of every index name, "Physical Index" included;
// valid until the next call.
const char* const* db_index_names(DbHandle* db);

// Indexes.
int idx_create(DbHandle* db, const char* name, const char* const* field_names);
IndexHandle* idx_lookup(DbHandle* db, const char* name);

// Records. Value tables hold one string per field, in field order.
int db_add(DbHandle* db, IndexHandle* idx, const char* const* values);
int db_update(DbHandle* db, IndexHandle* idx, const char* const* values);
int db_delete(DbHandle* db, IndexHandle* idx);
// fields has field count + 1 slots; buffer receives the record's bytes.
int db_read(DbHandle* db, IndexHandle* idx, char** fields, char* buffer, int buffer_size);
int db_record_length(DbHandle* db, IndexHandle* idx, int16_t* length);

// Search and navigation. Search values: one per key field, in key order.
int idx_find(DbHandle* db, IndexHandle* idx, const char* const* values);
int idx_first(DbHandle* db, IndexHandle* idx);
int idx_next(DbHandle* db, IndexHandle* idx);
int idx_prev(DbHandle* db, IndexHandle* idx);
int idx_last(DbHandle* db, IndexHandle* idx);
int idx_match(DbHandle* db, IndexHandle* idx, const char* const* values);
int idx_mark(DbHandle* db, IndexHandle* idx);
int idx_goto_mark(DbHandle* db, IndexHandle* idx);

// Read-only views of an index handle (no error checking, no db_errno).
int idx_state(const IndexHandle* idx);     // 1, kAtBegin or kAtEnd
int idx_id(const IndexHandle* idx);        // 0 for "Physical Index"
const char* idx_name(const IndexHandle* idx);

// Maintenance, on databases given by name (closed), except new index file.
int db_destroy(const char* name);
int db_rename(const char* old_name, const char* new_name);
int db_copy(const char* source, const char* target, const char* index_name, int index_block_size);
int db_new_index_file(DbHandle* db, int index_block_size, int replace);
// A copy of a damaged database (closed) into target that keeps every record
// it can read: the data file walked block by block, on past a damaged
// length word where blocks chain on again, and every index's addresses
// for the records the walk cannot reach. Records go in file order, as
// db_copy puts them. counts: how many were recovered, and how many that
// the file or an index showed could not be read. 1, or -1 (the target is
// removed again). Block size 0: the source's.
struct DbSalvageCounts {
  int32_t recovered = 0;
  int32_t lost = 0;
};
int db_salvage(const char* source, const char* target, int index_block_size, DbSalvageCounts* counts);

// The canonical data and index file names for a database name, as the
// engine makes them ("C:\DIR\NAME.DB", "C:\DIR\NAME.IDX"). Answers 1, or -1
// with code 16. Both buffers hold kDbMaxFileName + 1 bytes. For tools and tests.
int db_make_file_names(const char* name, char* data_name, char* index_name);
