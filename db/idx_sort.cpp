// Sorting in bounded memory for the index build (db/idx_sort.h). An entry
// is held as its key length (16 bits), its key bytes and its address (32
// bits), back to back in one buffer; the sort orders 32-bit offsets into
// that buffer. A sorted run on the scratch file has the same layout.
#include "db/idx_sort.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "db/bt.h"
#include "db/db.h"
#include "db/jnl.h"
#include "platform/file_ops.h"

namespace {

constexpr size_t kWriteBuffer = 16 * 1024;
constexpr size_t kReadBuffer = 4 * 1024;

inline int ent_klen(const uint8_t* e) {
  uint16_t l;
  std::memcpy(&l, e, 2);
  return l;
}
inline int32_t ent_addr(const uint8_t* e) {
  int32_t a;
  std::memcpy(&a, e + 2 + ent_klen(e), 4);
  return a;
}
inline size_t ent_size(const uint8_t* e) { return static_cast<size_t>(2 + ent_klen(e) + 4); }

// The index file's order: key by the default comparison, then address.
inline bool ent_less(const uint8_t* a, const uint8_t* b) {
  int c = bt_compare_default(a + 2, ent_klen(a), b + 2, ent_klen(b));
  if (c) return c < 0;
  return ent_addr(a) < ent_addr(b);
}

// The first eight key bytes as the comparison sees them (letters folded
// unless the key is a free-space entry's), big-endian, zeros after a short
// key: two entries whose prefixes differ are in the order of the prefixes,
// so the sort compares whole keys only when the prefixes are equal.
inline uint64_t key_prefix(const uint8_t* key, int klen) {
  const bool fold = !(klen > 0 && key[0] >= 0xFE);
  uint64_t p = 0;
  for (int i = 0; i < 8; ++i) {
    unsigned x = i < klen ? key[i] : 0;
    if (fold && x >= 'A' && x <= 'Z') x += 32;
    p = p << 8 | x;
  }
  return p;
}

// One entry of the in-memory order: its prefix and its offset.
struct Slot {
  uint64_t prefix;
  uint32_t off;
};

struct Run {
  int64_t off;
  int64_t len;
};

// Reads one sorted run back through a buffer of its own.
struct RunReader {
  int fd = -1;
  int64_t pos = 0, end = 0;   // the part of the run not yet read
  std::vector<uint8_t> buf;
  size_t at = 0, have = 0;    // the unread bytes in buf
  const uint8_t* cur = nullptr;

  // Makes the next entry current: 1, 0 at the run's end, -1 on a failed read.
  int advance() {
    if (cur) at += ent_size(cur);
    cur = nullptr;
    if (have - at < 2 || have - at < static_cast<size_t>(2 + ent_klen(buf.data() + at) + 4)) {
      if (fill() != 1) return -1;
      if (have == at) return 0;
      if (have - at < 2 || have - at < ent_size(buf.data() + at)) return -1;  // a cut run
    }
    cur = buf.data() + at;
    return 1;
  }
  int fill() {
    const size_t left = have - at;
    std::memmove(buf.data(), buf.data() + at, left);
    at = 0;
    have = left;
    const size_t want = static_cast<size_t>(std::min<int64_t>(end - pos, static_cast<int64_t>(buf.size() - have)));
    if (want == 0) return 1;
    size_t got = 0;
    if (db_note_dos(file_ops()->read_at(fd, pos, buf.data() + have, want, &got)) != kDosOk || got != want) return -1;
    pos += static_cast<int64_t>(got);
    have += got;
    return 1;
  }
};

}  // namespace

struct KeySorter::Impl {
  std::string scratch;
  size_t budget;
  size_t max_entry;
  std::vector<uint8_t> arena;
  std::vector<Slot> order;
  size_t arena_cap = 0, order_cap = 0;
  int fd = -1;
  int64_t file_end = 0;
  std::vector<Run> runs;
  int spilled = 0;              // runs written in all
  // Reading out: either the in-memory order, or a merge of the runs.
  bool merging = false;
  size_t out_at = 0;
  std::vector<RunReader> readers;
  std::vector<int> heap;       // indexes of readers, smallest entry on top
  int last = -1;               // the reader whose entry was handed out last
  std::vector<uint8_t> out;    // write buffer of a run being written

  int fail(int code) {
    db_errno = code;
    return -1;
  }

  int open_scratch() {
    if (fd >= 0) return 1;
    if (db_note_dos(file_ops()->open(scratch, kFileCreate, &fd)) != kDosOk) {
      fd = -1;
      return fail(kDbErrIo);
    }
    return 1;
  }

  // Appends bytes to the run being written, sending full buffers.
  int emit(const uint8_t* p, size_t n) {
    if (out.size() + n > kWriteBuffer && flush_out() != 1) return -1;
    out.insert(out.end(), p, p + n);
    return 1;
  }
  int flush_out() {
    if (out.empty()) return 1;
    if (db_note_dos(file_ops()->write_at(fd, file_end, out.data(), out.size())) != kDosOk) return fail(kDbErrIo);
    file_end += static_cast<int64_t>(out.size());
    out.clear();
    return 1;
  }

  void sort_memory() {
    const uint8_t* base = arena.data();
    std::sort(order.begin(), order.end(), [base](const Slot& a, const Slot& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      return ent_less(base + a.off, base + b.off);
    });
  }

  // Sorts what the buffer holds and writes it as one run.
  int spill() {
    if (order.empty()) return 1;
    if (open_scratch() != 1) return -1;
    sort_memory();
    const int64_t start = file_end;
    out.reserve(kWriteBuffer);
    for (const Slot& o : order)
      if (emit(arena.data() + o.off, ent_size(arena.data() + o.off)) != 1) return -1;
    if (flush_out() != 1) return -1;
    runs.push_back({start, file_end - start});
    ++spilled;
    arena.clear();
    order.clear();
    return 1;
  }

