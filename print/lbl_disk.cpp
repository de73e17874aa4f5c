// The diskette labels: the headings and trailers of the 3.5-inch and
// 5-1/4-inch labels and the label of a catalogued disk, whose contents are
// its file records in the order of Idex4.
#include <cstdio>
#include <cstring>

#include "catalog/cat_schema.h"
#include "print/lbl.h"
#include "print/lbl_out.h"

namespace {

const char kScriptOn[] = {27, 'S', 0};  // sent with its NUL: 27, 83, 0
constexpr char kContents35[] = "---------------- CONTENTS -------------------";
constexpr char kContents525[] =
    "--------------------------------- CONTENTS ------------------------------------";
constexpr char kRule35[] = "---------------------------------------------";

// k spaces (none for k below 1), text and 48 spaces, cut to width.
int centred_cut(int k, const char* s, int width) {
  char buf[kPrnLineSize];
  std::snprintf(buf, sizeof buf, "%*s%s%48s", k > 0 ? k : 0, "", s, "");
  return lbl::line("%*.*s", width, width, buf);
}

// The trailer: newlines up to the label's fixed count of lines (while n is
// below pad_to), then condensed off (and script off on a small-print
// printer) and two newlines.
int tail(int n, int pad_to) {
  for (; n < pad_to; ++n) lbl::newline();
  lbl::send(ActivePrinter.condensed_off);
  if (lbl::small_print()) lbl::send(ActivePrinter.script_off);
  lbl::newline();
  return lbl::newline();
}

// The name a file record shows among the contents.
void record_name(const CatalogFields& file, char* out, size_t size) {
  if (lbl::same_text(file.type, "Directory"))
    std::snprintf(out, size, "%s <DR>", file.filename);
  else
    lbl::copy(out, size, file.filename);
}

IndexHandle* name_index(DbHandle* db) {
  if (db == cat_handles.cat_db && cat_handles.idex4) return cat_handles.idex4;
  return idx_lookup(db, "Idex4");
}

// The file records of the saved disk in the order of Idex4, read into rec,
// in rows; stops with the overflow notice when the label is full. Returns n.
int contents(DbHandle* db, const lbl::DiskLayout& layout, const CatalogFields& disk, CatalogFields* rec, int n,
             int* k) {
  IndexHandle* names = name_index(db);
  if (!names) return n;
  const bool small = lbl::small_print();
  const int limit = small ? layout.limit_small : layout.limit_other;
  lbl::Row row;
  row.clear();
  int r = idx_first(db, names);
  while (r == 1) {
    if (cat_load_record(db, names, rec) != 1) return n;
    if (lbl::same_text(rec->diskno, disk.diskno) && lbl::same_text(rec->disktray, disk.disktray) &&
        lbl::same_text(rec->rec_type, kCatRecFile)) {
      char name[32];
      record_name(*rec, name, sizeof name);
      row.add(name);
      prn_show_count((*k)++);
      if (row.count == layout.cells) {
        ++n;
        lbl::print_row(layout.catalogue_row, row);
        row.clear();
        if (n >= limit) {
          lbl::send(small ? layout.notice_small : layout.notice_other);
          return n;
        }
      }
    }
    if (lbl::aborted() || prn_wait_ready() == -1) return n;
    r = idx_next(db, names);
  }
  if (r == kAtEnd && row.count > 0) {
    ++n;
    lbl::print_row(layout.catalogue_row, row);
  }
  return n;
}

}  // namespace

namespace lbl {

// Rows of three or five names. On other printers the catalogue contents stop
// where the drive's do (9 and 3 rows), so that the overflow notice shares the
// trailer's first line and a label has its stock's length: 18 lines (3.5-inch)
// or 9 (5-1/4-inch); on small-print printers 35 and 17.
const DiskLayout kLayout35 = {
    3,
    " %-13s  %-13s  %-13s",
    " %-13s   %-13s   %-13s",
    31,
    16,
    "  * *  Contents Exceeds Label Length  * *",
    "  * * Contents Exceeds Label Length * *",
    lbl_head_35,
    lbl_tail_35,
};
const DiskLayout kLayout525 = {
    5,
    " %-13s   %-13s   %-13s   %-13s   %-13s",
    " %-13s   %-13s   %-13s   %-13s   %-13s",
    14,
    8,
    "                   * *  Contents Exceeds Label Length  * *",
    "                   * * Contents Exceeds Label Length * *",
    lbl_head_525,
    lbl_tail_525,
};

const DiskLayout* disk_layout() {
  if (label_type == 1) return &kLayout35;
  if (label_type == 2) return &kLayout525;
  return nullptr;
}

int print_disk_catalogued(DbHandle* db, IndexHandle* idx, CatalogFields* rec) {
  const DiskLayout* layout = disk_layout();
  begin();
  int k = 1;
  prn_line_no = 1;
  prn_line_buffer[0] = '\0';
  send(ActivePrinter.reset);
  prn_show_count(k++);
  if (db && idx && cat_load_record(db, idx, rec) != 1) {
    // Nothing is printed for a record that cannot be read (the error box
    // has told why); the walk that asked for it ends.
    prn_hide_status_window();
    return -1;
  }
  // The disk as read: its buffers come back after the contents walk has
  // filled them with file records.
  const CatalogFields disk = *rec;
  int n = layout->head(1, disk);
  if (db && begins_with(disk.rec_type, kCatRecDetail)) n = contents(db, *layout, disk, rec, n, &k);
  layout->tail(n);
  *rec = disk;
  copy(rec->header, sizeof rec->header, kCatHeaderMark);
  prn_hide_status_window();
  prn_line_no = 1;
  return send(ActivePrinter.reset);
}

}  // namespace lbl

