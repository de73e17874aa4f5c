// Open-file-description record locks (fcntl F_OFD_*): the data range of
// each file the POSIX file layer opens, and the lock slots beyond it.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_path.h"
#include "platform/file_ops.h"

namespace {

bool g_writers_shared = false;

// The data range ends here; the lock slots are the bytes after it.
constexpr off_t kSlotBase = off_t{1} << 62;
constexpr int kSlots = 8;

struct flock range(short type, off_t start, off_t len) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = start;
  l.l_len = len;
  l.l_pid = 0;  // required of open-file-description locks
  return l;
}

int set_lock(int fd, struct flock* l) {
  int rc;
  do rc = ::fcntl(fd, F_OFD_SETLK, l);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return kDosOk;
  if (errno == EACCES || errno == EAGAIN) return kDosSharingViolation;
  // File systems without lock support (ENOLCK, EINVAL) leave the file
  // unlocked: nobody can be kept out through them.
  return kDosOk;
}

}  // namespace

void file_lock_writers_shared(bool on) { g_writers_shared = on; }
bool file_lock_writers_are_shared() { return g_writers_shared; }

int file_lock_descriptor(int fd, int mode) {
  const bool exclusive = mode != kFileOpenRead && !g_writers_shared;
  struct flock l = range(exclusive ? F_WRLCK : F_RDLCK, 0, kSlotBase);
  return set_lock(fd, &l);
}

int file_lock_slot(int fd, int slot, int kind) {
  if (slot < 0 || slot >= kSlots) return kDosGeneralFailure;
  const short type = kind == kFileLockExclusive ? F_WRLCK : kind == kFileLockShared ? F_RDLCK : F_UNLCK;
  struct flock l = range(type, kSlotBase + slot, 1);
  return set_lock(fd, &l);
}

bool file_lock_in_use(const std::string& name) {
  std::string host;
  if (dos_to_host(name, &host) != kDosOk) return false;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Any lock of another open file on the data or the slots.
  struct flock l = range(F_WRLCK, 0, 0);
  const bool busy = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  ::close(fd);
  return busy;
}
