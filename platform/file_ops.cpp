// The POSIX file operations and the active-implementation switch.
#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <map>

#include "platform/dos_host.h"

#ifndef O_NOATIME
#define O_NOATIME 0
#endif

namespace {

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
  int open(const std::string& name, int mode, int* fd) override {
    int drive = drive_of(name);
    std::string host;
    int rc = host_of(name, &host);
    if (rc != kDosOk) return rc;
    int flags = O_CLOEXEC;
    switch (mode) {
      case kFileOpenRead: flags |= O_RDONLY; break;
      case kFileOpenReadWrite: flags |= O_RDWR; break;
      case kFileCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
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
    drives_[h] = drive;
    *fd = h;
    return kDosOk;
  }
  int close(int fd) override {
    drives_.erase(fd);
    return ::close(fd) == 0 ? kDosOk : dos_error_from_errno(errno);
  }
  int read_at(int fd, int64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (offset < 0) return kDosGeneralFailure;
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
    if (offset < 0) return kDosGeneralFailure;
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
    return kDosOk;
  }
  int size(int fd, int64_t* out) override {
    struct stat st;
    if (fstat(fd, &st) != 0) return dos_error_from_errno(errno);
    *out = st.st_size;
    return kDosOk;
  }
  int truncate(int fd, int64_t n) override {
    int r;
    do r = ::ftruncate(fd, n);
    while (r < 0 && errno == EINTR);
    return r == 0 ? kDosOk : dos_error_from_errno(errno);
  }
  int sync(int fd) override { return ::fsync(fd) == 0 ? kDosOk : dos_error_from_errno(errno); }
  int remove(const std::string& name) override {
    std::string host;
    int rc = host_of(name, &host);
    if (rc != kDosOk) return rc;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return dos_error_from_errno(errno);
    if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
    return ::unlink(host.c_str()) == 0 ? kDosOk : dos_error_from_errno(errno);
  }
  int rename(const std::string& from, const std::string& to) override {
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
  bool exists(const std::string& name) override {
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
  std::map<int, int> drives_;
};

PosixFileOps g_posix;
FileOps* g_active = &g_posix;

}  // namespace

FileOps* file_ops() { return g_active; }
void file_ops_set(FileOps* ops) { g_active = ops ? ops : &g_posix; }
FileOps* file_ops_posix() { return &g_posix; }
