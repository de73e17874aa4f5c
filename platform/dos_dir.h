// DOS directory services on host directories: find first / find next with a
// wildcard pattern and an attribute mask, DOS attributes and packed dates of
// host files, free space of a drive, make and remove directory. Paths are DOS
// paths on drives mapped with dos_map_drive (platform/dos_path.h).
//
// How host entries appear to DOS callers:
// - Names: a host name that is a legal 8.3 name shows as itself in upper
//   case; any other (long names, blanks, several dots, a leading dot,
//   non-ASCII characters, a second name differing only in letter case) shows
//   as a short alias "LONGFI~1.TXT": up to six characters of the name, "~"
//   and the lowest free number, the first three characters of the last
//   extension. Aliases are numbered in byte order of the host names, and a
//   name keeps the alias it was shown with for the rest of the run, so
//   files created or removed beside it never move it; dos_to_host takes
//   aliases back to the host name. A new run numbers afresh, so an alias
//   stored in a file (a data path) can lead elsewhere once the directory's
//   long names have changed.
// - Attributes: 0x10 for a directory (never read-only, so it can always be
//   entered); 0x01 read-only for a file whose owner write bit is clear (the
//   mode bits, not the caller's rights, so it reads the same for root);
//   0x02 hidden for a name beginning with "."; 0x20 archive on every file
//   (a host keeps no backup flag, and DOS sets it on every file written);
//   0x04 system never. A host directory has no volume label entry.
// - Only directories and regular files are listed; devices, pipes and
//   sockets are not DOS files. A symbolic link is listed as what it leads to
//   when that lies inside the drive's root, and not at all otherwise.
// - Order: "." and ".." first in a sub-directory (the root has neither), then
//   the entries in byte order of their host names.
// - Sizes: directories 0; files above 4 GB - 1 show as 0xFFFFFFFF.
// - Dates and times: the modification time in local time, packed, clamped to
//   1 Jan 1980 00:00:00 .. 31 Dec 2107 23:59:58.
// A drive mapped to a FAT image or block device instead shows the volume's
// entries as stored, volume label included (platform/fat_drive.h).
#pragma once

#include <cstdint>
#include <string>

// DOS attribute bits.
enum DosAttr : uint8_t {
  kDosAttrReadOnly = 0x01,
  kDosAttrHidden = 0x02,
  kDosAttrSystem = 0x04,
  kDosAttrVolume = 0x08,
  kDosAttrDirectory = 0x10,
  kDosAttrArchive = 0x20,
  kDosAttrAll = 0x3F,  // every kind of entry, volume label included
};

// One entry found by a search, and the state to continue it.
struct DosFind {
  uint32_t search = 0;  // which search continues (0: none open)
  uint8_t attrib = 0;   // DosAttr bits
  uint16_t time = 0;    // hour * 2048 + minute * 32 + second / 2
  uint16_t date = 0;    // (year - 1980) * 512 + month * 32 + day
  uint32_t size = 0;    // bytes
  char name[13] = {};   // "NAME.EXT", upper case, NUL-terminated
};

// Starts a search: pattern is a DOS path whose last part may hold "?" and
// "*" ("A:\*.*", "SUB\A?C.*", "C:*.EXE"). Normal files (read-only and
// archive included) are always found; hidden, system and directory entries
// only when their bits are in attr_mask; a mask of exactly kDosAttrVolume
// asks for the volume label alone. Fills f with the first entry and returns
// 0, or kDosNoMoreFiles (nothing matches a wildcard pattern),
// kDosFileNotFound (nothing matches a plain name), kDosPathNotFound,
// kDosInvalidDrive, kDosNotReady, kDosAccessDenied (directory unreadable).
// The entries are taken when the search starts.
int dos_find_first(const std::string& pattern, int attr_mask, DosFind* f);
// The next entry of f's search: 0, or kDosNoMoreFiles (the search is then
// closed). A search may be left unfinished: only the most recent 16 stay
// open, and continuing an older one gives kDosNoMoreFiles.
int dos_find_next(DosFind* f);
// Closes f's search early (harmless when it is already closed).
void dos_find_close(DosFind* f);

// Packed DOS date and time; no range checks.
constexpr uint16_t dos_pack_date(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr uint16_t dos_pack_time(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}
// Packs a host time (seconds since 1970, UTC) as local date and time,
// clamped to the range DOS can store.
void dos_pack_host_time(int64_t t, uint16_t* date, uint16_t* time);
// The host time (seconds since 1970) of a packed local date and time.
int64_t dos_host_time(uint16_t date, uint16_t time);

// Free space of a drive in DOS's form. drive: 0 = current drive, 1 = A:,
// 2 = B: ... (the numbering of DOS's free-space call).
struct DosDiskFree {
  uint32_t avail_clusters;       // free clusters, at most 65535
  uint32_t total_clusters;       // clusters on the drive, at most 65535
  uint32_t sectors_per_cluster;  // a power of two, 1 .. 64
  uint32_t bytes_per_sector;     // 512
  uint64_t avail_bytes;          // free bytes as the drive counts them
};
// The host file system's figures are given as 512-byte sectors in clusters
// of up to 64 sectors; beyond 65535 clusters they are clamped, so the free
// bytes never pass 2,147,450,880 and fit a signed 32-bit figure. A FAT
// image's figures are its own up to 65535 clusters of up to 64 sectors, and
// DOS's rounded form beyond that; its avail_bytes is always exact (free
// clusters times the cluster size). Returns 0, kDosInvalidDrive or
// kDosNotReady.
int dos_disk_free(int drive, DosDiskFree* out);
// avail_bytes, held at 4,294,967,295 (the most the catalogue stores).
uint32_t dos_free_bytes(const DosDiskFree& f);

// Makes a directory: 0, kDosAccessDenied (the name exists, or the host
// refuses), kDosPathNotFound, kDosWriteProtect, kDosInvalidDrive,
// kDosNotReady.
int dos_mkdir(const std::string& path);
// Removes an empty directory: 0, kDosPathNotFound (no such directory),
// kDosAccessDenied (not empty, the root, or refused), kDosCurrentDir (it is
// its drive's current directory), kDosWriteProtect ...
int dos_rmdir(const std::string& path);
