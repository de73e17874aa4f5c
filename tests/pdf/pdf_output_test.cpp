// Print jobs of every printer model drawn as PDF and read back with
// pdftotext: the alignment test, a mailing label, a 3.5-inch label with seven
// file names and a report page stand in their rows and columns, condensed
// print is narrower than normal print, a form feed starts a new page, label
// sheets hold their labels, and random bytes make a file all the same.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <set>

#include "tests/unprivileged.h"
#include "print/pdf_draw.h"
#include "tests/pdf/pdf_fixture.h"
#include "tests/pdf/pdf_jobs.h"

namespace {

using pdf_test::find;
using pdf_test::Word;

// Points from the label's left edge and one column at each pitch.
constexpr double kLeft = 3.6;
constexpr double kNormal = 7.2, kCondensed = 4.2, kWide = 14.4;

const std::vector<std::string> kSevenFiles = {"AUTOEXEC.BAT", "COMMAND.COM", "GAMES <DR>", "README.TXT",
                                              "TETRIS.EXE",   "PACMAN.EXE",  "SCORES.DAT"};

class PdfOutput : public pdf_test::TempDir {
 protected:
  std::string render(const std::string& bytes, int printer, int label, PdfSheet sheet = kPdfSheetContinuous,
                     PdfResult* out = nullptr) {
    const std::string pdf = path("job" + std::to_string(++jobs_) + ".pdf");
    PdfJobOptions o;
    o.printer = printer;
    o.label_type = label;
    o.sheet = sheet;
    PdfResult result;
    EXPECT_EQ(pdf_render_job(bytes, o, pdf, &result), 0) << result.error;
    if (out) *out = result;
    return pdf;
  }
  int jobs_ = 0;
};

// The n/72-inch line spacing command of the first model.
std::string sent_spacing(int n) {
  std::string s = printer_script_table[0].line_spacing;
  s.back() = static_cast<char>(n);
  return s;
}

void expect_at(const Word* w, double x, double y_from_top_row, double top_row_y, const char* what) {
  ASSERT_NE(w, nullptr) << what;
  EXPECT_NEAR(w->x0, x, 0.05) << what;
  EXPECT_NEAR(w->y0 - top_row_y, y_from_top_row, 0.05) << what;
}

TEST_F(PdfOutput, AlignmentTestFillsTheLabelWithRowsOfX) {
  struct Stock {
    int rows, cols;
    double width, height;
  };
  // The page is the label and the gap below it.
  const Stock stocks[3] = {{5, 34, 252, 72}, {17, 26, 198, 216}, {8, 47, 342, 108}};
  for (int p = 0; p < kPrinterCount; ++p) {
    for (int t = 0; t < 3; ++t) {
      SCOPED_TRACE("printer " + std::to_string(p) + ", label type " + std::to_string(t));
      pdf_jobs::begin(p, t);
      pdf_jobs::alignment_test();
      const std::string pdf = render(pdf_jobs::end(), p, t);
      EXPECT_EQ(pdf_test::page_count(pdf), 1);
      const std::vector<std::string> lines = pdf_test::layout_lines(pdf, 1);
      ASSERT_EQ(lines.size(), static_cast<size_t>(stocks[t].rows));
      const std::string row = std::string(static_cast<size_t>(stocks[t].cols), 'X');
      for (const std::string& l : lines) EXPECT_EQ(l.substr(l.find('X')), row);
      const std::vector<Word> ws = pdf_test::words(pdf);
      ASSERT_EQ(ws.size(), static_cast<size_t>(stocks[t].rows));
      EXPECT_DOUBLE_EQ(ws[0].page_w, stocks[t].width);
      EXPECT_DOUBLE_EQ(ws[0].page_h, stocks[t].height);
      for (size_t r = 0; r < ws.size(); ++r) {
        EXPECT_NEAR(ws[r].x0, kLeft, 0.05);
        EXPECT_NEAR(ws[r].x1 - ws[r].x0, stocks[t].cols * kNormal, 0.5);
        EXPECT_NEAR(ws[r].y0 - ws[0].y0, 12.0 * static_cast<double>(r), 0.05);
      }
    }
  }
}

TEST_F(PdfOutput, MailingLabelRowsColumnsAndPitches) {
  for (int p = 0; p < kPrinterCount; ++p) {
    SCOPED_TRACE(printer_table[p].name);
    pdf_jobs::begin(p, 0);
    pdf_jobs::mailing_label(pdf_jobs::Disk{});
    const std::string pdf = render(pdf_jobs::end(), p, 0);
    const std::vector<Word> ws = pdf_test::words(pdf);
    const Word* title = find(ws, "GAMES");
    ASSERT_NE(title, nullptr);
    EXPECT_DOUBLE_EQ(title->page_w, 252);
    // " " and 7 - 2 spaces before the title, all double width.
    EXPECT_NEAR(title->x0, kLeft + 6 * kWide, 0.05);
    EXPECT_NEAR(title->x1 - title->x0, 5 * kWide, 0.5);
    const double top = title->y0;
    expect_at(find(ws, "Disk:"), kLeft, 12, top, "Disk:");
    expect_at(find(ws, "12/24/26"), kLeft + 13 * kNormal, 12, top, "date");
    expect_at(find(ws, "Tray:"), kLeft + 25 * kNormal, 12, top, "Tray:");
    expect_at(find(ws, "Category:"), kLeft + 2 * kCondensed, 24, top, "Category:");
    expect_at(find(ws, "Subject:"), kLeft + 34 * kCondensed, 24, top, "Subject:");
    expect_at(find(ws, "Arcade"), kLeft + 52 * kCondensed, 24, top, "Arcade");
    expect_at(find(ws, "433152"), kLeft + 52 * kCondensed, 36, top, "free");
    expect_at(find(ws, "Backup"), kLeft + 18 * kCondensed, 48, top, "comment");
    // Condensed characters are narrower than normal ones.
    const Word* cond = find(ws, "Category:");
    const Word* normal = find(ws, "Disk:");
    const double cond_char = (cond->x1 - cond->x0) / 9, normal_char = (normal->x1 - normal->x0) / 5;
    EXPECT_NEAR(cond_char, kCondensed, 0.05);
    EXPECT_NEAR(normal_char, kNormal, 0.05);
    EXPECT_LT(cond_char, 0.6 * normal_char);
    // Double strike prints in the bold face.
    EXPECT_NE(pdf_test::run("pdffonts " + pdf_test::shell_quoted(pdf)).find("DejaVuSansMono-Bold"), std::string::npos);
  }
}

TEST_F(PdfOutput, DiskLabelWithSevenFilesHasTwoFullRowsAndOneName) {
  for (int p = 0; p < kPrinterCount; ++p) {
    SCOPED_TRACE(printer_table[p].name);
    const bool small = p < kScriptPrinters;
    pdf_jobs::begin(p, 1);
    pdf_jobs::label_35(pdf_jobs::Disk{}, kSevenFiles);
    const std::string pdf = render(pdf_jobs::end(), p, 1);
    EXPECT_EQ(pdf_test::page_count(pdf), 1);
    const std::vector<Word> ws = pdf_test::words(pdf);
    const Word* first = find(ws, "AUTOEXEC.BAT");
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(first->page_h, 216);
    // Small print has lines of 6/72 inch, the others of 1/6 inch.
    const double line = small ? 6 : 12;
    const double top = first->y0;
    struct Cell {
      const char* text;
      int row, column;  // condensed columns from the carriage's left end
    };
    const Cell cells[] = {{"AUTOEXEC.BAT", 0, 1}, {"COMMAND.COM", 0, 16}, {"<DR>", 0, 37},
                          {"README.TXT", 1, 1},   {"TETRIS.EXE", 1, 16},  {"PACMAN.EXE", 1, 31},
                          {"SCORES.DAT", 2, 1}};
    for (const Cell& c : cells) expect_at(find(ws, c.text), kLeft + c.column * kCondensed, c.row * line, top, c.text);
    int on_last_row = 0;
    for (const Word& w : ws) on_last_row += std::fabs(w.y0 - (top + 2 * line)) < 0.05;
    EXPECT_EQ(on_last_row, 1);
    expect_at(find(ws, "CONTENTS"), kLeft + 17 * kCondensed, -line, top, "CONTENTS rule");
    EXPECT_EQ(find(ws, "NO.") != nullptr, small);  // the title line of small print
    for (const Word& w : ws) EXPECT_LT(w.y1, 198) << w.text;
  }
}

TEST_F(PdfOutput, ReportPagesStandInTheirColumnsAndAFormFeedStartsANewPage) {
  for (int p = 0; p < kPrinterCount; ++p) {
    SCOPED_TRACE(printer_table[p].name);
    pdf_jobs::begin(p, 1);  // a 3.5-inch stock is selected: the width makes it a report
    prn_puts(ActivePrinter.reset);
    pdf_jobs::report_page({pdf_jobs::Disk{}, pdf_jobs::Disk{}});
    prn_formfeed();
    pdf_jobs::Disk second;
    second.disktitle = "TAX 1989";
    pdf_jobs::report_page({second});
    prn_formfeed();
    prn_puts(ActivePrinter.reset);
    PdfResult result;
    const std::string pdf = render(pdf_jobs::end(), p, 1, kPdfSheetLetter, &result);
    EXPECT_EQ(result.stock, kPdfStockReport);
    EXPECT_EQ(result.unknown_bytes, 0);
    ASSERT_EQ(pdf_test::page_count(pdf), 2);  // the last form feed adds no page
    for (int page = 1; page <= 2; ++page) {
      SCOPED_TRACE(page);
      const std::vector<std::string> lines = pdf_test::layout_lines(pdf, page);
      ASSERT_GE(lines.size(), 7u);
      // Column 0 is where the rule of 80 "=" begins.
      const size_t indent = lines[2].find('=');
      ASSERT_NE(indent, std::string::npos);
      auto at = [&](size_t row) { return lines[row].size() > indent ? lines[row].substr(indent) : ""; };
      EXPECT_EQ(at(0), std::string(27, ' ') + "Tray Index Listing Summary");
      EXPECT_EQ(at(1), "12/24/26   Selection Criteria = ALL                                    Page " +
                           std::to_string(page));
      EXPECT_EQ(at(2), std::string(80, '='));
      EXPECT_EQ(at(3), "Try# Dsk#            Title               Category       Subject      Date   Typ");
      EXPECT_EQ(at(5), std::string("  3  12   ") + (page == 1 ? "GAMES   " : "TAX 1989") +
                           "                     Games         Arcade        12/24/26  D");
      EXPECT_EQ(at(page == 1 ? 7 : 6), std::string(33, ' ') + "-End of report-");
      // Line 1 of the form is the page's second line of 1/6 inch.
      const std::vector<Word> ws = pdf_test::words(pdf);
      const Word* title = find(ws, "Tray", page);
      ASSERT_NE(title, nullptr);
      EXPECT_NEAR(title->y0, 12 - 2.1, 0.2);
      EXPECT_DOUBLE_EQ(title->page_w, 612);
      EXPECT_DOUBLE_EQ(title->page_h, 792);
    }
  }
}

TEST_F(PdfOutput, LabelSheetsHoldAsManyLabelsAsFitAndAFormFeedEndsALabel) {
  const PdfLayout letter = pdf_layout(kPdfStockMailing, kPdfSheetLetter);
  const int per_sheet = letter.columns * letter.rows;
  pdf_jobs::begin(0, 0);
  for (int i = 0; i < per_sheet + 3; ++i) pdf_jobs::mailing_label(pdf_jobs::Disk{});
  // A form feed mid-label moves on to the next label.
  prn_puts("-Aborted by user-");
  prn_formfeed();
  pdf_jobs::mailing_label(pdf_jobs::Disk{});
  PdfResult result;
  const std::string pdf = render(pdf_jobs::end(), 0, 0, kPdfSheetLetter, &result);
  EXPECT_EQ(result.cells, per_sheet + 5);
  ASSERT_EQ(pdf_test::page_count(pdf), 2);
  const std::vector<Word> ws = pdf_test::words(pdf);
  std::set<std::pair<int, int>> places[3];
  int titles[3] = {0, 0, 0};
  for (const Word& w : ws) {
    if (w.text != "GAMES") continue;
    EXPECT_DOUBLE_EQ(w.page_w, 612);
    ++titles[w.page];
    places[w.page].insert({static_cast<int>(w.x0), static_cast<int>(w.y0)});
  }
  EXPECT_EQ(titles[1], per_sheet);
  EXPECT_EQ(titles[2], 4);
  EXPECT_EQ(places[1].size(), static_cast<size_t>(per_sheet));  // each label in its own place
  // Page 2: three labels, the aborted one, and after the form feed the
  // next label in the cell that follows.
  auto cell_x = [&](int c) { return letter.origin_x + (c % letter.columns) * letter.step_x + kLeft; };
  auto cell_y = [&](int c) { return letter.origin_y + (c / letter.columns) * letter.step_y; };
  const Word* aborted = find(ws, "-Aborted", 2);
  ASSERT_NE(aborted, nullptr);
  EXPECT_NEAR(aborted->x0, cell_x(3), 0.05);
  const double text_drop = aborted->y0 - cell_y(3);
  EXPECT_TRUE(places[2].count({static_cast<int>(cell_x(4) + 6 * kWide), static_cast<int>(cell_y(4) + text_drop)}));
}

TEST_F(PdfOutput, RandomBytesMakeAFileForEveryModel) {
  std::mt19937 rng(14);
  for (int p = 0; p < kPrinterCount; ++p) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("printer " + std::to_string(p) + " round " + std::to_string(round));
      std::string bytes(20000, '\0');
      for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
      // The second round leans on escapes, the third on line feeds.
      if (round == 1)
        for (size_t i = 0; i < bytes.size(); i += 3) bytes[i] = 27;
      if (round == 2)
        for (size_t i = 0; i < bytes.size(); i += 2) bytes[i] = '\n';
      PdfResult result;
      const std::string pdf = render(bytes, p, round, static_cast<PdfSheet>(round), &result);
      EXPECT_GT(result.unknown_bytes, 0);
      EXPECT_GE(pdf_test::page_count(pdf), 1);
      EXPECT_EQ(pdf_test::page_count(pdf), result.pages);
    }
  }
  // Nothing printed at all is one blank page.
  PdfResult result;
  const std::string pdf = render("", 0, 0, kPdfSheetContinuous, &result);
  EXPECT_EQ(pdf_test::page_count(pdf), 1);
  EXPECT_EQ(result.cells, 0);
}

