// Print jobs for the PDF tests and the PDF benchmark, printed through the
// printer primitives (prn_puts, prn_spaces, prn_print_line, prn_newline) with
// the selected model's strings into the headless printer capture: the
// alignment test, a mailing label, a 3.5-inch diskette label with file rows
// and a report page laid out as the label and report jobs print them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "print/prn.h"

namespace pdf_jobs {

struct Disk {
  std::string diskno = "12", disktray = "3", disktitle = "GAMES", disk_cat = "Games",
              disk_sub = "Arcade", volumeid = "GAMES1", used = "1024000", avail = "433152",
              labeldate = "12/24/26", comment1 = "Backup of the arcade set";
};

// Starts capturing a job for printer and label type.
inline void begin(int printer, int label) {
  plat_prn_capture(true);
  prn_select(printer, label);
  prn_line_no = 1;
  prn_page_no = 1;
}

// The bytes captured since begin.
inline std::string end() {
  std::string bytes = plat_prn_captured();
  plat_prn_capture(false);
  return bytes;
}

template <typename... Args>
void line(const char* format, Args... args) {
  // The jobs pass literal formats; this only forwards them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  std::snprintf(prn_line_buffer, kPrnLineSize, format, args...);
#pragma GCC diagnostic pop
  prn_print_line();
}

inline bool small_print() { return printer_no < kScriptPrinters; }

// A short title in double width, underlined and double struck: " ", the
// spaces before, the title, the spaces after and one more for an even
// length, so that every label's title line has the same width. Ends with the
// newline; the caller switches the three styles off.
inline void wide_title(const std::string& title, int before, int after) {
  prn_puts(ActivePrinter.wide_on);
  prn_puts(ActivePrinter.underline_on);
  prn_puts(ActivePrinter.strike_on);
  prn_puts(" ");
  prn_spaces(before, ' ');
  prn_puts(title.c_str());
  prn_spaces(after, ' ');
  if (title.size() % 2 == 0) prn_puts(" ");
  prn_newline();
}

// Rows of X the size of the label stock.
inline void alignment_test() {
  static constexpr int kRows[3] = {5, 17, 8}, kCols[3] = {34, 26, 47};
  prn_puts(ActivePrinter.reset);
  for (int r = 0; r < kRows[label_type]; ++r) {
    prn_puts(std::string(static_cast<size_t>(kCols[label_type]), 'X').c_str());
    prn_line_no = prn_page_no = 0;
    prn_newline();
  }
  prn_newline();
  prn_puts(ActivePrinter.reset);
}

inline void mailing_label(const Disk& d) {
  const int L = static_cast<int>(d.disktitle.size());
  prn_line_no = 1;
  prn_puts(ActivePrinter.reset);
  if (L < 16) {
    wide_title(d.disktitle, 7 - L / 2, 8 - L / 2);
    prn_puts(ActivePrinter.underline_off);
    prn_puts(ActivePrinter.strike_off);
    prn_puts(ActivePrinter.wide_off);
  } else {
    prn_puts(ActivePrinter.underline_on);
    prn_puts(ActivePrinter.strike_on);
    prn_puts("*");
    prn_spaces(16 - L / 2, ' ');
    prn_puts(d.disktitle.c_str());
    prn_spaces(16 - (L - L / 2), ' ');
    prn_puts("*");
    prn_newline();
    prn_puts(ActivePrinter.underline_off);
    prn_puts(ActivePrinter.strike_off);
  }
  prn_puts(ActivePrinter.reset);
  prn_puts(ActivePrinter.strike_on);
  line("Disk: %-3s    %-8s    Tray: %3s", d.diskno.c_str(), d.labeldate.c_str(), d.disktray.c_str());
  prn_puts(ActivePrinter.strike_off);
  prn_puts(ActivePrinter.condensed_on);
  line("  Category: %15s       Subject: %15s", d.disk_cat.c_str(), d.disk_sub.c_str());
  prn_puts(ActivePrinter.underline_on);
  line("Bytes used: %15s    Bytes free: %15s", d.used.c_str(), d.avail.c_str());
  prn_puts(ActivePrinter.underline_off);
  prn_puts(ActivePrinter.strike_on);
  prn_spaces(30 - static_cast<int>(d.comment1.size()) / 2, ' ');
  prn_puts(d.comment1.c_str());
  prn_newline();
  prn_newline();
  prn_puts(ActivePrinter.strike_off);
  prn_puts(ActivePrinter.condensed_off);
  prn_line_no = 1;
}

// The 3.5-inch label of a detail-catalogued disk: heading, the names three
// to a row, the trailer that pads every label to the same length.
inline void label_35(const Disk& d, const std::vector<std::string>& names) {
  const int L = static_cast<int>(d.disktitle.size());
  const int C = static_cast<int>(d.comment1.size());
  char cut[128];
  int n = 1;
  prn_line_no = 1;
  prn_puts(ActivePrinter.reset);
  prn_puts(ActivePrinter.reset);
  prn_puts(ActivePrinter.condensed_on);
  if (L < 16) {
    wide_title(d.disktitle, 10 - L / 2, 10 - L / 2);
    prn_puts(ActivePrinter.wide_off);
    prn_puts(ActivePrinter.strike_off);
    prn_puts(ActivePrinter.underline_off);
  } else {
    prn_puts(ActivePrinter.strike_on);
    prn_puts(ActivePrinter.underline_on);
    prn_puts(" ");
    std::snprintf(cut, sizeof cut, "%*s%s%48s", 22 - L / 2, "", d.disktitle.c_str(), "");
    line("%45.45s", cut);
    prn_puts(ActivePrinter.underline_off);
    prn_puts(ActivePrinter.strike_off);
  }
  ++n;
  if (small_print()) {
    prn_puts(ActivePrinter.line_spacing);
    prn_putc(27), prn_putc(83), prn_putc(0);
  }
  line("%-3s <-DISK #       %8s       TRAY #->%3s", d.diskno.c_str(), d.labeldate.c_str(), d.disktray.c_str());
  line("Cat: %-15s     Sub: %15s", d.disk_cat.c_str(), d.disk_sub.c_str());
  line("<VOL> %-8s  Used: %-8s Free: %-8s", d.volumeid.c_str(), d.used.c_str(), d.avail.c_str());
  n += 3;
  if (small_print()) line("%s", std::string(45, '-').c_str()), ++n;
  std::snprintf(cut, sizeof cut, "%*s%s%48s", 22 - C / 2, "", d.comment1.c_str(), "");
  line("%45.45s", cut), ++n;
  if (small_print()) line("%-30s   DISK NO. %3s", d.disktitle.c_str(), d.diskno.c_str()), ++n;
  line("---------------- CONTENTS -------------------"), ++n;
  for (size_t i = 0; i < names.size(); i += 3) {
    auto name = [&](size_t k) { return k < names.size() ? names[k].c_str() : ""; };
    line(" %-13s  %-13s  %-13s", name(i), name(i + 1), name(i + 2));
    ++n;
  }
  while (small_print() ? n < 34 : n <= 16) prn_newline(), ++n;
  prn_puts(ActivePrinter.condensed_off);
  if (small_print()) prn_puts(ActivePrinter.script_off);
  prn_newline();
  prn_newline();
  prn_puts(ActivePrinter.reset);
}

// A tray summary page: the centred title, the heading, one line per disk,
// the end text.
inline void report_page(const std::vector<Disk>& disks) {
  const char* title = "Tray Index Listing Summary";
  prn_spaces(40 - static_cast<int>(std::string(title).size()) / 2, ' ');
  prn_puts(title);
  prn_newline();
  line("%8s   Selection Criteria = %-30.30s         Page %d", "12/24/26", "ALL", prn_page_no);
  line("%s", std::string(80, '=').c_str());
  line("Try# Dsk#            Title               Category       Subject      Date   Typ");
  line("---  ---  ---------------------------  ------------  ------------  -------- ---");
  for (const Disk& d : disks)
    line("%3s %3s   %-27.27s  %-12.12s  %-12.12s  %-9s %s", d.disktray.c_str(), d.diskno.c_str(),
         d.disktitle.c_str(), d.disk_cat.c_str(), d.disk_sub.c_str(), d.labeldate.c_str(), "D");
  prn_spaces(40 - 7, ' ');
  prn_puts("-End of report-");
  prn_newline();
}

}  // namespace pdf_jobs
