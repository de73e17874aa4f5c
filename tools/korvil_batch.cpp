// korvil-batch [--detail] [--deep] [--disk N] [--tray T] [--title T] [--category C]
// [--subject S] [--comment C] [--data DIR] IMAGE|DIR...: catalogues diskette
// images (FAT file systems in files) the way the program's ADD mode stores a
// diskette: one header record, and in detail one file record per directory
// entry of the root. Disk numbers run on from the highest in the catalogue
// (or from --disk), never above 999 and never onto a disk and tray pair
// already catalogued; the label comment is the image's file name unless
// --comment gives one. An image whose volume label and files match a
// diskette already catalogued is reported and skipped; one whose directory
// cannot be read is reported and the batch goes on. Files whose cluster
// chains are damaged are named, and their diskette is still catalogued.
// --deep also reads every sub-directory and archive of each image into the
// companion database, with the image's path and SHA-256.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalog/cat_scan.h"
#include "catalog/cat_state.h"
#include "catalog/fb_dir.h"
#include "platform/cp437.h"
#include "platform/dos_dir.h"
#include "platform/dos_path.h"
#include "platform/fat_check.h"
#include "tools/cli_catalog.h"
#include "tools/cli_deep.h"
#include "tools/cli_options.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: korvil-batch [--detail] [--deep] [--disk N] [--tray T] [--title T] [--category C]\n"
    "                    [--subject S] [--comment C] [--data DIR] IMAGE|DIR...\n"
    "Catalogues diskette images (FAT12/16/32 file systems in files) as Korvil's\n"
    "Catalog a Diskette stores them: a summary, or with --detail one record per\n"
    "file; with --deep (which implies --detail) also every file and directory\n"
    "below the root and inside archives, and the image's path and SHA-256, in\n"
    "the deep catalogue KORVILX.DB beside the catalogue. A DIR stands for every\n"
    ".img, .ima, .dsk, .vfd and .flp file below it, in name order. Disk numbers\n"
    "follow the highest in the catalogue unless --disk gives the first; a number\n"
    "whose disk and tray are catalogued already is skipped (with a message), and\n"
    "past 999 the lowest free number is taken. The tray is 1 unless --tray gives\n"
    "it; the label comment is the image's file name unless --comment gives one.\n"
    "Images already catalogued (same volume label and files) are skipped. Files\n"
    "whose cluster chains are damaged (cut short by the image's end, looping, out\n"
    "of range, running into a free cluster) are named; their diskette is still\n"
    "catalogued. Exit status: 0 all catalogued or skipped as duplicates, 1 some\n"
    "images (or records of the catalogue, or with --deep some of their archives\n"
    "or directories) could not be read or hold damaged files, 2 error.\n";

constexpr char kImageDrive = 'A';
constexpr const char* kImageFilter = "A:\\*.*";

struct Options {
  bool detail = false;
  bool deep = false;
  std::string disk, tray = "1", title, category, subject, comment, data;
  std::vector<std::string> inputs;
};

