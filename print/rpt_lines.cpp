// The report layouts: the page heading of each kind, the file-listing column
// heading, and the line of one disk or one file with its comment wrapped.
#include <cstring>

#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "print/prn.h"
#include "print/rpt.h"
#include "print/rpt_out.h"

int rpt_kind = kRptDisks;
char rpt_title[81];
char rpt_criteria[81];

namespace {

constexpr int kPageWidth = 80;
// A detail file line holds 46 characters of comment, a filename line 35;
// the rest goes on a continuation line under the first part.
constexpr int kDetailComment = 46;
constexpr int kDetailIndent = 34;
constexpr int kFileComment = 35;
constexpr int kFileIndent = 45;

// The disk's heading block of the detail listing, after the title.
void detail_heading(rpt::Out& out, const CatalogFields& f) {
  out.send("%s", today_date).spaces(60).send("Page ").send("%d", prn_page_no).newline();
  out.rule(kPageWidth, '=');
  out.print("Disk title-> %s", f.disktitle);
  out.print("  Disk #: %-3s     Tray: %-3s                        Cataloged on: %9s", f.diskno, f.disktray,
            f.labeldate);
  out.print("Category: %-15s                               Subject: %-15s", f.disk_cat, f.disk_sub);
  out.spaces(28, '-').send(" Diskette Statistics ").rule(30, '-');
  out.print("Volume Label: %-15s                        Created on: %2s/%2s/%2s", f.volumeid, f.datemo, f.dateda,
            f.dateyr);
  out.print("  Bytes used: %-8s                                     Free: %-8s", f.used, f.avail);
  out.print("  # of Files: %-8s                          Sub-directories: %-8s", f.no_files, f.no_dir);
  out.rule(kPageWidth, '=');
  out.print("  --> %-55s <--", f.comment1);
  out.rule(kPageWidth, '-');
}

// The date, the selection and the page of the one-line listings.
void listing_heading(rpt::Out& out, const char* columns, const char* dashes) {
  out.print("%8s   Selection Criteria = %-30.30s         Page %d", today_date, rpt_criteria, prn_page_no);
  out.rule(kPageWidth, '=');
  out.print("%s", columns);
  out.print("%s", dashes);
}

// What the size column shows: the volume label and directories by name.
const char* size_column(const CatalogFields& f) {
  if (rpt::begins_with(f.type, "V")) return "<VOL ID>";
  if (rpt::begins_with(f.type, "D")) return "<DIR>";
  return f.size;
}

// The comment of a file line: on the line itself when it fits in width,
// else its first width characters there and the rest on a continuation
// line indented by indent. lead goes before the comment on the line.
int file_comment(rpt::Out& out, const CatalogFields& f, const char* lead, int width, int indent) {
  const int len = static_cast<int>(std::strlen(f.comment2));
  if (len == 0) {
    out.newline();
  } else if (len <= width) {
    out.print("%s%-*s", lead, width, f.comment2);
  } else {
    // The lead and the comment's first part are two texts, each with its NUL.
    if (*lead) out.send("%s", lead);
    out.send("%.*s", width, f.comment2).newline().spaces(indent).print("%s", f.comment2 + width);
  }
  return out.result();
}

}  // namespace

int rpt_heading(int kind, const CatalogFields& rec) {
  rpt::Out out;
  const int half = static_cast<int>(std::strlen(rpt_title)) / 2;
  out.spaces(kPageWidth / 2 - half).send("%s", rpt_title).newline();
  switch (kind) {
    case kRptDetail:
      detail_heading(out, rec);
      break;
    case kRptDisks:
      listing_heading(out, "Try# Dsk#            Title               Category       Subject      Date   Typ",
                      "---  ---  ---------------------------  ------------  ------------  -------- ---");
      break;
    case kRptFiles:
      listing_heading(out, "Try# Dsk#    Filename      Size      Date                   Comment",
                      "---  ---   ------------  --------  --------  -----------------------------------");
      break;
    default:
      break;
  }
  return out.result();
}

int rpt_file_heading(int print) {
  if (print != 1) return 0;
  rpt::Out out;
  out.print(" FILENAME      SIZE       DATE                       Comment");
  out.print("------------  --------  --------  ----------------------------------------------");
  return out.result();
}

int rpt_line(int kind, const CatalogFields& f) {
  rpt::Out out;
  switch (kind) {
    case kRptDetail:
      out.send("%-12s  %-8s  %-8s  ", f.filename, size_column(f), f.date);
      return file_comment(out, f, "", kDetailComment, kDetailIndent);
    case kRptDisks:
      out.print("%3s %3s   %-27.27s  %-12.12s  %-12.12s  %-9s %s", f.disktray, f.diskno, f.disktitle, f.disk_cat,
                f.disk_sub, f.labeldate, f.rec_type);
      return out.result();
    case kRptFiles:
      out.send("%3s  %3s   %-12.12s  %-8s  %-8s", f.disktray, f.diskno, f.filename, size_column(f), f.date);
      return file_comment(out, f, "  ", kFileComment, kFileIndent);
    default:
      return 0;
  }
}
