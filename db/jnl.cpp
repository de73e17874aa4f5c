// The rollback journal NAME.JNL. Layout (little-endian):
//   header, 40 bytes: "KRVJNL01", salt (32-bit), 0 (32-bit), the data
//     file's length and the index file's length at the start of the call
//     (64-bit each; -1: no such file), check sum of bytes 0..31 (32-bit),
//     0 (32-bit);
//   records from offset 40: file (0 data, 1 index), three zero bytes,
//     length n (32-bit), offset (64-bit), the n old bytes, check sum of the
//     record's 16 header bytes and its bytes seeded with the salt (32-bit).
// A record is written whole before the bytes it saves are overwritten, so
// playback stops at the first record that is cut short or fails its sum:
// from there on nothing of the main files was touched. A call's changes
// are committed by wiping the header (the salt keeps a later call's records
// apart from any stale ones behind them); the file is removed at close.
#include "db/jnl.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "db/bt_snapshot.h"
#include "db/db_internal.h"
#include "db/le_bytes.h"
#include "platform/file_ops.h"

namespace {

constexpr char kMagic[8] = {'K', 'R', 'V', 'J', 'N', 'L', '0', '1'};
constexpr size_t kHeaderSize = 40;
constexpr size_t kRecordHead = 16;
constexpr int kRoleData = 0;
constexpr int kRoleIndex = 1;
// The last record of a journal whose unit spans several databases: the
// unit's 64-bit number and the name of its commit note (see commit_all).
constexpr int kRoleNote = 2;

bool g_sync = false;
bool g_journal = true;

uint64_t load_le64(const uint8_t* p) {
  return static_cast<uint64_t>(get_le32(p)) | (static_cast<uint64_t>(get_le32(p + 4)) << 32);
}
void store_le64(uint8_t* p, uint64_t v) {
  put_le32(p, static_cast<uint32_t>(v));
  put_le32(p + 4, static_cast<uint32_t>(v >> 32));
}

// A fast 32-bit check sum, four 8-byte lanes at a time; enough to tell a
// record cut short or left over from another call. h0 chains sums.
inline uint64_t lane(uint64_t h, uint64_t w) {
  h ^= w;
  h = (h << 31) | (h >> 33);
  return h * 0x9E3779B97F4A7C15ull;
}

uint32_t check_sum(uint32_t seed, const uint8_t* p, size_t n, uint64_t h0 = 0) {
  uint64_t a = 0x243F6A8885A308D3ull ^ seed ^ h0, b = 0x13198A2E03707344ull ^ n, c = 0xA4093822299F31D0ull,
           d = 0x082EFA98EC4E6C89ull ^ seed;
  for (; n >= 32; p += 32, n -= 32) {
    a = lane(a, load_le64(p));
    b = lane(b, load_le64(p + 8));
    c = lane(c, load_le64(p + 16));
    d = lane(d, load_le64(p + 24));
  }
  for (; n >= 8; p += 8, n -= 8) a = lane(a, load_le64(p));
  uint64_t t = 0;
  for (size_t i = 0; i < n; ++i) t |= static_cast<uint64_t>(p[i]) << (8 * i);
  uint64_t h = lane(lane(lane(lane(a, t), b), c), d);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

uint32_t record_sum(uint32_t salt, const uint8_t* head, const uint8_t* data, size_t n) {
  return check_sum(salt, data, n, check_sum(salt, head, kRecordHead) | (uint64_t{1} << 40));
}

// Byte ranges of one file already saved in this call, kept merged.
class Ranges {
 public:
  void clear() { m_.clear(); }
  bool covers(int64_t a, int64_t b) const {
    auto it = m_.upper_bound(a);
    if (it == m_.begin()) return false;
    --it;
    return it->first <= a && it->second >= b;
  }
  // The parts of [a, b) not saved yet, in order; they count as saved now.
  template <typename Fn>
  void take_gaps(int64_t a, int64_t b, Fn gap) {
    int64_t pos = a;
    auto it = m_.upper_bound(a);
    if (it != m_.begin()) {
      auto prev = std::prev(it);
      if (prev->second > pos) pos = prev->second;
    }
    for (; pos < b && it != m_.end() && it->first < b; ++it) {
      if (it->first > pos) gap(pos, it->first);
      pos = std::max(pos, it->second);
    }
    if (pos < b) gap(pos, b);
    add(a, b);
  }

 private:
  void add(int64_t a, int64_t b) {
    auto it = m_.upper_bound(a);
    if (it != m_.begin()) {
      auto prev = std::prev(it);
      if (prev->second >= a) {
        a = prev->first;
        b = std::max(b, prev->second);
        it = m_.erase(prev);
      }
    }
    while (it != m_.end() && it->first <= b) {
      b = std::max(b, it->second);
      it = m_.erase(it);
    }
    m_.emplace(a, b);
  }
  std::map<int64_t, int64_t> m_;
};

struct Journal {
  DbHandle* db = nullptr;
  std::string name;
  int jfd = -1;
  bool active = false;        // this call has written a header
  bool write_failed = false;  // a write of this call failed
  bool broken = false;        // a rollback failed: the journal must stay
  bool build_failed = false;
  bool closed = false;        // the database is closing: writes go plainly
  uint32_t salt = 0;
  int64_t len[2] = {-1, -1};  // lengths at the start of the call
  int idx_fd = -1;
  int bsize = 0;              // the index file's block size
  int64_t end = 0;            // where the next record goes
  Ranges saved[2];
  std::vector<uint8_t> buf;
};

std::vector<std::unique_ptr<Journal>> g_journals;

// Blocks as they were on disk when the running call first took them from
// the pool, so that saving them needs no read. Bounded; a block not kept
// here is read back from the file before it is overwritten.
struct Capture {
  int fd;
  int32_t block;
  int size;
  size_t at;    // in g_cap_bytes
  bool fresh;   // made new by the call: nothing kept, read it if needed
  bool done;    // saved
};
constexpr size_t kMaxCaptureBytes = size_t{256} << 10;
std::vector<Capture> g_caps;
std::vector<uint8_t> g_cap_bytes;
BufferPool* g_cap_pool = nullptr;

uint64_t cap_key(int fd, int32_t block) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(fd)) << 32) | static_cast<uint32_t>(block);
}

