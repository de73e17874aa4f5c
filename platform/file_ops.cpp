// The POSIX file operations and the active-implementation switch.
#include "platform/file_ops.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <map>

#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_host.h"
#include "platform/file_lock.h"
#include "platform/file_map.h"
#include "platform/fat_drive.h"

#ifndef O_NOATIME
#define O_NOATIME 0
#endif

namespace {

constexpr size_t kMapLongRead = 16384;

int drive_of(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    return std::toupper(static_cast<unsigned char>(name[0])) - 'A';
  return dos_get_drive();
}

// The host path of a DOS name; a drive that is not ready goes through the
// critical-error handler inside dos_resolve.
int host_of(const std::string& name, std::string* host) {
  DosResolved r;
  int rc = dos_resolve(name, &r);
  if (rc == kDosOk) *host = r.host;
  return rc;
}

// Both names of a rename as host paths.
int hosts_of(const std::string& from, const std::string& to, std::string* hf, std::string* ht) {
  int rc = host_of(from, hf);
  return rc != kDosOk ? rc : host_of(to, ht);
}

class PosixFileOps : public FileOps {
 public:
  // A write past the file-size limit (ulimit -f) then fails with EFBIG, a
  // full disk to its callers, instead of the signal ending the process with
  // its files half written. Programs it starts get the default back.
  PosixFileOps() { signal(SIGXFSZ, SIG_IGN); }
  int open(const std::string& name, int mode, int* fd) override {
    int drive = drive_of(name);
    // A file on an image is read through the FAT reader; anything that
    // would write to it is refused as a write-protected diskette would.
    if (fat_drive_is_image(drive)) {
      if (mode == kFileOpenRead) return fat_open(name, fd);
      DosFileInfo info;
      if (mode == kFileOpenReadWrite)
        if (int rc = fat_file_info(name, &info)) return rc;
      return fat_create(name, mode != kFileCreateNew);
    }
    std::string host;
    int rc = host_of(name, &host);
    if (rc != kDosOk) return rc;
    int flags = O_CLOEXEC;
    switch (mode) {
      case kFileOpenRead: flags |= O_RDONLY; break;
      case kFileOpenReadWrite: flags |= O_RDWR; break;
      case kFileCreate: flags |= O_RDWR | O_CREAT; break;  // cut once locked
      case kFileCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
      default: return kDosAccessDenied;
    }
    int h = -1;
    rc = dos_host_call(drive, mode >= kFileCreate, [&] {
      // DOS keeps no access times: reads need not update one. Only the
      // file's owner may ask for that, so anyone else opens it plainly.
      do h = ::open(host.c_str(), flags | O_NOATIME, 0644);
      while (h < 0 && errno == EINTR);
      if (h < 0 && errno == EPERM) {
        do h = ::open(host.c_str(), flags, 0644);
        while (h < 0 && errno == EINTR);
      }
      return h < 0 ? errno : 0;
    });
    if (rc != kDosOk) return rc;
    struct stat st;
    if (fstat(h, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(h);
      return kDosAccessDenied;
    }
    // Locked before anything is read, written or cut: a file another program
    // is writing is not touched.
    if (int lock = file_lock_descriptor(h, mode); lock != kDosOk) {
      ::close(h);
      return lock;
    }
    if (mode == kFileCreate && ::ftruncate(h, 0) != 0) {
      const int e = errno;
      ::close(h);
      return dos_error_from_errno(e);
    }
    drives_[h] = drive;
    inodes_[h] = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    *fd = h;
    return kDosOk;
  }
  int close(int fd) override {
    if (fat_is_handle(fd)) return fat_close(fd);
    file_map_end(fd);
    drives_.erase(fd);
    inodes_.erase(fd);
    return ::close(fd) == 0 ? kDosOk : dos_error_from_errno(errno);
  }
  int read_at(int fd, int64_t offset, void* buf, size_t n, size_t* got) override {
    if (fat_is_handle(fd)) return fat_read(fd, offset, buf, n, got);
    *got = 0;
    if (offset < 0) return kDosGeneralFailure;
    // Long reads (a walk in file order, a copy) go through the descriptor:
    // one call is worth little beside their bytes, and they need not bring
    // the file's pages into the process.
    if (n < kMapLongRead && file_map_has(fd)) {
      for (;;) {
        const int e = file_map_read(fd, offset, buf, n, got);
        if (e == 0) return kDosOk;
        const int code = dos_media_error(drive(fd), e, 0);
        if (code >= 0) return code;
      }
    }
    auto* p = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd, p + done, n - done, offset + static_cast<int64_t>(done));
      if (r < 0) {
        if (errno == EINTR) continue;
        int code = dos_media_error(drive(fd), errno, 0);
        if (code < 0) continue;  // Retry
        *got = done;
        return code;
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return kDosOk;
  }
  int write_at(int fd, int64_t offset, const void* buf, size_t n) override {
    if (fat_is_handle(fd)) return kDosAccessDenied;  // opened for reading
    if (offset < 0) return kDosGeneralFailure;
    if (file_map_has(fd)) {
      for (;;) {
        const int e = file_map_write(fd, offset, buf, n);
        if (e == 0) return kDosOk;
        const int code = dos_media_error(drive(fd), e, 1);
        if (code >= 0) return code;
      }
    }
    auto* p = static_cast<const uint8_t*>(buf);
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd, p + done, n - done, offset + static_cast<int64_t>(done));
      if (r < 0) {
        if (errno == EINTR) continue;
        int code = dos_media_error(drive(fd), errno, 1);
        if (code < 0) continue;  // Retry
        return code;
      }
      if (r == 0) return kDosWriteFault;
      done += static_cast<size_t>(r);
    }
    changed_elsewhere(fd);
    return kDosOk;
  }
  int size(int fd, int64_t* out) override {
    if (fat_is_handle(fd)) return fat_size(fd, out);
    if (file_map_has(fd)) {
      *out = file_map_size(fd);
      return kDosOk;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) return dos_error_from_errno(errno);
    *out = st.st_size;
    return kDosOk;
  }
  int truncate(int fd, int64_t n) override {
    if (fat_is_handle(fd)) return kDosAccessDenied;
    if (file_map_has(fd)) {
      const int e = file_map_truncate(fd, n);
      return e == 0 ? kDosOk : dos_error_from_errno(e);
    }
    int r;
    do r = ::ftruncate(fd, n);
    while (r < 0 && errno == EINTR);
    const int e = errno;
    changed_elsewhere(fd);
    return r == 0 ? kDosOk : dos_error_from_errno(e);
  }
  // fsync also writes the pages changed through a shared map of the file:
  // they are the file's own pages in the page cache.
  int sync(int fd) override {
    if (fat_is_handle(fd)) return kDosOk;
    return ::fsync(fd) == 0 ? kDosOk : dos_error_from_errno(errno);
  }
  int remove(const std::string& name) override {
    if (fat_path_on_image(name)) return fat_remove(name);
    std::string host;
    int rc = host_of(name, &host);
    if (rc != kDosOk) return rc;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return dos_error_from_errno(errno);
    if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
    return ::unlink(host.c_str()) == 0 ? kDosOk : dos_error_from_errno(errno);
  }
  int rename(const std::string& from, const std::string& to) override {
    if (fat_path_on_image(from) || fat_path_on_image(to)) return dos_rename(from, to);
    std::string hf, ht;
    int rc = hosts_of(from, to, &hf, &ht);
    if (rc != kDosOk) return rc;
    struct stat st;
    if (stat(hf.c_str(), &st) != 0) return dos_error_from_errno(errno);
    // DOS never replaces an existing file by renaming onto it; a name that
    // differs from the old one only in case resolves to the same file.
    if (hf != ht && ::access(ht.c_str(), F_OK) == 0) return kDosAccessDenied;
    return ::rename(hf.c_str(), ht.c_str()) == 0 ? kDosOk : dos_error_from_errno(errno);
  }
  int replace(const std::string& from, const std::string& to) override {
    std::string hf, ht;
    int rc = hosts_of(from, to, &hf, &ht);
    if (rc != kDosOk) return rc;
    return ::rename(hf.c_str(), ht.c_str()) == 0 ? kDosOk : dos_error_from_errno(errno);
  }
  int lock(int fd, int slot, int kind) override {
    if (fat_is_handle(fd)) return kDosOk;
    return file_lock_slot(fd, slot, kind);
  }
  int map(int fd) override {
    if (fat_is_handle(fd) || !drives_.count(fd)) return kDosAccessDenied;
    const int e = file_map_start(fd);
    return e == 0 ? kDosOk : dos_error_from_errno(e);
  }
  int sync_dir(const std::string& name) override {
    if (fat_path_on_image(name)) return kDosOk;
    std::string host;
    int rc = host_of(name, &host);
    if (rc != kDosOk) return rc;
    const size_t slash = host.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    int h;
    do h = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (h < 0 && errno == EINTR);
    if (h < 0) return dos_error_from_errno(errno);
    // Some file systems cannot force a directory; nothing more can be done there.
    const int r = ::fsync(h);
    const int e = errno;
    ::close(h);
    return r == 0 || e == EINVAL || e == EROFS ? kDosOk : dos_error_from_errno(e);
  }
  bool exists(const std::string& name) override {
    if (fat_path_on_image(name)) {
      DosFileInfo info;
      return dos_file_info(name, &info) == kDosOk && !(info.attrib & (kDosAttrDirectory | kDosAttrVolume));
    }
    std::string host;
    if (dos_to_host(name, &host) != kDosOk) return false;
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

 private:
  int drive(int fd) const {
    auto it = drives_.find(fd);
    return it == drives_.end() ? -1 : it->second;
  }
  // A write or cut through a descriptor that is not mapped reaches a map of
  // the same file all the same (one page cache); the map's length follows.
  void changed_elsewhere(int fd) {
    auto it = inodes_.find(fd);
    if (it != inodes_.end()) file_map_changed_elsewhere(it->second.first, it->second.second);
  }
  std::map<int, int> drives_;
  std::map<int, std::pair<uint64_t, uint64_t>> inodes_;  // device and inode of each open file
};

PosixFileOps g_posix;
FileOps* g_active = &g_posix;

}  // namespace

FileOps* file_ops() { return g_active; }
void file_ops_set(FileOps* ops) { g_active = ops ? ops : &g_posix; }
FileOps* file_ops_posix() { return &g_posix; }
