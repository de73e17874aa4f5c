// Where printed lines land: cells of labels and report forms (form feeds,
// forms running on, a final form feed), the choice of report pages for
// wide text, and label sheets that keep their labels inside the margins.
#include <gtest/gtest.h>

#include <string>

#include "print/pdf_layout.h"
#include "print/pdf_render.h"

namespace {

std::string lines(int n, const std::string& text = "A") {
  std::string s;
  for (int i = 0; i < n; ++i) s += text + "\r\n";
  return s;
}

TEST(PdfCells, FormFeedsAndLongFormsChooseTheCellOfTheLastCharacter) {
  struct Row {
    const char* name;
    std::string bytes;
    PdfStock stock;
    int64_t cells;      // cells of the job
    int64_t last_cell;  // cell of the last character printed
    double last_top;    // its line's top in that cell, points
  };
  const Row rows[] = {
      {"one mailing label", lines(5) + "\r\n", kPdfStockMailing, 1, 0, 50},
      {"the seventh line starts the second label", lines(6) + "B", kPdfStockMailing, 2, 1, 2},
      {"a form feed starts the next label", "A\fB", kPdfStockMailing, 2, 1, 2},
      {"a final form feed adds nothing", "A\r\n\f", kPdfStock35, 1, 0, 2},
      {"form feeds in a row leave a blank cell", "A\f\fB", kPdfStock525, 3, 2, 2},
      {"report line 66 runs onto the next page's first line", lines(65) + "B", kPdfStockReport, 2, 1, 0},
      {"report line 65 is the page's last", lines(64) + "B", kPdfStockReport, 1, 0, 780},
      {"nothing printed", "\r\n\f\f", kPdfStockReport, 0, -1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PdfPageModel m;
    pdf_interpret(r.bytes, 0, &m);
    const PdfCellMap map = pdf_cell_map(m, r.stock);
    EXPECT_EQ(map.cells, r.cells);
    if (r.last_cell < 0) {
      EXPECT_TRUE(m.glyphs.empty());
      continue;
    }
    ASSERT_FALSE(m.glyphs.empty());
    double top = -1;
    EXPECT_EQ(pdf_glyph_cell(map, m.glyphs.back(), r.stock, &top), r.last_cell);
    EXPECT_DOUBLE_EQ(top, r.last_top);
    // Counted as the characters come, every character lands in the same cell.
    PdfCellStream stream;
    for (const PdfGlyph& g : m.glyphs) {
      double whole_top = -1, stream_top = -2;
      EXPECT_EQ(pdf_next_glyph_cell(&stream, g, r.stock, &stream_top), pdf_glyph_cell(map, g, r.stock, &whole_top));
      EXPECT_DOUBLE_EQ(stream_top, whole_top);
    }
  }
}

TEST(PdfCells, TextWiderThanTheWidestLabelIsAReport) {
  struct Row {
    std::string bytes;
    int label_type;
    PdfStock stock;
  };
  const Row rows[] = {
      {std::string(47, 'X'), 2, kPdfStock525},  // the 5-1/4-inch alignment row
      {std::string(48, 'X'), 2, kPdfStockReport},
      {std::string(80, '='), 0, kPdfStockReport},
      {std::string(34, 'X'), 1, kPdfStock35},
      {"X", 7, kPdfStockMailing},  // a label type out of range
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bytes.size());
    PdfPageModel m;
    pdf_interpret(r.bytes, 0, &m);
    EXPECT_EQ(pdf_job_stock(m, r.label_type), r.stock);
  }
}

TEST(PdfSheets, LabelsFitTheSheetInsideItsMarginsWithoutOverlapping) {
  for (int sheet : {kPdfSheetA4, kPdfSheetLetter}) {
    for (int stock = kPdfStockMailing; stock <= kPdfStock525; ++stock) {
      SCOPED_TRACE(std::string(kPdfSheets[sheet].name) + " " + kPdfStocks[stock].name);
      const PdfLayout l = pdf_layout(static_cast<PdfStock>(stock), static_cast<PdfSheet>(sheet));
      EXPECT_TRUE(l.outlines);
      EXPECT_DOUBLE_EQ(l.page_width, kPdfSheets[sheet].width);
      EXPECT_GE(l.columns * l.rows, stock == kPdfStock35 ? 4 : 7);
      const double right = l.origin_x + (l.columns - 1) * l.step_x + l.cell_width;
      const double bottom = l.origin_y + (l.rows - 1) * l.step_y + l.cell_height;
      // 0.3-inch margins, and no room for one more column or row.
      EXPECT_GE(l.origin_x, 21.6 - 1e-9);
      EXPECT_GE(l.origin_y, 21.6 - 1e-9);
      EXPECT_LE(right, l.page_width - 21.6 + 1e-9);
      EXPECT_LE(bottom, l.page_height - 21.6 + 1e-9);
      EXPECT_GT(right + l.step_x, l.page_width - 21.6);
      EXPECT_GT(bottom + l.step_y, l.page_height - 21.6);
      EXPECT_GT(l.step_x, l.cell_width);
      EXPECT_GE(l.step_y, l.cell_height);
    }
  }
  const PdfLayout report = pdf_layout(kPdfStockReport, kPdfSheetA4);
  EXPECT_DOUBLE_EQ(report.page_width, 612);
  EXPECT_DOUBLE_EQ(report.page_height, 792);
  EXPECT_EQ(report.columns * report.rows, 1);
  const PdfLayout strip = pdf_layout(kPdfStock35, kPdfSheetContinuous);
  EXPECT_DOUBLE_EQ(strip.page_width, 198);
  EXPECT_DOUBLE_EQ(strip.page_height, 216);  // the label and the gap to the next
  EXPECT_TRUE(strip.outlines);
}

TEST(PdfNames, StocksAndSheetsByName) {
  const std::pair<const char*, int> stocks[] = {{"mailing", 0}, {"0", 0}, {"3.5", 1}, {"1", 1}, {"5.25", 2},
                                                {"525", 2},     {"report", 3}, {"3", -1}, {"", -1}};
  for (auto [name, want] : stocks) EXPECT_EQ(pdf_stock_from_name(name), want) << name;
  const std::pair<const char*, int> sheets[] = {{"continuous", 0}, {"a4", 1}, {"letter", 2}, {"A4", -1}};
  for (auto [name, want] : sheets) EXPECT_EQ(pdf_sheet_from_name(name), want) << name;
}

}  // namespace
