// Archive members through libarchive: zip, lha/lzh, cab, 7z, rar, tar and
// the compressed forms, read from any ArcSource with seeking, so that
// formats that keep their directory at the end are read without copying the
// archive. Compressed sizes come from the archive's own directory where it
// keeps them (zip, lha). The library (and the many libraries it pulls in)
// is opened when the first archive is read, not at the program's start;
// where it cannot be opened every archive is listed as a file.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "catalog/deep_scan.h"
#include "platform/dos_dir.h"
#include "platform/dyn_lib.h"

namespace {

// Lists an archive's members as scan entries, going into archives held inside archives up to the
// caller's limits. arc_list gets the library's function table, loaded once, and hands a reading to
// list_members, whose Reader lets the library pull bytes from the ArcSource through callbacks.
// Each member becomes a DeepEntry; one that is itself a readable archive is unpacked into a
// MemorySource and given back to arc_list one level deeper. Entries, notes and counters gather in
// the one ArcBudget passed down, and its full flag ends the listing at every level.
constexpr const char* kArchiveLibrary = "libarchive.so.13";

// The library's functions this reader calls, each under the library's own
// name and type.
#define KORVIL_ARCHIVE_FUNCTIONS(X)                                                                  \
  X(archive_read_new) X(archive_read_free) X(archive_read_support_filter_all)                        \
  X(archive_read_support_format_zip_streamable) X(archive_read_support_format_all)                   \
  X(archive_read_support_format_raw) X(archive_read_set_callback_data) X(archive_read_set_read_callback) \
  X(archive_read_set_seek_callback) X(archive_read_set_skip_callback) X(archive_read_open1)          \
  X(archive_error_string) X(archive_read_next_header) X(archive_read_data) X(archive_entry_pathname) \
  X(archive_entry_filetype) X(archive_entry_size_is_set) X(archive_entry_size)                       \
  X(archive_entry_mtime_is_set) X(archive_entry_mtime) X(archive_entry_perm)

// One pointer per name in the list above, typed from archive.h by decltype, which never evaluates
// the function and so needs no link to the library.
struct ArchiveApi {
#define KORVIL_ARCHIVE_FIELD(f) decltype(&::f) f = nullptr;
  KORVIL_ARCHIVE_FUNCTIONS(KORVIL_ARCHIVE_FIELD)
#undef KORVIL_ARCHIVE_FIELD
};

ArchiveApi g_api;
bool g_api_loaded = false;
std::string g_api_error;
std::once_flag g_api_once;
std::atomic<bool> g_api_missing_for_test{false};

// Runs once, under g_api_once. It binds into a local table and copies that to g_api only when
// every name was found, so a half-filled table is never seen.
void load_api() {
  DynLib* lib = dyn_open(kArchiveLibrary, &g_api_error);
  if (!lib) return;
  ArchiveApi api;
  bool ok = true;
// The && stops binding at the first name that fails, so g_api_error is not overwritten by later
// look-ups.
#define KORVIL_ARCHIVE_LOOKUP(f) ok = ok && dyn_bind(lib, #f, &api.f, &g_api_error);
  KORVIL_ARCHIVE_FUNCTIONS(KORVIL_ARCHIVE_LOOKUP)
#undef KORVIL_ARCHIVE_LOOKUP
  if (!ok) {
    dyn_close(lib);
    return;
  }
  // The library stays open for the rest of the run.
  g_api = api;
  g_api_loaded = true;
}

// The library's functions, opened on the first call; nullptr when it
// cannot be opened (*why then says why).
const ArchiveApi* archive_api(std::string* why) {
  // Tested before the once-only load, so a test can switch the failure on and off whether or not
  // the library is already open.
  if (g_api_missing_for_test) {
    *why = std::string(kArchiveLibrary) + ": not loaded (made to fail)";
    return nullptr;
  }
  // A failed load is not tried again: later calls find g_api_loaded false and give the same stored
  // reason.
  std::call_once(g_api_once, load_api);
  if (!g_api_loaded) {
    *why = g_api_error;
    return nullptr;
  }
  return &g_api;
}

// "a.tar.gz" gives "GZ"; "dir.old/readme" gives "" because its dot lies before the last separator.
// Only ASCII letters are raised.
std::string upper_ext(const std::string& name) {
  const size_t slash = name.find_last_of("/\\:");
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = name.substr(dot + 1);
  for (char& c : e)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return e;
}

// Single-file compressed forms: read as one member when they hold no tar.
bool compressed_only(const std::string& ext) {
  return ext == "GZ" || ext == "Z" || ext == "BZ2" || ext == "XZ" || ext == "LZ" || ext == "LZMA" || ext == "ZST";
}

// Owns the unpacked bytes of a nested archive, so the library can seek in it as in a file.
class MemorySource : public ArcSource {
 public:
  explicit MemorySource(std::vector<uint8_t> b) : b_(std::move(b)) {}
  bool read_at(int64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    // A read at or past the end succeeds with no bytes, which read_cb passes on as end of file;
    // the test also keeps the subtraction below from wrapping.
    if (offset < 0 || static_cast<uint64_t>(offset) >= b_.size()) return true;
    *got = std::min(n, b_.size() - static_cast<size_t>(offset));
    if (*got) std::memcpy(buf, b_.data() + offset, *got);
    return true;
  }
  int64_t size() override { return static_cast<int64_t>(b_.size()); }