TEST_F(PdfOutput, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
  PdfJobOptions o;
  PdfResult result;
  EXPECT_EQ(pdf_render_job("X", o, path("missing/dir/out.pdf"), &result), -1);
  EXPECT_FALSE(result.error.empty());
  // Nor is a job drawn when the drawing library cannot be opened.
  pdf_library_missing_for_test(true);
  EXPECT_EQ(pdf_render_job("X", o, path("out.pdf"), &result), -1);
  pdf_library_missing_for_test(false);
  EXPECT_NE(result.error.find("cannot load the PDF library"), std::string::npos) << result.error;
  EXPECT_FALSE(std::ifstream(path("out.pdf")).good());
  // An existing file is replaced only by a complete one.
  const std::string pdf = render("X", 0, 0);
  // As a user that permission bits apply to (root writes anyway).
  unprivileged::run({dir_}, [&] {
    ASSERT_EQ(std::system(("chmod 500 " + pdf_test::shell_quoted(dir_)).c_str()), 0);
    EXPECT_EQ(pdf_render_job("Y", o, pdf, &result), -1);
    EXPECT_NE(pdf_test::run("pdftotext " + pdf_test::shell_quoted(pdf) + " -").find('X'), std::string::npos);
    ASSERT_EQ(std::system(("chmod 700 " + pdf_test::shell_quoted(dir_)).c_str()), 0);
  });
}

