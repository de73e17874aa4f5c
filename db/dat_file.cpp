// The data file: header with the field names, reading and writing records,
// and the walk in file order. Every length word and address read from the
// file is checked against the file's size before it is used.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "db/dat_format.h"
#include "db/db_internal.h"
#include "platform/file_ops.h"

namespace {

// Bytes of the data file read at once for a small read; a window taken a
// little further on from the last one doubles, up to kWindowMax, so a walk
// in file order reads the file in large pieces.
constexpr size_t kWindowSize = 4096;
constexpr size_t kWindowMax = 65536;

// A read of the data file, served from the window when it lies inside it;
// otherwise the window is refilled from off. A file operation's code, with
// *got bytes.
int window_read(DbHandle* db, int64_t off, void* buf, size_t n, size_t* got) {
  *got = 0;
  if (db->window_len && off >= db->window_off &&
      off + static_cast<int64_t>(n) <= db->window_off + static_cast<int64_t>(db->window_len)) {
    std::memcpy(buf, db->window.data() + (off - db->window_off), n);
    *got = n;
    return kDosOk;
  }
  // The file must hold what this call wrote so far.
  if (!db->pending.empty() && dat_flush_pending(db) != 1) return kDosWriteFault;
  if (n >= kWindowSize || off < 0) return db_note_dos(file_ops()->read_at(db->fd, off, buf, n, got));
  const int64_t old_end = db->window_off + static_cast<int64_t>(db->window_len);
  size_t size = kWindowSize;
  if (db->window_len && off >= db->window_off && off <= old_end + static_cast<int64_t>(db->window_len))
    size = std::min(kWindowMax, std::max(kWindowSize, 2 * db->window_len));
  try {
    if (db->window.size() < size) db->window.resize(size);
  } catch (...) {
    size = std::min(size, db->window.size());
    if (size < kWindowSize) return db_note_dos(file_ops()->read_at(db->fd, off, buf, n, got));
  }
  db->window_len = 0;
  size_t g = 0;
  int rc = db_note_dos(file_ops()->read_at(db->fd, off, db->window.data(), size, &g));
  if (rc != kDosOk) return rc;
  // A window cut shorter than the file's known size is a failed read,
  // whatever part of it the caller asked for.
  int64_t expected = db->dat_size - off;
  if (expected > static_cast<int64_t>(size)) expected = static_cast<int64_t>(size);
  if (static_cast<int64_t>(g) < expected) return kDosReadFault;
  db->window_off = off;
  db->window_len = g;
  *got = n < g ? n : g;
  std::memcpy(buf, db->window.data(), *got);
  return kDosOk;
}

int read_exact(DbHandle* db, int64_t off, void* buf, size_t n) {
  size_t got = 0;
  if (window_read(db, off, buf, n, &got) != kDosOk || got != n) return -1;
  return 1;
}

int write_at(DbHandle* db, int64_t off, const void* buf, size_t n) { return dat_write_at(db, off, buf, n); }

// Total length of a value table's strings with their NULs.
int64_t record_length(const DbHandle* db, const char* const* values) {
  int64_t n = 0;
  for (int i = 0; i < db->nfields; ++i) n += static_cast<int64_t>(values && values[i] ? std::strlen(values[i]) : 0) + 1;
  return n;
}

// Writes length word L and the values at addr.
int write_record_at(DbHandle* db, int32_t addr, int16_t L, const char* const* values, int64_t n) {
  std::vector<uint8_t> buf;
  try {
    buf.resize(static_cast<size_t>(2 + n));
  } catch (...) {
    return db_fail(kDbErrNoMemory);
  }
  put_le16(buf.data(), static_cast<uint16_t>(L));
  size_t p = 2;
  for (int i = 0; i < db->nfields; ++i) {
    const char* v = values && values[i] ? values[i] : "";
    size_t len = std::strlen(v) + 1;
    std::memcpy(buf.data() + p, v, len);
    p += len;
  }
  return write_at(db, addr, buf.data(), buf.size());
}

}  // namespace

