// The one seam through which the engine (and anything else that wants to be
// testable against I/O faults) touches files. Names are DOS paths; results
// are DOS error codes (platform/dos_path.h). file_ops() is the active
// implementation; tests install FaultFileOps or MemFileOps with
// file_ops_set() and restore the POSIX one with file_ops_set(nullptr).
// The caller owns any FileOps it installs and must keep it alive while set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_path.h"

enum FileOpenMode {
  kFileOpenRead = 0,       // existing file, read only
  kFileOpenReadWrite = 1,  // existing file, read and write
  kFileCreate = 2,         // create or truncate, read and write
  kFileCreateNew = 3,      // create, failing with kDosFileExists if present
};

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
  // Fails with kDosFileExists when to already exists.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual bool exists(const std::string& name) = 0;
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
  int replace(const std::string& from, const std::string& to) override { return target_->replace(from, to); }

 protected:
  FileOps* target_;
};

// Fault injection for tests. Reads and writes are counted from 1 since the
// last reset(); a fault set for read or write N hits exactly that call.
class FaultFileOps : public FileOpsWrapper {
 public:
  explicit FaultFileOps(FileOps* target) : FileOpsWrapper(target) {}
  void reset();                            // clears counters and all faults
  void fail_read(int64_t n) { fail_read_ = n; }    // read N fails (kDosReadFault)
  void short_read(int64_t n) { short_read_ = n; }  // read N returns half the bytes
  void fail_write(int64_t n) { fail_write_ = n; }  // write N fails (kDosWriteFault)
  // Every write after the first n succeeds no more, like a full disk.
  void disk_full_after(int64_t n) { full_after_ = n; }
  // Simulated crash: writes after the first n report success but never
  // reach the file, as if the machine stopped with them still unwritten.
  void crash_after(int64_t n) { crash_after_ = n; }
  int64_t reads() const { return reads_; }
  int64_t writes() const { return writes_; }
  int64_t dropped_writes() const { return dropped_; }

  int read_at(int fd, int64_t offset, void* buf, size_t n, size_t* got) override;
  int write_at(int fd, int64_t offset, const void* buf, size_t n) override;
  int truncate(int fd, int64_t n) override;

 private:
  int64_t reads_ = 0, writes_ = 0, dropped_ = 0;
  int64_t fail_read_ = -1, short_read_ = -1, fail_write_ = -1;
  int64_t full_after_ = -1, crash_after_ = -1;
};

// Files held in memory, for fixtures and fuzzing. Names compare without
// regard to case, like DOS names.
class MemFileOps : public FileOps {
 public:
  int open(const std::string& name, int mode, int* fd) override;
  int close(int fd) override;
  int read_at(int fd, int64_t offset, void* buf, size_t n, size_t* got) override;
  int write_at(int fd, int64_t offset, const void* buf, size_t n) override;
  int size(int fd, int64_t* out) override;
  int truncate(int fd, int64_t n) override;
  int sync(int fd) override;
  int remove(const std::string& name) override;
  int rename(const std::string& from, const std::string& to) override;
  bool exists(const std::string& name) override;

  // Direct access to a file's bytes (created empty when missing).
  std::vector<uint8_t>& bytes(const std::string& name);
  bool has(const std::string& name) const;
  int open_count() const;

 private:
  static std::string key(const std::string& name);
  std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files_;
  std::map<int, std::shared_ptr<std::vector<uint8_t>>> open_;
  int next_fd_ = 3;
};
