// Files in memory with the durability rules POSIX promises and no more, for
// power-cut tests: a file's bytes are on the "disk" only once it is synced,
// and a name it gains, loses or changes only once its directory is synced.
// cut() stops the machine (every later call fails and changes nothing);
// durable() is what a restart would find.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_ops.h"

class CrashFileOps : public FileOps {
 public:
  using Image = std::map<std::string, std::vector<uint8_t>>;  // name -> bytes
  CrashFileOps() = default;
  // Starts from files that are all on the disk already.
  explicit CrashFileOps(const Image& files);

  int open(const std::string& name, int mode, int* fd) override;
  int close(int fd) override;
  int read_at(int fd, int64_t offset, void* buf, size_t n, size_t* got) override;
  int write_at(int fd, int64_t offset, const void* buf, size_t n) override;
  int size(int fd, int64_t* out) override;
  int truncate(int fd, int64_t n) override;
  int sync(int fd) override;
  int remove(const std::string& name) override;
  int rename(const std::string& from, const std::string& to) override;
  int replace(const std::string& from, const std::string& to) override;
  bool exists(const std::string& name) override;
  int sync_dir(const std::string& name) override;

  // Cuts the power before the write or truncation numbered n (from 1);
  // 0 never. writes() counts them so far.
  void cut_before(int64_t n) { cut_at_ = n; }
  bool is_cut() const { return cut_; }
  int64_t writes() const { return writes_; }
  // The files a restart finds: names as last forced, bytes as last synced.
  Image durable() const;
  // The files as the running program sees them.
  Image current() const;

 private:
  struct Inode {
    std::vector<uint8_t> now, forced;
  };
  using Dir = std::map<std::string, std::shared_ptr<Inode>>;
  static std::string key(const std::string& name);
  static std::string dir_of(const std::string& key);
  bool step();  // counts a write; false once the power is off
  Dir names_, forced_names_;
  std::map<int, std::shared_ptr<Inode>> open_;
  int next_fd_ = 3;
  int64_t writes_ = 0, cut_at_ = 0;
  bool cut_ = false;
};