int dat_create(const std::string& name, const char* const* field_names) {
  FileOps* ops = file_ops();
  int fd;
  if (db_file_open(name, kFileCreate, &fd) != kDosOk) return db_fail(kDbErrIo);
  ops->close(fd);
  if (db_file_open(name, kFileOpenReadWrite, &fd) != kDosOk) {
    ops->remove(name);
    return db_fail(kDbErrIo);
  }
  std::string area;
  int count = 0;
  for (int i = 0; field_names && field_names[i]; ++i, ++count) {
    area += field_names[i];
    area += '\0';
  }
  bool ok = area.size() <= 0xFFFF && count <= 0xFFFF;
  uint8_t hdr[kDatHeaderSize];
  put_le16(hdr + kDatNameAreaSizeOffset, static_cast<uint32_t>(area.size()));
  put_le16(hdr + kDatFieldCountOffset, static_cast<uint32_t>(count));
  ok = ok && (area.empty() || ops->write_at(fd, kDatHeaderSize, area.data(), area.size()) == kDosOk) &&
       ops->write_at(fd, 0, hdr, kDatHeaderSize) == kDosOk;
  ops->close(fd);
  if (!ok) {
    ops->remove(name);
    return db_fail(kDbErrIo);
  }
  return 1;
}

int dat_read_header(DbHandle* db) {
  if (file_ops()->size(db->fd, &db->dat_size) != kDosOk) return db_fail(kDbErrIo);
  uint8_t hdr[kDatHeaderSize];
  if (read_exact(db, 0, hdr, kDatHeaderSize) != 1) return db_fail(kDbErrIo);
  size_t area = get_le16(hdr + kDatNameAreaSizeOffset);
  int count = get_le16(hdr + kDatFieldCountOffset);
  if (static_cast<int64_t>(kDatHeaderSize + area) > db->dat_size) return db_fail(kDbErrIo);
  try {
    db->name_area.assign(area, '\0');
    if (area && read_exact(db, kDatHeaderSize, db->name_area.data(), area) != 1) return db_fail(kDbErrIo);
    db->field_names.assign(static_cast<size_t>(count) + 1, nullptr);
  } catch (...) {
    return db_fail(kDbErrNoMemory);
  }
  // Exactly count NUL-terminated names must lie inside the area.
  size_t p = 0;
  for (int i = 0; i < count; ++i) {
    size_t end = db->name_area.find('\0', p);
    if (end == std::string::npos) return db_fail(kDbErrIo);
    db->field_names[static_cast<size_t>(i)] = db->name_area.data() + p;
    p = end + 1;
  }
  db->nfields = count;
  db->first_block = static_cast<int32_t>(kDatHeaderSize + area);
  return 1;
}

int dat_length_word(DbHandle* db, int32_t addr, int16_t* len) {
  if (addr < db->first_block || addr + 2 > db->dat_size) return db_fail(kDbErrIo);
  uint8_t w[2];
  if (read_exact(db, addr, w, 2) != 1) return db_fail(kDbErrIo);
  *len = get_le16s(w);
  return 1;
}

FieldSet dat_field_set(const DbHandle* db, const std::vector<int16_t>& fields) {
  FieldSet fs;
  const size_t n = static_cast<size_t>(db->nfields);
  fs.need.assign(n + 1, 0);
  for (int16_t f : fields)
    if (f >= 0 && static_cast<size_t>(f) < n) {
      fs.need[static_cast<size_t>(f)] = 1;
      fs.upto = std::max(fs.upto, f + 1);
    }
  fs.next_need.assign(n + 1, static_cast<int>(n));
  for (size_t i = n; i-- > 0;)
    fs.next_need[i] = fs.need[i] ? static_cast<int>(i) : fs.next_need[i + 1];
  return fs;
}

