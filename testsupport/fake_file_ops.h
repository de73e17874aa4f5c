// File layers for tests and fuzzing, installed with file_ops_set(): one that
// injects faults into another layer's calls, one that keeps files in memory.
// Linked only by the test executables and the fuzz targets (library
// korvil_testsupport), never by the program. The test owns each object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_ops.h"

// Fault injection for tests. Reads and writes are counted from 1 since the
// last reset(); a fault set for read or write N hits exactly that call.
class FaultFileOps : public FileOpsWrapper {
 public:
  explicit FaultFileOps(FileOps* target) : FileOpsWrapper(target) {}
  void reset();                            // clears counters and all faults
  void fail_read(int64_t n) { fail_read_ = n; }    // read N fails (kDosReadFault)
  void short_read(int64_t n) { short_read_ = n; }  // read N returns half the bytes
  void fail_write(int64_t n) { fail_write_ = n; }  // write N fails (kDosWriteFault)
  // Every write after the first n fails as on a full disk (kDosDiskFull).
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
