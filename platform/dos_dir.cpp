/*
 * Answers DOS directory calls from host directories, handing paths on image drives to the fat_
 * functions instead. A search is a snapshot: dos_find_first gathers all matching entries into one
 * of a fixed set of shared slots, and the caller's DosFind carries only the slot's id, which
 * dos_find_next uses to step through the entries. Host operations that can fail on the medium run
 * as callbacks inside dos_host_call, which turns their errno into the returned DOS code. The
 * slots, id counter and use clock are plain globals without locking, so calls must not overlap
 * between threads.
 */
#include "platform/dos_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos_host.h"
#include "platform/dos_path.h"
#include "platform/fat_drive.h"

namespace {

// An open search: the entries it found, taken when it started.
struct Search {
  uint32_t id = 0;  // 0: slot free
  // Value of g_clock at the last find first or find next on this slot; the smallest value marks
  // the slot to give up.
  uint64_t used = 0;
  std::vector<DosFind> entries;
  size_t next = 0;
};

constexpr int kSearchSlots = 16;
Search g_searches[kSearchSlots];
uint32_t g_next_id = 1;
uint64_t g_clock = 0;

Search* find_search(uint32_t id) {
  if (id == 0) return nullptr;
  for (auto& s : g_searches)
    if (s.id == id) return &s;
  return nullptr;
}

// A free slot, or the one used longest ago.
Search* new_search() {
  // Taking over a busy slot drops its entries, and because the id changes too, the displaced
  // caller's next call finds no search rather than someone else's entries.
  Search* pick = &g_searches[0];
  for (auto& s : g_searches) {
    if (s.id == 0) {
      pick = &s;
      break;
    }
    if (s.used < pick->used) pick = &s;
  }
  *pick = Search{};
  pick->id = g_next_id++;
  // Id 0 marks a free slot and a closed DosFind, so the counter skips it when it wraps.
  if (g_next_id == 0) g_next_id = 1;
  return pick;
}

// Cuts the name at 12 characters; the cleared array keeps the terminating NUL.
void copy_name(DosFind* f, const std::string& name) {
  std::memset(f->name, 0, sizeof f->name);
  std::memcpy(f->name, name.data(), std::min(name.size(), sizeof f->name - 1));
}

DosFind entry_of(const std::string& name, const struct stat& st, uint8_t attr) {
  DosFind f;
  f.attrib = attr;
  dos_pack_host_time(st.st_mtime, &f.date, &f.time);
  f.size = dos_stat_size(st);
  copy_name(&f, name);
  return f;
}

bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Opens and closes the directory once, so that a failing medium goes
// through the critical-error rule before the entries are read.
int probe_dir(int drive, const std::string& dir) {
  return dos_host_call(drive, 0, [&] {
    if (int f = dos_fault_point()) return f;
    DIR* d = opendir(dir.c_str());
    if (!d) return errno;
    closedir(d);
    return 0;
  });
}

// The entries of a host directory dir_part matching name_pat with
// attr_mask, in the order described in dos_dir.h.
int host_find(const std::string& dir_part, const std::string& name_pat, int attr_mask, std::vector<DosFind>* found) {
  DosResolved r;
  // A directory part that may not be resolved is reported as a missing path.
  if (int rc = dos_resolve(dir_part, &r)) return rc == kDosAccessDenied ? kDosPathNotFound : rc;
  struct stat st;
  if (!r.exists || stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  if (int rc = probe_dir(r.drive, r.host)) return rc;

  // A host directory has no volume label, so a search for the label alone
  // finds nothing.
  if ((attr_mask & 0xFF) != kDosAttrVolume) {
    // Only hidden, system and directory bits can exclude an entry. With mask 0x10, a hidden
    // directory (0x12) leaves 0x02 and is skipped, while a read-only archive file (0x21) leaves 0
    // and is listed.
    auto wanted = [&](uint8_t attr) { return (attr & (kDosAttrHidden | kDosAttrSystem | kDosAttrDirectory) & ~attr_mask) == 0; };
    if (!r.is_root && wanted(kDosAttrDirectory)) {
      struct stat pst;
      if (dos_wild_match(name_pat, ".")) found->push_back(entry_of(".", st, kDosAttrDirectory));
      if (dos_wild_match(name_pat, "..") && stat(r.parent.c_str(), &pst) == 0)
        found->push_back(entry_of("..", pst, kDosAttrDirectory));
    }
    for (const auto& a : dos_dir_aliases(r.host)) {
      // The pattern is matched against the DOS alias, not the host name, and before the stat, so
      // names that don't match cost no host call.
      if (!dos_wild_match(name_pat, a.dos)) continue;
      std::string path = r.host + "/" + a.host;
      struct stat est;
      if (!dos_stat_entry(r.root, path, &est)) continue;
      uint8_t attr = dos_stat_attr(a.host, est);
      if (wanted(attr)) found->push_back(entry_of(a.dos, est, attr));
    }
  }
  return kDosOk;
}

}  // namespace

void dos_pack_host_time(int64_t t, uint16_t* date, uint16_t* time) {
  time_t tt = static_cast<time_t>(t);
  struct tm tm {};
  // When the time can't be converted, year 1900 or 2200 is put in so that the range tests below
  // clamp it to the nearer end.
  if (!localtime_r(&tt, &tm)) tm.tm_year = t < 0 ? 0 : 300;
  int year = tm.tm_year + 1900;
  if (year < 1980) {
    *date = dos_pack_date(1980, 1, 1);
    *time = 0;
  } else if (year > 2107) {
    *date = dos_pack_date(2107, 12, 31);
    *time = dos_pack_time(23, 59, 58);
  } else {
    *date = dos_pack_date(year, tm.tm_mon + 1, tm.tm_mday);
    // A leap second (60) would spill into the minute field.
    *time = dos_pack_time(tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59));
  }
}

