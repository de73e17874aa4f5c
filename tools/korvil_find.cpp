// korvil-find PATTERN [--field filename|title|category|subject|comment]
// [--data DIR]: finds catalogued files by DOS wildcard pattern (a literal
// start of the pattern walks the file-name index from there instead of
// reading everything), or diskettes by a case-insensitive part of their
// title, category or subject, or either by a part of their comments. Each
// hit is one tab-separated line. File names are also looked up among the
// deep entries of the companion database (files below the root and inside
// archives), whose hits show their path inside the diskette in the file
// column. Exit status 0 found, 1 nothing found, 2 a record that could not be
// read or output that could not be written.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/cp437.h"
#include "platform/dos_match.h"
#include "tools/cli_catalog.h"
#include "tools/cli_deep.h"
#include "tools/cli_options.h"
#include "platform/text_util.h"

namespace {

const char kUsage[] =
    "usage: korvil-find PATTERN [--field filename|title|category|subject|comment] [--data DIR]\n"
    "Finds files by DOS wildcard pattern (the default field, e.g. GAME*.EXE; a\n"
    "pattern without an extension matches any: GAME* finds GAME.EXE), or\n"
    "diskettes whose title, category or subject holds PATTERN (any letter case),\n"
    "or files and diskettes whose comment holds it. One line a hit, tab-separated:\n"
    "  disk  tray  file name  size  date  time  title  volume label  label date\n"
    "(the file columns are empty for a diskette). Files below the root and inside\n"
    "archives (deep cataloguing) are found too; their file column is the path\n"
    "inside the diskette (\\DOCS\\README.TXT, \\GAMES.ZIP:doom/doom.exe).\n"
    "Exit status: 0 found, 1 none, 2 error (a record that could not be read,\n"
    "output that could not be written).\n";

// What is printed of a diskette beside each of its files.
struct DiskInfo {
  std::string title, volume, volume_date;
};

class Finder {
 public:
  explicit Finder(CliCatalog* c) : c_(c) {}

  // The diskette of a file record (cached by disk and tray).
  const DiskInfo& disk_of(const std::string& no, const std::string& tray) {
    const std::string key = no + '\x01' + tray;
    auto it = disks_.find(key);
    if (it != disks_.end()) return it->second;
    DiskInfo info;
    const char* values[] = {no.c_str(), tray.c_str(), "H", nullptr};
    CatalogFields header;
    if (idx_find(c_->db, cat_handles.idex1, values) == kFoundExact) {
      if (!cli_load(c_, cat_handles.idex1, &header)) {
        std::fprintf(stderr, "korvil-find: the diskette record of disk %s tray %s cannot be read: %s\n", no.c_str(),
                     tray.c_str(), cli_db_error().c_str());
        ++walk.unreadable;
        return disks_.emplace(key, info).first->second;
      }
      info.title = header.disktitle;
      info.volume = header.volumeid;
      if (header.datemo[0])
        info.volume_date = std::string(header.datemo) + "/" + header.dateda + "/" + header.dateyr;
    }
    return disks_.emplace(key, info).first->second;
  }

  // Prints rec as a hit.
  void print_hit(const CatalogFields& rec) {
    ++hits_;
    const bool file = rec.header[0] == '\0';
    const std::string no = rec.diskno, tray = rec.disktray;
    std::string line = no + '\t' + tray + '\t';
    DiskInfo disk;
    if (file) {
      line += std::string(rec.filename) + '\t' + rec.size + '\t' + rec.date + '\t' +
              rec.time + '\t';
      disk = disk_of(no, tray);
    } else {
      line += "\t\t\t\t";
      disk.title = rec.disktitle;
      disk.volume = rec.volumeid;
      if (rec.datemo[0])
        disk.volume_date = std::string(rec.datemo) + "/" + rec.dateda + "/" + rec.dateyr;
    }
    line += disk.title + '\t' + disk.volume + '\t' + disk.volume_date;
    cli_print(cli_utf8(line.c_str()) + '\n');
  }

  // Prints a deep entry as a hit: its path inside the diskette stands in
  // the file column.
  void print_deep_hit(const DeepRecord& r) {
    ++hits_;
    const DiskInfo& disk = disk_of(r[kDeepDiskno], r[kDeepDisktray]);
    const std::string line = r[kDeepDiskno] + '\t' + r[kDeepDisktray] + '\t' + r[kDeepPath] + '\t' + r[kDeepSize] +
                             '\t' + r[kDeepDate] + '\t' + r[kDeepTime] + '\t' + disk.title + '\t' + disk.volume +
                             '\t' + disk.volume_date;
    cli_print(cli_utf8(line.c_str()) + '\n');
  }

  long hits() const { return hits_; }

  CliWalk walk;  // the walk of the search, and the records it could not read