  size_t read_buffer() const { return std::max(kReadBuffer, max_entry); }
  size_t fan_in() const {
    const size_t room = budget > kWriteBuffer ? budget - kWriteBuffer : 0;
    return std::max<size_t>(2, room / read_buffer());
  }

  // Heap order: the reader with the smallest entry on top.
  struct Greater {
    Impl* s;
    bool operator()(int a, int b) const {
      return ent_less(s->readers[static_cast<size_t>(b)].cur, s->readers[static_cast<size_t>(a)].cur);
    }
  };
  Greater greater() { return Greater{this}; }

  int open_readers(size_t first, size_t count) {
    readers.assign(count, RunReader{});
    heap.clear();
    for (size_t i = 0; i < count; ++i) {
      RunReader& r = readers[i];
      r.fd = fd;
      r.pos = runs[first + i].off;
      r.end = runs[first + i].off + runs[first + i].len;
      r.buf.resize(read_buffer());
      int rc = r.advance();
      if (rc < 0) return fail(kDbErrIo);
      if (rc == 1) heap.push_back(static_cast<int>(i));
    }
    std::make_heap(heap.begin(), heap.end(), greater());
    return 1;
  }
  // The smallest entry of the open readers: 1 with *e, 0 when all ended, -1.
  int pop(const uint8_t** e) {
    if (last >= 0) {
      RunReader& r = readers[static_cast<size_t>(last)];
      int rc = r.advance();
      if (rc < 0) return fail(kDbErrIo);
      if (rc == 1) {
        heap.push_back(last);
        std::push_heap(heap.begin(), heap.end(), greater());
      }
      last = -1;
    }
    if (heap.empty()) return 0;
    std::pop_heap(heap.begin(), heap.end(), greater());
    last = heap.back();
    heap.pop_back();
    *e = readers[static_cast<size_t>(last)].cur;
    return 1;
  }

  // Merges runs into fewer until one merge can read them all at once.
  int reduce_runs() {
    const size_t fan = fan_in();
    while (runs.size() > fan) {
      if (open_readers(0, fan) != 1) return -1;
      const int64_t start = file_end;
      const uint8_t* e;
      int rc;
      while ((rc = pop(&e)) == 1)
        if (emit(e, ent_size(e)) != 1) return -1;
      if (rc < 0 || flush_out() != 1) return -1;
      last = -1;
      runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(fan));
      runs.push_back({start, file_end - start});
    }
    return 1;
  }
};

KeySorter::KeySorter(std::string scratch, size_t budget, int max_key) : p_(new Impl) {
  p_->scratch = std::move(scratch);
  p_->budget = budget;
  p_->max_entry = static_cast<size_t>(2 + std::max(max_key, 0) + 4);
  // About a third of the buffer goes to the order of the entries.
  const size_t room = budget > kWriteBuffer ? budget - kWriteBuffer : budget / 2;
  p_->order_cap = std::max<size_t>(16, room / 3 / sizeof(Slot));
  p_->arena_cap = std::max(room - p_->order_cap * sizeof(Slot), p_->max_entry);
}

KeySorter::~KeySorter() {
  if (p_->fd >= 0) {
    file_ops()->close(p_->fd);
    file_ops()->remove(p_->scratch);
  }
}

int KeySorter::add(const uint8_t* key, int klen, int32_t addr) {
  Impl& s = *p_;
  const size_t n = static_cast<size_t>(2 + klen + 4);
  if (s.arena.size() + n > s.arena_cap || s.order.size() >= s.order_cap) {
    if (s.spill() != 1) return -1;
  }
  try {
    if (s.arena.capacity() < s.arena_cap) s.arena.reserve(s.arena_cap);
    if (s.order.capacity() < s.order_cap) s.order.reserve(s.order_cap);
  } catch (...) {
    return s.fail(kDbErrNoMemory);
  }
  s.order.push_back({key_prefix(key, klen), static_cast<uint32_t>(s.arena.size())});
  const uint16_t l = static_cast<uint16_t>(klen);
  const size_t at = s.arena.size();
  s.arena.resize(at + n);
  std::memcpy(s.arena.data() + at, &l, 2);
  if (klen) std::memcpy(s.arena.data() + at + 2, key, static_cast<size_t>(klen));
  std::memcpy(s.arena.data() + at + 2 + klen, &addr, 4);
  return 1;
}

int KeySorter::finish() {
  Impl& s = *p_;
  if (s.runs.empty()) {
    s.sort_memory();
    return 1;
  }
  if (s.spill() != 1) return -1;
  // The buffer's memory goes to the merge's read buffers.
  std::vector<uint8_t>().swap(s.arena);
  std::vector<Slot>().swap(s.order);
  if (s.reduce_runs() != 1) return -1;
  std::vector<uint8_t>().swap(s.out);
  s.merging = true;
  return s.open_readers(0, s.runs.size());
}

int KeySorter::next(const uint8_t** key, int* klen, int32_t* addr) {
  Impl& s = *p_;
  const uint8_t* e;
  if (!s.merging) {
    if (s.out_at >= s.order.size()) return 0;
    e = s.arena.data() + s.order[s.out_at++].off;
  } else {
    int rc = s.pop(&e);
    if (rc != 1) return rc;
  }
  *klen = ent_klen(e);
  *key = e + 2;
  *addr = ent_addr(e);
  return 1;
}

int KeySorter::runs_written() const { return p_->spilled; }
