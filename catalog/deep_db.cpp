// The companion database: schema, open and create, storing and removing a
// diskette's records, reading them back.
#include "catalog/deep_db.h"

#include <cstdio>
#include <cstring>

#include "catalog/cat_scan.h"
#include "catalog/cat_state.h"
#include "platform/file_ops.h"

// Keeps the companion database through the db engine, with every field held as text in the order
// of DeepField. deep_open settles which files on disk count as the companion, opens or creates
// them and fills a DeepDb with the database handle and its two index handles; the other calls work
// on that. deep_store turns each entry into an array of strings and adds it. Reading and deleting
// go the other way: idx_find places an index on a record, and the next call acts on the record
// that index stands on.
const char* const deep_field_names[kDeepFieldCount + 1] = {
    "diskno", "disktray", "kind", "path", "name", "type", "size", "date", "time", "attrib", "csize", "sha256",
    "note", nullptr,
};

namespace {

const char* const kByDisk[] = {"diskno", "disktray", "kind", nullptr};
const char* const kByName[] = {"name", "kind", nullptr};

constexpr int kIndexBlockSize = 512;
// Longest text kept of a name and a path: every key must fit an index block.
constexpr size_t kNameMost = 255;
constexpr size_t kPathMost = 1024;
// A record read back is at most this long (paths included).
constexpr int kRecordMost = 4096;

std::string cut(const std::string& s, size_t most) { return s.size() > most ? s.substr(0, most) : s; }

// A base name the engine cannot turn into file names also gives false, so it counts as a companion
// that is not there.
bool data_file_there(const std::string& base) {
  char dat[kDbMaxFileName + 1], idx[kDbMaxFileName + 1];
  return db_make_file_names(base.c_str(), dat, idx) == kDbOk && file_ops()->exists(dat);
}

std::string scratch_of(const std::string& base) { return base + "1"; }

// The pointers borrow from v, which must stay unchanged until db_add returns. The null after the
// thirteenth value ends the list, as in deep_field_names.
int add(DeepDb* d, const std::string (&v)[kDeepFieldCount]) {
  const char* values[kDeepFieldCount + 1];
  for (int i = 0; i < kDeepFieldCount; ++i) values[i] = v[i].c_str();
  values[kDeepFieldCount] = nullptr;
  return db_add(d->db, nullptr, values) == kDbOk ? 0 : -1;
}

}  // namespace

const DeepIndexDef deep_index_defs[kDeepIndexCount] = {{"Xdex1", kByDisk}, {"Xdex2", kByName}};

std::string deep_base_for(const std::string& catalogue_base) { return catalogue_base + "x"; }
std::string deep_scratch_for(const std::string& catalogue_base) { return scratch_of(deep_base_for(catalogue_base)); }
std::string deep_base_name() { return deep_base_for(db_base_name); }

bool deep_exists(const std::string& base, bool repair) {
  // Without repair this only looks: a lone scratch copy then counts as no companion, and nothing
  // is renamed or destroyed.
  if (!repair) return data_file_there(base);
  if (data_file_there(base)) {
    // A scratch copy beside a whole companion is what a stopped rebuild
    // left before it destroyed anything.
    if (data_file_there(scratch_of(base))) db_destroy(scratch_of(base).c_str());
    return true;
  }
  // The rebuild destroys the companion only after its copy is complete, so
  // a scratch copy without a companion is the companion.
  if (data_file_there(scratch_of(base)) && db_rename(scratch_of(base).c_str(), base.c_str()) == kDbOk) return true;
  return false;
}

// Stops at the first failure and leaves an index already made in place; deep_open then destroys
// the whole new database.
int deep_create_indexes(DbHandle* db) {
  for (const DeepIndexDef& def : deep_index_defs)
    if (idx_create(db, def.name, def.fields) != kDbOk) return -1;
  return 0;
}

int deep_open(const std::string& base, int mode, DeepDb* out) {
  *out = DeepDb{};
  DbHandle* db = nullptr;
  if (deep_exists(base, mode != kDeepRead)) {
    db = mode == kDeepRead ? db_open_read(base.c_str()) : db_open(base.c_str());
  } else {
    if (mode != kDeepCreate) return 0;
    db = db_create(base.c_str(), 0, deep_field_names);
    if (db && deep_create_indexes(db) != 0) {
      // Closing and destroying may set db_errno themselves, so the code of the failed index
      // creation is kept and put back for the caller.
      const int err = db_errno;
      db_close(db);
      db_destroy(base.c_str());
      db_errno = err;
      return -1;
    }
  }
  if (!db) return -1;
  out->db = db;
  out->by_disk = idx_lookup(db, deep_index_defs[0].name);
  out->by_name = idx_lookup(db, deep_index_defs[1].name);
  // A database with another number of fields is refused here too, under the same error code,
  // because deep_read and add count on exactly kDeepFieldCount fields.
  if (!out->by_disk || !out->by_name || db_field_count(db) != kDeepFieldCount) {
    db_close(db);
    *out = DeepDb{};
    db_errno = kDbErrUnknownIndex;
    return -1;
  }
  return 1;
}

