// Advisory record locks (fcntl) over the whole of each file the POSIX file
// layer opens. They belong to the process, so one program may open its own
// catalogue twice (the checker beside an open database, say) while any other
// program is kept out.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_path.h"
#include "platform/file_ops.h"

namespace {

bool g_writers_shared = false;

struct flock whole_file(short type) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = 0;  // to the end, however long the file grows
  return l;
}

}  // namespace

void file_lock_writers_shared(bool on) { g_writers_shared = on; }
bool file_lock_writers_are_shared() { return g_writers_shared; }

int file_lock_descriptor(int fd, int mode) {
  const bool exclusive = mode != kFileOpenRead && !g_writers_shared;
  struct flock l = whole_file(exclusive ? F_WRLCK : F_RDLCK);
  int rc;
  do rc = ::fcntl(fd, F_SETLK, &l);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return kDosOk;
  if (errno == EACCES || errno == EAGAIN) return kDosSharingViolation;
  // File systems without lock support (ENOLCK, EINVAL) leave the file
  // unlocked: nobody can be kept out through them.
  return kDosOk;
}

bool file_lock_in_use(const std::string& name) {
  std::string host;
  if (dos_to_host(name, &host) != kDosOk) return false;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock l = whole_file(F_WRLCK);
  const bool busy = ::fcntl(fd, F_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  ::close(fd);
  return busy;
}
