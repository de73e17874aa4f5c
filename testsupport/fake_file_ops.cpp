// Test implementations of the file seam: fault injection and in-memory
// files.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "testsupport/fake_file_ops.h"

void FaultFileOps::reset() {
  reads_ = writes_ = dropped_ = 0;
  // Calls are numbered from 1, so -1 matches none, and the two limits count a negative value as
  // off.
  fail_read_ = short_read_ = fail_write_ = full_after_ = crash_after_ = -1;
}

int FaultFileOps::read_at(int fd, int64_t offset, void* buf, size_t n, size_t* got) {
  ++reads_;
  if (reads_ == fail_read_) {
    *got = 0;
    return kDosReadFault;
  }
  int rc = target_->read_at(fd, offset, buf, n, got);
  // Only the count is halved, rounding down, so 5 becomes 2; the buffer may hold more than that.
  if (rc == kDosOk && reads_ == short_read_) *got /= 2;
  return rc;
}

int FaultFileOps::write_at(int fd, int64_t offset, const void* buf, size_t n) {
  ++writes_;
  // The crash is tested first, so it hides a failure or full disk set for the same write. With
  // crash_after_ 2, writes 1 and 2 go on and write 3 is dropped.
  if (crash_after_ >= 0 && writes_ > crash_after_) {
    ++dropped_;
    return kDosOk;
  }
  if (writes_ == fail_write_) return kDosWriteFault;
  if (full_after_ >= 0 && writes_ > full_after_) return kDosDiskFull;
  return target_->write_at(fd, offset, buf, n);
}

int FaultFileOps::truncate(int fd, int64_t n) {
  // Truncations aren't counted, so the test is >= here: with crash_after_ 2, one that follows the
  // second write is already lost.
  if (crash_after_ >= 0 && writes_ >= crash_after_) return kDosOk;
  return target_->truncate(fd, n);
}

std::string MemFileOps::key(const std::string& name) {
  std::string k = name;
  for (char& c : k) {
    if (c == '/') c = '\\';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return k;
}

int MemFileOps::open(const std::string& name, int mode, int* fd) {
  std::string k = key(name);
  auto it = files_.find(k);
  if (mode == kFileCreateNew && it != files_.end()) return kDosFileExists;
  if (mode == kFileCreate || mode == kFileCreateNew) {
    if (it == files_.end()) it = files_.emplace(k, std::make_shared<std::vector<uint8_t>>()).first;
    // Clears the shared vector in place, so handles already open on the file see it empty too.
    it->second->clear();
  } else if (it == files_.end()) {
    return kDosFileNotFound;
  }
  *fd = next_fd_++;
  // The handle shares ownership of the bytes, so they outlive a remove of the name.
  open_[*fd] = it->second;
  return kDosOk;
}

int MemFileOps::close(int fd) { return open_.erase(fd) ? kDosOk : kDosInvalidHandle; }

int MemFileOps::read_at(int fd, int64_t offset, void* buf, size_t n, size_t* got) {
  *got = 0;
  auto it = open_.find(fd);
  if (it == open_.end()) return kDosInvalidHandle;
  if (offset < 0) return kDosGeneralFailure;
  const auto& v = *it->second;
  if (static_cast<uint64_t>(offset) >= v.size()) return kDosOk;
  size_t k = std::min(n, v.size() - static_cast<size_t>(offset));
  std::memcpy(buf, v.data() + offset, k);
  *got = k;
  return kDosOk;
}

int MemFileOps::write_at(int fd, int64_t offset, const void* buf, size_t n) {
  auto it = open_.find(fd);
  if (it == open_.end()) return kDosInvalidHandle;
  if (offset < 0) return kDosGeneralFailure;
  auto& v = *it->second;
  // A write past the end fills the gap with zeros: 2 bytes at offset 6 of a 4-byte file make it 8
  // long, with bytes 4 and 5 zero.
  if (v.size() < static_cast<size_t>(offset) + n) v.resize(static_cast<size_t>(offset) + n);
  if (n) std::memcpy(v.data() + offset, buf, n);
  return kDosOk;
}

int MemFileOps::size(int fd, int64_t* out) {
  auto it = open_.find(fd);
  if (it == open_.end()) return kDosInvalidHandle;
  *out = static_cast<int64_t>(it->second->size());
  return kDosOk;
}

int MemFileOps::truncate(int fd, int64_t n) {
  auto it = open_.find(fd);
  if (it == open_.end()) return kDosInvalidHandle;
  it->second->resize(static_cast<size_t>(n));
  return kDosOk;
}

int MemFileOps::sync(int fd) { return open_.count(fd) ? kDosOk : kDosInvalidHandle; }

int MemFileOps::remove(const std::string& name) {
  return files_.erase(key(name)) ? kDosOk : kDosFileNotFound;
}

int MemFileOps::rename(const std::string& from, const std::string& to) {
  std::string f = key(from), t = key(to);
  auto it = files_.find(f);
  if (it == files_.end()) return kDosFileNotFound;
  // Tested before the target check, or a change of case alone would be refused as a clash with
  // itself.
  if (f == t) return kDosOk;
  if (files_.count(t)) return kDosAccessDenied;
  files_[t] = it->second;
  files_.erase(f);
  return kDosOk;
}

bool MemFileOps::exists(const std::string& name) { return files_.count(key(name)) != 0; }

std::vector<uint8_t>& MemFileOps::bytes(const std::string& name) {
  auto& p = files_[key(name)];
  // The lookup adds a null pointer for a missing name; it must be filled before the dereference
  // below.
  if (!p) p = std::make_shared<std::vector<uint8_t>>();
  return *p;
}

bool MemFileOps::has(const std::string& name) const { return files_.count(key(name)) != 0; }

// Counts handles, not files: one file opened twice gives 2.
int MemFileOps::open_count() const { return static_cast<int>(open_.size()); }
