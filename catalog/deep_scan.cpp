// The walk below the root: directories through find first / find next,
// archives through arc_list on the file layer's bytes.
#include <cstring>

#include "catalog/deep_scan.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"

namespace {

// An archive file on a drive, read through the file layer.
class DriveSource : public ArcSource {
 public:
  // A failed open leaves fd_ at -1, which ok() reports. A failed size query leaves the file open
  // with size 0, and ok() still holds.
  explicit DriveSource(const std::string& dos_path) {
    if (file_ops()->open(dos_path, kFileOpenRead, &fd_) != kDosOk) fd_ = -1;
    if (fd_ >= 0 && file_ops()->size(fd_, &size_) != kDosOk) size_ = 0;
  }
  ~DriveSource() override {
    if (fd_ >= 0) file_ops()->close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  bool read_at(int64_t offset, void* buf, size_t n, size_t* got) override {
    return file_ops()->read_at(fd_, offset, buf, n, got) == kDosOk;
  }
  int64_t size() override { return size_; }

 private:
  int fd_ = -1;
  int64_t size_ = 0;
};

// Following these two would lead the walk back into the same directory or its parent.
bool is_dot(const char* name) { return !std::strcmp(name, ".") || !std::strcmp(name, ".."); }

// One Walk serves the whole recursion: budget.full stops it at every level, and depth_told keeps
// the depth note to one per scan however many directories reach the limit.
struct Walk {
  ArcBudget budget;
  std::string drive;  // "A:"
  bool depth_told = false;
};

// inside is the path shown in the notes, dos_path the one opened. The file stays open until
// arc_list returns.
void read_archive(Walk* w, const std::string& inside, const std::string& dos_path) {
  DriveSource src(dos_path);
  if (!src.ok()) {
    ++w->budget.scan->damaged;
    w->budget.scan->notes.push_back(inside + ": cannot be read; its members are not listed");
    return;
  }
  arc_list(src, inside, 1, &w->budget);
}

DeepEntry entry_of(const DosFind& f, const std::string& inside) {
  DeepEntry e;
  e.path = inside;
  e.name = f.name;
  e.directory = (f.attrib & kDosAttrDirectory) != 0;
  e.size = e.directory ? 0 : f.size;
  e.date = f.date;
  e.time = f.time;
  e.attrib = f.attrib;
  return e;
}

// One entry of a directory being read (inside: its path from the root);
// root entries are not stored themselves.
void visit(Walk* w, const DosFind& f, const std::string& dir_inside, int depth, bool store);

void read_dir(Walk* w, const std::string& dir_inside, int depth) {
  if (w->budget.full) return;
  // The filter's own entries are visited at depth 1, so a directory among them is read at depth 2.
  // With a limit of 2, \A is read and \A\B is listed, but \A\B is not read.
  if (depth > w->budget.limits->max_depth) {
    if (!w->depth_told) {
      w->budget.scan->notes.push_back(dir_inside + ": depth limit of " + std::to_string(w->budget.limits->max_depth) +
                                      " directory levels reached; deeper directories are not read");
      w->depth_told = true;
    }
    return;
  }
  // The entries first, so that reading an archive or a sub-directory does
  // not run through this directory's open search.
  std::vector<DosFind> found;
  DosFind f;
  int rc = dos_find_first(w->drive + dir_inside + "\\*.*", kDosAttrAll, &f);
  for (; rc == kDosOk; rc = dos_find_next(&f)) {
    // A volume label is neither a file nor a directory.
    if ((f.attrib & kDosAttrVolume) && !(f.attrib & kDosAttrDirectory)) continue;
    if (!is_dot(f.name)) found.push_back(f);
  }
  // Both codes are a normal end of the search. After another error the entries found so far are
  // still visited below.
  if (rc != kDosNoMoreFiles && rc != kDosFileNotFound) {
    ++w->budget.scan->damaged;
    w->budget.scan->notes.push_back(dir_inside + ": directory cannot be read (" + dos_error_text(rc) + ")");
  }
  for (const DosFind& e : found) {
    if (w->budget.full) return;
    visit(w, e, dir_inside, depth, true);
  }
}

// The entry is stored before its contents are read, so a directory or archive comes ahead of what
// it holds. When the entry limit refuses it, its contents are skipped as well.
void visit(Walk* w, const DosFind& f, const std::string& dir_inside, int depth, bool store) {
  const std::string inside = dir_inside + "\\" + f.name;
  const bool dir = (f.attrib & kDosAttrDirectory) != 0;
  const ArcKind kind = dir ? ArcKind::kNone : arc_kind(f.name);
  if (store) {
    DeepEntry e = entry_of(f, inside);
    if (kind == ArcKind::kUnreadable) e.note = "archive kind not readable";
    if (!deep_add_entry(&w->budget, std::move(e))) return;
  }
  if (dir) {
    read_dir(w, inside, depth + 1);
  } else if (kind == ArcKind::kReadable) {
    // An index and not a reference, because arc_list adds to the same vector and may move it. It
    // is meaningful only when store is true; otherwise no entry was added for this file.
    const size_t at = w->budget.scan->entries.size() - 1;
    const long before = w->budget.scan->damaged;
    read_archive(w, inside, w->drive + inside);
    // A rise in the shared counter shows that the file could not be opened or that arc_list
    // reported damage.
    if (store && w->budget.scan->damaged > before)
      w->budget.scan->entries[at].note = arc_reader_ready() ? "archive damaged" : kArcCannotBeRead;
  } else if (kind == ArcKind::kUnreadable) {
    ++w->budget.scan->damaged;
    w->budget.scan->notes.push_back(inside + ": an archive of a kind that cannot be read; listed as a file");
  }
}

}  // namespace

int deep_scan(const std::string& filter, const DeepLimits& limits, DeepScan* out) {
  // The scan adds to what out already holds; nothing is cleared here.
  Walk w{{&limits, out, false}, "", false};
  // "A:\UTIL\*.EXE": drive "A:", directory "\UTIL" from the root.
  std::string full;
  if (dos_full_path(filter, &full) != kDosOk || full.size() < 3) full = filter;
  w.drive = full.substr(0, 2);
  const size_t last = full.find_last_of('\\');
  // In "A:\UTIL\*.EXE" the last backslash is at 7, so five characters from 2 give "\UTIL". In
  // "A:\*.*" it is at 2 and the result is empty, so that visit builds "\NAME" with a single
  // backslash.
  const std::string dir_inside = last != std::string::npos && last > 2 ? full.substr(2, last - 2) : "";
  std::vector<DosFind> found;
  DosFind f;
  int rc = dos_find_first(filter, kDosAttrAll, &f);
  for (; rc == kDosOk; rc = dos_find_next(&f)) {
    if ((f.attrib & kDosAttrVolume) && !(f.attrib & kDosAttrDirectory)) continue;
    if (!is_dot(f.name)) found.push_back(f);
  }
  // Unlike an error in a sub-directory, one here ends the scan with its code before any entry is
  // visited.
  if (rc != kDosNoMoreFiles && rc != kDosFileNotFound) return rc;
  for (const DosFind& e : found) {
    if (w.budget.full) break;
    visit(&w, e, dir_inside, 1, false);
  }
  return 0;
}
