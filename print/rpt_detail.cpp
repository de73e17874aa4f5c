// The detail listings: a disk's heading block with the lines of its files,
// for the Reports menu (one disk, or every disk of a tray) and for the
// browser's print-out of the disk on screen.
#include <cstdio>
#include <string>

#include "catalog/cat_schema.h"
#include "db/db.h"
#include "print/prn.h"
#include "print/rpt.h"
#include "print/rpt_out.h"

namespace {

constexpr int kPageWidth = 80;

// The disk whose file records are being listed, kept while the walk reads
// them into its record.
struct DiskKey {
  CatalogFields& f;
  std::string diskno, disktray;
  explicit DiskKey(CatalogFields& rec) : f(rec), diskno(rec.diskno), disktray(rec.disktray) {}
  // Puts the disk back into the key fields of Idex1a, with the file kind.
  void restore() const {
    std::snprintf(f.diskno, sizeof f.diskno, "%s", diskno.c_str());
    std::snprintf(f.disktray, sizeof f.disktray, "%s", disktray.c_str());
    std::snprintf(f.rec_type, sizeof f.rec_type, "%s", kCatRecFile);
  }
};

// Steps to the next entry of Idex1a and reads it when it is another file of
// the same disk: 1, else the file lines are over (an engine failure has
// shown its box).
int next_file(DbHandle* db, IndexHandle* idex1a, const char* const* values, const DiskKey& disk) {
  const int step = idx_next(db, idex1a);
  rpt::check_engine(step);
  if (step != kDbOk) return step;
  disk.restore();
  const int match = idx_match(db, idex1a, values);
  rpt::check_engine(match);
  if (match != 1) return 0;
  return cat_load_record(db, idex1a, &disk.f);
}

void send_reset() { prn_puts(ActivePrinter.reset); }

// Every disk of the tray in f.disktray, in the order of Idex1 (disk number,
// tray): each disk's heading block and files, ended by its form feed. False
// when the tray has no disk.
bool detail_tray(DbHandle* db, IndexHandle* idex1, IndexHandle* idex1a, const char* const* idex1a_values,
                 CatalogFields& f) {
  const std::string tray = f.disktray;
  bool any = false;
  int r = idx_first(db, idex1);
  rpt::check_engine(r);
  while (r == kDbOk) {
    if (cat_load_record(db, idex1, &f) != kDbOk) break;
    if (rpt::begins_with(f.header, kCatHeaderMark) && rpt::same_text(f.disktray, tray.c_str())) {
      any = true;
      rpt::count_record();
      if (rpt_heading(kRptDetail, f) < 0 || rpt_detail_files(db, idex1a, idex1a_values, &f) < 0) break;
      if (prn_check_abort() < 0) break;
    }
    r = idx_next(db, idex1);
    rpt::check_engine(r);
  }
  return any;
}

}  // namespace

int rpt_detail_files(DbHandle* db, IndexHandle* idex1a, const char* const* idex1a_values, CatalogFields* rec) {
  CatalogFields& f = *rec;
  rpt::Out out;
  if (!rpt::begins_with(f.rec_type, kCatRecDetail)) {
    out.newline().send("End of 'DETAIL'").formfeed().send("%s", ActivePrinter.reset);
    return out.result();
  }
  const DiskKey disk(f);
  if (rpt_file_heading(1) < 0) return -1;
  disk.restore();
  const int found = idx_find(db, idex1a, idex1a_values);
  rpt::check_engine(found);
  int r = found == kFoundExact ? cat_load_record(db, idex1a, &f) : 0;
  if (found != kFoundExact) {
    // A detail disk whose file records are all gone: said on the screen,
    // and the page still ends as every disk's does.
    rpt::no_match_notice();
  }
  while (r == kDbOk) {
    rpt::count_record();
    if (rpt_line(kRptDetail, f) < 0) return -1;
    if (prn_check_abort() < 0) return -1;
    r = next_file(db, idex1a, idex1a_values, disk);
  }
  disk.restore();
  out.newline().send("End of 'DETAIL'").formfeed().send("%s", ActivePrinter.reset);
  return out.result();
}

