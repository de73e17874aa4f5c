// Drawing the page model with cairo's PDF surface. Characters are placed one
// by one at their carriage positions, so monospaced columns stay exact
// whatever the mix of pitches on a line.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/cp437.h"
#include "print/pdf_draw.h"

namespace {

constexpr const char* kFontFamily = "DejaVu Sans Mono";
constexpr double kPointsPerUnit = 72.0 / kPdfUnitsPerInch;
// The height of normal print: the size at which the font's advance is
// 1/10 inch. Script is half as high.
constexpr double kScriptScale = 0.5;
// Baselines below the line's top, points.
constexpr double kBaseline = 9.0;
// Like kBaseline, the next two are distances from the line's top, so a superscript sits 4.4 points
// above normal print and a subscript 1 point below it.
constexpr double kSuperBaseline = 4.6;
constexpr double kSubBaseline = 10.0;
constexpr double kUnderlineDrop = 1.4;
constexpr double kUnderlineWidth = 0.6;
constexpr double kOutlineWidth = 0.3;
constexpr double kOutlineGrey = 0.6;
// The style bits that choose a scaled font. Underline is not among them because it is drawn as a
// rectangle. A style masked with this is at most kFontBits, which is what bounds the index into
// scaled_.
constexpr uint8_t kFontBits = kPdfWide | kPdfCondensed | kPdfBold | kPdfSuperscript | kPdfSubscript;

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// The two faces, each character's glyph in them, and one scaled font per
// style, made when first needed.
class Fonts {
 public:
  Fonts() {
    options_ = cairo_font_options_create();
    // With metric hinting on, cairo rounds advances to whole units, and the advance measured below
    // at size 1 would be lost.
    cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
    for (int bold = 0; bold < 2; ++bold) {
      face_[bold] = cairo_toy_font_face_create(
          kFontFamily, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
      // Glyph indexes do not depend on size, so a font of size 1 serves for the lookup and gives
      // the advance as a fraction of the em.
      cairo_scaled_font_t* unit = make(face_[bold], 1.0, 1.0);
      for (int ch = 0; ch < 256; ++ch) glyph_[bold][ch] = lookup(unit, static_cast<uint8_t>(ch));
      if (!bold) {
        cairo_text_extents_t ext;
        cairo_glyph_t g{glyph_[0]['0'], 0, 0};
        cairo_scaled_font_glyph_extents(unit, &g, 1, &ext);
        // The fallback keeps the divisions in scaled() away from zero. The regular face's advance
        // serves bold as well, so both weights get the same size.
        em_advance_ = ext.x_advance > 0 ? ext.x_advance : 0.6;
      }
      cairo_scaled_font_destroy(unit);
    }
  }
  ~Fonts() {
    for (cairo_scaled_font_t* f : scaled_)
      if (f) cairo_scaled_font_destroy(f);
    for (cairo_font_face_t* f : face_) cairo_font_face_destroy(f);
    cairo_font_options_destroy(options_);
  }
  // A copy would destroy the same cairo references a second time.
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  // Height comes from the normal pitch and width from the style's own advance, so wide and
  // condensed print stretch sideways only. With an em advance of 0.6, the 7.2 points of a 1/10
  // inch column give 12 by 12; wide print gives 24 across and 12 high. Script halves the height
  // alone, leaving the columns where they were. The font returned stays owned by this object.
  cairo_scaled_font_t* scaled(uint8_t style) {
    const uint8_t key = style & kFontBits;
    if (!scaled_[key]) {
      const double height = kPdfPitchNormal * kPointsPerUnit / em_advance_;
      const double width = pdf_advance(key) * kPointsPerUnit / em_advance_;
      const bool script = key & (kPdfSuperscript | kPdfSubscript);
      scaled_[key] = make(face_[(key & kPdfBold) ? 1 : 0], width, script ? height * kScriptScale : height);
    }
    return scaled_[key];
  }
  unsigned long glyph(uint8_t style, uint8_t ch) const { return glyph_[(style & kPdfBold) ? 1 : 0][ch]; }
  bool ok() const { return cairo_font_face_status(face_[0]) == CAIRO_STATUS_SUCCESS; }

 private:
  cairo_scaled_font_t* make(cairo_font_face_t* face, double sx, double sy) {
    cairo_matrix_t font, ctm;
    cairo_matrix_init_scale(&font, sx, sy);
    cairo_matrix_init_identity(&ctm);
    return cairo_scaled_font_create(face, &font, &ctm, options_);
  }
  // Index 0, the font's missing-glyph shape, is the result when the conversion fails or yields
  // nothing.
  static unsigned long lookup(cairo_scaled_font_t* font, uint8_t ch) {
    std::string utf8;
    cp437_append_utf8(&utf8, ch);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    unsigned long index = 0;
    if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs,
                                         &count, nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count > 0)
      index = glyphs[0].index;
    cairo_glyph_free(glyphs);
    return index;
  }

