#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos_dir.h"
#include "platform/dos_host.h"
#include "platform/dos_path.h"
#include "platform/fat_drive.h"

namespace {

// A descriptor closed when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// A scratch file removed when it goes out of scope, unless its path was
// cleared (it took its final name).
struct Scratch {
  std::string path;
  ~Scratch() {
    if (!path.empty()) unlink(path.c_str());
  }
};

// Resolves path and requires that its last part exists.
int resolve_existing(const std::string& path, DosResolved* r) {
  if (int rc = dos_resolve(path, r)) return rc;
  return r->exists ? kDosOk : kDosFileNotFound;
}

int write_all(int drive, int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = 0;
    int rc = dos_host_call(drive, 1, [&] {
      if (int e = dos_fault_point()) return e;
      do w = write(fd, p, n);
      while (w < 0 && errno == EINTR);
      if (w < 0) return errno;
      return w == 0 ? ENOSPC : 0;
    });
    if (rc) return rc;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return kDosOk;
}

// Where a copy's bytes come from: a host file, or a file on an image.
struct CopySource {
  int drive = -1;
  Fd in;             // a host file
  int handle = -1;   // a file on an image
  int64_t offset = 0;
  uint64_t dev = 0, ino = 0;  // the host file holding the bytes
  struct timespec atime {}, mtime {};
  mode_t perm = 0666;  // permission bits a new copy is made with
  ~CopySource() {
    if (handle >= 0) fat_close(handle);
  }
  int read(char* buf, size_t size, size_t* got) {
    if (handle >= 0) {
      int rc = fat_read(handle, offset, buf, size, got);
      offset += static_cast<int64_t>(*got);
      return rc;
    }
    ssize_t n = 0;
    int rc = dos_host_call(drive, 0, [&] {
      if (int e = dos_fault_point()) return e;
      do n = ::read(in.fd, buf, size);
      while (n < 0 && errno == EINTR);
      return n < 0 ? errno : 0;
    });
    *got = rc ? 0 : static_cast<size_t>(n);
    return rc;
  }
};

// Opens the file a copy reads: it must be a regular file.
int open_source(const std::string& from, CopySource* src) {
  if (fat_path_on_image(from)) {
    if (int rc = fat_open(from, &src->handle)) return rc;
    uint16_t date = 0, time = 0;
    fat_stamp(src->handle, &date, &time, &src->dev, &src->ino);
    src->mtime.tv_sec = static_cast<time_t>(dos_host_time(date, time));
    src->atime = src->mtime;
    return kDosOk;
  }
  DosResolved a;
  if (int rc = resolve_existing(from, &a)) return rc;
  struct stat sst;
  if (!dos_stat_entry(a.root, a.host, &sst) || !S_ISREG(sst.st_mode)) return kDosAccessDenied;
  src->drive = a.drive;
  int rc = dos_host_call(a.drive, 0, [&] {
    if (int e = dos_fault_point()) return e;
    src->in.fd = open(a.host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return src->in.fd < 0 ? errno : 0;
  });
  if (rc) return rc;
  struct stat ist;
  if (fstat(src->in.fd, &ist) != 0 || !S_ISREG(ist.st_mode)) return kDosAccessDenied;
  src->dev = ist.st_dev;
  src->ino = ist.st_ino;
  // A copy of a host program stays runnable: its execute bits go with it
  // (always writable for its owner, as a DOS copy is).
  src->perm = (ist.st_mode & 0777) | S_IWUSR;
  src->atime = ist.st_atim;
  src->mtime = ist.st_mtim;
  return kDosOk;
}

}  // namespace

int dos_file_info(const std::string& path, DosFileInfo* info) {
  if (fat_path_on_image(path)) return fat_file_info(path, info);
  DosResolved r;
  if (int rc = resolve_existing(path, &r)) return rc;
  struct stat st;
  int rc = dos_host_call(r.drive, 0, [&] {
    if (int e = dos_fault_point()) return e;
    return dos_stat_entry(r.root, r.host, &st) ? 0 : ENOENT;
  });
  if (rc) return rc;
  info->attrib = dos_stat_attr(r.last, st);
  dos_pack_host_time(st.st_mtime, &info->date, &info->time);
  info->size = dos_stat_size(st);
  return kDosOk;
}

int dos_set_file_time(const std::string& path, uint16_t date, uint16_t time) {
  if (fat_path_on_image(path)) return fat_set_file_time(path);
  DosResolved r;
  if (int rc = resolve_existing(path, &r)) return rc;
  struct timespec ts[2] = {};
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_sec = static_cast<time_t>(dos_host_time(date, time));
  return dos_host_call(r.drive, 1, [&] {
    if (int e = dos_fault_point()) return e;
    return utimensat(AT_FDCWD, r.host.c_str(), ts, 0) == 0 ? 0 : errno;
  });
}

int dos_remove(const std::string& path) {
  if (fat_path_on_image(path)) return fat_remove(path);
  DosResolved r;
  if (int rc = resolve_existing(path, &r)) return rc;
  struct stat st;
  if (r.is_root || !dos_stat_entry(r.root, r.host, &st)) return kDosAccessDenied;
  if (dos_stat_attr(r.last, st) & (kDosAttrDirectory | kDosAttrReadOnly)) return kDosAccessDenied;
  return dos_host_call(r.drive, 1, [&] {
    if (int e = dos_fault_point()) return e;
    return unlink(r.host.c_str()) == 0 ? 0 : errno;
  });
}

int dos_rename(const std::string& from, const std::string& to) {
  if (fat_path_on_image(from)) return fat_rename(from, to);
  DosResolved a;
  DosResolved b;
  if (int rc = resolve_existing(from, &a)) return rc;
  if (fat_path_on_image(to)) return kDosNotSameDevice;
  if (int rc = dos_resolve(to, &b)) return rc;
  if (a.drive != b.drive) return kDosNotSameDevice;
  if (a.is_root || b.is_root || b.exists) return kDosAccessDenied;
  if (b.host.compare(0, a.host.size() + 1, a.host + "/") == 0) return kDosAccessDenied;
  return dos_host_call(a.drive, 1, [&] {
    if (int e = dos_fault_point()) return e;
    // The new name was checked to be free just above; a link() + unlink()
    // pair would keep it from being replaced if it appeared meanwhile, but
    // does not work for directories, so plain rename it is.
    return rename(a.host.c_str(), b.host.c_str()) == 0 ? 0 : errno;
  });
}

int dos_copy_file(const std::string& from, const std::string& to, int mode, size_t chunk) {
  if (chunk == 0) chunk = 32768;
  CopySource src;
  if (int rc = open_source(from, &src)) return rc;
  // An image takes no copy; the checks DOS makes before writing come first.
  if (fat_path_on_image(to)) return fat_create(to, mode == kDosCopyReplace);
  DosResolved b;
  if (int rc = dos_resolve(to, &b)) return rc;
  if (b.is_root) return kDosAccessDenied;
  if (b.exists) {
    struct stat dst;
    // Replacing the destination must never destroy the source (nor the
    // image it is read from), and a pipe or device of that name must not be
    // opened (it could block).
    if (!dos_stat_entry(b.root, b.host, &dst) || !S_ISREG(dst.st_mode)) return kDosAccessDenied;
    if (dst.st_dev == src.dev && dst.st_ino == src.ino) return kDosAccessDenied;
    if (mode != kDosCopyReplace) return kDosFileExists;
  }

  // A file that is replaced stays whole until its copy is: the copy is
  // written beside it under a scratch name and renamed over it at the end.
  Fd out;
  Scratch scratch;
  std::string target = b.host;
  int rc = 0;
  if (b.exists) {
    struct stat dst;
    if (!dos_stat_entry(b.root, b.host, &dst)) return kDosAccessDenied;
    if (dos_stat_attr(b.last, dst) & kDosAttrReadOnly) return kDosAccessDenied;
    // Through a link (one inside the drive) the file it leads to is replaced.
    if (char* real = realpath(b.host.c_str(), nullptr)) {
      target = real;
      free(real);
    }
    rc = dos_host_call(b.drive, 1, [&] {
      if (int e = dos_fault_point()) return e;
      std::string name = target.substr(0, target.rfind('/') + 1) + ".korvil-copy-XXXXXX";
      out.fd = mkostemp(name.data(), O_CLOEXEC);
      if (out.fd < 0) return errno;
      scratch.path = name;
      // The copy takes the place of the old file, and so its permissions.
      return fchmod(out.fd, dst.st_mode & 07777) == 0 ? 0 : errno;
    });
  } else {
    rc = dos_host_call(b.drive, 1, [&] {
      if (int e = dos_fault_point()) return e;
      out.fd = open(b.host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, src.perm);
      return out.fd < 0 ? errno : 0;
    });
  }
  if (rc) return rc;

  std::vector<char> buf(chunk);
  for (;;) {
    size_t n = 0;
    if ((rc = src.read(buf.data(), buf.size(), &n))) return rc;
    if (n == 0) break;
    if ((rc = write_all(b.drive, out.fd, buf.data(), n))) return rc;
  }
  struct timespec ts[2] = {src.atime, src.mtime};
  futimens(out.fd, ts);
  // A replacing copy is on the disk before it takes the old file's name.
  if (!scratch.path.empty()) {
    rc = dos_host_call(b.drive, 1, [&] {
      if (int e = dos_fault_point()) return e;
      return fsync(out.fd) == 0 ? 0 : errno;
    });
    if (rc) return rc;
  }
  int fd = out.fd;
  out.fd = -1;
  // The descriptor is gone after close even when it reports an error, so
  // there is nothing to retry: a failure is the write fault it stands for.
  int err = close(fd) == 0 ? 0 : errno;
  if (err != 0 && err != EINTR) {
    int code = dos_media_error(b.drive, err, 1);
    return code < 0 ? kDosWriteFault : code;
  }
  if (scratch.path.empty()) return kDosOk;
  rc = dos_host_call(b.drive, 1, [&] {
    if (int e = dos_fault_point()) return e;
    return rename(scratch.path.c_str(), target.c_str()) == 0 ? 0 : errno;
  });
  if (rc == 0) scratch.path.clear();
  return rc;
}

const char* dos_error_text(int code) {
  switch (code) {
    case kDosOk: return "No error";
    case kDosFileNotFound: return "File not found";
    case kDosPathNotFound: return "Path not found";
    case kDosTooManyFiles: return "Too many open files";
    case kDosAccessDenied: return "Access denied";
    case kDosInvalidHandle: return "Invalid handle";
    case kDosNoMemory: return "Not enough memory";
    case kDosDataError: return "Data error";
    case kDosUnknownMedia: return "Unknown media type";
    case kDosSectorNotFound: return "Sector not found";
    case kDosInvalidDrive: return "Invalid drive";
    case kDosCurrentDir: return "Cannot remove the current directory";
    case kDosNotSameDevice: return "Not same device";
    case kDosNoMoreFiles: return "No more files";
    case kDosWriteProtect: return "Disk write-protected";
    case kDosNotReady: return "Drive not ready";
    case kDosWriteFault: return "Write fault";
    case kDosReadFault: return "Read fault";
    case kDosGeneralFailure: return "General failure";
    case kDosDiskFull: return "Disk full";
    case kDosFileExists: return "File exists";
    default: return "Unknown error";
  }
}
