// korvil-pdf: turns a saved printer byte stream (such as korvil.prn) into a
// PDF that looks like what the chosen printer model would have printed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "print/pdf_draw.h"
#include "tools/cli_options.h"

namespace {

// Converts a saved stream of printer bytes into a PDF and reports on stdout what was laid out. The
// command line is turned into job options first, then the output path is probed, and only then is
// the input opened and fed to the PDF job block by block. Helpers hand their reason back through
// an error string, and main alone prints it and picks the exit status: 2 for a failure, 0
// otherwise. The job must be begun before it is fed, and it finishes with either an end or a
// cancel.
constexpr const char* kHelp =
    "Usage: korvil-pdf IN OUT.pdf [--printer N] [--stock TYPE] [--sheet SHEET]\n"
    "Reads the printer bytes in IN (- for standard input) as Korvil's printer\n"
    "model N would print them and writes the pages to OUT.pdf.\n"
    "\n"
    "  --printer N    0 Epson Compatible (default), 1 Brother M-1409,\n"
    "                 2 Tandy DMP200, 3 Toshiba P321/351.\n"
    "  --stock TYPE   label stock: mailing (default), 3.5 or 5.25 (or the label\n"
    "                 type 0, 1 or 2 of korvil.ini); report for 8.5 x 11 inch\n"
    "                 report pages. Text wider than every label stock is laid\n"
    "                 out on report pages whatever the stock.\n"
    "  --sheet SHEET  continuous (default: one label a page, with the gap\n"
    "                 below it), a4 or letter (labels side by side on sheets);\n"
    "                 label outlines are drawn thin.\n"
    "  --help         show this help and exit.\n";

// A wrong command line: the message and where to find the usage.
int fail(const std::string& message) {
  std::fprintf(stderr, "korvil-pdf: %s\nTry 'korvil-pdf --help' for more information.\n", message.c_str());
  return 2;
}

// A file that cannot be read or written: the message alone.
int file_fail(const std::string& message) {
  std::fprintf(stderr, "korvil-pdf: %s\n", message.c_str());
  return 2;
}

// Whether the output file can be written, with the system's reason when not;
// a file made only to find out is removed again.
bool can_write(const std::string& path, std::string* error) {
  std::error_code ec;
  const bool existed = std::filesystem::exists(path, ec);
  // Append mode creates a missing file but does not truncate an existing one, so the probe leaves
  // an earlier PDF intact.
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) {
    *error = std::strerror(errno);
    return false;
  }
  std::fclose(f);
  // Only a file that was absent before the probe is removed.
  if (!existed) std::remove(path.c_str());
  return true;
}