  cairo_font_options_t* options_;
  cairo_font_face_t* face_[2];
  unsigned long glyph_[2][256];
  double em_advance_ = 0.6;
  cairo_scaled_font_t* scaled_[kFontBits + 1] = {};
};

// Characters of one line in one style, drawn with one call; the text goes
// along so that the file's text is exactly the characters printed.
class Run {
 public:
  // Each character adds one glyph and one cluster covering the bytes just appended; one that takes
  // three bytes of UTF-8 adds {3, 1}. The clusters must add up to the whole text and all glyphs,
  // or cairo refuses the call.
  void add(const Fonts& fonts, uint8_t style, uint8_t ch, double x, double y) {
    glyphs_.push_back(cairo_glyph_t{fonts.glyph(style, ch), x, y});
    const size_t before = text_.size();
    cp437_append_utf8(&text_, ch);
    clusters_.push_back(cairo_text_cluster_t{static_cast<int>(text_.size() - before), 1});
  }
  // Here y is the line's top, not the baseline. Comparing doubles exactly works because characters
  // of one line in a cell get y from the same sums. The test for emptiness matters since flush()
  // leaves style_ and y_ as they were.
  bool continues(uint8_t style, double y) const { return !glyphs_.empty() && style_ == style && y_ == y; }
  void start(uint8_t style, double y) {
    style_ = style;
    y_ = y;
  }
  void flush(cairo_t* cr, Fonts& fonts) {
    if (glyphs_.empty()) return;
    cairo_set_scaled_font(cr, fonts.scaled(style_));
    cairo_show_text_glyphs(cr, text_.data(), static_cast<int>(text_.size()), glyphs_.data(),
                           static_cast<int>(glyphs_.size()), clusters_.data(),
                           static_cast<int>(clusters_.size()), static_cast<cairo_text_cluster_flags_t>(0));
    glyphs_.clear();
    clusters_.clear();
    text_.clear();
  }

 private:
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
  std::string text_;
  uint8_t style_ = 0;
  double y_ = 0;
};

struct Underline {
  double x, y, width;
};

double baseline(uint8_t style) {
  if (style & kPdfSuperscript) return kSuperBaseline;
  if (style & kPdfSubscript) return kSubBaseline;
  return kBaseline;
}

// Save and restore keep the grey and the line width from reaching the text drawn afterwards.
void outline(cairo_t* cr, double x, double y, double w, double h) {
  cairo_save(cr);
  cairo_set_line_width(cr, kOutlineWidth);
  cairo_set_source_rgb(cr, kOutlineGrey, kOutlineGrey, kOutlineGrey);
  cairo_rectangle(cr, x, y, w, h);
  cairo_stroke(cr);
  cairo_restore(cr);
}

std::string cairo_error(cairo_status_t status) { return cairo_status_to_string(status); }

}  // namespace