// Copies text into a field, cut to the field's width.
template <size_t N>
void set(char (&field)[N], const std::string& text) {
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

bool is_image_name(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const char* const kExts[] = {".img", ".ima", ".dsk", ".vfd", ".flp"};
  for (const char* e : kExts)
    if (ext == e) return true;
  return false;
}

// The images to catalogue, in the order given; a directory's in name order.
// A directory that cannot be read or holds no image is told on standard
// error and makes *skipped true.
std::vector<fs::path> expand(const std::vector<std::string>& inputs, bool* skipped) {
  std::vector<fs::path> out;
  for (const std::string& in : inputs) {
    std::error_code ec;
    if (fs::is_directory(in, ec)) {
      std::vector<fs::path> found;
      fs::recursive_directory_iterator it(in, ec), end;
      for (; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && is_image_name(it->path())) found.push_back(it->path());
      if (ec) {
        std::fprintf(stderr, "korvil-batch: %s: cannot be read: %s\n", in.c_str(), ec.message().c_str());
        *skipped = true;
      } else if (found.empty()) {
        std::fprintf(stderr, "korvil-batch: %s: no diskette images (.img, .ima, .dsk, .vfd, .flp) below it\n",
                     in.c_str());
        *skipped = true;
      }
      std::sort(found.begin(), found.end());
      out.insert(out.end(), found.begin(), found.end());
    } else {
      out.push_back(in);
    }
  }
  return out;
}

// Why an image's directory could not be read, in the words of a disk image.
std::string image_fault(int rc) {
  switch (rc) {
    case kDosNotReady: return "cannot be read";
    case kDosUnknownMedia: return "holds no FAT file system";
    case kDosDataError: return "is damaged (its directory's cluster chain is broken)";
    case kDosSectorNotFound: return "is cut short (the file system runs past its end)";
    default: return "cannot be read as a FAT diskette image";
  }
}

// A file record's identity as the catalogue stores it (name, size, date, time).
std::string entry_key(const CatalogFields& r) {
  return std::string(r.filename) + '\t' + r.size + '\t' + r.date + '\t' + r.time;
}

// What identifies a diskette for the duplicate check: its volume label with
// its date and its file list (for a summary entry the counts and bytes used
// stand for the list).
std::string summary_key(const CatalogFields& r) {
  return std::string(r.volumeid) + '\t' + r.datemo + r.dateda + r.dateyr + '\t' +
         r.no_files + '\t' + r.no_dir + '\t' + r.used;
}
std::string detail_key(const std::string& volume, std::vector<std::string> files) {
  std::sort(files.begin(), files.end());
  std::string key = volume;
  for (const std::string& f : files) key += '\n' + f;
  return key;
}

class Batch {
 public:
  Batch(CliCatalog* c, const Options& o, DeepDb* deep) : c_(c), o_(o), deep_(deep) {}
  // True when a deep reading met a damaged or unreadable archive or directory.
  bool deep_trouble() const { return deep_trouble_; }

  // Reads what is catalogued already: the highest disk number and the keys
  // of the duplicate check. false on an engine error.
  bool survey() {
    IndexHandle* idx1a = cat_handles.idex1a;
    std::string disk;
    std::vector<std::string> files;
    // Header and file records of a diskette lie together in Idex1a.
    auto finish = [&] {
      if (!disk.empty() && !files.empty()) detail_keys_.insert(detail_key(volumes_[disk], files));
      files.clear();
    };
    int r = idx_first(c_->db, idx1a);
    for (; r == kDbOk; r = idx_next(c_->db, idx1a)) {
      CatalogFields rec;
      if (!cli_load_at(c_, idx1a, &rec, &walk_)) continue;
      const std::string d = std::string(rec.diskno) + '\t' + rec.disktray;
      if (d != disk) {
        finish();
        disk = d;
      }
      if (rec.header[0]) {
        next_disk_ = std::max(next_disk_, std::atol(rec.diskno) + 1);
        used_.insert({std::atol(rec.diskno), std::atol(rec.disktray)});
        volumes_[d] = rec.volumeid;
        if (rec.rec_type[0] != 'D') summary_keys_.insert(summary_key(rec));
      } else if (rec.rec_type[0] == 'R') {
        files.push_back(entry_key(rec));
      }
    }
    finish();
    if (!o_.disk.empty()) next_disk_ = std::atol(o_.disk.c_str());
    return r != kDbFail;
  }
  // True when the survey met records it could not read (told already).
  bool survey_incomplete() const { return walk_.unreadable > 0; }

  // Catalogues one image: 0 stored, 1 skipped as a duplicate, 2 unreadable
  // or no disk number free, -1 the catalogue could not be written. *note
  // tells why the image got another disk number than the next one.
  // damage() then names the entries whose cluster chains are damaged.
  int one(const fs::path& image, std::string* what, std::string* note) {
    damage_.clear();
    std::error_code ec;
    if (!fs::exists(image, ec)) {
      *what = "no such file";
      return 2;
    }
    dos_map_drive(kImageDrive, fs::absolute(image, ec).string());
    // The entries first: an image whose directory cannot be read is not
    // catalogued at all.
    std::vector<DosFind> entries;
    DosFind f;
    int rc = dos_find_first(kImageFilter, kDosAttrAll, &f);
    for (; rc == kDosOk; rc = dos_find_next(&f)) entries.push_back(f);
    if (rc != kDosNoMoreFiles && rc != kDosFileNotFound) {
      *what = image_fault(rc);
      return 2;
    }
    // The chains before the comparison with the catalogue: a cut copy of a
    // diskette lists the same directory as the whole one.
    if (int crc = check_chains(entries.size())) {
      *what = image_fault(crc);
      return 2;
    }
    CatalogFields rec;
    cat_clear_record(&rec);
    std::snprintf(fb_path, sizeof fb_path, "%s", kImageFilter);
    cat_scan_summary(&rec);
    std::vector<std::string> files;
    CatalogFields header = rec;
    for (const DosFind& e : entries) {
      cat_scan_entry(e, &rec);
      files.push_back(entry_key(rec));
    }
    rec = header;
    const std::string skey = summary_key(rec), dkey = detail_key(rec.volumeid, files);
    if (summary_keys_.count(skey) || detail_keys_.count(dkey)) {
      *what = "already catalogued (volume " + std::string(rec.volumeid) + "), skipped";
      return 1;
    }
    // The deep reading before anything is stored, so that an image whose
    // root cannot be read is not catalogued at all.
    CliDeepImage deep;
    if (deep_) {
      if (int drc = cli_deep_read(fs::absolute(image, ec).string(), &deep); drc != 0) {
        *what = image_fault(drc);
        return 2;
      }
      for (const std::string& n : deep.scan.notes) std::fprintf(stderr, "korvil-batch: %s: %s\n", image.c_str(), cli_utf8(n.c_str()).c_str());
      if (deep.image_failed)
        std::fprintf(stderr, "korvil-batch: %s: its SHA-256 cannot be taken (%s); no image entry\n", image.c_str(),
                     deep.why.c_str());
      if (deep.scan.damaged || deep.image_failed) deep_trouble_ = true;
    }

    const long number = free_disk(next_disk_);
    if (number < 0) {
      *what = "no free disk number for tray " + o_.tray + " (disks " + std::to_string(kFirstDisk) + " to " +
              std::to_string(kLastDisk) + " are all catalogued); nothing of it was stored";
      return 2;
    }
    if (number != next_disk_) {
      const std::string wanted = next_disk_ > kLastDisk ? "disk numbers end at " + std::to_string(kLastDisk)
                                 : "disk " + std::to_string(next_disk_) + " tray " + o_.tray + " is catalogued already";
      *note = wanted + "; stored as disk " + std::to_string(number) + " instead";
    }
    const std::string no = std::to_string(number);
    set(rec.diskno, no);
    set(rec.disktray, o_.tray);
    set(rec.disktitle, o_.title);
    set(rec.disk_cat, o_.category);
    set(rec.disk_sub, o_.subject);
    set(rec.comment1, o_.comment.empty() ? image.filename().string() : o_.comment);
    set(rec.labeldate, today_date);
    set(rec.header, "H");
    set(rec.rec_type, o_.detail ? "D" : "S");
    // The header and every file record are one unit: stored whole or, after
    // a failed call (or a kill: the next open undoes it), not at all.
    if (db_begin() != kDbOk || !cat_write_record(c_->db, &rec)) return undone();
    *what = "disk " + no + " tray " + o_.tray + ", volume " + rec.volumeid + ", " + rec.no_files +
            " files, " + rec.no_dir + " sub-directories";
    if (o_.detail) {
      // The file records carry the disk and tray only, as in ADD mode.
      for (char* field : {rec.disktitle, rec.disk_cat, rec.disk_sub, rec.datemo, rec.dateda, rec.dateyr,
                          rec.volumeid, rec.no_files, rec.no_dir, rec.used, rec.avail, rec.labeldate, rec.header,
                          rec.comment1})
        field[0] = '\0';
      set(rec.rec_type, "R");
      for (const DosFind& e : entries) {
        cat_scan_entry(e, &rec);
        if (!cat_write_record(c_->db, &rec)) return undone();
      }
      *what += ", " + std::to_string(entries.size()) + " file records";
    }
    if (deep_) {
      if (deep_store(deep_, no.c_str(), o_.tray.c_str(), deep.scan.entries, deep.have_image ? &deep.image : nullptr) != 0)
        return undone();
      *what += ", " + std::to_string(deep.scan.entries.size()) + " deep entries";
    }
    if (db_commit() != kDbOk) return -1;
    next_disk_ = number + 1;
    used_.insert({number, std::atol(o_.tray.c_str())});
    summary_keys_.insert(skey);
    detail_keys_.insert(dkey);
    return 0;
  }

  const std::vector<std::string>& damage() const { return damage_; }

 private:
  // "NAME.EXT: why" for every damaged entry of the image's root: 0, or the
  // DOS error that kept the root from being read again.
  int check_chains(size_t entries) {
    damage_.clear();
    std::vector<FatChainReport> found(std::max<size_t>(entries, 1));
    int damaged = 0;
    if (int rc = fat_check_chains(kImageFilter, found.data(), static_cast<int>(found.size()), &damaged)) return rc;
    for (int i = 0; i < damaged && i < static_cast<int>(found.size()); ++i)
      damage_.push_back(std::string(found[static_cast<size_t>(i)].name) + ": " +
                        fat_chain_fault_text(found[static_cast<size_t>(i)].fault));
    return 0;
  }

  // Disk numbers the batch gives: three digits, as the form's field takes.
  static constexpr long kFirstDisk = 1;
  static constexpr long kLastDisk = 999;

  // The disk number an image is stored under: the first from `from` on
  // whose pair with the tray is not catalogued yet, else (past 999) the
  // lowest free one; -1 when every number of the tray is taken. Pairs are
  // compared by value, so disk "01" is disk 1.
  long free_disk(long from) const {
    const long tray = std::atol(o_.tray.c_str());
    for (long n = from; n <= kLastDisk; ++n)
      if (!used_.count({n, tray})) return n;
    for (long n = kFirstDisk; n < from && n <= kLastDisk; ++n)
      if (!used_.count({n, tray})) return n;
    return -1;
  }

  CliCatalog* c_;
  const Options& o_;
  long next_disk_ = kFirstDisk;
  std::set<std::pair<long, long>> used_;  // disk and tray of every header record
  CliWalk walk_;                          // the survey's walk

  // After a failed call inside the unit: it is undone (db_errno kept).
  static int undone() {
    const int code = db_errno;
    db_rollback();
    db_errno = code;
    return -1;
  }
  DeepDb* deep_;
  bool deep_trouble_ = false;
  std::map<std::string, std::string> volumes_;
  std::set<std::string> summary_keys_, detail_keys_;
  std::vector<std::string> damage_;
};

// Ctrl-C, a hang-up or a kill only ask the batch to stop: it ends after the
// image in hand, so the catalogue is closed with its index complete. A reader
// of standard output that goes away (korvil-batch ... | head) costs only the
// report lines; the images are still catalogued.
volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void ask_to_stop(int sig) { g_stop_signal = sig; }

void install_stop_handlers() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, ask_to_stop);
  std::signal(SIGPIPE, SIG_IGN);
}

