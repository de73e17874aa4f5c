/*
 * Keeps two name maps that share inodes: the names as the running program sees them, and the names
 * as sync_dir last forced them. Each inode likewise holds its current bytes and those of its last
 * sync. Writes and truncations change the current side after passing step, which counts them and
 * cuts the power at the chosen one; sync and sync_dir copy the current side to the forced one.
 * durable joins forced names to forced bytes, so a change survives only when both were forced.
 */
#include "testsupport/crash_file_ops.h"

#include <algorithm>
#include <cctype>
#include <cstring>

CrashFileOps::CrashFileOps(const Image& files) {
  for (const auto& [name, bytes] : files) {
    auto ino = std::make_shared<Inode>();
    ino->now = ino->forced = bytes;
    names_[key(name)] = ino;
  }
  // Copies pointers, not bytes, so a later sync of a file shows through both maps.
  forced_names_ = names_;
}

// Folds a name so that case and slash style don't matter: dir/a.txt becomes DIR\A.TXT. The Images
// from durable and current use this form.
std::string CrashFileOps::key(const std::string& name) {
  std::string k = name;
  for (char& c : k) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c == '/') c = '\\';
  }
  return k;
}

std::string CrashFileOps::dir_of(const std::string& k) {
  const size_t p = k.rfind('\\');
  return p == std::string::npos ? std::string() : k.substr(0, p);
}

// With cut_at_ 3, two writes pass; the third finds writes_ at 2, sets cut_ and is not counted.
bool CrashFileOps::step() {
  if (cut_) return false;
  if (cut_at_ > 0 && writes_ + 1 >= cut_at_) {
    cut_ = true;
    return false;
  }
  ++writes_;
  return true;
}

int CrashFileOps::open(const std::string& name, int mode, int* fd) {
  if (cut_) return kDosWriteFault;
  const std::string k = key(name);
  auto it = names_.find(k);
  if (mode == kFileCreateNew && it != names_.end()) return kDosFileExists;
  std::shared_ptr<Inode> ino;
  if (mode == kFileCreate || mode == kFileCreateNew) {
    if (it == names_.end()) {
      ino = std::make_shared<Inode>();
      names_[k] = ino;
    } else {
      // Emptying an existing file counts as a write; adding a new name does not.
      if (!step()) return kDosWriteFault;
      ino = it->second;
      ino->now.clear();
    }
  } else {
    if (it == names_.end()) return kDosFileNotFound;
    ino = it->second;
  }
  *fd = next_fd_++;
  open_[*fd] = ino;
  return kDosOk;
}

int CrashFileOps::close(int fd) { return open_.erase(fd) ? kDosOk : kDosInvalidHandle; }

int CrashFileOps::read_at(int fd, int64_t offset, void* buf, size_t n, size_t* got) {
  *got = 0;
  auto it = open_.find(fd);
  if (it == open_.end() || offset < 0) return kDosInvalidHandle;
  const auto& b = it->second->now;
  if (static_cast<uint64_t>(offset) < b.size()) {
    *got = std::min(n, b.size() - static_cast<size_t>(offset));
    std::memcpy(buf, b.data() + offset, *got);
  }
  return kDosOk;
}

int CrashFileOps::write_at(int fd, int64_t offset, const void* buf, size_t n) {
  auto it = open_.find(fd);
  if (it == open_.end() || offset < 0) return kDosInvalidHandle;
  if (!step()) return kDosWriteFault;
  auto& b = it->second->now;
  if (b.size() < static_cast<size_t>(offset) + n) b.resize(static_cast<size_t>(offset) + n);
  std::memcpy(b.data() + offset, buf, n);
  return kDosOk;
}

int CrashFileOps::size(int fd, int64_t* out) {
  auto it = open_.find(fd);
  if (it == open_.end()) return kDosInvalidHandle;
  *out = static_cast<int64_t>(it->second->now.size());
  return kDosOk;
}

int CrashFileOps::truncate(int fd, int64_t n) {
  auto it = open_.find(fd);
  if (it == open_.end() || n < 0) return kDosInvalidHandle;
  if (!step()) return kDosWriteFault;
  it->second->now.resize(static_cast<size_t>(n));
  return kDosOk;
}

int CrashFileOps::sync(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return kDosInvalidHandle;
  if (cut_) return kDosWriteFault;
  it->second->forced = it->second->now;
  return kDosOk;
}

int CrashFileOps::remove(const std::string& name) {
  if (cut_) return kDosWriteFault;
  return names_.erase(key(name)) ? kDosOk : kDosFileNotFound;
}

int CrashFileOps::rename(const std::string& from, const std::string& to) {
  if (cut_) return kDosWriteFault;
  auto it = names_.find(key(from));
  if (it == names_.end()) return kDosFileNotFound;
  if (key(from) != key(to) && names_.count(key(to))) return kDosAccessDenied;
  auto ino = it->second;
  names_.erase(it);
  names_[key(to)] = ino;
  return kDosOk;
}

// Unlike rename, this takes over an existing target. Until sync_dir, the forced map still leads to
// the target's old inode, so a restart finds the old file.
int CrashFileOps::replace(const std::string& from, const std::string& to) {
  if (cut_) return kDosWriteFault;
  auto it = names_.find(key(from));
  if (it == names_.end()) return kDosFileNotFound;
  auto ino = it->second;
  names_.erase(it);
  names_[key(to)] = ino;
  return kDosOk;
}

bool CrashFileOps::exists(const std::string& name) { return names_.count(key(name)) != 0; }

int CrashFileOps::sync_dir(const std::string& name) {
  if (cut_) return kDosWriteFault;
  const std::string d = dir_of(key(name));
  // Drops this directory's forced names, then adds the present ones. Other directories are left
  // alone: after a forced file moves from A to B, syncing only B leaves it under both names at a
  // restart.
  for (auto it = forced_names_.begin(); it != forced_names_.end();)
    it = dir_of(it->first) == d ? forced_names_.erase(it) : std::next(it);
  for (const auto& [k, ino] : names_)
    if (dir_of(k) == d) forced_names_[k] = ino;
  return kDosOk;
}

CrashFileOps::Image CrashFileOps::durable() const {
  Image out;
  // A new file whose name was forced but whose bytes were never synced comes back empty.
  for (const auto& [k, ino] : forced_names_) out[k] = ino->forced;
  return out;
}

CrashFileOps::Image CrashFileOps::current() const {
  Image out;
  for (const auto& [k, ino] : names_) out[k] = ino->now;
  return out;
}