// (fd, block) -> place in g_caps + 1 (0: empty), linear probing; sized for
// more captures than the byte bound lets in, so it never fills.
class CapIndex {
 public:
  static constexpr size_t kSlots = 8192;
  // The slot of key: its entry, or the empty one where it would go.
  size_t* slot(uint64_t key) {
    if (slots_.empty()) slots_.assign(kSlots, Slot{});
    for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> 51;; i = (i + 1) & (kSlots - 1)) {
      Slot& s = slots_[i];
      if (!s.at || s.key == key) {
        if (!s.at) {
          s.key = key;
          last_ = i;
        }
        return &s.at;
      }
    }
  }
  const size_t* find(uint64_t key) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> 51;; i = (i + 1) & (kSlots - 1)) {
      const Slot& s = slots_[i];
      if (!s.at) return nullptr;
      if (s.key == key) return &s.at;
    }
  }
  void used(size_t i) { touched_.push_back(i); }
  size_t last() const { return last_; }
  void clear() {
    for (size_t i : touched_) slots_[i] = Slot{};
    touched_.clear();
  }

 private:
  struct Slot {
    uint64_t key = 0;
    size_t at = 0;
  };
  std::vector<Slot> slots_;
  std::vector<size_t> touched_;
  size_t last_ = 0;
};
CapIndex g_cap_index;
// Captures stop well before the index would fill.
constexpr size_t kMaxCaptures = CapIndex::kSlots / 2;

void forget_captures() {
  g_caps.clear();
  g_cap_bytes.clear();
  g_cap_index.clear();
}
int g_depth = 0;
bool g_rolling = false;  // playback writes go straight to the files

// Open databases' state at the start of the outermost changing call.
struct IdxSnap {
  IndexHandle* ix;
  int16_t state;
  int32_t addr;
  int16_t mark_state;
};
struct DbSnap {
  DbHandle* db;
  int64_t dat_size;
  size_t first_idx, idx_count;  // slice of g_idx_snaps
};
bool g_have_snapshot = false;
BtSnapshot g_bt_snap;
std::vector<DbSnap> g_db_snaps;
std::vector<IdxSnap> g_idx_snaps;

void take_snapshot() {
  bt_snapshot_take(&g_bt_snap);
  g_db_snaps.clear();
  g_idx_snaps.clear();
  for (DbHandle* d = db_list(); d; d = d->next) {
    DbSnap s{d, d->dat_size, g_idx_snaps.size(), 0};
    for (IndexHandle* ix = d->indexes; ix; ix = ix->next) g_idx_snaps.push_back({ix, ix->state, ix->addr, ix->mark_state});
    s.idx_count = g_idx_snaps.size() - s.first_idx;
    g_db_snaps.push_back(s);
  }
  g_have_snapshot = true;
}

int index_fd(const DbHandle* db) { return db->cat ? bt_cursor_fd(db->cat) : -1; }

Journal* find_journal(const DbHandle* db) {
  for (auto& j : g_journals)
    if (j->db == db) return j.get();
  return nullptr;
}

// The open database and the role of fd in it; null when fd is no
// journaled file (a new index file still being built is not: it is not in
// its place until it is whole).
DbHandle* owner_of(int fd, int* role) {
  for (DbHandle* d = db_list(); d; d = d->next) {
    if (d->fd == fd) {
      *role = kRoleData;
      return d;
    }
    if (d->idx_final.empty() && index_fd(d) == fd) {
      *role = kRoleIndex;
      return d;
    }
  }
  return nullptr;
}

int write_journal(Journal* j, int64_t off, const uint8_t* p, size_t n) {
  int rc = file_ops()->write_at(j->jfd, off, p, n);
  if (rc == kDosOk && g_sync) rc = file_ops()->sync(j->jfd);
  return db_note_dos(rc);
}

void fill_header(const Journal& j, uint8_t* h) {
  std::memset(h, 0, kHeaderSize);
  std::memcpy(h, kMagic, sizeof kMagic);
  put_le32(h + 8, j.salt);
  store_le64(h + 16, static_cast<uint64_t>(j.len[kRoleData]));
  store_le64(h + 24, static_cast<uint64_t>(j.len[kRoleIndex]));
  put_le32(h + 32, check_sum(0, h, 32));
}

uint32_t new_salt() {
  static uint32_t counter = 0;
  uint64_t t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  uint32_t s = check_sum(++counter, reinterpret_cast<const uint8_t*>(&t), sizeof t);
  return s ? s : 1;
}

// Starts this call's journal of j: opens the file the first time and
// puts the header into the buffer (written with the first records).
int begin(Journal* j) {
  if (j->jfd < 0) {
    int rc = db_file_open(j->name, kFileCreate, &j->jfd);
    // With sync on, the journal's name is on the disk before anything it
    // guards is changed.
    if (rc == kDosOk && g_sync) rc = file_ops()->sync_dir(j->name);
    // The journal is written from its start again by every call: through a
    // map of it where the file layer offers one.
    if (rc == kDosOk) file_ops()->map(j->jfd);
    if (rc != kDosOk) {
      if (j->jfd >= 0) file_ops()->close(j->jfd);
      j->jfd = -1;
      return rc;
    }
  }
  j->salt = new_salt();
  j->len[kRoleData] = j->db->dat_size;
  // Writes gathered for later are counted in the size already.
  if (!j->db->pending.empty() && file_ops()->size(j->db->fd, &j->len[kRoleData]) != kDosOk) return kDosReadFault;
  j->idx_fd = index_fd(j->db);
  j->bsize = j->db->cat ? bt_cursor_block_size(j->db->cat) : 0;
  j->len[kRoleIndex] = -1;
  if (j->idx_fd >= 0 && file_ops()->size(j->idx_fd, &j->len[kRoleIndex]) != kDosOk) return kDosReadFault;
  j->saved[0].clear();
  j->saved[1].clear();
  j->buf.resize(kHeaderSize);
  fill_header(*j, j->buf.data());
  j->end = 0;
  j->active = true;
  return kDosOk;
}