int dat_read_record(DbHandle* db, int32_t addr, RecImage* rec, const FieldSet* only) {
  int16_t L = 0;
  if (dat_length_word(db, addr, &L) != 1) return -1;
  if (L < 0 || (L == 0 && db->nfields > 0) || addr + 2 + static_cast<int64_t>(L) > db->dat_size)
    return db_fail(kDbErrIo);
  try {
    rec->bytes.resize(static_cast<size_t>(L) + 1);
    rec->bytes[static_cast<size_t>(L)] = '\0';
    rec->fields.assign(static_cast<size_t>(db->nfields) + 1, nullptr);
  } catch (...) {
    return db_fail(kDbErrNoMemory);
  }
  if (L && read_exact(db, addr + 2, rec->bytes.data(), static_cast<size_t>(L)) != 1) return db_fail(kDbErrIo);
  rec->length = L;
  // One pass over the bytes, eight at a time (fields are short; a search
  // call per field costs more): each NUL ends a field, and an unterminated
  // last value is not one. With a field set, a word in which no needed
  // field ends is passed over by counting its NULs.
  const char* b = rec->bytes.data();
  const size_t len = static_cast<size_t>(L);
  const int nf = only ? only->upto : db->nfields;
  const char* need = only ? only->need.data() : nullptr;
  int i = 0;
  size_t start = 0, p = 0;
  auto field_ends_at = [&](size_t nul) {
    if (!need || need[i]) rec->fields[static_cast<size_t>(i)] = b + start;
    ++i;
    start = nul + 1;
  };
  constexpr uint64_t k7f = 0x7F7F7F7F7F7F7F7Full, k80 = 0x8080808080808080ull;
  for (; std::endian::native == std::endian::little && p + 8 <= len && i < nf; p += 8) {
    uint64_t v;
    std::memcpy(&v, b + p, 8);
    // The high bit of each zero byte, exactly (no carry crosses a byte).
    uint64_t zeros = ~(((v & k7f) + k7f) | v) & k80;
    if (!zeros) continue;
    if (need) {
      // One bit per zero byte, at the byte's top: summed by a multiply.
      const int c = static_cast<int>(((zeros >> 7) * 0x0101010101010101ull) >> 56);
      if (i + c <= only->next_need[static_cast<size_t>(i)]) {
        i += c;
        start = p + static_cast<size_t>((63 - std::countl_zero(zeros)) >> 3) + 1;
        continue;
      }
    }
    for (; zeros && i < nf; zeros &= zeros - 1)
      field_ends_at(p + static_cast<size_t>(std::countr_zero(zeros) >> 3));
  }
  for (; p < len && i < nf; ++p)
    if (b[p] == '\0') field_ends_at(p);
  return 1;
}

int32_t dat_write_record(DbHandle* db, const char* const* values) {
  int64_t n = record_length(db, values);
  // A block's length word holds at most 32767.
  if (n > kDatMaxBlock) return db_fail(kDbErrIo);
  int32_t addr;
  int16_t L = 0;
  int r = dat_find_space(db, static_cast<int32_t>(n), &addr, &L);
  if (r < 0) return -1;
  if (r == 0) {
    if (db->dat_size > INT32_MAX - n - 2) return db_fail(kDbErrIo);
    addr = static_cast<int32_t>(db->dat_size);
    L = static_cast<int16_t>(n);
  }
  if (write_record_at(db, addr, L, values, n) != 1) return -1;
  return addr;
}

int32_t dat_rewrite_record(DbHandle* db, int32_t addr, int16_t old_len, const char* const* values) {
  int64_t n = record_length(db, values);
  if (n > kDatMaxBlock) return db_fail(kDbErrIo);
  if (n > old_len) {
    int32_t a = dat_write_record(db, values);
    if (a < 0) return -1;
    if (dat_free_block(db, addr, old_len) != 1) return -1;
    return a;
  }
  int16_t L = old_len;
  if (n + 2 < old_len) {
    L = static_cast<int16_t>(n);
    if (dat_free_block(db, static_cast<int32_t>(addr + n + 2), static_cast<int32_t>(old_len - n - 2)) != 1) return -1;
  }
  if (write_record_at(db, addr, L, values, n) != 1) return -1;
  return addr;
}