void progress(size_t done, size_t total, const std::string& name) {
  constexpr int kWidth = 30;
  const int filled = total ? static_cast<int>(done * kWidth / total) : kWidth;
  std::fprintf(stderr, "\r[%.*s%.*s] %zu/%zu %-30.30s", filled, "##############################", kWidth - filled,
               "..............................", done, total, name.c_str());
  std::fflush(stderr);
}

bool parse(int argc, char** argv, Options* o, bool* help) {
  const std::vector<CliOption> options = {
      {"disk", &o->disk},         {"tray", &o->tray},       {"title", &o->title},
      {"category", &o->category}, {"subject", &o->subject}, {"comment", &o->comment},
      {"data", &o->data},         {"detail", nullptr, &o->detail}, {"deep", nullptr, &o->deep},
  };
  if (!cli_parse_options(argc, argv, "korvil-batch", options, &o->inputs, help)) return false;
  if (*help) return true;
  // A deep cataloguing is a detail one with more.
  if (o->deep) o->detail = true;
  auto digits = [](const std::string& s, size_t most) {
    return !s.empty() && s.size() <= most && s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!o->disk.empty() && !digits(o->disk, 3)) {
    std::fprintf(stderr, "korvil-batch: --disk takes a number of up to 3 digits\n");
    return false;
  }
  if (!digits(o->tray, 3)) {
    std::fprintf(stderr, "korvil-batch: --tray takes a number of up to 3 digits\n");
    return false;
  }
  // The catalogue holds code page 437 text; the command line is UTF-8.
  const std::pair<const char*, std::string*> texts[] = {
      {"title", &o->title}, {"category", &o->category}, {"subject", &o->subject}, {"comment", &o->comment}};
  for (const auto& [name, text] : texts) {
    std::string cp437;
    if (!cp437_from_utf8(*text, &cp437)) {
      std::fprintf(stderr, "korvil-batch: --%s holds a character the catalogue's code page 437 does not have\n", name);
      return false;
    }
    *text = cp437;
  }
  if (o->inputs.empty()) {
    std::fprintf(stderr, "korvil-batch: no IMAGE or DIR given\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool help = false;
  if (!parse(argc, argv, &o, &help)) {
    std::fputs(kUsage, stderr);
    return kCliExitError;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return kCliExitOk;
  }
  const std::time_t now = std::time(nullptr);
  std::strftime(today_date, sizeof today_date, "%m/%d/%y", std::localtime(&now));

  install_stop_handlers();
  CliCatalog c;
  c.prog = "korvil-batch";
  if (int rc = cli_open(&c, o.data, true, true); rc != kCliExitOk) return rc;
  DeepDb deep;
  if (o.deep && cli_deep_open(&c, kDeepCreate, &deep) != 1) {
    cli_close(&c);
    return kCliExitError;
  }
  Batch batch(&c, o, o.deep ? &deep : nullptr);
  if (!batch.survey()) {
    std::fprintf(stderr, "korvil-batch: reading the catalogue failed: %s\n", cli_db_error().c_str());
    deep_close(&deep);
    cli_close(&c);
    return kCliExitError;
  }
  // A record that cannot be read may hide a disk number in use.
  bool skipped = batch.survey_incomplete();
  const std::vector<fs::path> images = expand(o.inputs, &skipped);
  // On a terminal a bar shows the progress; piped, each image gets its line.
  const bool bar = isatty(STDOUT_FILENO) && isatty(STDERR_FILENO);
  int rc = skipped ? kCliExitNone : kCliExitOk;
  size_t done = 0;
  for (const fs::path& image : images) {
    if (g_stop_signal) break;
    if (bar) progress(done, images.size(), image.filename().string());
    std::string what, note;
    const int r = batch.one(image, &what, &note);
    ++done;
    if (!batch.damage().empty()) {
      if (bar) std::fputc('\n', stderr);
      for (const std::string& d : batch.damage())
        std::fprintf(stderr, "korvil-batch: %s: damaged file %s\n", image.c_str(), cli_utf8(d.c_str()).c_str());
      rc = std::max(rc, kCliExitNone);
    }
    if (r == 0 && !note.empty()) {
      if (bar) std::fputc('\n', stderr);
      std::fprintf(stderr, "korvil-batch: %s: %s\n", image.c_str(), note.c_str());
    }
    if (r == -1) {
      if (bar) std::fputc('\n', stderr);
      std::fprintf(stderr, "korvil-batch: %s: writing the catalogue failed: %s; nothing of %s was stored\n",
                   image.c_str(), cli_db_error().c_str(), image.filename().c_str());
      rc = kCliExitError;
      break;
    }
    if (r == 2) {
      if (bar) std::fputc('\n', stderr);
      std::fprintf(stderr, "korvil-batch: %s: %s\n", image.c_str(), what.c_str());
      rc = kCliExitNone;
      continue;
    }
    if (cli_output_ok() && (!bar || r == 1)) {
      if (bar) std::fputc('\n', stderr);
      cli_print(cli_utf8((image.string() + ": " + what).c_str()) + "\n", true);
    }
  }
  if (bar) {
    progress(done, images.size(), "");
    std::fputc('\n', stderr);
  }
  if (batch.deep_trouble() && rc == kCliExitOk) rc = kCliExitNone;
  if (cli_end_output(c, true, "the images were catalogued all the same") != kCliExitOk) rc = kCliExitError;
  if (cli_deep_close(&c, &deep) != 0) rc = kCliExitError;
  if (cli_close(&c) != kCliExitOk) rc = kCliExitError;
  if (g_stop_signal) {
    std::fprintf(stderr, "korvil-batch: stopped by signal %d after %zu of %zu images; the catalogue is closed intact\n",
                 static_cast<int>(g_stop_signal), done, images.size());
    return 128 + g_stop_signal;
  }
  return rc;
}
