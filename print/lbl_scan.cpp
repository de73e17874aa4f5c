// The diskette labels made while a diskette is catalogued: the heading from
// the record given, the contents from a fresh listing of fb_path sorted by
// name.
#include <cstdio>
#include <string>

#include "catalog/cat_schema.h"
#include "catalog/fb_dir.h"
#include "print/lbl.h"
#include "print/lbl_out.h"

namespace {

constexpr unsigned kDirectoryOnly = 0x10;

// Where the contents of a label from the drive stop: after this many rows,
// with this notice (null: none).
struct ScanStop {
  int rows;
  const char* notice;
};

constexpr char kNotice35Small[] = "  * *  Contents Exceeds Label Length  * *";
constexpr char kNotice35Other[] = "  * * Contents Exceeds Label Length * *";
constexpr char kNotice525Small[] = "                    * *  Contents Exceeds Label Length  * *";
constexpr char kNotice525Other[] = "                    * * Contents Exceeds Label Length * *";

ScanStop stop_of(const lbl::DiskLayout& layout) {
  const bool small = lbl::small_print();
  if (&layout == &lbl::kLayout35) return small ? ScanStop{22, kNotice35Small} : ScanStop{9, kNotice35Other};
  // The 5-1/4-inch label stops after three rows on the Toshiba as on the
  // Tandy, and says so on both.
  return small ? ScanStop{7, kNotice525Small} : ScanStop{3, kNotice525Other};
}

// A directory is shown with its mark; any other entry (a hidden directory
// too) as name, dot and extension.
void entry_name(const DirEntry* e, char* out, size_t size) {
  if (e->attrib == kDirectoryOnly)
    std::snprintf(out, size, "%s <DR>", e->name);
  else
    std::snprintf(out, size, "%s.%s", e->base, e->ext);
}

int scan_label(const lbl::DiskLayout& layout, const CatalogFields& disk) {
  lbl::begin();
  prn_record_count = 1;
  prn_line_no = 1;
  prn_page_no = 1;
  int n = 1;
  bool ready;
  bool ended = false;  // Esc typed: "-Aborted by user-" and the page ejected
  if (&layout == &lbl::kLayout525) {
    ready = prn_wait_ready() == 0;
    if (ready) {
      lbl::send(ActivePrinter.reset);
      prn_line_buffer[0] = '\0';
      n = lbl_head_525(n, disk);
    }
  } else {
    lbl::send(ActivePrinter.reset);
    ready = prn_wait_ready() == 0;
    if (ready) n = lbl_head_35(n, disk);
  }
  if (ready) {
    // fb_read_dir may write a completed pattern back into fb_path.
    const std::string path = fb_path;
    const char* argv[] = {path.c_str(), "/F"};
    fb_read_dir(2, argv, 0);
    const ScanStop stop = stop_of(layout);
    lbl::Row row;
    int i = 0;
    int rows = 0;
    while (i < fb_entry_count && !lbl::aborted()) {
      if (prn_wait_ready() == -1) {
        lbl::stop();
        break;
      }
      if (prn_check_abort() == -1) {
        ended = true;
        break;
      }
      row.clear();
      prn_page_no = 1;
      prn_line_no = 1;
      for (int c = 0; c < layout.cells && i < fb_entry_count; ++c, ++i) {
        char name[32];
        entry_name(fb_entry_table[i], name, sizeof name);
        row.add(name);
      }
      prn_show_count(prn_record_count++);
      lbl::print_row(layout.scan_row, row);
      ++n;
      if (++rows == stop.rows) {
        lbl::send(stop.notice);
        break;
      }
    }
  } else {
    lbl::stop();
  }
  if (!ended) layout.tail(n);
  prn_hide_status_window();
  const int r = lbl::send(ActivePrinter.reset);
  prn_end_job();
  return r;
}

}  // namespace

int lbl_print_35_scan(const CatalogFields& disk) { return scan_label(lbl::kLayout35, disk); }
int lbl_print_525_scan(const CatalogFields& disk) { return scan_label(lbl::kLayout525, disk); }
