// PDF output benchmark: 10,000-label jobs (and a long report) printed
// through the printer primitives into the capture, then interpreted and
// drawn as PDF on continuous stock and on letter sheets. Prints labels and
// pages per second; exits 1 when a label job renders below 100 labels per
// second. Run by scripts/bench_pdf.sh, never by ctest.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "print/pdf_draw.h"
#include "tests/pdf/pdf_jobs.h"

namespace {

constexpr double kMinLabelsPerSecond = 100;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A different disk on every label: titles, numbers and 1..12 file names.
pdf_jobs::Disk disk(int i, std::vector<std::string>* names) {
  pdf_jobs::Disk d;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d", i % 1000);
  d.diskno = buf;
  std::snprintf(buf, sizeof buf, "%d", i / 1000 + 1);
  d.disktray = buf;
  std::snprintf(buf, sizeof buf, i % 3 ? "GAMES %d" : "ACCOUNTS AND LEDGERS %d", i);
  d.disktitle = buf;
  names->clear();
  for (int k = 0; k <= i % 12; ++k) {
    std::snprintf(buf, sizeof buf, "FILE%04d.%s", k, k % 2 ? "TXT" : "EXE");
    names->push_back(buf);
  }
  return d;
}

// Label type 0 prints mailing labels, which take no file names; other types print the 3.5-inch
// label with the names. The names vector is reused, since disk() clears it on each call.
std::string label_job(int printer, int label, int count) {
  pdf_jobs::begin(printer, label);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const pdf_jobs::Disk d = disk(i, &names);
    if (label == 0) pdf_jobs::mailing_label(d);
    else pdf_jobs::label_35(d, names);
  }
  return pdf_jobs::end();
}

// Each page counts as 58 lines, so the length is rounded up to whole pages: 10,000 lines give 173
// pages. The same 50 disks are listed on each one, and the last page ends with a form feed too.
std::string report_job(int printer, int lines) {
  pdf_jobs::begin(printer, 0);
  std::vector<pdf_jobs::Disk> disks;
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) disks.push_back(disk(i, &names));
  for (int done = 0; done < lines; done += 58) {
    pdf_jobs::report_page(disks);
    prn_formfeed();
  }
  return pdf_jobs::end();
}

// printer and label go both to the job builder and to the PDF options, so the bytes are drawn for
// the printer they were made for.
struct Case {
  const char* name;
  int printer, label;
  bool report;
};

}  // namespace

int main(int argc, char** argv) {
  int labels = 10000;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--labels=", 9) == 0) {
      labels = std::atoi(argv[i] + 9);
    } else {
      std::fprintf(stderr, "usage: pdf_bench [--labels=N]\n");
      return 2;
    }
  }
  // atoi gives 0 for text that is not a number, so "--labels=abc" runs with a single label.
  if (labels < 1) labels = 1;
  // mkdtemp writes the real name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/korvil-pdf-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 2;
  const std::string dir = tmpl;

  const Case cases[] = {
      {"mailing, Epson", 0, 0, false},
      {"3.5-inch, Epson (small print)", 0, 1, false},
      {"3.5-inch, Tandy", 2, 1, false},
      {"report, Toshiba", 3, 0, true},
  };
  const PdfSheet sheets[] = {kPdfSheetContinuous, kPdfSheetLetter};
  std::printf("%d labels a job; the report job has %d lines\n\n", labels, labels);
  std::printf("%-31s %-10s %9s %7s %10s %9s %11s %10s\n", "job", "paper", "bytes", "pages", "interpret",
              "total s", "labels/s", "pages/s");
  bool slow = false;
  for (const Case& c : cases) {
    // Built once per case and outside both timings, so the two sheets draw the same bytes and the
    // cost of printing into the capture is not measured.
    const std::string bytes = c.report ? report_job(c.printer, labels) : label_job(c.printer, c.label, labels);
    for (PdfSheet sheet : sheets) {
      if (c.report && sheet != kPdfSheetContinuous) continue;
      const auto t0 = std::chrono::steady_clock::now();
      PdfPageModel model;
      // Timed separately for the "interpret" column. The model is not passed on: pdf_render_job
      // below starts from the raw bytes, and its time is taken from t1.
      pdf_interpret(bytes, c.printer, &model);
      const double interpret = seconds_since(t0);
      PdfJobOptions o;
      o.printer = c.printer;
      o.label_type = c.label;
      o.sheet = sheet;
      o.report = c.report;
      PdfResult r;
      const std::string out = dir + "/job.pdf";
      const auto t1 = std::chrono::steady_clock::now();
      if (pdf_render_job(bytes, o, out, &r) != 0) {
        std::fprintf(stderr, "pdf_bench: %s\n", r.error.c_str());
        return 2;
      }
      const double total = seconds_since(t1);
      const double per_label = c.report ? 0 : static_cast<double>(r.cells) / total;
      // One slow label case on one sheet is enough to fail the run, and later cases do not reset
      // the flag. 10,000 cells in 125 seconds are 80 a second and fail; reports are exempt.
      if (!c.report && per_label < kMinLabelsPerSecond) slow = true;
      char label_rate[32] = "-";
      if (!c.report) std::snprintf(label_rate, sizeof label_rate, "%.0f", per_label);
      std::printf("%-31s %-10s %9zu %7lld %10.3f %9.3f %11s %10.0f\n", c.name, kPdfSheets[sheet].name,
                  bytes.size(), static_cast<long long>(r.pages), interpret, total, label_rate,
                  static_cast<double>(r.pages) / total);
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  std::printf("\n%s: every label job at least %.0f labels per second\n", slow ? "FAILED" : "ok",
              kMinLabelsPerSecond);
  return slow ? 1 : 0;
}
