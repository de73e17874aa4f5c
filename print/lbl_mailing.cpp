// The mailing label: the disk's identification on a 3-1/2 by 15/16 inch
// address label, six printer lines, from the disk record alone.
#include <cstring>

#include "catalog/cat_schema.h"
#include "print/lbl.h"
#include "print/lbl_out.h"

int lbl::print_mailing(const CatalogFields& f) {
  const ActivePrinterCodes& p = ActivePrinter;
  lbl::begin();
  prn_line_no = 1;
  prn_line_buffer[0] = '\0';
  lbl::send(p.reset);

  // The title: 17 double-width characters, or 34 normal ones between stars.
  if (std::strlen(f.disktitle) < 16) {
    lbl::send({p.wide_on, p.underline_on, p.strike_on});
    lbl::centred_title(f.disktitle, 7, 8);
    lbl::send({p.underline_off, p.strike_off, p.wide_off});
  } else {
    lbl::send({p.underline_on, p.strike_on});
    lbl::framed_title(f.disktitle, "*");
    lbl::send({p.underline_off, p.strike_off});
  }

  lbl::send({p.reset, p.strike_on});
  lbl::text("Disk: %-3s    %-8s    Tray: %3s", f.diskno, f.labeldate, f.disktray);
  lbl::newline();
  lbl::send(p.strike_off);

  lbl::send(p.condensed_on);
  lbl::line("  Category: %15s       Subject: %15s", f.disk_cat, f.disk_sub);
  lbl::send(p.underline_on);
  lbl::line("Bytes used: %15s    Bytes free: %15s", f.used, f.avail);
  lbl::send(p.underline_off);

  if (f.comment1[0] != '\0') {
    lbl::send(p.strike_on);
    lbl::spaces(30 - lbl::half_of(f.comment1));
    lbl::send(f.comment1);
    lbl::newlines(2);
    lbl::send(p.strike_off);
  } else {
    lbl::newlines(2);
  }
  lbl::send(p.condensed_off);
  prn_line_no = 1;
  return lbl::aborted() ? -1 : 0;
}