Journal* journal_of(DbHandle* db) {
  if (Journal* j = find_journal(db)) return j;
  auto j = std::make_unique<Journal>();
  j->db = db;
  j->name = jnl_name(db->dat_name);
  g_journals.push_back(std::move(j));
  return g_journals.back().get();
}

// Appends a record of the n old bytes at a to the buffer; src null: they
// are read from fd.
int save_bytes(Journal* j, int role, int fd, int64_t a, const uint8_t* src, size_t n) {
  const size_t at = j->buf.size();
  j->buf.resize(at + kRecordHead + n + 4);
  uint8_t* r = j->buf.data() + at;
  std::memset(r, 0, kRecordHead);
  r[0] = static_cast<uint8_t>(role);
  put_le32(r + 4, static_cast<uint32_t>(n));
  store_le64(r + 8, static_cast<uint64_t>(a));
  if (src) {
    std::memcpy(r + kRecordHead, src, n);
  } else {
    size_t got = 0;
    int rc = file_ops()->read_at(fd, a, r + kRecordHead, n, &got);
    if (rc != kDosOk) return rc;
    if (got != n) return kDosReadFault;
  }
  put_le32(r + kRecordHead + n, record_sum(j->salt, r, r + kRecordHead, n));
  return kDosOk;
}

// The block as the call found it, or null when it was not kept.
const uint8_t* captured(int fd, int32_t block, int size) {
  const size_t* at = g_cap_index.find(cap_key(fd, block));
  if (!at) return nullptr;
  const Capture& c = g_caps[*at - 1];
  return c.fresh || c.size != size ? nullptr : g_cap_bytes.data() + c.at;
}

// Saves the old bytes [a, b) of fd: index blocks kept by the pool come
// from memory, the rest is read from the file (neighbours in one read).
int save_range(Journal* j, int role, int fd, int64_t a, int64_t b) {
  const int64_t bs = j->bsize;
  if (role == kRoleData) {
    // The data file's read window still holds the bytes before the write,
    // unless writes gathered for later are in it already.
    const DbHandle* db = j->db;
    const bool in_window = db->window_len && db->pending.empty() && a >= db->window_off &&
                           b <= db->window_off + static_cast<int64_t>(db->window_len);
    return save_bytes(j, role, fd, a, in_window ? db->window.data() + (a - db->window_off) : nullptr,
                      static_cast<size_t>(b - a));
  }
  if (bs <= 0) return save_bytes(j, role, fd, a, nullptr, static_cast<size_t>(b - a));
  int64_t pos = a;
  while (pos < b) {
    const int64_t blk = pos / bs, bend = std::min((blk + 1) * bs, b);
    if (const uint8_t* img = captured(fd, static_cast<int32_t>(blk), static_cast<int>(bs))) {
      int rc = save_bytes(j, role, fd, pos, img + (pos - blk * bs), static_cast<size_t>(bend - pos));
      if (rc != kDosOk) return rc;
      pos = bend;
      continue;
    }
    int64_t e = bend;
    while (e < b && !captured(fd, static_cast<int32_t>(e / bs), static_cast<int>(bs))) e = std::min(e + bs, b);
    int rc = save_bytes(j, role, fd, pos, nullptr, static_cast<size_t>(e - pos));
    if (rc != kDosOk) return rc;
    pos = e;
  }
  return kDosOk;
}

// Saves every block of the index file that the call has changed so far
// and the pool kept: one journal write then covers a whole write-back.
int save_changed_blocks(Journal* j, int fd) {
  if (!g_cap_pool) return kDosOk;
  int rc = kDosOk;
  for (Capture& c : g_caps) {
    if (c.done || c.fresh || c.fd != fd || !blk_block_dirty(g_cap_pool, fd, c.block)) continue;
    c.done = true;
    const int64_t a = static_cast<int64_t>(c.block) * c.size;
    const int64_t b = std::min(a + c.size, j->len[kRoleIndex]);
    if (a >= b) continue;
    j->saved[kRoleIndex].take_gaps(a, b, [&](int64_t x, int64_t y) {
      if (rc == kDosOk) rc = save_bytes(j, kRoleIndex, fd, x, g_cap_bytes.data() + c.at + (x - a), static_cast<size_t>(y - x));
    });
    if (rc != kDosOk) return rc;
  }
  return rc;
}

struct Header {
  uint32_t salt;
  int64_t len[2];
};

// Reads and checks the header of an open journal: 1, 0 when there is no
// valid one, -1 when it cannot be read.
int read_header(int jfd, Header* h) {
  uint8_t b[kHeaderSize];
  size_t got = 0;
  if (file_ops()->read_at(jfd, 0, b, kHeaderSize, &got) != kDosOk) return -1;
  if (got != kHeaderSize || std::memcmp(b, kMagic, sizeof kMagic) != 0 || get_le32(b + 32) != check_sum(0, b, 32))
    return 0;
  h->salt = get_le32(b + 8);
  h->len[0] = static_cast<int64_t>(load_le64(b + 16));
  h->len[1] = static_cast<int64_t>(load_le64(b + 24));
  return 1;
}