int lbl_print_catalogued(DbHandle* db, IndexHandle* idx, CatalogFields* rec) {
  if (!lbl::disk_layout()) return lbl::print_mailing(*rec);
  return lbl::print_disk_catalogued(db, idx, rec);
}

int lbl_head_35(int n, const CatalogFields& f) {
  const ActivePrinterCodes& p = ActivePrinter;
  const bool small = lbl::small_print();
  prn_show_status_window();
  lbl::send({p.reset, p.condensed_on});
  if (std::strlen(f.disktitle) < 16) {
    lbl::send({p.wide_on, p.underline_on, p.strike_on});
    lbl::centred_title(f.disktitle, 10, 10);
    ++n;
    lbl::send({p.wide_off, p.strike_off, p.underline_off});
  } else {
    lbl::send({p.strike_on, p.underline_on});
    lbl::send(" ");
    centred_cut(22 - lbl::half_of(f.disktitle), f.disktitle, 45);
    ++n;
    lbl::send({p.underline_off, p.strike_off});
  }
  if (small) {
    lbl::send({p.line_spacing, kScriptOn});
  }
  lbl::line("%-3s <-DISK #       %8s       TRAY #->%3s", f.diskno, f.labeldate, f.disktray);
  lbl::line("Cat: %-15s     Sub: %15s", f.disk_cat, f.disk_sub);
  lbl::line("<VOL> %-8s  Used: %-8s Free: %-8s", f.volumeid, f.used, f.avail);
  n += 3;
  if (small) {
    lbl::line("%s", kRule35);
    ++n;
  }
  centred_cut(22 - lbl::half_of(f.comment1), f.comment1, 45);
  ++n;
  if (small) {
    lbl::line("%-30s   DISK NO. %3s", f.disktitle, f.diskno);
    ++n;
  }
  lbl::line("%s", kContents35);
  return n + 1;
}

int lbl_head_525(int n, const CatalogFields& f) {
  const ActivePrinterCodes& p = ActivePrinter;
  const bool small = lbl::small_print();
  const int half = lbl::half_of(f.disktitle);
  prn_show_status_window();
  lbl::send({p.reset, p.condensed_on});
  if (std::strlen(f.disktitle) < 16) {
    lbl::send({p.underline_on, p.strike_on});
    lbl::text("%-3s <-DISK #", f.diskno);
    lbl::send(p.wide_on);
    lbl::text("%*c%s%*c", 14 - half, ' ', f.disktitle, (12 - half) | 1, ' ');
    lbl::send(p.wide_off);
    lbl::line("TRAY #->%3s", f.disktray);
    lbl::send({p.strike_off, p.underline_off});
  } else {
    lbl::send({p.strike_on, p.underline_on});
    lbl::line("%-3s <-DISK # %*c %s %*c TRAY #->%3s", f.diskno, 25 - half, ' ', f.disktitle, (24 - half) | 1, ' ',
              f.disktray);
    lbl::send({p.underline_off, p.strike_off});
  }
  ++n;
  if (small) {
    lbl::send({kScriptOn, p.line_spacing});
  }
  lbl::line(" %-15s <-CATEGORY         %8s         SUBJECT-> %15s", f.disk_cat, f.labeldate, f.disk_sub);
  lbl::line("<VOL> %-8s          Bytes Used: %-8s          Bytes Available: %-8s", f.volumeid, f.used, f.avail);
  n += 2;
  if (small) {
    lbl::line("FILES: %-3s <---------------------------------------------> SUB-DIRECTORIES: %3s", f.no_files,
              f.no_dir);
    ++n;
  }
  centred_cut(38 - lbl::half_of(f.comment1), f.comment1, 79);
  ++n;
  if (small) {
    lbl::line("%s", kContents525);
    ++n;
  }
  return n;
}

int lbl_tail_35(int n) { return tail(n, lbl::small_print() ? 34 : 17); }
int lbl_tail_525(int n) { return tail(n, lbl::small_print() ? 16 : 8); }
