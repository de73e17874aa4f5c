// Locks that let readers work beside the one program writing a database.
// Two lock slots of the data file (FileOps::lock, held by its open file
// description for the life of the handle):
//   writer slot: exclusive while a program has the database open for
//     writing, so a second writer is refused ("in use by another program");
//   read slot: shared by every handle, writer and readers alike; the writer
//     holds it exclusive only while a changing call or a transaction runs
//     (waiting a few seconds for readers to finish), so a reader never sees
//     a change half made. A reader holds its share for the handle's life
//     and so sees the database as of one commit throughout.
//   turn slot: taken exclusive for a moment by whoever waits for the read
//     slot, so that a writer storing unit after unit cannot starve a
//     reader (it must wait its turn behind the waiting reader).
// Destroy and rename take the writer and read slots exclusive on a database
// nobody has open.
#include <chrono>
#include <thread>

#include "db/db_internal.h"
#include "platform/file_lock.h"
#include "platform/file_ops.h"

namespace {

constexpr int kSlotWriter = 0;
constexpr int kSlotRead = 1;
constexpr int kSlotTurn = 2;
int g_wait_ms = 3000;

// Takes the lock, trying again every few milliseconds for up to ms.
int lock_wait(int fd, int slot, int kind, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const int rc = file_ops()->lock(fd, slot, kind);
    if (rc != kDosSharingViolation || std::chrono::steady_clock::now() >= until) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// How long a writer that took its turn may take the read slot again without
// looking at the turn: a reader waiting for its turn gets it at the writer's
// next look, this much later at most, and change after change costs one
// lock call instead of three.
constexpr auto kTurnLook = std::chrono::milliseconds(1);
std::chrono::steady_clock::time_point g_turn_taken{};
int g_turn_fd = -1;

// The read slot of kind, taken in turn.
int take_read_slot(int fd, int kind) {
  const auto now = std::chrono::steady_clock::now();
  if (kind == kFileLockExclusive && fd == g_turn_fd && now - g_turn_taken < kTurnLook &&
      file_ops()->lock(fd, kSlotRead, kind) == kDosOk)
    return kDosOk;
  if (lock_wait(fd, kSlotTurn, kFileLockExclusive, g_wait_ms) != kDosOk) return kDosSharingViolation;
  g_turn_taken = now;
  g_turn_fd = kind == kFileLockExclusive ? fd : -1;
  const int rc = lock_wait(fd, kSlotRead, kind, g_wait_ms);
  file_ops()->lock(fd, kSlotTurn, kFileUnlock);
  return rc;
}

}  // namespace

int db_file_open(const std::string& name, int mode, int* fd) {
  // The engine keeps its writers apart with the slots: the lock taken at
  // open is shared, so readers open beside the writer and one process may
  // open a file of its own database again (a look at a block size). Files
  // are made or emptied only under the writer slot or under scratch names.
  const bool was = file_lock_writers_are_shared();
  file_lock_writers_shared(true);
  const int rc = file_ops()->open(name, mode, fd);
  file_lock_writers_shared(was);
  return db_note_dos(rc);
}

int g_db_dos_error = 0;

int db_note_dos(int rc) {
  if (rc != kDosOk && !g_db_dos_error) g_db_dos_error = rc;
  return rc;
}

int db_code_of_dos(int rc) {
  switch (rc) {
    case kDosDiskFull: return kDbErrDiskFull;
    case kDosAccessDenied:
    case kDosWriteProtect: return kDbErrReadOnly;
    case kDosSharingViolation: return kDbErrLocked;
    case kDosOk:
    case kDosFileNotFound:
    case kDosPathNotFound: return 0;
    default: return kDbErrDevice;
  }
}

void db_set_lock_wait(int ms) { g_wait_ms = ms < 0 ? 0 : ms; }

int db_lock_open(DbHandle* db) {
  if (!db->read_only && file_ops()->lock(db->fd, kSlotWriter, kFileLockExclusive) != kDosOk)
    return db_fail(kDbErrLocked);
  if (take_read_slot(db->fd, kFileLockShared) != kDosOk) return db_fail(kDbErrLocked);
  return 1;
}

int db_lock_writer(DbHandle* db) {
  return file_ops()->lock(db->fd, kSlotWriter, kFileLockExclusive) == kDosOk ? 1 : db_fail(kDbErrLocked);
}

int db_lock_exclusive(DbHandle* db) {
  if (db->excl) return 1;
  if (take_read_slot(db->fd, kFileLockExclusive) != kDosOk) return db_fail(kDbErrLocked);
  db->excl = true;
  return 1;
}

void db_lock_release(DbHandle* db) {
  if (!db->excl) return;
  file_ops()->lock(db->fd, kSlotRead, kFileLockShared);
  db->excl = false;
}

bool db_lock_changes() {
  for (DbHandle* d = db_list(); d; d = d->next) {
    if (d->read_only || d->fd < 0 || d->excl) continue;
    if (db_lock_exclusive(d) != 1) {
      db_unlock_changes();
      db_errno = kDbErrLocked;
      return false;
    }
  }
  return true;
}

void db_unlock_changes() {
  for (DbHandle* d = db_list(); d; d = d->next) db_lock_release(d);
}

static int db_hold_body(const char* name) {
  db_errno = 0;
  std::string dat, idx;
  if (db_make_names(name, &dat, &idx) != 1) return -1;
  int fd = -1;
  if (db_file_open(dat, kFileOpenRead, &fd) != kDosOk) return db_fail(kDbErrFileNotFound);
  if (take_read_slot(fd, kFileLockShared) != kDosOk) {
    file_ops()->close(fd);
    return db_fail(kDbErrLocked);
  }
  return fd;
}

int db_hold(const char* name) {
  return db_guard([&] { return db_hold_body(name); }, -1);
}

void db_release(int token) {
  if (token >= 0) file_ops()->close(token);
}

int db_lock_closed(const std::string& dat, int* fd) {
  *fd = -1;
  FileOps* ops = file_ops();
  int rc = db_file_open(dat, kFileOpenReadWrite, fd);
  if (rc == kDosAccessDenied || rc == kDosWriteProtect) rc = db_file_open(dat, kFileOpenRead, fd);
  if (rc != kDosOk) {
    *fd = -1;
    // No such file: the operation itself reports it. A drive that cannot
    // be asked was asked once already.
    if (rc == kDosFileNotFound || rc == kDosPathNotFound) {
      g_db_dos_error = 0;
      return 1;
    }
    return 0;
  }
  if (ops->lock(*fd, kSlotWriter, kFileLockExclusive) != kDosOk ||
      ops->lock(*fd, kSlotRead, kFileLockExclusive) != kDosOk) {
    ops->close(*fd);
    *fd = -1;
    return db_fail(kDbErrLocked);
  }
  return 1;
}