// A label job is drawn on label stock as it comes; a line wider than every
// label makes it a report, drawn again from its first byte on report forms:
// the same pages as a job known to be a report from the start, whether the
// labels before it were few or filled more than the memory kept for them.
TEST_F(PdfOutput, ALabelJobThatTurnsOutAReportStartsAgainOnReportForms) {
  for (int labels : {3, 6000}) {
    SCOPED_TRACE(std::to_string(labels) + " labels first");
    pdf_jobs::begin(0, 0);
    for (int i = 0; i < labels; ++i) pdf_jobs::mailing_label(pdf_jobs::Disk{});
    pdf_jobs::line("%s", std::string(80, 'W').c_str());
    const std::string bytes = pdf_jobs::end();
    if (labels > 3) {
      ASSERT_GT(bytes.size(), 1u << 20);  // more than is kept in memory
    }
    PdfResult as_labels, as_report;
    const std::string turned = render(bytes, 0, 0, kPdfSheetLetter, &as_labels);
    PdfJobOptions o;
    o.report = true;
    const std::string pdf = path("report.pdf");
    ASSERT_EQ(pdf_render_job(bytes, o, pdf, &as_report), 0) << as_report.error;
    EXPECT_EQ(as_labels.stock, kPdfStockReport);
    EXPECT_EQ(as_labels.pages, as_report.pages);
    EXPECT_EQ(as_labels.cells, as_report.cells);
    EXPECT_EQ(pdf_test::page_count(turned), as_report.pages);
    const std::string text = pdf_test::run("pdftotext -layout " + pdf_test::shell_quoted(turned) + " -");
    EXPECT_EQ(text, pdf_test::run("pdftotext -layout " + pdf_test::shell_quoted(pdf) + " -"));
    EXPECT_EQ(text.find("GAMES"), text.find_first_not_of(" \n"));  // the first label leads
    const std::vector<Word> ws = pdf_test::words(turned);
    ASSERT_FALSE(ws.empty());
    EXPECT_DOUBLE_EQ(ws[0].page_w, 612);
    EXPECT_DOUBLE_EQ(ws[0].page_h, 792);
  }
}

// Text printed over itself without end (a line spacing of 0) fills one page
// only up to the most characters a page is drawn with; the rest is counted.
TEST_F(PdfOutput, APageOfTextPrintedOverItselfKeepsItsFirstCharacters) {
  const int64_t extra = 1000;
  const std::string bytes =
      sent_spacing(0) + std::string(static_cast<size_t>(kPdfMaxPageGlyphs + extra), 'X') + "\fEND";
  PdfResult result;
  const std::string pdf = render(bytes, 0, 0, kPdfSheetContinuous, &result);
  EXPECT_EQ(result.crowded, extra);
  EXPECT_EQ(result.pages, 2);
  EXPECT_NE(find(pdf_test::words(pdf), "END", 2), nullptr);  // the next page is whole again
}

}  // namespace
