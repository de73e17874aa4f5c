// Shared memory maps of open files (see platform/file_map.h).
#include "platform/file_map.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int64_t kWindow = 64 * 1024;        // the unit of the resident count
constexpr size_t kMinMap = size_t{1} << 20;   // address space mapped at least

struct Map {
  uint8_t* base = nullptr;
  size_t cap = 0;          // bytes of address space mapped
  int64_t size = 0;        // the file's length
  int64_t reserved = 0;    // the file has real space up to here
  uint64_t dev = 0, ino = 0;
  std::vector<uint64_t> touched;  // windows copied since the last trim, one bit each
};

std::vector<std::unique_ptr<Map>> g_maps;  // by descriptor
size_t g_resident = 0;                     // windows marked in all maps
size_t g_budget = size_t{32} << 20;

Map* map_of(int fd) {
  if (fd < 0 || static_cast<size_t>(fd) >= g_maps.size()) return nullptr;
  return g_maps[static_cast<size_t>(fd)].get();
}

// A fault inside a copy to or from a map (the file was cut by another
// program, or the system could not give a page) ends the copy instead of
// the process; any other one goes to the handler that was there before.
thread_local sigjmp_buf* volatile t_copy_jump = nullptr;
struct sigaction g_old_bus;

void on_bus(int sig, siginfo_t* info, void* ctx) {
  if (t_copy_jump) siglongjmp(*t_copy_jump, 1);
  // Not a copy of ours: the earlier action is put back and, as the fault
  // happens again on return, takes it.
  sigaction(sig, &g_old_bus, nullptr);
  (void)info;
  (void)ctx;
}

void guard_faults() {
  struct sigaction now;
  if (sigaction(SIGBUS, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == on_bus) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_bus;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;  // left by a jump: must not stay blocked
  sigemptyset(&sa.sa_mask);
  sigaction(SIGBUS, &sa, &g_old_bus);
}

// memcpy that answers false instead of faulting.
bool copy(void* dst, const void* src, size_t n) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0)) {
    t_copy_jump = nullptr;
    return false;
  }
  t_copy_jump = &jump;
  // The handler must see the jump set before the copy starts and until it ends.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dst, src, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_copy_jump = nullptr;
  return true;
}

// Counts the windows of [off, off + n) as resident; past the budget every
// map's pages leave the process (the file and the page cache keep them,
// changed ones included: the maps are shared).
void touch(Map* m, int64_t off, size_t n) {
  if (n == 0) return;
  const size_t first = static_cast<size_t>(off / kWindow);
  const size_t last = static_cast<size_t>((off + static_cast<int64_t>(n) - 1) / kWindow);
  for (size_t w = first; w <= last; ++w) {
    uint64_t& word = m->touched[w / 64];
    const uint64_t bit = uint64_t{1} << (w % 64);
    if (word & bit) continue;
    word |= bit;
    ++g_resident;
  }
  if (g_resident * static_cast<size_t>(kWindow) <= g_budget) return;
  for (auto& x : g_maps) {
    if (!x) continue;
    madvise(x->base, x->cap, MADV_DONTNEED);
    std::fill(x->touched.begin(), x->touched.end(), 0);
  }
  g_resident = 0;
}

int set_cap(Map* m, size_t cap) {
  void* p = mremap(m->base, m->cap, cap, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) return errno;
  m->base = static_cast<uint8_t*>(p);
  m->cap = cap;
  try {
    m->touched.resize((cap / static_cast<size_t>(kWindow) + 64) / 64, 0);
  } catch (...) {
    return ENOMEM;
  }
  return 0;
}

size_t cap_for(int64_t end) {
  size_t cap = kMinMap;
  while (cap < static_cast<size_t>(end) + static_cast<size_t>(end) / 2) cap *= 2;
  return cap;
}

// Real space up to end, so that no page of the map lacks it.
int reserve(int fd, Map* m, int64_t end) {
  if (end <= m->reserved) return 0;
  int r;
  do r = fallocate(fd, FALLOC_FL_KEEP_SIZE, m->reserved, end - m->reserved);
  while (r != 0 && errno == EINTR);
  if (r != 0) return errno;
  m->reserved = end;
  return 0;
}

}  // namespace