// Calls fn(role, offset, bytes, n) for every whole record of the journal in
// order, stopping at the first that is cut short or fails its sum, or when
// fn answers false (then -1). 1, or -1 when a read failed.
template <typename Fn>
int walk_records(int jfd, const Header& h, Fn fn) {
  int64_t size = 0;
  if (file_ops()->size(jfd, &size) != kDosOk) return -1;
  std::vector<uint8_t> rec;
  int64_t pos = kHeaderSize;
  while (pos + static_cast<int64_t>(kRecordHead) + 4 <= size) {
    uint8_t head[kRecordHead];
    size_t got = 0;
    if (file_ops()->read_at(jfd, pos, head, kRecordHead, &got) != kDosOk) return -1;
    const int role = head[0];
    const size_t n = get_le32(head + 4);
    const int64_t off = static_cast<int64_t>(load_le64(head + 8));
    if (got != kRecordHead || role > kRoleNote || head[1] || head[2] || head[3] || off < 0 ||
        static_cast<int64_t>(n) > size - pos - static_cast<int64_t>(kRecordHead) - 4)
      break;
    rec.resize(n + 4);
    if (file_ops()->read_at(jfd, pos + static_cast<int64_t>(kRecordHead), rec.data(), n + 4, &got) != kDosOk)
      return -1;
    if (got != n + 4 || get_le32(rec.data() + n) != record_sum(h.salt, head, rec.data(), n)) break;
    if (!fn(role, off, rec.data(), n)) return -1;
    pos += static_cast<int64_t>(kRecordHead + n + 4);
  }
  return 1;
}

// Writes every whole record of the journal back into its file (fds: the
// data and index file, -1 when missing) and cuts both files to their old
// lengths. 1, or -1 when a read or write failed.
int play_back(int jfd, const Header& h, const int fds[2]) {
  g_rolling = true;
  int result = walk_records(jfd, h, [&](int role, int64_t off, const uint8_t* data, size_t n) {
    // A record beyond the file's old length saves nothing that matters.
    return role == kRoleNote || fds[role] < 0 || off >= h.len[role] ||
           file_ops()->write_at(fds[role], off, data, n) == kDosOk;
  });
  for (int role : {kRoleData, kRoleIndex}) {
    if (result != 1 || fds[role] < 0 || h.len[role] < 0) continue;
    int64_t now = 0;
    if (file_ops()->size(fds[role], &now) != kDosOk) result = -1;
    else if (now > h.len[role] && file_ops()->truncate(fds[role], h.len[role]) != kDosOk) result = -1;
    if (result == 1 && g_sync && file_ops()->sync(fds[role]) != kDosOk) result = -1;
  }
  g_rolling = false;
  return result;
}

// The commit note of a unit over several databases: "KRVCMT01", the unit's
// number (64-bit), the count of journals, each journal's name (32-bit
// length, bytes), check sum of all before it (32-bit). While a whole note
// naming its number is there, the unit stands and its journals are not
// played back.
constexpr char kNoteMagic[8] = {'K', 'R', 'V', 'C', 'M', 'T', '0', '1'};

std::string note_name(const std::string& jnl) {
  return jnl.size() >= 4 ? jnl.substr(0, jnl.size() - 4) + ".CMT" : jnl + ".CMT";
}

// Reads the note: true with its number and journal names when it is whole.
bool read_note(const std::string& note, uint64_t* id, std::vector<std::string>* names) {
  FileOps* ops = file_ops();
  int fd = -1;
  if (!ops->exists(note) || db_file_open(note, kFileOpenRead, &fd) != kDosOk) return false;
  int64_t size = 0;
  std::vector<uint8_t> b;
  size_t got = 0;
  bool ok = ops->size(fd, &size) == kDosOk && size >= 24 && size < (1 << 16);
  if (ok) {
    b.resize(static_cast<size_t>(size));
    ok = ops->read_at(fd, 0, b.data(), b.size(), &got) == kDosOk && got == b.size();
  }
  ops->close(fd);
  if (!ok || std::memcmp(b.data(), kNoteMagic, 8) != 0 ||
      get_le32(b.data() + b.size() - 4) != check_sum(0, b.data(), b.size() - 4))
    return false;
  *id = load_le64(b.data() + 8);
  const uint32_t count = get_le32(b.data() + 16);
  size_t p = 20;
  names->clear();
  for (uint32_t i = 0; i < count; ++i) {
    if (p + 4 > b.size() - 4) return false;
    const size_t n = get_le32(b.data() + p);
    p += 4;
    if (n > b.size() - 4 - p) return false;
    names->emplace_back(reinterpret_cast<const char*>(b.data() + p), n);
    p += n;
  }
  return p == b.size() - 4;
}

// The unit number and note a journal's last record names, if it has one.
bool journal_note(int jfd, const Header& h, uint64_t* id, std::string* note) {
  bool found = false;
  walk_records(jfd, h, [&](int role, int64_t, const uint8_t* data, size_t n) {
    if (role == kRoleNote && n > 8) {
      *id = load_le64(data);
      note->assign(reinterpret_cast<const char*>(data + 8), n - 8);
      found = true;
    }
    return true;
  });
  return found;
}

// True when the unit the journal belongs to stands: its last record names a
// commit note that is whole and carries the same number. note and members
// then hold the note's name and the journals it names.
bool unit_stands(int jfd, const Header& h, std::string* note, std::vector<std::string>* members) {
  uint64_t id = 0, note_id = 0;
  return journal_note(jfd, h, &id, note) && read_note(*note, &note_id, members) && note_id == id;
}

// Wipes the header: the call's changes stand.
int wipe(Journal* j) {
  static const uint8_t zeros[kHeaderSize] = {};
  return write_journal(j, 0, zeros, kHeaderSize);
}

