// The backup labels: "disk i of N" for each diskette of a backup set, on the
// selected label stock, with the series title, the path, a comment and
// today's date.
#include <cstdlib>
#include <cstring>

#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "print/lbl.h"
#include "print/lbl_out.h"

namespace {

constexpr char kBanner[] = "*    -BACKUP DISK-    *";
constexpr char kDiskOf[] = "DISK %03i of %03i        Date of Backup %s";

void mailing(const CatalogFields& f, int i) {
  const ActivePrinterCodes& p = ActivePrinter;
  lbl::send({p.wide_on, p.underline_on, p.strike_on});
  lbl::send("* -BACKUP DISK- *");
  lbl::newline();
  lbl::send({p.wide_off, p.underline_off, p.strike_off});

  lbl::send(p.condensed_on);
  lbl::line("Disk %-3i of %-3s                     Backed up on %8s", i, f.disktray, today_date);
  lbl::send(p.condensed_off);

  if (std::strlen(f.disktitle) < 16) {
    lbl::send({p.wide_on, p.strike_on});
    lbl::centred_title(f.disktitle, 7, 8);
    lbl::send({p.wide_off, p.strike_off});
  } else {
    lbl::send({p.reset, p.strike_on, p.underline_on});
    lbl::framed_title(f.disktitle, " ");
    lbl::send({p.underline_off, p.strike_off});
  }

  prn_page_no = 0;
  prn_line_no = 0;
  lbl::send({p.condensed_on, p.underline_on, p.strike_on});
  lbl::line("   PATH: %-50.50s", f.comment1);
  lbl::send(p.underline_off);

  lbl::spaces(30 - lbl::half_of(f.comment2));
  lbl::send(f.comment2);
  lbl::send({p.underline_off, p.strike_off, p.condensed_off});
  lbl::newlines(2);
}

void disk_35(const CatalogFields& f, int i, int n) {
  const ActivePrinterCodes& p = ActivePrinter;
  const bool small = lbl::small_print();
  lbl::send({p.condensed_on, p.wide_on, p.underline_on, p.strike_on, kBanner, p.wide_off, p.underline_off,
             p.strike_off});
  lbl::newline();
  lbl::line(kDiskOf, i, n, today_date);
  if (small) {
    lbl::send({p.line_spacing, p.script_on});
  }
  lbl::line("%*c%.45s", 23 - lbl::half_of(f.comment1), ' ', f.comment1);
  lbl::line("%*c%.45s", 23 - lbl::half_of(f.comment2), ' ', f.comment2);
  lbl::line("%s       Disk %03i of %03i", f.disktitle, i, n);
  if (small) lbl::newline();
  lbl::send(p.reset);
  lbl::newline();
  lbl::send({p.wide_on, p.condensed_on, p.underline_on, p.strike_on, kBanner});
  lbl::newline();
  lbl::send({p.wide_off, p.underline_off});
  lbl::line(kDiskOf, i, n, today_date);
  lbl::newlines(small ? 11 : 10);
}

void disk_525(const CatalogFields& f, int i, int n) {
  const ActivePrinterCodes& p = ActivePrinter;
  lbl::send({p.wide_on, p.underline_on, p.strike_on, kBanner, p.underline_off, p.wide_off, p.strike_off});
  lbl::newline();
  lbl::line(kDiskOf, i, n, today_date);
  lbl::line("%*c%s", 22 - lbl::half_of(f.disktitle), ' ', f.disktitle);
  lbl::send(p.strike_off);
  lbl::line("%.45s", f.comment1);
  // Underlining stays on after the comment: the next label's first line
  // switches it on and off again and the final reset clears it.
  lbl::send(p.underline_on);
  lbl::line("%*c%.45s%*c", 23 - lbl::half_of(f.comment2), ' ', f.comment2, 22 - lbl::half_of(f.comment2), ' ');
  lbl::newlines(4);
}

// The number of labels: the decimal value of the "# disks in backup" text,
// 0 when it is empty or not a positive number.
int disk_count(const CatalogFields& f) {
  const long n = std::strtol(f.disktray, nullptr, 10);
  return n > 0 ? static_cast<int>(n) : 0;
}

}  // namespace

int lbl_print_backup(const CatalogFields& form) {
  const int n = disk_count(form);
  if (n == 0) {
    // No labels: no print job at all (not even the resets, which would
    // make a blank page of a PDF).
    rpt::notice("No disks in the backup ... No labels printed .. Press any key");
    return -1;
  }
  if (prn_ready_prompt() == kPrnEscape) return -1;
  if (prn_wait_ready() == -1) return -1;
  lbl::begin();
  prn_page_no = 0;
  prn_line_no = 0;
  lbl::send(ActivePrinter.reset);
  prn_line_buffer[0] = '\0';
  prn_show_status_window();
  for (int i = 1; i <= n && !lbl::aborted(); ++i) {
    // Every label starts a fresh count, so that no form feed falls inside
    // one, whatever its length.
    prn_page_no = 0;
    prn_line_no = 0;
    prn_show_count(i);
    if (label_type == 1)
      disk_35(form, i, n);
    else if (label_type == 2)
      disk_525(form, i, n);
    else
      mailing(form, i);
    // Esc has printed "-Aborted by user-" and ejected the page.
    if (prn_check_abort() == -1) break;
  }
  prn_hide_status_window();
  prn_page_no = 0;
  prn_line_no = 0;
  const int r = lbl::send(ActivePrinter.reset);
  prn_end_job();
  return r;
}
