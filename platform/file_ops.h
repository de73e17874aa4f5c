// The one seam through which the engine (and anything else that wants to be
// testable against I/O faults) touches files. Names are DOS paths; results
// are DOS error codes (platform/dos_path.h). file_ops() is the active
// implementation; tests install the fault-injecting or in-memory layers of
// testsupport/ with file_ops_set() and restore the POSIX one with
// file_ops_set(nullptr).
// The caller owns any FileOps it installs and must keep it alive while set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos_path.h"

enum FileOpenMode {
  kFileOpenRead = 0,       // existing file, read only
  kFileOpenReadWrite = 1,  // existing file, read and write
  kFileCreate = 2,         // create or truncate, read and write
  kFileCreateNew = 3,      // create, failing with kDosFileExists if present
};

// Kinds for FileOps::lock.
enum FileLockKind { kFileUnlock = 0, kFileLockShared = 1, kFileLockExclusive = 2 };

class FileOps {
 public:
  virtual ~FileOps() = default;
  // Opens name; on success *fd is a small non-negative handle.
  virtual int open(const std::string& name, int mode, int* fd) = 0;
  virtual int close(int fd) = 0;
  // Reads up to n bytes at offset; *got receives the count (short at end of
  // file, which is not an error).
  virtual int read_at(int fd, int64_t offset, void* buf, size_t n, size_t* got) = 0;
  // Writes all n bytes at offset or fails (a short write is kDosWriteFault).
  virtual int write_at(int fd, int64_t offset, const void* buf, size_t n) = 0;
  virtual int size(int fd, int64_t* out) = 0;
  virtual int truncate(int fd, int64_t n) = 0;
  virtual int sync(int fd) = 0;
  virtual int remove(const std::string& name) = 0;
  // Never replaces a file: kDosAccessDenied when to already exists (as
  // DOS answers, and as dos_rename does), kDosFileNotFound when from is
  // missing. A name differing from from only in letter case is the same file.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual bool exists(const std::string& name) = 0;
  // Forces to the disk the directory that holds name, so that the files it
  // gained, lost or renamed keep their names through a power cut.
  virtual int sync_dir(const std::string& name) {
    (void)name;
    return kDosOk;
  }
  // Sets this open file's lock on one of its lock slots (0 to 7: bytes far
  // past any data, apart from the lock taken at open) without waiting:
  // kDosSharingViolation when another open file holds a conflicting one.
  // The lock belongs to the open file, not the process: closing another
  // descriptor of the same file leaves it. Layers without locks grant all.
  virtual int lock(int fd, int slot, int kind) {
    (void)fd;
    (void)slot;
    (void)kind;
    return kDosOk;
  }
  // Asks that this open file's reads, writes, length and cuts be served
  // from a shared memory map of it instead of a system call each: what is
  // written is in the system's page cache once copied, as after a write, and
  // sync still forces it to the disk. A layer that cannot (the test doubles,
  // a file open for reading only, a file system without real space
  // reservation) declines with an error code and goes on as before.
  virtual int map(int fd) {
    (void)fd;
    return kDosAccessDenied;
  }
  // Puts from in the place of to, replacing a file of that name. The POSIX
  // implementation does it in one step, so to names the old file or the
  // new one at every moment; this fallback removes to first.
  virtual int replace(const std::string& from, const std::string& to) {
    if (exists(to)) {
      int rc = remove(to);
      if (rc != kDosOk) return rc;
    }
    return rename(from, to);
  }
};

// The active implementation (the POSIX one unless a test installed another).
FileOps* file_ops();
// Installs ops (nullptr restores the POSIX implementation).
void file_ops_set(FileOps* ops);
// The POSIX implementation: positioned pread/pwrite, EINTR retried, errno
// mapped once; read/write faults, write protection and a missing drive go
// through the critical-error hook (platform/crit.h) before failing.
FileOps* file_ops_posix();

// Forwards every call to a target; wrappers override only what they change.
class FileOpsWrapper : public FileOps {
 public:
  explicit FileOpsWrapper(FileOps* target) : target_(target) {}
  int open(const std::string& name, int mode, int* fd) override { return target_->open(name, mode, fd); }
  int close(int fd) override { return target_->close(fd); }
  int read_at(int fd, int64_t offset, void* buf, size_t n, size_t* got) override {
    return target_->read_at(fd, offset, buf, n, got);
  }
  int write_at(int fd, int64_t offset, const void* buf, size_t n) override {
    return target_->write_at(fd, offset, buf, n);
  }
  int size(int fd, int64_t* out) override { return target_->size(fd, out); }
  int truncate(int fd, int64_t n) override { return target_->truncate(fd, n); }
  int sync(int fd) override { return target_->sync(fd); }
  int remove(const std::string& name) override { return target_->remove(name); }
  int rename(const std::string& from, const std::string& to) override { return target_->rename(from, to); }
  bool exists(const std::string& name) override { return target_->exists(name); }
  int sync_dir(const std::string& name) override { return target_->sync_dir(name); }
  int lock(int fd, int slot, int kind) override { return target_->lock(fd, slot, kind); }
  int map(int fd) override { return target_->map(fd); }
  int replace(const std::string& from, const std::string& to) override { return target_->replace(from, to); }

 protected:
  FileOps* target_;
};