// Draws the job as its bytes are read: 0, or -1 with error set.
int convert(const std::string& in_path, const PdfJobOptions& options, const std::string& out_path,
            PdfResult* result, std::string* error) {
  FILE* f = in_path == "-" ? stdin : std::fopen(in_path.c_str(), "rb");
  if (!f) {
    *error = "cannot read " + in_path + ": " + std::strerror(errno);
    return -1;
  }
  // From here on each early return has to close the input first, except when it is stdin, which
  // this function did not open.
  if (!pdf_library_open(error)) {
    if (f != stdin) std::fclose(f);
    return -1;
  }
  PdfJob* job = pdf_job_begin(options, out_path, error);
  if (!job) {
    if (f != stdin) std::fclose(f);
    *error = "cannot write " + out_path + ": " + *error;
    return -1;
  }
  // Input goes through in blocks of up to 65536 bytes: a 100000-byte file arrives as 65536, then
  // 34464, and the following read of 0 ends the loop. A printer sequence can therefore be split
  // between two feeds.
  static char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) pdf_job_feed(job, std::string_view(buf, n));
  // A read of 0 means either end of file or an error, and only ferror tells them apart. It must be
  // asked before the stream is closed.
  const bool read_ok = !std::ferror(f);
  // Saved now because fclose may overwrite errno before the message is built.
  const int read_errno = errno;
  if (f != stdin) std::fclose(f);
  if (!read_ok) {
    // A job cut short is not written as if whole.
    pdf_job_cancel(job);
    *error = "cannot read " + in_path + ": " + std::strerror(read_errno);
    return -1;
  }
  const int rc = pdf_job_end(job, result);
  if (rc != 0) *error = "cannot write " + out_path + ": " + result->error;
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::string files[2];
  int file_count = 0;
  PdfJobOptions options;
  std::string printer, stock, sheet;
  bool have_printer = false, have_stock = false, have_sheet = false;
  std::vector<std::string> operands;
  bool help = false;
  CliOptionError bad;
  const std::vector<CliOption> table = {
      {"printer", &printer, &have_printer}, {"stock", &stock, &have_stock}, {"sheet", &sheet, &have_sheet}};
  if (!cli_parse_options(argc, argv, table, &operands, &help, &bad)) {
    if (bad.missing_value) return fail("option '" + bad.option + "' needs a value");
    return fail("unknown option '" + bad.option + "'");
  }
  if (help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (have_printer) {
    // The length is tested first, so an empty value or one such as 12 is refused before the single
    // digit is turned into a number ('2' - '0' gives 2).
    if (printer.size() != 1 || printer[0] < '0' || printer[0] > '3')
      return fail("bad printer '" + printer + "': expected 0, 1, 2 or 3");
    options.printer = printer[0] - '0';
  }
  if (have_stock) {
    const int kind = pdf_stock_from_name(stock);
    if (kind < 0) return fail("bad stock '" + stock + "': expected mailing, 3.5, 5.25 or report");
    options.report = kind == kPdfStockReport;
    // Report paper is not a label type, so label_type keeps its default in that case.
    if (!options.report) options.label_type = kind;
  }
  if (have_sheet) {
    const int kind = pdf_sheet_from_name(sheet);
    if (kind < 0) return fail("bad sheet '" + sheet + "': expected continuous, a4 or letter");
    options.sheet = static_cast<PdfSheet>(kind);
  }
  for (const std::string& arg : operands) {
    // Checked before the store, since files has room for two names; a third operand ends the run
    // here.
    if (file_count == 2) return fail("unexpected argument '" + arg + "'");
    files[file_count++] = arg;
  }
  if (file_count < 2) return fail("expected an input file and an output file");

  std::string error;
  // Probing before convert reports an unwritable path before any of standard input is consumed.
  if (!can_write(files[1], &error)) return file_fail("cannot write " + files[1] + ": " + error);
  PdfResult result;
  const int rc = convert(files[0], options, files[1], &result, &error);
  // Runs before rc is looked at, so the fonts are released after a failed conversion too.
  pdf_release_fonts();
  if (rc != 0) return file_fail(error);
  // Taken from the result, not the options, because text too wide for the labels is laid out on
  // report pages whatever stock was asked for.
  const bool report = result.stock == kPdfStockReport;
  std::printf("%s: %lld page%s, %lld %s", files[1].c_str(), static_cast<long long>(result.pages),
              result.pages == 1 ? "" : "s", static_cast<long long>(result.cells),
              report ? "report page(s)" : "label(s)");
  if (!report) std::printf(" (%s stock)", kPdfStocks[result.stock].name);
  if (result.unknown_bytes)
    std::printf(", %lld unknown byte(s) skipped", static_cast<long long>(result.unknown_bytes));
  std::printf("\n");
  // Characters or pages left out are told on stderr, but the PDF stands and the exit status stays
  // 0.
  if (result.crowded)
    std::fprintf(stderr, "korvil-pdf: %lld character(s) past %lld on one page were left out\n",
                 static_cast<long long>(result.crowded), static_cast<long long>(kPdfMaxPageGlyphs));
  if (result.truncated)
    std::fprintf(stderr, "korvil-pdf: the job runs past %lld pages; the rest was left out\n",
                 static_cast<long long>(kPdfMaxPages));
  // The summary may still sit in the stdio buffer, so it is flushed here to let a full disk or
  // closed pipe show up as status 2.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return file_fail(std::string("cannot write the output: ") + std::strerror(errno));
  return 0;
}