// Puts the database's in-memory state back as the snapshot has it.
void restore_memory(Journal* j) {
  DbHandle* db = j->db;
  db->window_len = 0;
  db->pending.clear();
  // Nothing reached the data file when the call's journal never started.
  int64_t size = 0;
  if (j->active) db->dat_size = j->len[kRoleData];
  else if (file_ops()->size(db->fd, &size) == kDosOk) db->dat_size = size;
  if (!g_have_snapshot) {
    // No positions were taken: every cached block of the index file goes
    // and each index starts again from its beginning.
    BtSnapshot none;
    if (j->idx_fd >= 0) bt_snapshot_restore(none, j->idx_fd);
    for (IndexHandle* ix = db->indexes; ix; ix = ix->next) {
      ix->state = kAtBegin;
      ix->addr = 0;
      ix->mark_state = -1;
    }
    return;
  }
  if (j->idx_fd >= 0) bt_snapshot_restore(g_bt_snap, j->idx_fd);
  const DbSnap* s = nullptr;
  for (const DbSnap& x : g_db_snaps)
    if (x.db == db) s = &x;
  if (!s) return;
  auto old = [&](IndexHandle* ix) -> const IdxSnap* {
    for (size_t i = s->first_idx; i < s->first_idx + s->idx_count; ++i)
      if (g_idx_snaps[i].ix == ix) return &g_idx_snaps[i];
    return nullptr;
  };
  // An index defined by the failed call goes again.
  for (IndexHandle** pp = &db->indexes; *pp;) {
    IndexHandle* ix = *pp;
    if (old(ix)) {
      pp = &ix->next;
      continue;
    }
    *pp = ix->next;
    --db->nindexes;
    if (ix->cur) bt_close(ix->cur);
    delete ix;
  }
  for (IndexHandle* ix = db->indexes; ix; ix = ix->next) {
    const IdxSnap* o = old(ix);
    if (!o) continue;  // every index left was in the snapshot
    ix->state = o->state;
    ix->addr = o->addr;
    ix->mark_state = o->mark_state;
  }
}

// Undoes this call's writes to j's files: 1, or -1 (the journal then stays
// valid on disk and the database takes no more changes).
int roll_back(Journal* j) {
  j->buf.clear();
  restore_memory(j);
  Header h;
  int rc = j->jfd >= 0 && j->active ? read_header(j->jfd, &h) : 0;
  int fds[2] = {j->db->fd, j->idx_fd};
  if (rc == 0) {
    // The header never reached the file: neither did any change.
    j->active = false;
    return 1;
  }
  if (rc != 1 || play_back(j->jfd, h, fds) != 1 || wipe(j) != kDosOk) {
    j->broken = true;
    j->active = false;
    return -1;
  }
  j->active = false;
  return 1;
}

int commit(Journal* j) {
  if (g_sync) {
    if (db_note_dos(file_ops()->sync(j->db->fd)) != kDosOk) return -1;
    if (j->idx_fd >= 0 && db_note_dos(file_ops()->sync(j->idx_fd)) != kDosOk) return -1;
  }
  return wipe(j) == kDosOk ? 1 : -1;
}

// Commits a unit that wrote to several databases so that a kill or power
// cut at any moment leaves all of it or none: each journal first gets a
// last record naming the unit and its note; then (sync on) the files are
// forced; then the note is written whole and forced, the moment the unit
// stands; then the journals are cleared and the note goes. A journal found
// at the next open with its unit's note beside it is not played back.
// 1, or -1 when the unit did not come to stand (nothing was cleared).
int commit_all(const std::vector<Journal*>& js) {
  FileOps* ops = file_ops();
  const uint64_t id = (static_cast<uint64_t>(new_salt()) << 32) | new_salt();
  const std::string note = note_name(js[0]->name);
  std::vector<uint8_t> rec(8);
  store_le64(rec.data(), id);
  rec.insert(rec.end(), note.begin(), note.end());
  for (Journal* j : js) {
    j->buf.clear();
    int rc = save_bytes(j, kRoleNote, -1, 0, rec.data(), rec.size());
    if (rc == kDosOk) rc = write_journal(j, j->end, j->buf.data(), j->buf.size());
    if (rc == kDosOk) j->end += static_cast<int64_t>(j->buf.size());
    j->buf.clear();
    if (rc != kDosOk) return -1;
  }
  if (g_sync)
    for (Journal* j : js) {
      if (ops->sync(j->db->fd) != kDosOk) return -1;
      if (j->idx_fd >= 0 && ops->sync(j->idx_fd) != kDosOk) return -1;
    }
  std::vector<uint8_t> b(kNoteMagic, kNoteMagic + 8);
  b.resize(20);
  store_le64(b.data() + 8, id);
  put_le32(b.data() + 16, static_cast<uint32_t>(js.size()));
  for (Journal* j : js) {
    const size_t at = b.size();
    b.resize(at + 4);
    put_le32(b.data() + at, static_cast<uint32_t>(j->name.size()));
    b.insert(b.end(), j->name.begin(), j->name.end());
  }
  const uint32_t sum = check_sum(0, b.data(), b.size());
  b.resize(b.size() + 4);
  put_le32(b.data() + b.size() - 4, sum);
  int fd = -1;
  int rc = db_file_open(note, kFileCreate, &fd);
  if (rc == kDosOk) {
    rc = ops->write_at(fd, 0, b.data(), b.size());
    if (rc == kDosOk && g_sync) rc = ops->sync(fd);
    if (ops->close(fd) != kDosOk && rc == kDosOk) rc = kDosWriteFault;
  }
  if (rc == kDosOk && g_sync) rc = ops->sync_dir(note);
  if (rc != kDosOk) {
    ops->remove(note);
    return -1;
  }
  bool cleared = true;
  for (Journal* j : js) {
    if (wipe(j) != kDosOk) cleared = false;
    j->active = false;
  }
  // A journal that could not be cleared still has the note to tell that its
  // unit stands.
  if (cleared) ops->remove(note);
  return 1;
}

