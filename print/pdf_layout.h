// Where the printed feed lands on paper for PDF output: the stocks (report
// forms and the three label stocks with their pitch on the strip), the
// sheets labels may be laid out on, and the cells of a page. Included by the
// PDF drawing, korvil-pdf and the tests; plain arithmetic, no drawing.
#pragma once

#include <string_view>

#include "print/pdf_render.h"

enum PdfStock { kPdfStockMailing, kPdfStock35, kPdfStock525, kPdfStockReport, kPdfStockCount };
// Paper for labels: the label stock itself, one label a page, or sheets.
enum PdfSheet { kPdfSheetContinuous, kPdfSheetA4, kPdfSheetLetter, kPdfSheetCount };

struct PdfStockInfo {
  const char* name;     // as korvil-pdf --stock takes it
  double width;         // the label or form, points
  double height;
  double pitch;         // feed from one label or form to the next, points
  double left;          // carriage's left end from the stock's left edge
  double top;           // top of the first line below the stock's top edge
};
extern const PdfStockInfo kPdfStocks[kPdfStockCount];

struct PdfSheetInfo {
  const char* name;     // as --sheet takes it
  double width, height; // points; 0 for continuous
};
extern const PdfSheetInfo kPdfSheets[kPdfSheetCount];

// The stock of a job printed with label_type 0..2 (another value: mailing):
// report forms when its text runs wider than the widest label stock, since
// only report lines do.
PdfStock pdf_job_stock(const PdfPageModel& m, int label_type);
// The same from the right end of the job's widest text, 1/120 inch.
PdfStock pdf_stock_for_width(int max_right, int label_type);
// The names (or 0, 1, 2 for the label types): -1 when unknown.
int pdf_stock_from_name(std::string_view name);
int pdf_sheet_from_name(std::string_view name);

// The cells of one page: a report form or a label each, in rows.
struct PdfLayout {
  double page_width, page_height;  // points
  int columns, rows;               // cells on a page
  double origin_x, origin_y;       // top left corner of the first cell
  double step_x, step_y;           // from one cell to the next
  double cell_width, cell_height;  // the label or form drawn in a cell
  bool outlines;                   // thin label outlines
};
// Report forms are 8.5 x 11 inch pages whatever the sheet. Labels on
// continuous stock are one to a page: the label and the gap to the next one,
// which the printer feeds past too. On sheets as many as fit inside the
// margins. Each label is outlined thin.
PdfLayout pdf_layout(PdfStock stock, PdfSheet sheet);

// Which cell a printed line falls in, counting cells of the whole job.
// Every form (the paper after a form feed) starts in a new cell; a form
// longer than one cell runs on into the next ones, as continuous paper does.
struct PdfCellMap {
  std::vector<int64_t> first_cell;  // per form: its first cell
  int64_t cells = 0;                // cells up to the last one printed on
};
PdfCellMap pdf_cell_map(const PdfPageModel& m, PdfStock stock);
// The cell of a glyph and its top below that cell's top, points.
int64_t pdf_glyph_cell(const PdfCellMap& map, const PdfGlyph& g, PdfStock stock, double* top);

// The same cells found as the characters come, in printing order, without
// the whole job: the form in hand, its first cell and the cells it reaches.
struct PdfCellStream {
  int32_t form = -1;  // none yet
  int64_t first = 0;
  int64_t span = 1;
};
// The cell of the next glyph printed and its top below that cell's top.
int64_t pdf_next_glyph_cell(PdfCellStream* s, const PdfGlyph& g, PdfStock stock, double* top);