// The handles are cleared even when db_close fails, so a second call finds a null db and returns
// 0.
int deep_close(DeepDb* d) {
  if (!d->db) return 0;
  const int r = db_close(d->db);
  *d = DeepDb{};
  return r == kDbOk ? 0 : -1;
}

// The key names all three fields of by_disk, so each kind is searched by itself. Every delete is
// followed by a new search until no exact match is left: three entries and one image take six
// searches and return 4. A failure part-way returns -1 with the earlier records already deleted,
// so undoing them is left to the caller's transaction.
long deep_delete_disk(DeepDb* d, const char* diskno, const char* disktray) {
  long removed = 0;
  for (const char* kind : {kDeepKindEntry, kDeepKindImage}) {
    const char* key[] = {diskno, disktray, kind, nullptr};
    for (;;) {
      const int r = idx_find(d->db, d->by_disk, key);
      if (r == kDbFail) return -1;
      if (r != kFoundExact) break;
      if (db_delete(d->db, d->by_disk) != kDbOk) return -1;
      ++removed;
    }
  }
  return removed;
}

// The letters follow the order of the tests, not of the bits: 0x21 gives "RA", and 0 gives an
// empty text.
std::string deep_attrib_text(uint8_t attrib) {
  std::string s;
  if (attrib & 0x10) s += 'D';
  if (attrib & 0x01) s += 'R';
  if (attrib & 0x02) s += 'H';
  if (attrib & 0x04) s += 'S';
  if (attrib & 0x20) s += 'A';
  return s;
}

int deep_store(DeepDb* d, const char* diskno, const char* disktray, const std::vector<DeepEntry>& entries,
               const DeepImage* image) {
  std::string v[kDeepFieldCount];
  char buf[32];
  for (const DeepEntry& e : entries) {
    v[kDeepDiskno] = diskno;
    v[kDeepDisktray] = disktray;
    v[kDeepKind] = kDeepKindEntry;
    v[kDeepPath] = cut(e.path, kPathMost);
    v[kDeepName] = cut(e.name, kNameMost);
    v[kDeepType] = e.directory ? "Directory" : "File";
    // Padded with zeros to at least eight digits: 1234 becomes "00001234". Longer sizes keep all
    // their digits, and the 20 digits of the largest value still fit buf.
    std::snprintf(buf, sizeof buf, "%08llu", static_cast<unsigned long long>(e.size));
    v[kDeepSize] = e.directory ? "<DIR>" : buf;
    cat_format_date(e.date, buf);
    v[kDeepDate] = buf;
    cat_format_time(e.time, buf);
    v[kDeepTime] = buf;
    v[kDeepAttrib] = deep_attrib_text(e.attrib);
    // An unknown size (-1) is stored as empty text, which keeps it apart from a true size of 0,
    // stored as "0".
    v[kDeepCsize] = e.csize >= 0 ? std::to_string(e.csize) : "";
    v[kDeepSha256].clear();
    v[kDeepNote] = e.note;
    if (add(d, v) != 0) return -1;
  }
  if (image) {
    // The array still holds the last entry's values; without this its date, time, attributes and
    // note would end up in the image record.
    for (std::string& s : v) s.clear();
    v[kDeepDiskno] = diskno;
    v[kDeepDisktray] = disktray;
    v[kDeepKind] = kDeepKindImage;
    v[kDeepPath] = image->path;
    const size_t slash = image->path.find_last_of('/');
    // For "/a/b/disk.img" the last slash is at 4, so the name starts at 5: "disk.img". A path
    // without a slash is its own name.
    const size_t from = slash == std::string::npos ? 0 : slash + 1;
    v[kDeepName] = image->path.substr(from, kNameMost);
    v[kDeepType] = "Image";
    v[kDeepSize] = std::to_string(image->size);
    v[kDeepSha256] = image->sha256;
    if (add(d, v) != 0) return -1;
  }
  return 0;
}

bool deep_read(DeepDb* d, IndexHandle* idx, DeepRecord* out) {
  static thread_local char buffer[kRecordMost];
  char* fields[kDeepFieldCount + 1];
  int16_t length = 0;
  // The length is checked before reading, so a record that would not fit the buffer is refused:
  // 4095 passes, 4096 does not.
  if (db_record_length(d->db, idx, &length) != kDbOk || length < 0 || length >= kRecordMost) return false;
  if (db_read(d->db, idx, fields, buffer, kRecordMost) != kDbOk) return false;
  // Copying into strings lets the record outlive the buffer, which the next call on this thread
  // overwrites. A null field becomes empty text.
  for (int i = 0; i < kDeepFieldCount; ++i) out->f[i] = fields[i] ? fields[i] : "";
  return true;
}

int deep_find_image(DeepDb* d, const char* diskno, const char* disktray, DeepRecord* out) {
  const char* key[] = {diskno, disktray, kDeepKindImage, nullptr};
  const int r = idx_find(d->db, d->by_disk, key);
  if (r == kDbFail) return -1;
  if (r != kFoundExact) return 0;
  // A record that is found but cannot be read is an error (-1), not a missing image (0).
  return deep_read(d, d->by_disk, out) ? 1 : -1;
}