 private:
  std::vector<uint8_t> b_;
};

// libarchive's view of an ArcSource.
struct Reader {
  // Borrowed: the source must outlive the reading.
  ArcSource* src;
  int64_t pos = 0;
  int64_t size = 0;
  bool failed = false;
  uint8_t buf[1 << 16];
};

// Returns the byte count, 0 at the end of the source or -1 on a failed read. The library gets a
// pointer into buf, which the next call overwrites.
la_ssize_t read_cb(archive*, void* data, const void** out) {
  Reader* r = static_cast<Reader*>(data);
  size_t got = 0;
  if (!r->src->read_at(r->pos, r->buf, sizeof r->buf, &got)) {
    r->failed = true;
    return -1;
  }
  r->pos += static_cast<int64_t>(got);
  *out = r->buf;
  return static_cast<la_ssize_t>(got);
}

// The new position is cut to the source's size, and one before the start is refused. With a size
// of 1000, -22 from the end gives 978.
la_int64_t seek_cb(archive*, void* data, la_int64_t offset, int whence) {
  Reader* r = static_cast<Reader*>(data);
  int64_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? r->pos + offset : r->size + offset;
  if (to < 0) return ARCHIVE_FATAL;
  r->pos = std::min(to, r->size);
  return r->pos;
}

// Moves on without reading and reports the distance really covered: at 900 of 1000, a request for
// 300 returns 100.
la_int64_t skip_cb(archive*, void* data, la_int64_t request) {
  Reader* r = static_cast<Reader*>(data);
  if (request < 0) return 0;
  const int64_t step = std::min<int64_t>(request, r->size - r->pos);
  r->pos += step;
  return step;
}

// Little-endian whatever the host's byte order; each byte is widened before its shift so that the
// top one cannot overflow a signed int.
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A short read counts as failure. Zero bytes succeed without touching buf, which may be null for
// an empty vector.
bool read_exact(ArcSource& s, int64_t at, void* buf, size_t n) {
  if (n == 0) return true;
  size_t got = 0;
  return s.read_at(at, buf, n, &got) && got == n;
}

// Compressed sizes by member name from a zip's central directory.
void zip_sizes(ArcSource& s, std::map<std::string, int64_t>* out) {
  const int64_t size = s.size();
  // The end record is 22 bytes plus a comment of up to 65535, so it must start within this tail. A
  // 100000-byte zip is read from offset 34443.
  const int64_t tail = std::min<int64_t>(size, 65535 + 22);
  if (tail < 22) return;
  std::vector<uint8_t> t(static_cast<size_t>(tail));
  if (!read_exact(s, size - tail, t.data(), t.size())) return;
  // Searches backwards, so the match nearest the end of the file is the one used.
  for (int64_t i = tail - 22; i >= 0; --i) {
    const uint8_t* e = t.data() + i;
    if (le32(e) != 0x06054b50) continue;
    const uint16_t count = le16(e + 10);
    const uint32_t dir_size = le32(e + 12), dir_at = le32(e + 16);
    // The sum is made in 64 bits so it cannot wrap. A directory outside the file or above 8 MB is
    // given up; the members are then listed without compressed sizes.
    if (dir_at + static_cast<uint64_t>(dir_size) > static_cast<uint64_t>(size) || dir_size > (8u << 20)) return;
    std::vector<uint8_t> d(dir_size);
    if (!read_exact(s, dir_at, d.data(), d.size())) return;
    size_t p = 0;
    for (uint16_t n = 0; n < count && p + 46 <= d.size(); ++n) {
      const uint8_t* h = d.data() + p;
      if (le32(h) != 0x02014b50) return;
      const uint32_t csize = le32(h + 20);
      const size_t name_len = le16(h + 28), extra = le16(h + 30), comment = le16(h + 32);
      // Checked before the name is copied; an extra field or comment running past the end is
      // caught by the loop condition instead.
      if (p + 46 + name_len > d.size()) return;
      if (csize != 0xFFFFFFFFu) (*out)[std::string(reinterpret_cast<const char*>(h + 46), name_len)] = csize;
      // A 10-byte name with no extra field or comment moves p on by 56.
      p += 46 + name_len + extra + comment;
    }
    return;
  }
}

// Compressed sizes by member name from the headers of an lha archive
// (levels 0, 1 and 2).
void lha_sizes(ArcSource& s, std::map<std::string, int64_t>* out) {
  const int64_t size = s.size();
  int64_t at = 0;
  // The counter bounds the work on a source made of very many tiny headers. Whatever stops the
  // walk, sizes already found stay in out.
  for (int guard = 0; guard < 100000 && at + 24 <= size; ++guard) {
    uint8_t h[256];
    size_t got = 0;
    if (!s.read_at(at, h, sizeof h, &got) || got < 24 || h[0] == 0) return;
    if (h[2] != '-' || h[6] != '-') return;
    const uint32_t packed = le32(h + 7);
    const int level = h[20];
    std::string name;
    int64_t next;
    if (level == 0 || level == 1) {
      const size_t name_len = h[21];
      if (22 + name_len > got) return;
      name.assign(reinterpret_cast<const char*>(h + 22), name_len);
      // The first byte leaves out two bytes of the header, hence the 2. With h[0] = 32 and packed
      // = 100, the header at 0 is followed by one at 134.
      next = at + 2 + h[0] + packed;
      if (level == 1) {
        // The extended headers follow the base header and count in packed.
      }
    } else if (level == 2) {
      const uint16_t total = le16(h);
      // Extended headers from byte 24: size (2), type (1), data.
      size_t p = 24;
      std::string dir;
      while (p + 3 <= got && p + 3 <= total) {
        const uint16_t ext_size = le16(h + p);
        if (ext_size == 0) break;
        // A size includes its own three leading bytes, so 8 means five bytes of data. Only headers
        // lying wholly in the bytes read into h are used.
        if (ext_size < 3 || p + ext_size > got) break;
        const uint8_t type = h[p + 2];
        if (type == 1) name.assign(reinterpret_cast<const char*>(h + p + 3), ext_size - 3u);
        if (type == 2) dir.assign(reinterpret_cast<const char*>(h + p + 3), ext_size - 3u);
        p += ext_size;
      }
      for (char& c : dir)
        if (c == '\xFF') c = '/';
      if (!dir.empty() && dir.back() != '/') dir += '/';
      name = dir + name;
      // At this level the total covers the whole header, so nothing is added: 60 plus 100 packed
      // bytes puts the next header at 160.
      next = at + total + packed;
    } else {
      return;
    }
    for (char& c : name)
      if (c == '\\' || c == '\xFF') c = '/';
    // The separators were made '/' first because list_members looks sizes up by exact member name.
    if (!name.empty()) (*out)[name] = packed;
    if (next <= at) return;
    at = next;
  }
}

// Trailing slashes go first, so the directory "A/B/" gives "B" and not an empty name.
std::string last_part(std::string p) {
  while (!p.empty() && p.back() == '/') p.pop_back();
  const size_t slash = p.find_last_of("/\\");
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Notes beyond the first 1000 are dropped; the scan's counters still count what they would have
// told.
void note(ArcBudget* b, const std::string& text) {
  if (b->scan->notes.size() < 1000) b->scan->notes.push_back(text);
}

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;

// Lists the members of one reading of the archive (zip members from their
// own headers when streamable): true when it ended (or the entry limit was
// reached), false at damage with *why; *opened is set once a reading got
// past the archive's start.
bool list_members(const ArchiveApi& la, ArcSource& src, const std::string& path, int depth, ArcBudget* budget,
                  const std::string& ext, bool streamable, std::string* why, bool* opened);

}  // namespace

// Asking opens the library if that has not been tried yet.
bool arc_reader_ready() {
  std::string why;
  return archive_api(&why) != nullptr;
}

void arc_reader_missing_for_test(bool missing) { g_api_missing_for_test = missing; }

// Judges by the extension alone, in any letter case; the contents are not looked at.
ArcKind arc_kind(const std::string& name) {
  static const char* const kReadable[] = {"ZIP", "LZH", "LHA", "CAB", "7Z",  "RAR", "TAR", "TGZ", "TAZ", "TBZ",
                                          "TBZ2", "TXZ", "GZ", "Z",   "BZ2", "XZ",  "LZ",  "LZMA", "ZST", "CPIO",
                                          "ISO", "JAR"};
  static const char* const kUnreadable[] = {"ARJ", "ARC", "ZOO", "PAK", "SQZ", "HA", "UC2", "HYP", "ACE", "SIT"};
  const std::string e = upper_ext(name);
  if (e.empty()) return ArcKind::kNone;
  for (const char* k : kReadable)
    if (e == k) return ArcKind::kReadable;
  for (const char* k : kUnreadable)
    if (e == k) return ArcKind::kUnreadable;
  return ArcKind::kNone;
}

// False means the entry was not added and the caller should stop. The flag is set only when an
// entry is refused, so the limit note is written once and a scan of exactly max_entries is not
// marked full.
bool deep_add_entry(ArcBudget* b, DeepEntry e) {
  if (b->full) return false;
  if (static_cast<long>(b->scan->entries.size()) >= b->limits->max_entries) {
    b->full = true;
    note(b, "entry limit of " + std::to_string(b->limits->max_entries) + " reached; the rest is not listed");
    return false;
  }
  b->scan->entries.push_back(std::move(e));
  return true;
}

void arc_list(ArcSource& src, const std::string& path, int depth, ArcBudget* budget) {
  std::string why;
  const ArchiveApi* la = archive_api(&why);
  if (!la) {
    ++budget->scan->damaged;
    note(budget, path + ": " + kArcCannotBeRead + " (" + why + "); listed as a file");
    return;
  }
  ++budget->scan->archives;
  const std::string ext = upper_ext(path);

  // A zip whose directory at its end is damaged or cut off is read once
  // more from its members' own headers, front to back, so that the members
  // before the damage are still listed.
  const bool zip = ext == "ZIP" || ext == "JAR";
  // The second reading is allowed only while this count is unchanged; otherwise members listed by
  // the first would appear twice.
  const size_t first = budget->scan->entries.size();
  bool opened = false;
  if (list_members(*la, src, path, depth, budget, ext, false, &why, &opened) ||
      (zip && budget->scan->entries.size() == first && !budget->full &&
       list_members(*la, src, path, depth, budget, ext, true, &why, &opened)))
    return;
  ++budget->scan->damaged;
  if (!opened)
    note(budget, path + ": damaged or not a readable archive (" + why + ")");
  else
    note(budget, path + ": damaged archive (" + why + "); members after the damage are not listed");
}

namespace {

bool list_members(const ArchiveApi& la, ArcSource& src, const std::string& path, int depth, ArcBudget* budget,
                  const std::string& ext, bool streamable, std::string* why, bool* opened) {
  // The library's own free function is the deleter, so every return below releases the handle.
  ArchivePtr a(la.archive_read_new(), la.archive_read_free);
  if (!a) return true;
  la.archive_read_support_filter_all(a.get());
  if (streamable) {
    la.archive_read_support_format_zip_streamable(a.get());
  } else {
    la.archive_read_support_format_all(a.get());
    // The raw format accepts any bytes, so it is enabled only for these extensions; elsewhere, a
    // file that is no archive would be listed as one member instead of being reported.
    if (compressed_only(ext)) la.archive_read_support_format_raw(a.get());
  }
  // On the heap because of its 64 KB buffer: each nesting level holds a Reader of its own while
  // inner archives are read.
  auto r = std::make_unique<Reader>();
  r->src = &src;
  r->size = src.size();
  la.archive_read_set_callback_data(a.get(), r.get());
  la.archive_read_set_read_callback(a.get(), read_cb);
  // Without a seek callback the library must go front to back, which is the purpose of the
  // streamable reading.
  if (!streamable) la.archive_read_set_seek_callback(a.get(), seek_cb);
  la.archive_read_set_skip_callback(a.get(), skip_cb);
  if (la.archive_read_open1(a.get()) != ARCHIVE_OK) {
    const char* text = la.archive_error_string(a.get());
    // If an earlier reading got past the start, its reason is kept, as it says more about the
    // damage than a failure to open.
    if (!*opened) *why = text ? text : "unknown format";
    return false;
  }
  *opened = true;
  std::map<std::string, int64_t> csizes;
  // These read the source by offset and leave the Reader's position alone, so the listing goes on
  // undisturbed.
  if (ext == "ZIP" || ext == "JAR") zip_sizes(src, &csizes);
  if (ext == "LZH" || ext == "LHA") lha_sizes(src, &csizes);
  archive_entry* entry = nullptr;
  for (;;) {
    const int rc = la.archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // A warning still delivers a usable entry; other results end the reading as damage, with the
    // members so far kept.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
      const char* text = la.archive_error_string(a.get());
      *why = text ? text : "read error";
      return false;
    }
    const char* raw = la.archive_entry_pathname(entry);
    std::string member = raw ? raw : "";
    // A single compressed file names its member after the archive.
    if (member.empty() || member == "data") {
      std::string base = last_part(path);
      const size_t dot = base.find_last_of('.');
      member = dot == std::string::npos ? base : base.substr(0, dot);
    }
    DeepEntry e;
    e.directory = la.archive_entry_filetype(entry) == AE_IFDIR;
    // The archive's path, a colon and the member: "A.ZIP:SUB/B.TXT". Nested archives add a further
    // colon part for each level.
    e.path = path + ":" + member;
    while (e.path.size() > 1 && e.path.back() == '/') e.path.pop_back();
    e.name = last_part(member);
    e.size = la.archive_entry_size_is_set(entry) && la.archive_entry_size(entry) > 0
                 ? static_cast<uint64_t>(la.archive_entry_size(entry))
                 : 0;
    if (la.archive_entry_mtime_is_set(entry)) dos_pack_host_time(la.archive_entry_mtime(entry), &e.date, &e.time);
    const mode_t mode = la.archive_entry_perm(entry);
    e.attrib = static_cast<uint8_t>(e.directory ? kDosAttrDirectory : kDosAttrArchive);
    // A file without the owner's write permission is shown as read-only.
    if (!e.directory && !(mode & 0200)) e.attrib |= kDosAttrReadOnly;
    // A member whose name is not found exactly keeps the entry's default compressed size.
    if (auto it = csizes.find(member); it != csizes.end() && !e.directory) e.csize = it->second;
    const ArcKind kind = e.directory ? ArcKind::kNone : arc_kind(e.name);
    if (kind == ArcKind::kUnreadable) {
      e.note = "archive kind not readable";
      // Counted as damaged although it is still listed, so an enclosing archive gets its note as
      // well.
      ++budget->scan->damaged;
      note(budget, e.path + ": an archive of a kind that cannot be read; listed as a file");
    }
    // Copied now because the entry is moved into the scan on the next line.
    const std::string member_path = e.path;
    if (!deep_add_entry(budget, std::move(e))) return true;
    if (kind != ArcKind::kReadable) continue;
    if (depth >= budget->limits->max_archive_depth) {
      note(budget, member_path + ": archive nesting limit of " + std::to_string(budget->limits->max_archive_depth) +
                       " reached; not read");
      // The member's data need not be read here: the library passes over it when asked for the
      // next header.
      continue;
    }
    const uint64_t cap = budget->limits->max_nested_bytes;
    // A stated size above the limit avoids unpacking at all. The note gives whole megabytes:
    // 67108864 >> 20 is 64.
    if (la.archive_entry_size_is_set(entry) && static_cast<uint64_t>(la.archive_entry_size(entry)) > cap) {
      note(budget, member_path + ": larger than " + std::to_string(cap >> 20) + " MB; its members are not read");
      continue;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 15];
    bool too_big = false, bad = false;
    for (;;) {
      const la_ssize_t n = la.archive_read_data(a.get(), chunk, sizeof chunk);
      if (n == 0) break;
      if (n < 0) {
        bad = true;
        break;
      }
      // Needed besides the test above because the size may be unset or wrong. Tested before the
      // append, so bytes never grows beyond cap; exactly cap is accepted.
      if (bytes.size() + static_cast<size_t>(n) > cap) {
        too_big = true;
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (bad) {
      const char* text = la.archive_error_string(a.get());
      *why = text ? text : "read error";
      return false;
    }
    if (too_big) {
      note(budget, member_path + ": larger than " + std::to_string(cap >> 20) + " MB; its members are not read");
      continue;
    }
    MemorySource inner(std::move(bytes));
    // The member's own entry is the last one now; the call below may append more after it. An
    // index stays valid when the vector grows, where a reference would not.
    const size_t at = budget->scan->entries.size() - 1;
    const long before = budget->scan->damaged;
    arc_list(inner, member_path, depth + 1, budget);
    // The counter rises for damage at any depth below, so each enclosing archive's entry is marked
    // too.
    if (budget->scan->damaged > before && at < budget->scan->entries.size()) budget->scan->entries[at].note = "archive damaged";
    // Reaching the entry limit is no damage, so each level returns true and arc_list adds no
    // damage note.
    if (budget->full) return true;
  }
  return true;
}

}  // namespace