int64_t dos_host_time(uint16_t date, uint16_t time) {
  struct tm tm {};
  // The packed year counts from 1980 and tm_year from 1900: date 5665 is 11 * 512 + 1 * 32 + 1,
  // giving tm_year 91, month 0, day 1, or 1 January 1991.
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  // Lets mktime work out whether daylight saving time applied on that date.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

bool dos_split_pattern(const std::string& pattern, std::string* dir_part, std::string* name_pat) {
  size_t cut = pattern.find_last_of("\\/:");
  *dir_part = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
  *name_pat = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  if (name_pat->empty()) return false;
  // A bare name or a drive without a backslash means the current directory: "C:*.EXE" splits into
  // "C:." and "*.EXE", while "A:\*.*" keeps "A:\".
  if (dir_part->empty() || dir_part->back() == ':') *dir_part += ".";
  return true;
}

int dos_find_first(const std::string& pattern, int attr_mask, DosFind* f) {
  // Frees the slot of a search still open in f, so f->search must hold 0 or an earlier id on
  // entry.
  dos_find_close(f);
  std::string dir_part, name_pat;
  if (!dos_split_pattern(pattern, &dir_part, &name_pat)) return kDosPathNotFound;

  std::vector<DosFind> found;
  // host_find adds entries only once its error checks are past, so found is still empty if the
  // image branch below takes over after a failure.
  int rc = fat_path_on_image(dir_part) ? -1 : host_find(dir_part, name_pat, attr_mask, &found);
  // An image drive, also one whose image turned up while "Drive not ready"
  // was asked.
  if (rc != kDosOk && fat_path_on_image(dir_part)) {
    int drive = -1;
    std::vector<std::string> comps;
    rc = dos_drive_comps(dir_part, &drive, &comps);
    if (rc == kDosOk) rc = fat_find(drive, comps, name_pat, attr_mask, &found);
  }
  if (rc) return rc;
  if (found.empty()) return has_wildcards(name_pat) ? kDosNoMoreFiles : kDosFileNotFound;

  Search* s = new_search();
  s->entries = std::move(found);
  s->used = ++g_clock;
  f->search = s->id;
  return dos_find_next(f);
}

int dos_find_next(DosFind* f) {
  Search* s = find_search(f->search);
  if (!s || s->next >= s->entries.size()) {
    dos_find_close(f);
    return kDosNoMoreFiles;
  }
  uint32_t id = s->id;
  *f = s->entries[s->next++];
  // The copied entry overwrote f's search id, so it is put back for the next call.
  f->search = id;
  s->used = ++g_clock;
  return kDosOk;
}

void dos_find_close(DosFind* f) {
  if (Search* s = find_search(f->search)) *s = Search{};
  f->search = 0;
}

int dos_disk_free(int drive, DosDiskFree* out) {
  int d = drive == 0 ? dos_get_drive() : drive - 1;
  if (d < 0 || d >= kDosDrives || dos_drive_root(d).empty()) return kDosInvalidDrive;
  // The image test is repeated after the ready check, because an image can turn up while the drive
  // is being asked for.
  if (!fat_drive_is_image(d))
    if (int rc = dos_drive_ready(d)) return rc;
  if (fat_drive_is_image(d)) return fat_disk_free(d, out);
  struct statvfs vfs {};
  std::string root = dos_drive_root(d);
  int rc = dos_host_call(d, 0, [&] {
    if (int e = dos_fault_point()) return e;
    return statvfs(root.c_str(), &vfs) == 0 ? 0 : errno;
  });
  if (rc) return rc;
  // statvfs counts blocks in f_frsize units; f_bsize serves where that is reported as 0.
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  dos_disk_figures(static_cast<uint64_t>(vfs.f_blocks) * unit, static_cast<uint64_t>(vfs.f_bavail) * unit, out);
  return kDosOk;
}

void dos_disk_figures(uint64_t total, uint64_t avail, DosDiskFree* out) {
  // Doubles the cluster size until the count fits 16 bits. For 100,000,000 bytes, 1 and 2 sectors
  // give 195312 and 97656 clusters, and 4 sectors give 48828. At 64 sectors the doubling stops and
  // the counts are clamped instead.
  uint32_t spc = 1;
  while (spc < 64 && total / (spc * 512ull) > 65535) spc *= 2;
  uint64_t cluster = spc * 512ull;
  out->bytes_per_sector = 512;
  out->sectors_per_cluster = spc;
  out->total_clusters = static_cast<uint32_t>(std::min<uint64_t>(total / cluster, 65535));
  out->avail_clusters = static_cast<uint32_t>(std::min<uint64_t>(avail / cluster, 65535));
  // Computed from the clamped, rounded-down cluster count, so it can be less than avail.
  out->avail_bytes = out->avail_clusters * cluster;
}

uint32_t dos_free_bytes(const DosDiskFree& f) {
  return static_cast<uint32_t>(std::min<uint64_t>(f.avail_bytes, 0xFFFFFFFFu));
}

int dos_mkdir(const std::string& path) {
  if (fat_path_on_image(path)) return fat_mkdir(path);
  DosResolved r;
  if (int rc = dos_resolve(path, &r)) return rc;
  if (r.exists || r.is_root) return kDosAccessDenied;
  return dos_host_call(r.drive, 1, [&] {
    if (int e = dos_fault_point()) return e;
    return mkdir(r.host.c_str(), 0777) == 0 ? 0 : errno;
  });
}

int dos_rmdir(const std::string& path) {
  if (fat_path_on_image(path)) return fat_rmdir(path);
  DosResolved r;
  if (int rc = dos_resolve(path, &r)) return rc;
  struct stat st;
  // lstat doesn't follow links, so a symbolic link to a directory counts as no directory here and
  // is left alone.
  if (!r.exists || lstat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  if (r.is_root) return kDosAccessDenied;
  // Checked here because a host rmdir may well remove a directory that is still the drive's
  // current one.
  if (r.host == dos_cwd_host(r.drive)) return kDosCurrentDir;
  return dos_host_call(r.drive, 1, [&] {
    if (int e = dos_fault_point()) return e;
    return rmdir(r.host.c_str()) == 0 ? 0 : errno;
  });
}