// Ends the call for one journal; false when it had to roll back.
bool finish(Journal* j, bool failed) {
  if (!j->active && !j->write_failed) return true;
  if (!failed && !j->write_failed && commit(j) == 1) {
    j->active = false;
    return true;
  }
  roll_back(j);
  return false;
}

}  // namespace

void db_set_sync(int on) { g_sync = on != 0; }
void db_set_journal(int on) { g_journal = on != 0; }
int db_sync_setting() { return g_sync ? 1 : 0; }

std::string jnl_name(const std::string& dat) {
  std::string base = dat;
  if (base.size() >= 3 && base.compare(base.size() - 3, 3, ".DB") == 0) base.resize(base.size() - 3);
  return base + ".JNL";
}

namespace {
// Writes the pieces to fd as they stand (no journal); the first failure.
int write_pieces(int fd, const JnlPiece* pieces, size_t n, bool* ok, bool note) {
  int first = kDosOk;
  for (size_t i = 0; i < n; ++i) {
    int r = file_ops()->write_at(fd, pieces[i].off, pieces[i].data, pieces[i].n);
    if (note) db_note_dos(r);
    if (ok) ok[i] = r == kDosOk;
    if (r != kDosOk && first == kDosOk) first = r;
  }
  return first;
}

int fail_pieces(size_t n, bool* ok, int rc) {
  if (ok) std::fill(ok, ok + n, false);
  return rc;
}
}  // namespace

int jnl_write_pieces(int fd, const JnlPiece* pieces, size_t n, bool* ok) {
  int role = 0;
  DbHandle* db = g_rolling || !g_journal ? nullptr : owner_of(fd, &role);
  if (!db) return write_pieces(fd, pieces, n, ok, true);
  if (db->read_only) return fail_pieces(n, ok, kDosAccessDenied);
  Journal* j = journal_of(db);
  if (j->closed) return write_pieces(fd, pieces, n, ok, false);
  // After a failed write the call is undone anyway: nothing more of it
  // reaches the files, and nothing unsaved can.
  if (j->broken || j->write_failed) return fail_pieces(n, ok, kDosWriteFault);
  int rc = j->active ? kDosOk : begin(j);
  if (rc == kDosOk && (role == kRoleData || fd == j->idx_fd)) {
    // Every piece's old bytes go into the journal in one write, before any
    // of the pieces is written.
    bool blocks_saved = false;
    for (size_t i = 0; i < n && rc == kDosOk; ++i) {
      const int64_t off = pieces[i].off;
      const int64_t b = std::min(off + static_cast<int64_t>(pieces[i].n), j->len[role]);
      if (off >= b || j->saved[role].covers(off, b)) continue;
      if (role == kRoleIndex && !blocks_saved) {
        rc = save_changed_blocks(j, fd);
        blocks_saved = true;
      }
      j->saved[role].take_gaps(off, b, [&](int64_t x, int64_t y) {
        if (rc == kDosOk) rc = save_range(j, role, fd, x, y);
      });
    }
    if (rc == kDosOk && !j->buf.empty()) {
      rc = write_journal(j, j->end, j->buf.data(), j->buf.size());
      if (rc == kDosOk) j->end += static_cast<int64_t>(j->buf.size());
    }
    j->buf.clear();
  }
  if (rc != kDosOk) {
    j->write_failed = true;
    return fail_pieces(n, ok, db_note_dos(rc));
  }
  // A failed piece fails the call: the ones after it are not written.
  for (size_t i = 0; i < n; ++i) {
    rc = file_ops()->write_at(fd, pieces[i].off, pieces[i].data, pieces[i].n);
    if (rc != kDosOk) {
      j->write_failed = true;
      return fail_pieces(n - i, ok ? ok + i : nullptr, db_note_dos(rc));
    }
    if (ok) ok[i] = true;
  }
  return kDosOk;
}

int jnl_write_at(int fd, int64_t off, const void* data, size_t n) {
  const JnlPiece piece{off, static_cast<const uint8_t*>(data), n};
  return jnl_write_pieces(fd, &piece, 1, nullptr);
}

bool g_jnl_capturing = false;

void jnl_block_fetched(BufferPool* pool, int fd, int32_t block, const uint8_t* data, int size) {
  g_cap_pool = pool;
  if (g_caps.size() >= kMaxCaptures) return;
  size_t* at = g_cap_index.slot(cap_key(fd, block));
  if (*at) return;  // the first sight in the call is the one on disk
  if (data && g_cap_bytes.size() + static_cast<size_t>(size) > kMaxCaptureBytes) {
    // Too many to keep: this block is read back when it is saved. The
    // slot stays empty.
    return;
  }
  g_cap_index.used(g_cap_index.last());
  g_caps.push_back(Capture{fd, block, size, g_cap_bytes.size(), data == nullptr, false});
  if (data) g_cap_bytes.insert(g_cap_bytes.end(), data, data + size);
  *at = g_caps.size();
}

