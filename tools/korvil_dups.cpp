// korvil-dups [--data DIR]: lists the files that stand on more than one
// diskette (the same name, size, date and time), each with its disks and
// trays, then the diskettes whose whole file lists are the same, then the
// diskettes catalogued from identical images (the same SHA-256 in the
// companion database). Read-only. Exit status 0 when duplicates were found,
// 1 when there are none, 2 when a record could not be read or the output
// could not be written.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "platform/text_util.h"
#include "tools/cli_catalog.h"
#include "tools/cli_deep.h"
#include "tools/cli_options.h"

namespace {

const char kUsage[] =
    "usage: korvil-dups [--data DIR]\n"
    "Lists files catalogued on more than one diskette (same name, size, date and\n"
    "time) with their disks and trays, then diskettes with the same file list,\n"
    "then diskettes catalogued from identical images (the same SHA-256).\n"
    "Exit status: 0 duplicates found, 1 none, 2 error (a record that could not be\n"
    "read, output that could not be written).\n";

std::string disk_name(const std::string& no, const std::string& tray) { return "disk " + no + " tray " + tray; }

void print(const std::string& text) { cli_print(cli_utf8(text.c_str()) + "\n"); }

struct Entry {
  std::string size, date, time, disk;  // disk: "no\ttray"
  bool operator<(const Entry& o) const {
    return std::tie(size, date, time, disk) < std::tie(o.size, o.date, o.time, o.disk);
  }
};

// One file name's records (consecutive in Idex4): the groups with the same
// size, date and time found on two diskettes or more.
long report_name(const std::string& name, std::vector<Entry>* entries) {
  std::sort(entries->begin(), entries->end());
  long groups = 0;
  for (size_t i = 0; i < entries->size();) {
    size_t j = i;
    std::set<std::string> disks;
    while (j < entries->size() && (*entries)[j].size == (*entries)[i].size && (*entries)[j].date == (*entries)[i].date &&
           (*entries)[j].time == (*entries)[i].time)
      disks.insert((*entries)[j++].disk);
    if (disks.size() > 1) {
      ++groups;
      const Entry& e = (*entries)[i];
      print(name + "  " + e.size + "  " + e.date + "  " + e.time);
      for (const std::string& d : disks) {
        const size_t tab = d.find('\t');
        print("    " + disk_name(d.substr(0, tab), d.substr(tab + 1)));
      }
    }
    i = j;
  }
  entries->clear();
  return groups;
}

// 64-bit FNV-1a over a diskette's sorted file list.
uint64_t fingerprint(std::vector<std::string>* files) {
  std::sort(files->begin(), files->end());
  uint64_t h = 1469598103934665603ull;
  for (const std::string& f : *files) {
    for (char ch : f) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;
  }
  return h;
}

// Diskettes whose images have the same SHA-256: the groups found, or -1.
long report_images(CliCatalog* c, bool after_others) {
  DeepDb deep;
  const int open = cli_deep_open(c, kDeepRead, &deep);
  if (open <= 0) return open;
  std::map<std::string, std::vector<std::string>> by_hash;
  DeepRecord rec;
  int r = idx_first(deep.db, deep.by_disk);
  for (; r == kDbOk; r = idx_next(deep.db, deep.by_disk)) {
    if (!deep_read(&deep, deep.by_disk, &rec) || !rec.is_image() || rec[kDeepSha256].empty()) continue;
    by_hash[rec[kDeepSha256]].push_back(disk_name(rec[kDeepDiskno], rec[kDeepDisktray]) + " (" + rec[kDeepPath] + ")");
  }
  deep_close(&deep);
  if (r == kDbFail) return -1;
  long groups = 0;
  for (const auto& [hash, disks] : by_hash) {
    if (disks.size() < 2) continue;
    if (!groups) print(after_others ? "\nDiskettes from identical images:" : "Diskettes from identical images:");
    ++groups;
    // The image paths are Linux names, printed as they are.
    std::string line = "  SHA-256 " + hash + ":\n";
    for (const std::string& d : disks) line += "    " + d + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return groups;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data;
  std::vector<std::string> operands;
  bool help = false;
  bool bad = !cli_parse_options(argc, argv, "korvil-dups", {{"data", &data}}, &operands, &help);
  if (help) {
    std::fputs(kUsage, stdout);
    return kCliExitOk;
  }
  if (!bad && !operands.empty()) {
    std::fprintf(stderr, "korvil-dups: unknown argument '%s'\n", operands[0].c_str());
    bad = true;
  }
  if (bad) {
    std::fputs(kUsage, stderr);
    return kCliExitError;
  }
  CliCatalog c;
  c.prog = "korvil-dups";
  if (int rc = cli_open(&c, data, false); rc != kCliExitOk) return rc;

  // Files: Idex4 keeps each name's records together.
  long file_groups = 0;
  std::string name;
  std::vector<Entry> entries;
  IndexHandle* idx4 = cat_handles.idex4;
  CliWalk files_walk, disks_walk;
  int r = idx_first(c.db, idx4);
  for (; r == kDbOk && cli_output_ok(); r = idx_next(c.db, idx4)) {
    CatalogFields rec;
    if (!cli_load_at(&c, idx4, &rec, &files_walk) || rec.header[0] || !rec.filename[0]) continue;
    if (!text_equal_ci(rec.filename, name.c_str())) {
      file_groups += report_name(name, &entries);
      name = rec.filename;
    }
    entries.push_back({rec.size, rec.date, rec.time,
                       std::string(rec.diskno) + '\t' + rec.disktray});
  }
  file_groups += report_name(name, &entries);

  // Diskettes: Idex1a keeps each diskette's file records together.
  long disk_groups = 0;
  if (r != kDbFail) {
    std::map<std::pair<uint64_t, size_t>, std::vector<std::string>> by_list;
    std::string disk;
    std::vector<std::string> files;
    auto finish = [&] {
      if (!files.empty()) by_list[{fingerprint(&files), files.size()}].push_back(disk);
      files.clear();
    };
    IndexHandle* idx1a = cat_handles.idex1a;
    for (r = idx_first(c.db, idx1a); r == kDbOk; r = idx_next(c.db, idx1a)) {
      CatalogFields rec;
      if (!cli_load_at(&c, idx1a, &rec, &disks_walk) || rec.header[0]) continue;
      const std::string d = std::string(rec.diskno) + '\t' + rec.disktray;
      if (d != disk) {
        finish();
        disk = d;
      }
      files.push_back(std::string(rec.filename) + '\t' + rec.size + '\t' + rec.date + '\t' +
                      rec.time);
    }
    finish();
    bool heading = false;
    for (const auto& [key, disks] : by_list) {
      if (disks.size() < 2) continue;
      if (!heading) {
        print(file_groups ? "\nDiskettes with the same files:" : "Diskettes with the same files:");
        heading = true;
      }
      ++disk_groups;
      std::string line = "  " + std::to_string(key.second) + " files:";
      for (const std::string& d : disks) {
        const size_t tab = d.find('\t');
        line += "  " + disk_name(d.substr(0, tab), d.substr(tab + 1));
      }
      print(line);
    }
  }
  long image_groups = 0;
  if (r != kDbFail) {
    image_groups = report_images(&c, file_groups || disk_groups);
    if (image_groups < 0) r = kDbFail;
  }
  int rc = file_groups || disk_groups || image_groups > 0 ? kCliExitOk : kCliExitNone;
  if (r == kDbFail) {
    std::fprintf(stderr, "korvil-dups: reading the catalogue failed: %s\n", cli_db_error().c_str());
    rc = kCliExitError;
  }
  // Both walks pass every record: a damaged one is told by each, counted once.
  if (cli_report_unreadable(c, files_walk.unreadable >= disks_walk.unreadable ? files_walk : disks_walk))
    rc = kCliExitError;
  if (cli_end_output(c) != kCliExitOk) rc = kCliExitError;
  if (cli_close(&c) != kCliExitOk) rc = kCliExitError;
  return rc;
}
