// DOS drive services on FAT images and block devices.
#include "platform/fat_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform/crit.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_host.h"
#include "platform/dos_path.h"
#include "platform/fat_check.h"
#include "platform/fat_volume.h"
#include "platform/text_util.h"

namespace {

// The image or device, open for reading.
class FdMedium : public FatMedium {
 public:
  ~FdMedium() override { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    errno_ = 0;
  }
  // 0 or an errno value.
  int open(const std::string& path) {
    close();
    do fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) return errno;
    struct stat st;
    if (fstat(fd_, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return ENODEV;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    off_t end = lseek(fd_, 0, SEEK_END);
    if (end < 0) return errno;
    size_ = static_cast<uint64_t>(end);
    return 0;
  }
  uint64_t size() const override { return size_; }
  int read(uint64_t offset, void* buf, size_t n) override {
    if (int e = dos_fault_point()) return errno_ = e;
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
      ssize_t r = ::pread(fd_, p, n, static_cast<off_t>(offset));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return errno_ = (r < 0 ? errno : EIO);
      p += r;
      offset += static_cast<uint64_t>(r);
      n -= static_cast<size_t>(r);
    }
    return 0;
  }
  int last_errno() const { return errno_; }
  uint64_t dev() const { return dev_; }
  uint64_t ino() const { return ino_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t dev_ = 0, ino_ = 0;
  int errno_ = 0;
};

// One look at a drive: the medium and the volume on it.
struct Session {
  int drive = -1;
  FdMedium medium;
  FatVolume volume;
};

// How a reader status reaches DOS callers: the critical error asked about,
// and the DOS error code returned when the answer is not Retry.
struct MediaFault {
  int crit;  // -1: no question
  int code;
};

MediaFault fault_of(int status, int host_errno) {
  switch (status) {
    case kFatNotFat: return {kCritUnknownMedia, kDosUnknownMedia};
    case kFatDamaged: return {kCritDataError, kDosDataError};
    case kFatPastEnd: return {kCritSectorNotFound, kDosSectorNotFound};
    case kFatNoMemory: return {-1, kDosNoMemory};
    default: break;
  }
  if (host_errno == ENOMEDIUM || host_errno == ENXIO || host_errno == ENODEV) return {kCritDriveNotReady, kDosNotReady};
  return {kCritReadFault, kDosReadFault};
}

// The reader status of an attempt, or -1 when the handler answered Retry.
int ask(int drive, int status, int host_errno) {
  MediaFault f = fault_of(status, host_errno);
  if (f.crit >= 0 && plat_crit_error(f.crit, drive) == kCritRetry) return -1;
  return f.code;
}

// Opens drive's medium and volume into s (fresh), under the retry rule.
int open_session(int drive, Session* s) {
  for (;;) {
    s->drive = drive;
    int err = s->medium.open(dos_drive_root(drive));
    int status = err ? -1 : s->volume.open(&s->medium);
    if (status == kFatOk) return kDosOk;
    if (err) {
      // A missing image or an unreadable device: the drive is not ready.
      if (plat_crit_error(kCritDriveNotReady, drive) == kCritRetry) continue;
      return kDosNotReady;
    }
    int code = ask(drive, status, s->medium.last_errno());
    if (code >= 0) return code;
  }
}

// Runs body(session) on a fresh look at drive; body returns a reader
// status (its own DOS answer, such as "path not found", it keeps in a
// variable of the caller). A reader failure goes to the critical-error
// handler, and Retry runs everything again.
template <class F>
int with_volume(int drive, F&& body) {
  for (;;) {
    auto s = std::make_unique<Session>();
    if (int rc = open_session(drive, s.get())) return rc;
    int status = body(*s);
    if (status == kFatOk) return kDosOk;
    int code = ask(drive, status, s->medium.last_errno());
    if (code >= 0) return code;
  }
}

// The name field with ASCII letters upper-cased, for comparing with
// DOS's 11-character pattern form.
std::string fcb_of(const FatDirEntry& e) { return text_upper(std::string(e.raw, 11)); }

bool fcb_match(const std::string& pattern_fcb, const FatDirEntry& e) {
  const std::string n = fcb_of(e);
  for (size_t i = 0; i < 11; ++i)
    if (pattern_fcb[i] != '?' && pattern_fcb[i] != n[i]) return false;
  return true;
}

bool is_named(const FatDirEntry& e) { return !(e.attrib & kFatVolumeAttr); }

// Where a path leads on the volume.
struct Place {
  bool is_root = false;
  bool exists = false;
  FatDirEntry entry{};       // the last part, when it exists
  std::vector<std::string> names;  // names of the parts found
};

// Walks comps from the root. Every part but the last must be a directory;
// the last may be missing. *dos is set to kDosPathNotFound when the way is
// broken.
int walk(FatVolume& v, const std::vector<std::string>& comps, Place* p, int* dos) {
  *dos = kDosOk;
  *p = Place{};
  p->is_root = comps.empty();
  p->exists = true;
  uint32_t dir = 0;
  for (size_t i = 0; i < comps.size(); ++i) {
    const bool last = i + 1 == comps.size();
    std::string fitted;
    if (!dos_component_fit(comps[i], &fitted)) {
      *dos = kDosPathNotFound;
      return kFatOk;
    }
    std::vector<FatDirEntry> entries;
    if (int rc = v.read_dir(dir, &entries)) return rc;
    const std::string want = dos_fcb_form(fitted);
    const FatDirEntry* hit = nullptr;
    for (const auto& e : entries)
      if (is_named(e) && fcb_of(e) == want) {
        hit = &e;
        break;
      }
    if (!hit) {
      if (last) {
        p->exists = false;
        return kFatOk;
      }
      *dos = kDosPathNotFound;
      return kFatOk;
    }
    p->entry = *hit;
    p->names.push_back(fat_display_name(hit->raw));
    if (!last) {
      if (!(hit->attrib & kFatDirAttr)) {
        *dos = kDosPathNotFound;
        return kFatOk;
      }
      dir = hit->cluster;
      // A directory other than the root always has clusters of its own.
      if (dir == 0) return kFatDamaged;
    }
  }
  return kFatOk;
}

// Looks path up: *place filled, 0 or a DOS error code.
int lookup(const std::string& path, Place* place, int* drive_out = nullptr) {
  int drive = -1;
  std::vector<std::string> comps;
  if (int rc = dos_drive_comps(path, &drive, &comps)) return rc;
  if (drive_out) *drive_out = drive;
  int dos = kDosOk;
  int rc = with_volume(drive, [&](Session& s) -> int { return walk(s.volume, comps, place, &dos); });
  return rc ? rc : dos;
}

// Answers a change with the write-protect question; Retry asks again,
// since an image stays read-only.
int refuse(int drive) {
  return dos_host_call(drive, 1, [] { return EROFS; });
}

// An open file: its volume and clusters.
struct OpenFile {
  std::unique_ptr<Session> session;
  std::vector<uint32_t> chain;
  FatDirEntry entry{};
};

std::map<int, std::unique_ptr<OpenFile>> g_open;
int g_next_handle = kFatHandleBase;

OpenFile* open_file(int handle) {
  auto it = g_open.find(handle);
  return it == g_open.end() ? nullptr : it->second.get();
}

}  // namespace

bool fat_drive_is_image(int drive) {
  const std::string root = dos_drive_root(drive);
  if (root.empty()) return false;
  struct stat st;
  return stat(root.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

bool fat_path_on_image(const std::string& path) {
  int drive = dos_get_drive();
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
  return fat_drive_is_image(drive);
}

int fat_drive_ready(int drive) {
  Session s;
  return open_session(drive, &s);
}

namespace {

// The entries of the directory dir_comps names that a search for name_pat
// with attr_mask lists, in directory order: a reader status; *dos gets
// kDosPathNotFound when the way there is broken.
int listed_entries(FatVolume& v, const std::vector<std::string>& dir_comps, const std::string& name_pat,
                   int attr_mask, std::vector<FatDirEntry>* out, int* dos) {
  const std::string pat = dos_fcb_form(name_pat);
  const bool label_only = (attr_mask & 0xFF) == kDosAttrVolume;
  out->clear();
  *dos = kDosOk;
  uint32_t dir = 0;
  if (!dir_comps.empty()) {
    Place p;
    if (int st = walk(v, dir_comps, &p, dos)) return st;
    if (*dos) return kFatOk;
    if (!p.exists || !(p.entry.attrib & kFatDirAttr)) {
      *dos = kDosPathNotFound;
      return kFatOk;
    }
    dir = p.entry.cluster;
    if (dir == 0) return kFatDamaged;
  }
  std::vector<FatDirEntry> entries;
  if (int st = v.read_dir(dir, &entries)) return st;
  bool label_passed = false;
  for (const auto& e : entries) {
    bool wanted;
    if (e.attrib & kFatVolumeAttr) {
      // The label lives in the root; a search finds it when its mask asks.
      // Only the first label entry is the volume's label, as DOS takes it:
      // later ones (a damaged or twice-labelled root) are not listed.
      wanted = dir == 0 && (attr_mask & kDosAttrVolume) && !label_passed;
      label_passed = true;
    } else {
      wanted = !label_only && (e.attrib & (kDosAttrHidden | kDosAttrSystem | kDosAttrDirectory) & ~attr_mask) == 0;
    }
    if (wanted && fcb_match(pat, e)) out->push_back(e);
  }
  return kFatOk;
}

}  // namespace

int fat_find(int drive, const std::vector<std::string>& dir_comps, const std::string& name_pat, int attr_mask,
             std::vector<DosFind>* found) {
  int dos = kDosOk;
  int rc = with_volume(drive, [&](Session& s) -> int {
    found->clear();
    std::vector<FatDirEntry> entries;
    if (int st = listed_entries(s.volume, dir_comps, name_pat, attr_mask, &entries, &dos)) return st;
    for (const auto& e : entries) {
      DosFind f;
      f.attrib = e.attrib;
      f.time = e.time;
      f.date = e.date;
      f.size = e.size;
      const std::string name = fat_display_name(e.raw);
      std::memcpy(f.name, name.data(), std::min(name.size(), sizeof f.name - 1));
      found->push_back(f);
    }
    return kFatOk;
  });
  return rc ? rc : dos;
}

int fat_check_chains(const char* pattern, FatChainReport* out, int max, int* damaged) {
  *damaged = 0;
  std::string dir_part, name_pat;
  if (!dos_split_pattern(pattern, &dir_part, &name_pat)) return kDosPathNotFound;
  if (!fat_path_on_image(dir_part)) return kDosOk;
  int drive = -1;
  std::vector<std::string> comps;
  if (int rc = dos_drive_comps(dir_part, &drive, &comps)) return rc;
  int dos = kDosOk;
  int rc = with_volume(drive, [&](Session& s) -> int {
    *damaged = 0;
    std::vector<FatDirEntry> entries;
    if (int st = listed_entries(s.volume, comps, name_pat, kDosAttrAll, &entries, &dos)) return st;
    for (const auto& e : entries) {
      int fault = kFatChainSound;
      // Only a failure to read stops the check; damage is what it reports.
      if (int st = s.volume.check_entry(e, &fault)) return st;
      if (fault == kFatChainSound) continue;
      if (*damaged < max) {
        FatChainReport& r = out[*damaged];
        const std::string name = fat_display_name(e.raw);
        std::snprintf(r.name, sizeof r.name, "%s", name.c_str());
        r.fault = fault;
      }
      ++*damaged;
    }
    return kFatOk;
  });
  return rc ? rc : dos;
}

const char* fat_chain_fault_text(int fault) {
  switch (fault) {
    case kFatChainSound: return "its clusters are sound";
    case kFatChainPastEnd: return "its clusters run past the end of the image";
    case kFatChainLoop: return "its cluster chain loops";
    case kFatChainOutOfRange: return "its cluster chain points outside the disk";
    case kFatChainFree: return "its cluster chain runs into a free cluster";
    case kFatChainBad: return "its cluster chain runs into a bad cluster";
    case kFatChainShort: return "its cluster chain is shorter than the file";
    default: return "its cluster chain is damaged";
  }
}

int fat_dir_names(int drive, const std::vector<std::string>& comps, std::vector<std::string>* names) {
  int dos = kDosOk;
  Place p;
  int rc = with_volume(drive, [&](Session& s) -> int { return walk(s.volume, comps, &p, &dos); });
  if (rc || dos) return rc ? rc : dos;
  if (!p.is_root && (!p.exists || !(p.entry.attrib & kFatDirAttr))) return kDosPathNotFound;
  *names = p.names;
  return kDosOk;
}

int fat_disk_free(int drive, DosDiskFree* out) {
  uint32_t free = 0, total = 0, spc = 0, bps = 0;
  int rc = with_volume(drive, [&](Session& s) -> int {
    total = s.volume.cluster_count();
    spc = s.volume.sectors_per_cluster();
    bps = s.volume.bytes_per_sector();
    return s.volume.free_clusters(&free);
  });
  if (rc) return rc;
  const uint64_t cluster = uint64_t{spc} * bps;
  if (total <= 65535 && spc <= 64) {
    // A diskette's figures as they are.
    *out = DosDiskFree{free, total, spc, bps, 0};
  } else {
    dos_disk_figures(uint64_t{total} * cluster, uint64_t{free} * cluster, out);
  }
  // The byte count from the volume's own clusters, which DOS's 16-bit
  // cluster figures would round down on a large volume.
  out->avail_bytes = uint64_t{free} * cluster;
  return kDosOk;
}

int fat_file_info(const std::string& path, DosFileInfo* info) {
  Place p;
  if (int rc = lookup(path, &p)) return rc;
  if (!p.exists) return kDosFileNotFound;
  if (p.is_root) {
    // The root has no entry of its own; like a host drive's root, it shows
    // as a directory.
    *info = DosFileInfo{kDosAttrDirectory, 0, dos_pack_date(1980, 1, 1), 0};
    return kDosOk;
  }
  info->attrib = p.entry.attrib;
  info->time = p.entry.time;
  info->date = p.entry.date;
  info->size = p.entry.size;
  return kDosOk;
}

int fat_remove(const std::string& path) {
  Place p;
  int drive = -1;
  if (int rc = lookup(path, &p, &drive)) return rc;
  if (!p.exists) return kDosFileNotFound;
  if (p.is_root || (p.entry.attrib & (kDosAttrDirectory | kDosAttrReadOnly))) return kDosAccessDenied;
  return refuse(drive);
}

int fat_rename(const std::string& from, const std::string& to) {
  Place a, b;
  int da = -1, db = -1;
  if (int rc = lookup(from, &a, &da)) return rc;
  if (!a.exists) return kDosFileNotFound;
  if (!fat_path_on_image(to)) return kDosNotSameDevice;
  if (int rc = lookup(to, &b, &db)) return rc;
  if (da != db) return kDosNotSameDevice;
  if (a.is_root || b.is_root || b.exists) return kDosAccessDenied;
  return refuse(da);
}

int fat_mkdir(const std::string& path) {
  Place p;
  int drive = -1;
  if (int rc = lookup(path, &p, &drive)) return rc;
  if (p.exists || p.is_root) return kDosAccessDenied;
  return refuse(drive);
}

int fat_rmdir(const std::string& path) {
  Place p;
  int drive = -1;
  if (int rc = lookup(path, &p, &drive)) return rc;
  if (p.is_root) return kDosAccessDenied;
  if (!p.exists || !(p.entry.attrib & kDosAttrDirectory)) return kDosPathNotFound;
  return refuse(drive);
}

int fat_set_file_time(const std::string& path) {
  Place p;
  int drive = -1;
  if (int rc = lookup(path, &p, &drive)) return rc;
  if (!p.exists || p.is_root) return kDosFileNotFound;
  return refuse(drive);
}

int fat_create(const std::string& path, int replace) {
  Place p;
  int drive = -1;
  if (int rc = lookup(path, &p, &drive)) return rc;
  if (p.is_root || (p.exists && (p.entry.attrib & (kDosAttrDirectory | kDosAttrVolume)))) return kDosAccessDenied;
  if (p.exists && !replace) return kDosFileExists;
  return refuse(drive);
}

bool fat_is_handle(int handle) { return handle >= kFatHandleBase; }

int fat_open(const std::string& path, int* handle) {
  int drive = -1;
  std::vector<std::string> comps;
  if (int rc = dos_drive_comps(path, &drive, &comps)) return rc;
  auto f = std::make_unique<OpenFile>();
  int dos = kDosOk;
  // The session stays open with the file, so its reads see the volume the
  // chain was taken from.
  for (;;) {
    f->session = std::make_unique<Session>();
    if (int rc = open_session(drive, f->session.get())) return rc;
    Place p;
    int st = walk(f->session->volume, comps, &p, &dos);
    if (st == kFatOk && dos == kDosOk) {
      if (p.is_root || (p.exists && (p.entry.attrib & (kDosAttrDirectory | kDosAttrVolume)))) return kDosAccessDenied;
      if (!p.exists) return kDosFileNotFound;
      f->entry = p.entry;
      st = f->session->volume.file_chain(p.entry.cluster, p.entry.size, &f->chain);
    }
    if (st == kFatOk) break;
    int code = ask(drive, st, f->session->medium.last_errno());
    if (code >= 0) return code;
  }
  if (dos) return dos;
  *handle = g_next_handle++;
  if (g_next_handle < kFatHandleBase) g_next_handle = kFatHandleBase;
  g_open[*handle] = std::move(f);
  return kDosOk;
}

int fat_read(int handle, int64_t offset, void* buf, size_t n, size_t* got) {
  *got = 0;
  OpenFile* f = open_file(handle);
  if (!f) return kDosInvalidHandle;
  if (offset < 0) return kDosGeneralFailure;
  if (static_cast<uint64_t>(offset) >= f->entry.size) return kDosOk;
  n = static_cast<size_t>(std::min<uint64_t>(n, f->entry.size - static_cast<uint64_t>(offset)));
  for (;;) {
    int st = f->session->volume.read_file(f->chain, static_cast<uint64_t>(offset), buf, n);
    if (st == kFatOk) break;
    int code = ask(f->session->drive, st, f->session->medium.last_errno());
    if (code >= 0) return code;
  }
  *got = n;
  return kDosOk;
}

int fat_size(int handle, int64_t* out) {
  OpenFile* f = open_file(handle);
  if (!f) return kDosInvalidHandle;
  *out = f->entry.size;
  return kDosOk;
}

void fat_stamp(int handle, uint16_t* date, uint16_t* time, uint64_t* image_dev, uint64_t* image_ino) {
  OpenFile* f = open_file(handle);
  if (!f) return;
  *date = f->entry.date;
  *time = f->entry.time;
  *image_dev = f->session->medium.dev();
  *image_ino = f->session->medium.ino();
}

int fat_close(int handle) { return g_open.erase(handle) ? kDosOk : kDosInvalidHandle; }
