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
//   turn slot: taken for a moment by whoever waits for the read slot, so
//     that a writer storing unit after unit cannot starve a reader (it must
//     wait its turn behind the waiting reader). Readers take it shared (a
//     descriptor open for reading cannot hold an exclusive lock, and they
//     need not keep one another out), the writer exclusive.
// Destroy and rename take the writer and read slots exclusive on a database
// nobody has open.
// Linger (db_set_lock_linger): at the end of a changing call or unit the
// read slot stays exclusive; a call that follows within the linger needs no
// lock call, and a small thread gives the slot back (shared) once no change
// has run for kLinger. A lingering writer still looks at the turn every
// kTurnLook, as a writer taking the slot anew does. The thread gives back
// through the POSIX file layer itself, never through the one installed, and
// lingers only while that layer is installed (or, when asked for, a layer
// that passes the host's descriptors on, as one that counts calls): a
// layer of a test that counts or fails calls sees the same calls every run.
// Off, nothing of this runs and every call gives the slot back at its end.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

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
  if (lock_wait(fd, kSlotTurn, kind, g_wait_ms) != kDosOk) return kDosSharingViolation;
  g_turn_taken = now;
  g_turn_fd = kind == kFileLockExclusive ? fd : -1;
  const int rc = lock_wait(fd, kSlotRead, kind, g_wait_ms);
  file_ops()->lock(fd, kSlotTurn, kFileUnlock);
  return rc;
}

// How long a lingering exclusive outlives the last change.
constexpr auto kLinger = std::chrono::milliseconds(1);
int g_linger = 0;  // 0 off, 1 on the POSIX file layer, 2 on any layer

bool linger_here() { return g_linger == 2 || (g_linger == 1 && file_ops() == file_ops_posix()); }

// What the give-back thread shares with the engine's calls: all of it,
// and the excl word of every handle in held, only under mu.
struct Linger {
  std::mutex mu;
  std::condition_variable wake;
  std::vector<std::pair<DbHandle*, int>> held;  // lingering handles and their descriptors
  std::chrono::steady_clock::time_point last_end{};
  bool running = false;  // a changing call or unit runs
  bool idle = false;     // the thread waits for a handle to linger
  bool stop = false;
  std::thread* thread = nullptr;
  bool fork_hooked = false;
};
Linger g_lg;

bool lingers(const DbHandle* db) {
  return std::any_of(g_lg.held.begin(), g_lg.held.end(), [&](const auto& h) { return h.first == db; });
}

void forget_locked(const DbHandle* db) {
  std::erase_if(g_lg.held, [&](const auto& h) { return h.first == db; });
}

// Every lingering exclusive given back now, from either thread; inside a
// change or unit they are held for it (its end gives them back or lets
// them linger again).
void give_back_locked() {
  if (g_lg.running) {
    g_lg.held.clear();
    return;
  }
  for (auto& [d, fd] : g_lg.held) {
    file_ops_posix()->lock(fd, kSlotRead, kFileLockShared);
    d->excl = false;
  }
  g_lg.held.clear();
}

void linger_loop() {
  std::unique_lock<std::mutex> lk(g_lg.mu);
  while (!g_lg.stop) {
    if (g_lg.held.empty()) {
      g_lg.idle = true;
      g_lg.wake.wait(lk);
      g_lg.idle = false;
      continue;
    }
    // Woken at the end of the linger: calls that went on since move it.
    const auto now = std::chrono::steady_clock::now();
    const auto due = g_lg.last_end + kLinger;
    if (g_lg.running || now < due) {
      g_lg.wake.wait_until(lk, g_lg.running ? now + kLinger : due);
      continue;
    }
    give_back_locked();
  }
}

// A child of fork has no thread: it starts its own when it needs one.
void fork_prepare() { g_lg.mu.lock(); }
void fork_parent() { g_lg.mu.unlock(); }
void fork_child() {
  g_lg.mu.unlock();
  new (&g_lg.wake) std::condition_variable;
  g_lg.thread = nullptr;
  g_lg.idle = false;
  g_lg.stop = false;
}

