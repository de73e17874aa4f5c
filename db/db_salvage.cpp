// Salvage: a copy of a damaged database that keeps every record it can
// read. The data file is walked block by block; where a length word is
// damaged, the walk looks for the next place where blocks chain on again
// (the format holds nothing else to resync on). Every index of the source
// names record addresses too, so records past a break that the walk could
// not reach are found through them.
#include <algorithm>
#include <map>

#include "db/bt_snapshot.h"
#include "db/dat_format.h"
#include "db/db_internal.h"

namespace {

// True when the bytes at addr hold a live record with nfields values of
// text (NUL-ended, no control bytes) or a free block, that fits the file.
bool plausible_block(DbHandle* db, int64_t addr, int16_t* L) {
  uint8_t w[2];
  size_t got = 0;
  if (addr + 2 > db->dat_size || file_ops_read(db, addr, w, 2, &got) != 1 || got != 2) return false;
  *L = get_le16s(w);
  const int64_t n = *L < 0 ? -static_cast<int64_t>(*L) : *L;
  if (*L == 0 || addr + 2 + n > db->dat_size) return false;
  if (*L < 0) return true;
  std::vector<uint8_t> b(static_cast<size_t>(n));
  if (file_ops_read(db, addr + 2, b.data(), b.size(), &got) != 1 || got != b.size()) return false;
  int values = 0;
  for (uint8_t c : b) {
    if (values == db->nfields) break;
    if (c == 0) ++values;
    else if (c < 0x20 || c == 0x7F) return false;
  }
  return values == db->nfields;
}

// The next place at or after from where a plausible block starts whose
// successor is plausible too (or which ends the file): -1 when none.
int64_t resync(DbHandle* db, int64_t from) {
  for (int64_t p = from; p + 2 <= db->dat_size; ++p) {
    int16_t L = 0;
    if (!plausible_block(db, p, &L)) continue;
    const int64_t next = p + 2 + (L < 0 ? -static_cast<int64_t>(L) : L);
    int16_t L2 = 0;
    if (next == db->dat_size || plausible_block(db, next, &L2)) return p;
  }
  return -1;
}

}  // namespace

static int db_salvage_body(const char* source, const char* target, int block_size, DbSalvageCounts* out) {
  db_errno = 0;
  *out = DbSalvageCounts{};
  std::string sd, si, td, ti;
  if (db_make_names(source, &sd, &si) != 1 || db_make_names(target, &td, &ti) != 1) return -1;
  if (sd == td) return db_fail(kDbErrCopySelf);
  DbHandle* src = db_open_read(source);
  if (!src) return -1;
  db_errno = 0;
  std::vector<IndexHandle*> defs;
  for (IndexHandle* ix = src->indexes; ix; ix = ix->next)
    if (ix->id != 0) defs.push_back(ix);
  std::reverse(defs.begin(), defs.end());  // oldest first, as they were made
  // Where records are: true once read whole.
  std::map<int32_t, bool> found;
  for (int64_t pos = src->first_block; pos + 2 <= src->dat_size;) {
    int16_t L = 0;
    if (!plausible_block(src, pos, &L)) {
      pos = resync(src, pos + 1);
      if (pos < 0) break;
      continue;
    }
    if (L > 0) found.emplace(static_cast<int32_t>(pos), false);
    pos += 2 + (L < 0 ? -static_cast<int64_t>(L) : L);
  }
  size_t most_entries = 0;
  for (IndexHandle* ix : defs) {
    size_t entries = 0;
    for (int r = idx_first(src, ix); r == 1; r = idx_next(src, ix)) {
      int32_t a = 0;
      if (idx_current_addr(ix, &a) == 1) found.emplace(a, false);
      ++entries;
    }
    most_entries = std::max(most_entries, entries);
  }
  db_errno = 0;
  if (block_size == 0) block_size = src->cat ? bt_cursor_block_size(src->cat) : 0;
  std::vector<const char*> names(src->field_names.begin(), src->field_names.end());
  DbHandle* dst = db_create(target, block_size, names.data());
  int code = dst ? 0 : db_errno;
  DbProgressFn saved = g_db_progress;
  g_db_progress = nullptr;
  for (size_t i = 0; !code && i < defs.size(); ++i) {
    std::vector<const char*> f;
    for (int16_t pos : defs[i]->fields) f.push_back(src->field_names[static_cast<size_t>(pos)]);
    f.push_back(nullptr);
    if (idx_create(dst, defs[i]->name.c_str(), f.data()) != 1) code = db_errno;
  }
  g_db_progress = saved;
  RecImage rec;
  std::vector<const char*> values(static_cast<size_t>(src->nfields) + 1, nullptr);
  int32_t count = 0;
  for (auto& [addr, ok] : found) {
    if (code) break;
    int16_t L = 0;
    if (!plausible_block(src, addr, &L) || L <= 0 || dat_read_record(src, addr, &rec) != 1) continue;
    for (int i = 0; i < src->nfields; ++i) {
      const char* v = rec.fields[static_cast<size_t>(i)];
      values[static_cast<size_t>(i)] = v ? v : "";
    }
    if (db_add(dst, nullptr, values.data()) != 1) {
      code = db_errno;
      break;
    }
    ok = true;
    ++out->recovered;
    if (g_db_progress) g_db_progress(++count);
  }
  db_errno = 0;
  const int64_t known = static_cast<int64_t>(std::max(found.size(), most_entries));
  out->lost = static_cast<int32_t>(known - out->recovered);
  if (dst && db_close(dst) != 1 && !code) code = db_errno;
  db_close(src);
  if (code) {
    db_destroy(target);
    return db_fail(code);
  }
  return 1;
}

int db_salvage(const char* source, const char* target, int index_block_size, DbSalvageCounts* counts) {
  DbSalvageCounts ignored;
  return db_guard([&] { return db_salvage_body(source, target, index_block_size, counts ? counts : &ignored); },
                  -1);
}