void rpt_detail_listing(DbHandle* db, IndexHandle* idex1a, const char* const* idex1a_values, IndexHandle* idex1,
                        const char* const* idex1_values, int kind, CatalogFields* rec) {
  CatalogFields& f = *rec;
  rpt::reset_counters();
  rpt_kind = kind;
  if (!rpt::start_job()) return;
  prn_show_status_window();
  std::snprintf(f.header, sizeof f.header, "%s", kCatHeaderMark);
  if (f.diskno[0] == '\0') {
    if (!detail_tray(db, idex1, idex1a, idex1a_values, f)) rpt::no_match_notice();
  } else {
    const int found = idx_find(db, idex1, idex1_values);
    rpt::check_engine(found);
    if (found != kFoundExact) {
      rpt::no_match_notice();
    } else if (cat_load_record(db, idex1, &f) == kDbOk) {
      rpt::count_record();
      if (rpt_heading(kRptDetail, f) == 0) rpt_detail_files(db, idex1a, idex1a_values, &f);
    }
  }
  prn_hide_status_window();
  send_reset();
  rpt::end_job();
}

void rpt_disk_listing(DbHandle* db, IndexHandle* idx, const char* const* /*values*/, IndexHandle* idex1a,
                      const char* const* idex1a_values, CatalogFields* rec) {
  CatalogFields& f = *rec;
  rpt::reset_counters();
  prn_line_buffer[0] = '\0';
  rpt_kind = kRptDetail;
  std::snprintf(f.header, sizeof f.header, "%s", kCatHeaderMark);
  const int back = idx_goto_mark(db, idx);
  rpt::check_engine(back);
  if (back != kDbOk) return;
  if (!rpt::start_job()) return;
  prn_show_status_window();
  rpt::count_record();
  rpt::Out out;
  out.print("Disk title-> %s", f.disktitle).rule(kPageWidth, '=');
  if (cat_load_record(db, idx, &f) != kDbOk) {
    rpt::end_job();
    return;
  }
  const DiskKey disk(f);
  out.print("Disk# %3s    Tray # %3s                             Cataloged on %8s", f.diskno, f.disktray,
            f.labeldate);
  out.print("  Category: %-15s                             Subject: %-15s", f.disk_cat, f.disk_sub);
  out.print(" Volume ID: %-15s                          Created on: %2s/%2s/%2s", f.volumeid, f.datemo, f.dateda,
            f.dateyr);
  out.print("Bytes used: %-8s                                 Bytes Free: %-8s", f.used, f.avail);
  out.print("# of Files: %-8s                  Number of Sub-directories: %-8s", f.no_files, f.no_dir);
  out.rule(kPageWidth, '-').print("--> %-55s", f.comment1).rule(kPageWidth, '-');
  if (rpt::begins_with(f.rec_type, kCatRecDetail)) {
    disk.restore();
    const int found = out.result() == 0 ? idx_find(db, idex1a, idex1a_values) : kFoundClosest;
    rpt::check_engine(found);
    if (found == kFoundExact) {
      rpt::count_record();
      int r = cat_load_record(db, idex1a, &f);
      bool ok = r == kDbOk && rpt_file_heading(1) == 0 && rpt_line(kRptDetail, f) == 0;
      while (ok) {
        const int step = idx_next(db, idex1a);
        rpt::check_engine(step);
        if (step != kDbOk) break;
        if (prn_check_abort() < 0) {
          rpt::end_job();
          return;
        }
        disk.restore();
        const int match = idx_match(db, idex1a, idex1a_values);
        rpt::check_engine(match);
        if (match != 1) break;
        rpt::count_record();
        ok = cat_load_record(db, idex1a, &f) == kDbOk && rpt_line(kRptDetail, f) == 0;
      }
    }
    disk.restore();
    out.newline().send("- END of 'DETAIL' -");
  } else {
    out.newline().send("- END of 'SUMMARY' -");
  }
  prn_hide_status_window();
  send_reset();
  rpt::end_job();
}