// The thread started if it is not running, else woken if it went idle;
// false when it cannot be started.
bool wake_thread_locked() {
  if (g_lg.thread) {
    if (g_lg.idle) {
      g_lg.idle = false;
      g_lg.wake.notify_one();
    }
    return true;
  }
  if (!g_lg.fork_hooked) g_lg.fork_hooked = pthread_atfork(fork_prepare, fork_parent, fork_child) == 0;
  if (!g_lg.fork_hooked) return false;
  try {
    g_lg.thread = new std::thread(linger_loop);
  } catch (...) {
    return false;
  }
  return true;
}

void stop_thread() {
  std::thread* t = nullptr;
  {
    std::lock_guard<std::mutex> lk(g_lg.mu);
    give_back_locked();
    t = g_lg.thread;
    g_lg.thread = nullptr;
    g_lg.stop = true;
    g_lg.wake.notify_one();
  }
  if (t) {
    t->join();
    delete t;
  }
  std::lock_guard<std::mutex> lk(g_lg.mu);
  g_lg.stop = false;
  g_lg.idle = false;
}

int lock_exclusive_locked(DbHandle* db) {
  if (db->excl) return 1;
  if (take_read_slot(db->fd, kFileLockExclusive) != kDosOk) return db_fail(kDbErrLocked);
  db->excl = true;
  return 1;
}

void release_locked(DbHandle* db) {
  forget_locked(db);
  if (!db->excl) return;
  file_ops()->lock(db->fd, kSlotRead, kFileLockShared);
  db->excl = false;
}

void release_all_locked() {
  for (DbHandle* d = db_list(); d; d = d->next) release_locked(d);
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
  std::lock_guard<std::mutex> lk(g_lg.mu);
  return lock_exclusive_locked(db);
}

void db_lock_release(DbHandle* db) {
  std::lock_guard<std::mutex> lk(g_lg.mu);
  release_locked(db);
}

void db_lock_forget(DbHandle* db) {
  std::lock_guard<std::mutex> lk(g_lg.mu);
  forget_locked(db);
}

bool db_lock_changes() {
  std::lock_guard<std::mutex> lk(g_lg.mu);
  const auto now = std::chrono::steady_clock::now();
  // Lingering was turned off or another file layer came in: from here on
  // each change takes the slot as it would without it.
  if (!linger_here()) give_back_locked();
  for (DbHandle* d = db_list(); d; d = d->next) {
    if (d->read_only || d->fd < 0) continue;
    // A lingering exclusive serves as it is until the turn is to be looked
    // at again; then it is given back and taken anew through the turn.
    if (d->excl && lingers(d)) {
      if (d->fd == g_turn_fd && now - g_turn_taken < kTurnLook) continue;
      file_ops()->lock(d->fd, kSlotRead, kFileLockShared);
      d->excl = false;
    }
    if (lock_exclusive_locked(d) != 1) {
      release_all_locked();
      db_errno = kDbErrLocked;
      return false;
    }
  }
  g_lg.running = true;
  return true;
}

void db_unlock_changes() {
  std::lock_guard<std::mutex> lk(g_lg.mu);
  // The end of a call that changed nothing leaves a linger as it is: reads
  // after a change do not keep the readers out.
  if (!g_lg.running) {
    for (DbHandle* d = db_list(); d; d = d->next)
      if (d->excl && !lingers(d)) release_locked(d);
    return;
  }
  g_lg.running = false;
  if (!linger_here()) {
    release_all_locked();
    return;
  }
  bool any = false;
  for (DbHandle* d = db_list(); d; d = d->next) {
    if (!d->excl) continue;
    if (!lingers(d)) g_lg.held.emplace_back(d, d->fd);
    any = true;
  }
  if (!any) return;
  g_lg.last_end = std::chrono::steady_clock::now();
  if (!wake_thread_locked()) release_all_locked();
}

void db_set_lock_linger(int on) {
  g_linger = on == 1 || on == 2 ? on : 0;
  if (!g_linger) stop_thread();
}

void db_lock_stop() { stop_thread(); }

static int db_hold_body(const char* name) {
  db_errno = 0;
  std::string dat, idx;
  if (db_make_names(name, &dat, &idx) != 1) return -1;
  int fd = -1;
  if (db_file_open(dat, kFileOpenRead, &fd) != kDosOk) return db_fail(kDbErrFileNotFound);
  // This process's own lingering exclusive would keep the share out.
  {
    std::lock_guard<std::mutex> lk(g_lg.mu);
    give_back_locked();
  }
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