namespace {

// Transactions: the outermost db_begin opens one long call (depth 1) that
// every call inside it nests in, so the journals gather the old bytes of
// the whole unit and are committed or played back once, at its end.
int g_txn_depth = 0;
bool g_txn_undone = false;   // rolled back already; the unit ends failing
bool g_level_change = false; // the call running at the transaction's level changes files

// Puts every database back as it was at the outermost db_begin: the files
// from their journals, positions and headers from the snapshot.
bool undo_all() {
  bool ok = true;
  for (DbHandle* d = db_list(); d; d = d->next)
    if (!d->idx_final.empty()) journal_of(d)->build_failed = true;
  for (const DbSnap& s : g_db_snaps) {
    Journal* j = journal_of(s.db);
    if (j->active || j->write_failed) {
      if (roll_back(j) != 1) ok = false;
    } else {
      j->idx_fd = index_fd(s.db);
      restore_memory(j);
    }
    j->write_failed = false;
  }
  // A database opened inside the unit has no snapshot: its files go back all the same.
  for (auto& j : g_journals)
    if (j->active || j->write_failed) {
      if (roll_back(j.get()) != 1) ok = false;
      j->write_failed = false;
    }
  forget_captures();
  return ok;
}

}  // namespace

bool jnl_call_begin(bool change) {
  if (g_depth == 1 && g_txn_depth > 0) g_level_change = change;
  if (g_depth == 0 && change && !db_lock_changes()) return false;
  if (g_depth++ == 0) {
    g_have_snapshot = false;
    if (change) take_snapshot();
    // Blocks of a mapped index file are saved from the map itself when they
    // are written: keeping a copy of each one the call takes costs more.
    bool all_mapped = true;
    for (DbHandle* d = db_list(); d; d = d->next) all_mapped = all_mapped && (d->idx_mapped || !d->cat);
    g_jnl_capturing = change && g_journal && !all_mapped;
  }
  return true;
}

bool jnl_call_end(bool call_failed) {
  if (g_depth > 0 && --g_depth > 0) {
    // A changing call that fails inside a transaction undoes all of it.
    if (g_depth == 1 && g_txn_depth > 0 && g_level_change && call_failed && !g_txn_undone) {
      undo_all();
      g_txn_undone = true;
      return true;
    }
    return false;
  }
  bool rolled = false;
  // A new index file being built is not journaled (it is not in its
  // place): after a failed change it is dropped at close.
  if (call_failed && g_have_snapshot)
    for (DbHandle* d = db_list(); d; d = d->next)
      if (!d->idx_final.empty()) journal_of(d)->build_failed = true;
  // One failed write undoes every database of the unit.
  std::vector<Journal*> live;
  for (auto& j : g_journals) {
    if (j->write_failed) call_failed = true;
    if (j->active) live.push_back(j.get());
  }
  if (!call_failed && live.size() > 1 && commit_all(live) != 1) call_failed = true;
  for (auto& j : g_journals) {
    if (!finish(j.get(), call_failed)) rolled = true;
    j->write_failed = false;
  }
  g_have_snapshot = false;
  g_jnl_capturing = false;
  forget_captures();
  db_unlock_changes();
  return rolled;
}

bool jnl_txn_refused() { return g_txn_depth > 0 && g_txn_undone; }
bool jnl_in_txn() { return g_txn_depth > 0; }

int jnl_txn_begin() {
  if (g_txn_depth == 0) {
    if (g_depth != 0) return db_fail(kDbErrNotAllowed);
    g_txn_undone = false;
    if (!jnl_call_begin(true)) return -1;
  }
  ++g_txn_depth;
  return 1;
}

void jnl_txn_undo() {
  if (g_txn_depth == 0 || g_txn_undone) return;
  undo_all();
  g_txn_undone = true;
}

int jnl_txn_end(bool commit) {
  if (g_txn_depth == 0) return commit ? db_fail(kDbErrNoTxn) : 1;
  if (!commit) jnl_txn_undo();
  if (--g_txn_depth > 0) return g_txn_undone && commit ? db_fail(kDbErrTxnUndone) : 1;
  const bool undone = g_txn_undone;
  g_txn_undone = false;
  g_level_change = false;
  g_db_dos_error = 0;
  const bool rolled = jnl_call_end(undone);
  if (undone) return commit ? db_fail(kDbErrTxnUndone) : 1;
  if (!rolled) return 1;
  // The commit itself failed (a forced write, the clearing write): all of
  // the unit was put back; the cause is told as a call's would be.
  const int cause = db_code_of_dos(g_db_dos_error);
  return db_fail(cause ? cause : kDbErrIo);
}

bool jnl_close(DbHandle* db, bool ok) {
  Journal* j = find_journal(db);
  if (!j || j->closed) return true;
  // The database is going: no positions to put back.
  bool had = g_have_snapshot;
  g_have_snapshot = false;
  bool good = finish(j, !ok);
  g_have_snapshot = had;
  j->write_failed = false;
  j->closed = true;
  if (j->jfd >= 0) {
    file_ops()->close(j->jfd);
    j->jfd = -1;
    // A journal whose playback failed stays for the next open.
    if (!j->broken) file_ops()->remove(j->name);
  }
  return good && !j->broken;
}

void jnl_forget(const DbHandle* db) {
  g_journals.erase(std::remove_if(g_journals.begin(), g_journals.end(), [&](const auto& j) { return j->db == db; }),
                   g_journals.end());
}

void jnl_build_abandoned(const DbHandle* db) {
  if (Journal* j = find_journal(db)) j->build_failed = false;
}

bool jnl_build_failed(const DbHandle* db) {
  const Journal* j = find_journal(db);
  return j && j->build_failed;
}

int jnl_discard(const std::string& dat) {
  const std::string name = jnl_name(dat);
  if (!file_ops()->exists(name)) return 1;
  const int rc = file_ops()->remove(name);
  if (rc == kDosOk) return 1;
  const int cause = db_code_of_dos(rc);
  return db_fail(cause ? cause : kDbErrIo);
}

void jnl_rename(const std::string& old_dat, const std::string& new_dat) {
  jnl_discard(new_dat);
  const std::string from = jnl_name(old_dat);
  if (file_ops()->exists(from)) file_ops()->rename(from, jnl_name(new_dat));
}

