// The rollback journal: every engine call that changes a database's files
// first saves the bytes it overwrites (and both files' lengths) in
// NAME.JNL beside NAME.DB, so a failed call can put them back and a journal
// left by a killed process is played back at the next open. Included by the
// database layer and the block pool; the journal owns its files and state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct DbHandle;

// Notes a failing DOS result of the running engine call (the first one
// counts, db/db_lock.cpp) and answers it.
int db_note_dos(int rc);

// Opens a file of a database (the engine's locks apply, not the file
// layer's exclusive one); the DOS result, noted as above.
int db_file_open(const std::string& name, int mode, int* fd);

// Writes n bytes at off to fd, first saving in the journal of the database
// that owns fd whatever bytes of the file's length at the start of the call
// the write overwrites. Files of no open database are written plainly.
// A DOS result code; a journal that cannot be written fails the write
// before the file is touched.
int jnl_write_at(int fd, int64_t off, const void* buf, size_t n);
// As jnl_write_at for several pieces of one file, in order: the old bytes
// of all of them go into the journal in one write before any piece is
// written. ok (when given) gets each piece's outcome; the answer is the
// first failing DOS result, or kDosOk.
struct JnlPiece {
  int64_t off;
  const uint8_t* data;
  size_t n;
};
int jnl_write_pieces(int fd, const JnlPiece* pieces, size_t n, bool* ok);

// While a changing call runs, the pool hands every block it gives out
// clean (as it is on disk) to the journal first, so that saving it needs
// no read; data null: a block made new, whose disk bytes are unknown.
struct BufferPool;
extern bool g_jnl_capturing;
void jnl_block_fetched(BufferPool* pool, int fd, int32_t block, const uint8_t* data, int size);
// Whether the pool holds block of fd changed (db/blk_capture.cpp).
bool blk_block_dirty(BufferPool* pool, int fd, int32_t block);

// One engine call. The outermost begin of a call that may change files
// remembers every open database's positions (change = true); the outermost
// end either commits each journal that the call wrote or, when the call
// failed or any of its writes did, puts the files and positions back.
// jnl_call_end answers true when it rolled something back.
// A changing call outside a transaction first takes every writable open
// database exclusive (db_lock_changes): false, with code 26, when another
// program's readers keep it.
bool jnl_call_begin(bool change);
bool jnl_call_end(bool call_failed);

// Transactions (db_begin and its kin): counted nesting over one long call.
// jnl_txn_end(false) undoes the unit; (true) commits it at the outermost end.
int jnl_txn_begin();
int jnl_txn_end(bool commit);
bool jnl_in_txn();
// True when the running transaction was undone already: changing calls are
// refused until its outermost end.
bool jnl_txn_refused();
// Undoes the running transaction now (a database of it is closing).
void jnl_txn_undo();

// Plays back the journal of the database whose data file is dat (if one is
// there) and removes it. 1, or -1 with db_errno 7 when the journal could
// not be played back (it stays for the next attempt).
int jnl_recover(const std::string& dat);
// Removes the journal of a database given by its data file name (a stale
// journal must never be played onto files made anew): 1, or -1 with the
// cause in db_errno when it is there and cannot be removed.
int jnl_discard(const std::string& dat);
// Gives a journal left behind the new name of its database (a stale one
// under the new name goes first).
void jnl_rename(const std::string& old_dat, const std::string& new_dat);
// Renaming a database is two renames: before them, NEW.RN$ notes the old
// name; jnl_recover at the next open of the new name finishes a rename
// that stopped between them. 1, or -1 when the note cannot be written.
int jnl_rename_begin(const std::string& old_dat, const std::string& new_dat);
void jnl_rename_end(const std::string& new_dat);
// At close: commits (ok) or rolls back what the closing call wrote, then
// removes the journal file. Answers false when a rollback was needed or the
// journal could not be finished.
bool jnl_close(DbHandle* db, bool ok);
// Forgets a database's journal state when its handle goes.
void jnl_forget(const DbHandle* db);
// True after a call failed while db was building a new index file under
// its own name: that file must not be put in place.
bool jnl_build_failed(const DbHandle* db);
// The failed build was dropped; the flag is cleared.
void jnl_build_abandoned(const DbHandle* db);

// True when the database whose data file is dat has a journal waiting to
// be played back (a process stopped inside a changing call); for tools.
bool jnl_pending(const std::string& dat);

// The journal's file name for a data file name ("X.DB" -> "X.JNL").
std::string jnl_name(const std::string& dat);