 private:
  CliCatalog* c_;
  std::map<std::string, DiskInfo> disks_;
  long hits_ = 0;
};

// File names: from the pattern's literal start on through Idex4.
int find_files(CliCatalog* c, Finder* f, const std::string& pattern) {
  // As the DOS directory command does, a pattern without an extension part
  // matches any extension: GAME* finds GAME.EXE.
  std::string pat = text_upper(pattern);
  if (pat.find('.') == std::string::npos) pat += ".*";
  const std::string prefix = pat.substr(0, pat.find_first_of("*?"));
  IndexHandle* idx = cat_handles.idex4;
  const char* start[] = {prefix.c_str(), "", nullptr};
  int r = idx_find(c->db, idx, start);
  if (r == kDbFail) return -1;
  for (r = idx_state(idx) == 1 ? kDbOk : kAtEnd; r == kDbOk && cli_output_ok(); r = idx_next(c->db, idx)) {
    CatalogFields rec;
    if (!cli_load_at(c, idx, &rec, &f->walk)) continue;
    if (!text_starts_ci(rec.filename, prefix)) break;  // past the names with this start
    if (rec.rec_type[0] != 'R' && rec.rec_type[0] != 'r') continue;
    // The walk moves Idex4 only; the diskette is looked up on Idex1.
    if (dos_name_matches(pat, text_upper(rec.filename))) f->print_hit(rec);
  }
  return r == kDbFail ? -1 : 0;
}

// Deep entries by name: from the pattern's literal start on through Xdex2.
// 0, -1 a failed read, -2 the companion cannot be opened (told).
int find_deep(CliCatalog* c, Finder* f, const std::string& pattern) {
  DeepDb deep;
  const int open = cli_deep_open(c, kDeepRead, &deep);
  if (open <= 0) return open < 0 ? -2 : 0;
  std::string pat = text_upper(pattern);
  if (pat.find('.') == std::string::npos) pat += ".*";
  const std::string prefix = pat.substr(0, pat.find_first_of("*?"));
  const char* start[] = {prefix.c_str(), "", nullptr};
  int r = idx_find(deep.db, deep.by_name, start);
  DeepRecord rec;
  if (r != kDbFail) {
    for (r = idx_state(deep.by_name) == 1 ? kDbOk : kAtEnd; r == kDbOk; r = idx_next(deep.db, deep.by_name)) {
      if (!deep_read(&deep, deep.by_name, &rec)) continue;
      if (!text_starts_ci(rec[kDeepName].c_str(), prefix)) break;
      if (rec.is_image()) continue;
      if (dos_name_matches(pat, text_upper(rec[kDeepName]))) f->print_deep_hit(rec);
    }
  }
  deep_close(&deep);
  return r == kDbFail ? -1 : 0;
}

// Diskettes (and, for comments, files) by a part of a field, through the
// header index or the whole file.
int find_text(CliCatalog* c, Finder* f, const std::string& field, const std::string& needle) {
  const bool comment = field == "comment";
  IndexHandle* idx = comment ? idx_lookup(c->db, kPhysicalIndexName) : cat_handles.idex8;
  int r;
  if (comment) {
    r = idx_first(c->db, idx);
  } else {
    const char* headers[] = {"H", nullptr};
    r = idx_find(c->db, idx, headers);
    if (r == kDbFail) return -1;
    r = idx_state(idx) == 1 ? kDbOk : kAtEnd;
  }
  for (; r == kDbOk && cli_output_ok(); r = idx_next(c->db, idx)) {
    CatalogFields rec;
    if (!cli_load_at(c, idx, &rec, &f->walk)) continue;
    const bool header = rec.header[0] != '\0';
    if (!comment && !header) break;  // the header records are all together
    const char* text = field == "title" ? rec.disktitle
                       : field == "category" ? rec.disk_cat
                       : field == "subject"  ? rec.disk_sub
                       : header              ? rec.comment1
                                             : rec.comment2;
    if (!text_contains_ci(text, needle)) continue;
    f->print_hit(rec);
  }
  return r == kDbFail ? -1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string field = "filename", data, pattern;
  std::vector<std::string> operands;
  bool help = false;
  bool bad = !cli_parse_options(argc, argv, "korvil-find", {{"field", &field}, {"data", &data}}, &operands, &help);
  if (help) {
    std::fputs(kUsage, stdout);
    return kCliExitOk;
  }
  const bool have_pattern = !operands.empty();
  if (!bad && operands.size() > 1) {
    std::fprintf(stderr, "korvil-find: one PATTERN only ('%s')\n", operands[1].c_str());
    bad = true;
  }
  if (have_pattern) pattern = operands[0];
  static const char* const kFields[] = {"filename", "title", "category", "subject", "comment"};
  bool known = false;
  for (const char* k : kFields) known = known || field == k;
  if (!bad && !known) {
    std::fprintf(stderr, "korvil-find: unknown field '%s'\n", field.c_str());
    bad = true;
  }
  if (!bad && !have_pattern) {
    std::fprintf(stderr, "korvil-find: no PATTERN given\n");
    bad = true;
  }
  if (bad) {
    std::fputs(kUsage, stderr);
    return kCliExitError;
  }
  // The catalogue holds code page 437 text; the command line is UTF-8.
  std::string cp437;
  if (!cp437_from_utf8(pattern, &cp437)) {
    std::fprintf(stderr, "korvil-find: PATTERN holds a character the catalogue's code page 437 does not have\n");
    return kCliExitError;
  }
  pattern = cp437;
  CliCatalog c;
  c.prog = "korvil-find";
  if (int rc = cli_open(&c, data, false); rc != kCliExitOk) return rc;
  Finder finder(&c);
  int r = field == "filename" ? find_files(&c, &finder, pattern) : find_text(&c, &finder, field, pattern);
  if (r == 0 && field == "filename") r = find_deep(&c, &finder, pattern);
  int rc = finder.hits() ? kCliExitOk : kCliExitNone;
  if (r != 0) {
    if (r == -1) std::fprintf(stderr, "korvil-find: reading the catalogue failed: %s\n", cli_db_error().c_str());
    rc = kCliExitError;
  }
  if (cli_report_unreadable(c, finder.walk)) rc = kCliExitError;
  if (cli_end_output(c) != kCliExitOk) rc = kCliExitError;
  if (cli_close(&c) != kCliExitOk) rc = kCliExitError;
  return rc;
}
