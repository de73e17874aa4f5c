// Stocks, sheets and the cells of a page for PDF output.
#include "print/pdf_layout.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kInch = 72.0;
// Label sheets keep this margin free on every side (what most printers
// cannot reach) and this gap between the columns of labels.
constexpr double kSheetMargin = 0.3 * kInch;
constexpr double kSheetGap = 0.125 * kInch;
// The widest label stock: text running past it can only be a report's.
constexpr int kWidestLabel = 475 * kPdfUnitsPerInch / 100;
}  // namespace

constexpr PdfStockInfo kPdfStocks[kPdfStockCount] = {
    // Six lines of 1/6 inch from one mailing label to the next.
    {"mailing", 3.5 * kInch, 15.0 / 16 * kInch, 1.0 * kInch, 0.05 * kInch, 2.0},
    // 3.5-inch diskette labels, 18 lines apart.
    {"3.5", 2.75 * kInch, 2.75 * kInch, 3.0 * kInch, 0.05 * kInch, 2.0},
    // 5-1/4-inch diskette labels, 9 lines apart.
    {"5.25", 4.75 * kInch, 1.25 * kInch, 1.5 * kInch, 0.05 * kInch, 2.0},
    // Continuous forms of 66 lines; 80 columns centred, printing from line 2.
    {"report", 8.5 * kInch, 11.0 * kInch, 11.0 * kInch, 0.25 * kInch, 12.0},
};

constexpr PdfSheetInfo kPdfSheets[kPdfSheetCount] = {
    {"continuous", 0, 0},
    {"a4", 595.28, 841.89},
    {"letter", 8.5 * kInch, 11.0 * kInch},
};

PdfStock pdf_job_stock(const PdfPageModel& m, int label_type) { return pdf_stock_for_width(m.max_right, label_type); }

PdfStock pdf_stock_for_width(int max_right, int label_type) {
  if (max_right > kWidestLabel) return kPdfStockReport;
  if (label_type < 0 || label_type > kPdfStock525) return kPdfStockMailing;
  return static_cast<PdfStock>(label_type);
}

int pdf_stock_from_name(std::string_view name) {
  static constexpr std::string_view kNumbers[] = {"0", "1", "2"};
  static constexpr std::string_view kAliases[] = {"standard", "35", "525"};
  for (int i = 0; i < kPdfStockCount; ++i)
    if (name == kPdfStocks[i].name) return i;
  for (int i = 0; i < 3; ++i)
    if (name == kNumbers[i] || name == kAliases[i]) return i;
  return -1;
}

int pdf_sheet_from_name(std::string_view name) {
  for (int i = 0; i < kPdfSheetCount; ++i)
    if (name == kPdfSheets[i].name) return i;
  return -1;
}

PdfLayout pdf_layout(PdfStock stock, PdfSheet sheet) {
  const PdfStockInfo& s = kPdfStocks[stock];
  PdfLayout l{};
  l.cell_width = s.width;
  l.cell_height = s.height;
  l.step_x = s.width + kSheetGap;
  l.step_y = s.pitch;
  if (stock == kPdfStockReport) {
    l.page_width = s.width;
    l.page_height = s.height;
    l.columns = l.rows = 1;
    return l;
  }
  l.outlines = true;
  if (sheet == kPdfSheetContinuous) {
    // One label and the gap below it, as the strip feeds through.
    l.page_width = s.width;
    l.page_height = s.pitch;
    l.columns = l.rows = 1;
    return l;
  }
  const PdfSheetInfo& p = kPdfSheets[sheet];
  l.page_width = p.width;
  l.page_height = p.height;
  const double room_w = p.width - 2 * kSheetMargin, room_h = p.height - 2 * kSheetMargin;
  l.columns = std::max(1, static_cast<int>(std::floor((room_w + kSheetGap) / l.step_x)));
  l.rows = std::max(1, static_cast<int>(std::floor((room_h - s.height) / s.pitch)) + 1);
  const double grid_w = l.columns * s.width + (l.columns - 1) * kSheetGap;
  const double grid_h = (l.rows - 1) * s.pitch + s.height;
  l.origin_x = (p.width - grid_w) / 2;
  l.origin_y = (p.height - grid_h) / 2;
  return l;
}

namespace {
// The glyph's line top below its form's top edge on the stock.
double stock_top(const PdfGlyph& g, PdfStock stock) { return g.y + kPdfStocks[stock].top; }
}  // namespace

PdfCellMap pdf_cell_map(const PdfPageModel& m, PdfStock stock) {
  const double pitch = kPdfStocks[stock].pitch;
  // Cells each form reaches: one at least, more where its lines run on.
  std::vector<int64_t> spans(static_cast<size_t>(m.forms), 1);
  int32_t last_form = -1;
  for (const PdfGlyph& g : m.glyphs) {
    const int64_t reach = static_cast<int64_t>(std::floor(stock_top(g, stock) / pitch)) + 1;
    spans[static_cast<size_t>(g.form)] = std::max(spans[static_cast<size_t>(g.form)], reach);
    last_form = g.form;
  }
  PdfCellMap map;
  map.first_cell.resize(spans.size());
  int64_t next = 0;
  for (size_t f = 0; f < spans.size(); ++f) {
    map.first_cell[f] = next;
    next += spans[f];
  }
  // Forms after the last printed one hold nothing: a final form feed ejects
  // the paper and adds no page.
  map.cells = last_form < 0 ? 0 : map.first_cell[static_cast<size_t>(last_form)] + spans[static_cast<size_t>(last_form)];
  return map;
}

int64_t pdf_glyph_cell(const PdfCellMap& map, const PdfGlyph& g, PdfStock stock, double* top) {
  const double pitch = kPdfStocks[stock].pitch;
  const double t = stock_top(g, stock);
  const int64_t within = static_cast<int64_t>(std::floor(t / pitch));
  *top = t - static_cast<double>(within) * pitch;
  return map.first_cell[static_cast<size_t>(g.form)] + within;
}

int64_t pdf_next_glyph_cell(PdfCellStream* s, const PdfGlyph& g, PdfStock stock, double* top) {
  if (g.form != s->form) {
    // The forms in between printed nothing and take one cell each.
    s->first = s->form < 0 ? g.form : s->first + s->span + (g.form - s->form - 1);
    s->form = g.form;
    s->span = 1;
  }
  const double pitch = kPdfStocks[stock].pitch;
  const double t = stock_top(g, stock);
  const int64_t within = static_cast<int64_t>(std::floor(t / pitch));
  *top = t - static_cast<double>(within) * pitch;
  s->span = std::max(s->span, within + 1);
  return s->first + within;
}
