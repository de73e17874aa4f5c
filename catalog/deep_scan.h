// Reading a diskette beyond its root directory: every sub-directory to any
// depth and the members of its archives (and of archives inside them), as
// deep entries for the companion database (catalog/deep_db.h). Directories
// are read through the DOS directory services and files through the file
// layer, so host directories, FAT images and devices read alike. Limits on
// the depth, the number of entries and the size of an archive read inside
// another keep a looping or huge diskette from running away; reaching one is
// told in the notes. A damaged archive is named in the notes and the reading
// goes on. No screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/deep_db.h"

struct DeepLimits {
  int max_depth = 32;               // directory levels below the root
  long max_entries = 20000;         // deep entries of one diskette
  int max_archive_depth = 4;        // archives inside archives
  uint64_t max_nested_bytes = 16u << 20;  // an archive member read as an archive
};

struct DeepScan {
  std::vector<DeepEntry> entries;
  std::vector<std::string> notes;  // one line each: limits reached, damaged or unreadable archives
  long archives = 0;               // archives read (nested ones included)
  long damaged = 0;                // archives reported damaged or unreadable
};

// Reads below the directory of filter (a DOS path with a wildcard last part,
// "A:\*.*"): the root entries matching it are not deep entries themselves,
// but their sub-directories are read whole and their archives listed. Paths
// are given from the diskette's root ("\DOCS\A.TXT"). 0, or the DOS error
// that kept the filter's own directory from being read.
int deep_scan(const std::string& filter, const DeepLimits& limits, DeepScan* out);

// How a file name's extension says it is an archive.
enum class ArcKind { kNone, kReadable, kUnreadable };
ArcKind arc_kind(const std::string& name);

// The bytes of an archive.
class ArcSource {
 public:
  virtual ~ArcSource() = default;
  // false on a read error; *got short only at the end.
  virtual bool read_at(int64_t offset, void* buf, size_t n, size_t* got) = 0;
  virtual int64_t size() = 0;
};

// What an archive reading shares with the scan it belongs to.
struct ArcBudget {
  const DeepLimits* limits;
  DeepScan* scan;
  bool full = false;  // the entry limit was reached
};

// Lists the members of the archive at path (inside the diskette) from src:
// each member becomes an entry "path:member"; members that are archives
// themselves are read in turn up to the limits. depth is 1 for an archive
// on the diskette. A damaged archive keeps the members read before the
// damage and is named in the notes.
// Where the archive library cannot be opened (it is opened when the first
// archive is read), every archive is listed as a file with this note and
// named in the notes; the reading goes on.
void arc_list(ArcSource& src, const std::string& path, int depth, ArcBudget* budget);
inline constexpr const char* kArcCannotBeRead = "archives cannot be read here";
// Opens the archive library unless it is open: false when it cannot be.
bool arc_reader_ready();
// Tests: while set, the archive library counts as one that cannot be opened.
void arc_reader_missing_for_test(bool missing);
// Adds an entry unless the entry limit is reached (told once): false then.
bool deep_add_entry(ArcBudget* budget, DeepEntry e);