namespace {

// True when the journal file name holds a valid header.
bool journal_valid(const std::string& name) {
  int jfd = -1;
  if (!file_ops()->exists(name) || db_file_open(name, kFileOpenRead, &jfd) != kDosOk) return false;
  Header h;
  const bool valid = read_header(jfd, &h) == 1;
  file_ops()->close(jfd);
  return valid;
}

}  // namespace

bool jnl_pending(const std::string& dat) {
  const std::string name = jnl_name(dat);
  int jfd = -1;
  if (!file_ops()->exists(name) || db_file_open(name, kFileOpenRead, &jfd) != kDosOk) return false;
  Header h;
  bool pending = read_header(jfd, &h) == 1;
  // A journal whose unit's commit note stands is not played back: the
  // unit was kept, and the next open only removes the journal.
  std::string note;
  std::vector<std::string> members;
  if (pending && unit_stands(jfd, h, &note, &members)) pending = false;
  file_ops()->close(jfd);
  return pending;
}

namespace {

constexpr char kRenameMagic[8] = {'K', 'R', 'V', 'R', 'E', 'N', '0', '1'};

std::string base_of(const std::string& dat) {
  return dat.size() >= 3 && dat.compare(dat.size() - 3, 3, ".DB") == 0 ? dat.substr(0, dat.size() - 3) : dat;
}
std::string rename_note(const std::string& dat) { return base_of(dat) + ".RN$"; }

// Finishes a rename that stopped between its two steps: the data file has
// its new name, the index file still the old one.
void finish_rename(const std::string& dat) {
  FileOps* ops = file_ops();
  const std::string note = rename_note(dat);
  if (!ops->exists(note)) return;
  int fd = -1;
  std::vector<uint8_t> b(8 + 4 + 4 + kDbMaxFileName + 1);
  size_t got = 0;
  if (db_file_open(note, kFileOpenRead, &fd) == kDosOk) {
    ops->read_at(fd, 0, b.data(), b.size(), &got);
    ops->close(fd);
  }
  const size_t n = got >= 16 ? get_le32(b.data() + 8) : 0;
  if (got >= 16 && std::memcmp(b.data(), kRenameMagic, 8) == 0 && n <= kDbMaxFileName && got >= 16 + n &&
      get_le32(b.data() + 12) == check_sum(0, b.data() + 16, n)) {
    const std::string old_dat(reinterpret_cast<const char*>(b.data() + 16), n);
    const std::string oi = base_of(old_dat) + ".IDX", ni = base_of(dat) + ".IDX";
    if (ops->exists(dat) && !ops->exists(ni) && ops->exists(oi)) ops->rename(oi, ni);
    if (ops->exists(jnl_name(old_dat)) && !ops->exists(jnl_name(dat))) ops->rename(jnl_name(old_dat), jnl_name(dat));
  }
  ops->remove(note);
}

}  // namespace

int jnl_rename_begin(const std::string& old_dat, const std::string& new_dat) {
  std::vector<uint8_t> b(16);
  std::memcpy(b.data(), kRenameMagic, 8);
  put_le32(b.data() + 8, static_cast<uint32_t>(old_dat.size()));
  put_le32(b.data() + 12, check_sum(0, reinterpret_cast<const uint8_t*>(old_dat.data()), old_dat.size()));
  b.insert(b.end(), old_dat.begin(), old_dat.end());
  FileOps* ops = file_ops();
  int fd = -1;
  if (db_file_open(rename_note(new_dat), kFileCreate, &fd) != kDosOk) return -1;
  int rc = ops->write_at(fd, 0, b.data(), b.size());
  if (rc == kDosOk && g_sync) rc = ops->sync(fd);
  ops->close(fd);
  if (rc == kDosOk && g_sync) rc = ops->sync_dir(new_dat);
  if (rc != kDosOk) {
    ops->remove(rename_note(new_dat));
    return -1;
  }
  return 1;
}

void jnl_rename_end(const std::string& new_dat) { file_ops()->remove(rename_note(new_dat)); }

int jnl_recover(const std::string& dat) {
  finish_rename(dat);
  const std::string name = jnl_name(dat);
  FileOps* ops = file_ops();
  if (!ops->exists(name)) return 1;
  int jfd = -1;
  if (db_file_open(name, kFileOpenRead, &jfd) != kDosOk) return db_fail(kDbErrIo);
  Header h;
  int rc = read_header(jfd, &h);
  std::string note;
  std::vector<std::string> members;
  if (rc == 1 && unit_stands(jfd, h, &note, &members)) {
    // The unit this journal belongs to stands: nothing is put back. The
    // note goes with the last of its journals.
    ops->close(jfd);
    if (ops->remove(name) != kDosOk) return db_fail(kDbErrIo);
    bool others = false;
    for (const std::string& m : members) others = others || (m != name && journal_valid(m));
    if (!others) ops->remove(note);
    return 1;
  }
  if (rc == 1 && ops->exists(dat)) {
    std::string idx = dat.substr(0, dat.size() - 3) + ".IDX";
    int fds[2] = {-1, -1};
    if (db_file_open(dat, kFileOpenReadWrite, &fds[0]) != kDosOk) fds[0] = -1;
    if (ops->exists(idx) && db_file_open(idx, kFileOpenReadWrite, &fds[1]) != kDosOk) fds[1] = -1;
    rc = fds[0] < 0 ? -1 : play_back(jfd, h, fds);
    for (int fd : fds)
      if (fd >= 0) ops->close(fd);
  } else if (rc == 1) {
    rc = 0;  // a journal without its database: nothing to put back
  }
  ops->close(jfd);
  if (rc < 0) return db_fail(kDbErrIo);
  return ops->remove(name) == kDosOk ? 1 : db_fail(kDbErrIo);
}