int file_map_start(int fd) {
  if (fd < 0 || map_of(fd)) return fd < 0 ? EBADF : 0;
  const int fl = fcntl(fd, F_GETFL);
  if (fl < 0) return errno;
  if ((fl & O_ACCMODE) != O_RDWR) return EACCES;
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  auto m = std::make_unique<Map>();
  m->size = st.st_size;
  m->dev = st.st_dev;
  m->ino = st.st_ino;
  // Holes get real space now, so that no page of the map lacks it; a file
  // system that cannot reserve space is used through the descriptor.
  if (m->size > 0) {
    int r;
    do r = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, m->size);
    while (r != 0 && errno == EINTR);
    if (r != 0) return errno;
  }
  m->reserved = m->size;
  const size_t cap = cap_for(m->size);
  void* p = mmap(nullptr, cap, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return errno;
  m->base = static_cast<uint8_t*>(p);
  m->cap = cap;
  try {
    m->touched.assign((cap / static_cast<size_t>(kWindow) + 64) / 64, 0);
    if (static_cast<size_t>(fd) >= g_maps.size()) g_maps.resize(static_cast<size_t>(fd) + 1);
  } catch (...) {
    munmap(p, cap);
    return ENOMEM;
  }
  guard_faults();
  g_maps[static_cast<size_t>(fd)] = std::move(m);
  return 0;
}

bool file_map_has(int fd) { return map_of(fd) != nullptr; }

int file_map_read(int fd, int64_t off, void* buf, size_t n, size_t* got) {
  Map* m = map_of(fd);
  *got = 0;
  if (!m) return EBADF;
  if (off < 0) return EINVAL;
  if (off >= m->size) return 0;
  const size_t k = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), m->size - off));
  if (!copy(buf, m->base + off, k)) return EIO;
  touch(m, off, k);
  *got = k;
  return 0;
}

int file_map_write(int fd, int64_t off, const void* buf, size_t n) {
  Map* m = map_of(fd);
  if (!m) return EBADF;
  if (off < 0) return EINVAL;
  const int64_t end = off + static_cast<int64_t>(n);
  size_t inside = n;
  if (end > m->size) {
    // What lies past the end is written through the descriptor: the one
    // call that lengthens the file gives that part real space (or fails for
    // want of it) as any write does.
    if (static_cast<size_t>(end) > m->cap)
      if (int e = set_cap(m, cap_for(end))) return e;
    // A gap before the write would be a hole: it gets real space first.
    if (off > m->size)
      if (int e = reserve(fd, m, off)) return e;
    const int64_t from = std::max(off, m->size);
    inside = static_cast<size_t>(from - off);
    const auto* p = static_cast<const uint8_t*>(buf) + inside;
    for (int64_t at = from; at < end;) {
      const ssize_t r = pwrite(fd, p + (at - from), static_cast<size_t>(end - at), at);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        const int e = errno;
        // A part that went in still counts in the file's length.
        struct stat st;
        if (fstat(fd, &st) == 0) m->size = st.st_size;
        return e;
      }
      if (r == 0) return EIO;
      at += r;
    }
    m->size = end;
    if (m->reserved < end) m->reserved = end;
  }
  if (inside && !copy(m->base + off, buf, inside)) return EIO;
  touch(m, off, inside);
  return 0;
}

int64_t file_map_size(int fd) {
  Map* m = map_of(fd);
  return m ? m->size : -1;
}

int file_map_truncate(int fd, int64_t n) {
  Map* m = map_of(fd);
  if (!m) return EBADF;
  if (n > m->size) {
    if (int e = reserve(fd, m, n)) return e;
    if (static_cast<size_t>(n) > m->cap)
      if (int e = set_cap(m, cap_for(n))) return e;
  }
  int r;
  do r = ftruncate(fd, n);
  while (r != 0 && errno == EINTR);
  if (r != 0) return errno;
  // A cut gives the space past the new end back.
  if (n < m->size) m->reserved = n;
  m->size = n;
  return 0;
}

void file_map_end(int fd) {
  Map* m = map_of(fd);
  if (!m) return;
  munmap(m->base, m->cap);
  if (m->reserved > m->size) {
    int r;
    do r = ftruncate(fd, m->size);
    while (r != 0 && errno == EINTR);
  }
  size_t marked = 0;
  for (uint64_t w : m->touched) marked += static_cast<size_t>(__builtin_popcountll(w));
  g_resident -= std::min(g_resident, marked);
  g_maps[static_cast<size_t>(fd)].reset();
}

void file_map_changed_elsewhere(uint64_t dev, uint64_t ino) {
  for (size_t fd = 0; fd < g_maps.size(); ++fd) {
    Map* m = g_maps[fd].get();
    if (!m || m->dev != dev || m->ino != ino) continue;
    struct stat st;
    if (fstat(static_cast<int>(fd), &st) != 0) continue;
    if (st.st_size < m->size) m->reserved = st.st_size;
    m->size = st.st_size;
    if (static_cast<size_t>(m->size) > m->cap) set_cap(m, cap_for(m->size));
  }
}

void file_map_set_budget(size_t bytes) { g_budget = bytes; }