namespace {
// From pos, skips free blocks to the next live record.
int skip_to_record(DbHandle* db, int64_t pos, int32_t* addr) {
  for (;;) {
    if (pos + 2 > db->dat_size) return kAtEnd;
    uint8_t w[2];
    if (read_exact(db, pos, w, 2) != 1) return kAtEnd;
    int16_t L = get_le16s(w);
    if (L < 0) {
      pos += -static_cast<int64_t>(L) + 2;
      continue;
    }
    if (L == 0 && db->nfields > 0) return db_fail(kDbErrIo);
    // A block cut short by the end of the file ends the walk.
    if (pos + 2 + L > db->dat_size) return kAtEnd;
    *addr = static_cast<int32_t>(pos);
    return 1;
  }
}
}  // namespace

int dat_first(DbHandle* db, int32_t* addr) { return skip_to_record(db, db->first_block, addr); }

int dat_next(DbHandle* db, int32_t cur, int32_t* addr) {
  int16_t L = 0;
  if (dat_length_word(db, cur, &L) != 1) return -1;
  return dat_next_after(db, cur, L, addr);
}

int dat_next_after(DbHandle* db, int32_t cur, int16_t L, int32_t* addr) {
  int64_t step = L < 0 ? -static_cast<int64_t>(L) : L;
  return skip_to_record(db, cur + step + 2, addr);
}

int file_ops_read(DbHandle* db, int64_t off, void* buf, size_t n, size_t* got) {
  return window_read(db, off, buf, n, got) == kDosOk ? 1 : -1;
}

int g_db_call_depth = 0;

namespace {
constexpr size_t kPendingMax = 65536;  // bytes of writes gathered at most
}

int dat_flush_pending(DbHandle* db) {
  if (db->pending.empty()) return 1;
  int rc = jnl_write_at(db->fd, db->pending_off, db->pending.data(), db->pending.size());
  db->pending.clear();
  if (rc != kDosOk) {
    // What reached the file is unknown.
    db->window_len = 0;
    return db_fail(kDbErrIo);
  }
  return 1;
}

int db_flush_all_pending() {
  int result = 1;
  for (DbHandle* d = db_list(); d; d = d->next)
    if (dat_flush_pending(d) != 1) result = -1;
  return result;
}

int dat_write_at(DbHandle* db, int64_t off, const void* buf, size_t n) {
  const bool follows = !db->pending.empty() && off == db->pending_off + static_cast<int64_t>(db->pending.size());
  if (!db->pending.empty() && (!follows || db->pending.size() + n > kPendingMax) && dat_flush_pending(db) != 1)
    return -1;
  // Gathered only inside calls made by another engine call (a copy adding
  // records to its target): a call of its own writes its record before it
  // touches an index, so a failed write leaves the indexes alone.
  if (g_db_call_depth > 1 && n < kPendingMax) {
    if (db->pending.empty()) {
      db->pending.reserve(kPendingMax);
      db->pending_off = off;
    }
    const uint8_t* b = static_cast<const uint8_t*>(buf);
    db->pending.insert(db->pending.end(), b, b + n);
  } else if (jnl_write_at(db->fd, off, buf, n) != kDosOk) {
    // What reached the file is unknown.
    db->window_len = 0;
    return db_fail(kDbErrIo);
  }
  if (off + static_cast<int64_t>(n) > db->dat_size) db->dat_size = off + static_cast<int64_t>(n);
  int64_t lo = off > db->window_off ? off : db->window_off;
  int64_t end = off + static_cast<int64_t>(n);
  int64_t wend = db->window_off + static_cast<int64_t>(db->window_len);
  int64_t hi = end < wend ? end : wend;
  if (db->window_len && lo < hi)
    std::memcpy(db->window.data() + (lo - db->window_off), static_cast<const uint8_t*>(buf) + (lo - off),
                static_cast<size_t>(hi - lo));
  return 1;
}