// Walks cells and glyphs together in a single pass, which relies on the glyphs standing in cell
// order, as pdf_interpret appends them. On failure the result still holds stock, cells,
// unknown_bytes and truncated, but pages stays 0.
int pdf_write_model(const PdfPageModel& model, PdfStock stock, PdfSheet sheet, const std::string& path,
                    PdfResult* result) {
  *result = PdfResult{};
  result->stock = stock;
  result->unknown_bytes = model.unknown_bytes;
  const PdfStockInfo& info = kPdfStocks[stock];
  const PdfLayout layout = pdf_layout(stock, sheet);
  const PdfCellMap map = pdf_cell_map(model, stock);
  const int64_t per_page = static_cast<int64_t>(layout.columns) * layout.rows;
  // Rounds up: 31 cells at 10 a page give (31 + 9) / 10 = 4 pages.
  int64_t pages = (map.cells + per_page - 1) / per_page;
  if (pages == 0) pages = 1;  // a job with nothing printed is one blank page
  if (pages > kPdfMaxPages) {
    pages = kPdfMaxPages;
    result->truncated = true;
  }
  result->cells = std::min(map.cells, pages * per_page);

  Fonts fonts;
  if (!fonts.ok()) {
    result->error = "no font";
    return -1;
  }
  // Written beside the target and renamed over it once complete.
  const std::string part = path + ".part";
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_pdf_surface_create(part.c_str(), layout.page_width, layout.page_height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    result->error = cairo_error(cairo_surface_status(surface.get()));
    std::remove(part.c_str());
    return -1;
  }
  std::unique_ptr<cairo_t, ContextFree> owner(cairo_create(surface.get()));
  cairo_t* cr = owner.get();

  // Text in the gap below a label is drawn: the printer put it there.
  const double clip_height = stock == kPdfStockReport ? layout.cell_height : layout.step_y;
  Run run;
  std::vector<Underline> underlines;
  size_t next = 0;
  for (int64_t page = 0; page < pages; ++page) {
    const int64_t first = page * per_page;
    // The last page stops at the last cell printed on. The maximum with 1 lets an empty job still
    // get its first cell, with the outline if the stock has one.
    for (int64_t k = 0; k < per_page && first + k < std::max<int64_t>(map.cells, 1); ++k) {
      // Cells fill a row from left to right before the next row: with 2 columns, k = 3 is column
      // 1, row 1, counting from 0.
      const double ox = layout.origin_x + static_cast<double>(k % layout.columns) * layout.step_x;
      const double oy = layout.origin_y + static_cast<double>(k / layout.columns) * layout.step_y;
      if (layout.outlines) outline(cr, ox, oy, layout.cell_width, layout.cell_height);
      cairo_save(cr);
      cairo_rectangle(cr, ox, oy, layout.cell_width, clip_height);
      cairo_clip(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      underlines.clear();
      for (; next < model.glyphs.size(); ++next) {
        const PdfGlyph& g = model.glyphs[next];
        double top = 0;
        // The glyph belongs to a later cell; next stays on it, so that cell's turn begins there.
        if (pdf_glyph_cell(map, g, stock, &top) != first + k) break;
        const double x = ox + info.left + g.x * kPointsPerUnit;
        const double y = oy + top;
        // Taken before blanks are skipped, so underlined blanks get their rule too. It is measured
        // from kBaseline even for script, keeping the rule level along the line.
        if (g.style & kPdfUnderline) {
          underlines.push_back({x, y + kBaseline + kUnderlineDrop, pdf_advance(g.style) * kPointsPerUnit});
        }
        if (g.ch == ' ') continue;
        if (!run.continues(g.style, y)) {
          run.flush(cr, fonts);
          run.start(g.style, y);
        }
        run.add(fonts, g.style, g.ch, x, y + baseline(g.style));
      }
      // Must come before the restore, while this cell's clip is in force. It also keeps a
      // neighbouring label in the same row, whose lines can have the same y and style, from
      // continuing this run.
      run.flush(cr, fonts);
      for (const Underline& u : underlines) cairo_rectangle(cr, u.x, u.y, u.width, kUnderlineWidth);
      if (!underlines.empty()) cairo_fill(cr);
      cairo_restore(cr);
    }
    cairo_show_page(cr);
  }
  // The context goes first, then finishing writes out the rest of the file. The status is read
  // only after that, so late write errors count, and before the surface is released.
  owner.reset();
  cairo_surface_finish(surface.get());
  const cairo_status_t status = cairo_surface_status(surface.get());
  surface.reset();
  if (status != CAIRO_STATUS_SUCCESS) {
    result->error = cairo_error(status);
    std::remove(part.c_str());
    return -1;
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    // errno is read before std::remove, which may change it.
    result->error = std::strerror(errno);
    std::remove(part.c_str());
    return -1;
  }
  result->pages = pages;
  return 0;
}

// The report option overrides the choice of stock; otherwise the width of the text and the label
// type decide it. That is why the bytes are interpreted first.
int pdf_render_job(std::string_view bytes, const PdfJobOptions& options, const std::string& path,
                   PdfResult* result) {
  PdfPageModel model;
  pdf_interpret(bytes, options.printer, &model);
  const PdfStock stock = options.report ? kPdfStockReport : pdf_job_stock(model, options.label_type);
  return pdf_write_model(model, stock, options.sheet, path, result);
}

// Cairo's caches hold fontconfig objects, so they are dropped before fontconfig itself is shut
// down.
void pdf_release_fonts() {
  cairo_debug_reset_static_data();
  FcFini();
}
