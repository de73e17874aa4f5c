// Drawing the page model with cairo's PDF surface. Characters are placed one
// by one at their carriage positions, so monospaced columns stay exact
// whatever the mix of pitches on a line.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/dyn_lib.h"
#include "print/pdf_draw.h"

namespace {

// The drawing library and its font library are opened when the first job
// starts, so that a program that never writes a PDF maps neither of them nor
// the many libraries they pull in.
constexpr const char* kCairoLibrary = "libcairo.so.2";
constexpr const char* kFontconfigLibrary = "libfontconfig.so.1";

// The functions this renderer calls, each under the library's own name and
// type.
#define KORVIL_CAIRO_FUNCTIONS(X)                                                                       \
  X(cairo_clip) X(cairo_create) X(cairo_debug_reset_static_data) X(cairo_destroy) X(cairo_fill)         \
  X(cairo_font_face_destroy) X(cairo_font_face_status) X(cairo_font_options_create)                     \
  X(cairo_font_options_destroy) X(cairo_font_options_set_hint_metrics) X(cairo_font_options_set_hint_style) \
  X(cairo_glyph_free) X(cairo_matrix_init_identity) X(cairo_matrix_init_scale)                          \
  X(cairo_pdf_surface_create_for_stream) X(cairo_rectangle) X(cairo_restore) X(cairo_save)              \
  X(cairo_scaled_font_create) X(cairo_scaled_font_destroy) X(cairo_scaled_font_glyph_extents)           \
  X(cairo_scaled_font_text_to_glyphs) X(cairo_set_line_width) X(cairo_set_scaled_font)                  \
  X(cairo_set_source_rgb) X(cairo_show_page) X(cairo_show_text_glyphs) X(cairo_status_to_string)        \
  X(cairo_stroke) X(cairo_surface_destroy) X(cairo_surface_finish) X(cairo_surface_status)              \
  X(cairo_toy_font_face_create)
#define KORVIL_FONTCONFIG_FUNCTIONS(X) X(FcFini)

struct CairoApi {
#define KORVIL_CAIRO_FIELD(f) decltype(&::f) f = nullptr;
  KORVIL_CAIRO_FUNCTIONS(KORVIL_CAIRO_FIELD)
  KORVIL_FONTCONFIG_FUNCTIONS(KORVIL_CAIRO_FIELD)
#undef KORVIL_CAIRO_FIELD
};

// The table every drawing call goes through; filled once, by load_cairo.
CairoApi cz;
bool g_cairo_loaded = false;
std::string g_cairo_error;
std::once_flag g_cairo_once;
std::atomic<bool> g_cairo_missing_for_test{false};

void load_cairo() {
  std::string why;
  DynLib* cairo = dyn_open(kCairoLibrary, &why);
  DynLib* fc = cairo ? dyn_open(kFontconfigLibrary, &why) : nullptr;
  CairoApi api;
  bool ok = cairo && fc;
#define KORVIL_CAIRO_LOOKUP(f) ok = ok && dyn_bind(cairo, #f, &api.f, &why);
  KORVIL_CAIRO_FUNCTIONS(KORVIL_CAIRO_LOOKUP)
#undef KORVIL_CAIRO_LOOKUP
#define KORVIL_FONTCONFIG_LOOKUP(f) ok = ok && dyn_bind(fc, #f, &api.f, &why);
  KORVIL_FONTCONFIG_FUNCTIONS(KORVIL_FONTCONFIG_LOOKUP)
#undef KORVIL_FONTCONFIG_LOOKUP
  if (!ok) {
    g_cairo_error = "cannot load the PDF library: " + why;
    dyn_close(fc);
    dyn_close(cairo);
    return;
  }
  // Both libraries stay open for the rest of the run.
  cz = api;
  g_cairo_loaded = true;
}

// Opens the libraries on the first call: false, with *why set, when they
// cannot be opened.
bool cairo_ready(std::string* why) {
  if (g_cairo_missing_for_test) {
    *why = std::string("cannot load the PDF library: ") + kCairoLibrary + ": not loaded (made to fail)";
    return false;
  }
  std::call_once(g_cairo_once, load_cairo);
  if (!g_cairo_loaded) *why = g_cairo_error;
  return g_cairo_loaded;
}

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
  void operator()(cairo_surface_t* s) const { cz.cairo_surface_destroy(s); }
};
struct ContextFree {
  void operator()(cairo_t* c) const { cz.cairo_destroy(c); }
};

// The two faces, each character's glyph in them, and one scaled font per
// style, made when first needed.
class Fonts {
 public:
  Fonts() {
    options_ = cz.cairo_font_options_create();
    cz.cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
    cz.cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
    for (int bold = 0; bold < 2; ++bold) {
      face_[bold] = cz.cairo_toy_font_face_create(
          kFontFamily, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
      cairo_scaled_font_t* unit = make(face_[bold], 1.0, 1.0);
      for (int ch = 0; ch < 256; ++ch) glyph_[bold][ch] = lookup(unit, static_cast<uint8_t>(ch));
      if (!bold) {
        cairo_text_extents_t ext;
        cairo_glyph_t g{glyph_[0]['0'], 0, 0};
        cz.cairo_scaled_font_glyph_extents(unit, &g, 1, &ext);
        em_advance_ = ext.x_advance > 0 ? ext.x_advance : 0.6;
      }
      cz.cairo_scaled_font_destroy(unit);
    }
  }
  ~Fonts() {
    for (cairo_scaled_font_t* f : scaled_)
      if (f) cz.cairo_scaled_font_destroy(f);
    for (cairo_font_face_t* f : face_) cz.cairo_font_face_destroy(f);
    cz.cairo_font_options_destroy(options_);
  }
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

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
  bool ok() const { return cz.cairo_font_face_status(face_[0]) == CAIRO_STATUS_SUCCESS; }

 private:
  cairo_scaled_font_t* make(cairo_font_face_t* face, double sx, double sy) {
    cairo_matrix_t font, ctm;
    cz.cairo_matrix_init_scale(&font, sx, sy);
    cz.cairo_matrix_init_identity(&ctm);
    return cz.cairo_scaled_font_create(face, &font, &ctm, options_);
  }
  static unsigned long lookup(cairo_scaled_font_t* font, uint8_t ch) {
    std::string utf8;
    cp437_append_utf8(&utf8, ch);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    unsigned long index = 0;
    if (cz.cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs,
                                         &count, nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count > 0)
      index = glyphs[0].index;
    cz.cairo_glyph_free(glyphs);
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
  void add(const Fonts& fonts, uint8_t style, uint8_t ch, double x, double y) {
    glyphs_.push_back(cairo_glyph_t{fonts.glyph(style, ch), x, y});
    const size_t before = text_.size();
    cp437_append_utf8(&text_, ch);
    clusters_.push_back(cairo_text_cluster_t{static_cast<int>(text_.size() - before), 1});
  }
  size_t size() const { return glyphs_.size(); }
  bool continues(uint8_t style, double y) const { return !glyphs_.empty() && style_ == style && y_ == y; }
  void start(uint8_t style, double y) {
    style_ = style;
    y_ = y;
  }
  void flush(cairo_t* cr, Fonts& fonts) {
    if (glyphs_.empty()) return;
    cz.cairo_set_scaled_font(cr, fonts.scaled(style_));
    cz.cairo_show_text_glyphs(cr, text_.data(), static_cast<int>(text_.size()), glyphs_.data(),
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

void outline(cairo_t* cr, double x, double y, double w, double h) {
  cz.cairo_save(cr);
  cz.cairo_set_line_width(cr, kOutlineWidth);
  cz.cairo_set_source_rgb(cr, kOutlineGrey, kOutlineGrey, kOutlineGrey);
  cz.cairo_rectangle(cr, x, y, w, h);
  cz.cairo_stroke(cr);
  cz.cairo_restore(cr);
}

std::string status_text(cairo_status_t status) { return cz.cairo_status_to_string(status); }

// The PDF file being written: an unnamed file in the target's directory
// where the file system makes one (nothing is left behind by a job that
// fails or a program that is killed), else PATH.part; it takes the target's
// name only once complete.
class OutFile {
 public:
  ~OutFile() { discard(); }

  bool open(const std::string& path, std::string* error) {
    path_ = path;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (access("/proc/self/fd", X_OK) == 0) {
      fd_ = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      unnamed_ = fd_ >= 0;
    }
    if (fd_ < 0) fd_ = ::open(part().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      *error = std::strerror(errno);
      return false;
    }
    return true;
  }

  const std::string& error() const { return error_; }

  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<OutFile*>(closure)->put(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
  }

  // Puts the complete file in place of the target: true, or false with
  // error set (the file is dropped then).
  bool commit(std::string* error) {
    if (!drain()) {
      *error = error_;
      discard();
      return false;
    }
    if (unnamed_) {
      // Named beside the target first, since a link never replaces a file.
      const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
      unlink(part().c_str());
      if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, part().c_str(), AT_SYMLINK_FOLLOW) != 0) {
        *error = std::strerror(errno);
        discard();
        return false;
      }
      unnamed_ = false;
    }
    ::close(fd_);
    fd_ = -1;
    if (std::rename(part().c_str(), path_.c_str()) != 0) {
      *error = std::strerror(errno);
      std::remove(part().c_str());
      return false;
    }
    return true;
  }

  void discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    if (!unnamed_) std::remove(part().c_str());
    buf_.clear();
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;

  std::string part() const { return path_ + ".part"; }

  bool put(const unsigned char* data, unsigned int length) {
    if (!error_.empty()) return false;
    buf_.append(reinterpret_cast<const char*>(data), length);
    return buf_.size() < kBlock || drain();
  }

  bool drain() {
    if (!error_.empty()) return false;
    size_t done = 0;
    while (done < buf_.size()) {
      const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? std::strerror(errno) : "nothing written";
        return false;
      }
      done += static_cast<size_t>(n);
    }
    buf_.clear();
    return true;
  }

  std::string path_;
  int fd_ = -1;
  bool unnamed_ = false;
  std::string buf_;
  std::string error_;
};

// Draws the characters of a job on the cells of its stock as they come:
// a cell is finished once a character lands in a later one, a page once
// its last cell is, and cairo writes each page out when it is shown.
class PageWriter final : public PdfGlyphOut {
 public:
  PageWriter(PdfStock stock, PdfSheet sheet)
      : stock_(stock), layout_(pdf_layout(stock, sheet)),
        per_page_(static_cast<int64_t>(layout_.columns) * layout_.rows),
        // Text in the gap below a label is drawn: the printer put it there.
        clip_height_(stock == kPdfStockReport ? layout_.cell_height : layout_.step_y) {}
  ~PageWriter() {
    cr_.reset();
    surface_.reset();
  }

  bool open(const std::string& path, std::string* error) {
    if (!fonts_.ok()) {
      *error = "no font";
      return false;
    }
    if (!out_.open(path, error)) return false;
    surface_.reset(cz.cairo_pdf_surface_create_for_stream(OutFile::write, &out_, layout_.page_width,
                                                       layout_.page_height));
    if (cz.cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) {
      *error = status_text(cz.cairo_surface_status(surface_.get()));
      return false;
    }
    cr_.reset(cz.cairo_create(surface_.get()));
    return true;
  }

  void glyph(const PdfGlyph& g) override {
    double top = 0;
    const int64_t cell = pdf_next_glyph_cell(&cells_, g, stock_, &top);
    last_cell_ = cell;
    if (cell >= kPdfMaxPages * per_page_) {
      // Past the last page: the rest of the job is left out, and the last
      // page gets its empty cells.
      if (!truncated_) advance_to(kPdfMaxPages * per_page_ - 1);
      truncated_ = true;
      return;
    }
    advance_to(cell);
    if (page_glyphs_ >= kPdfMaxPageGlyphs) {
      ++crowded_;
      return;
    }
    ++page_glyphs_;
    const double x = ox_ + kPdfStocks[stock_].left + g.x * kPointsPerUnit;
    const double y = oy_ + top;
    if (g.style & kPdfUnderline) {
      underlines_.push_back({x, y + kBaseline + kUnderlineDrop, pdf_advance(g.style) * kPointsPerUnit});
      if (underlines_.size() >= kMaxHeld) fill_underlines();
    }
    if (g.ch == ' ') return;
    if (!run_.continues(g.style, y) || run_.size() >= kMaxHeld) {
      run_.flush(cr_.get(), fonts_);
      run_.start(g.style, y);
    }
    run_.add(fonts_, g.style, g.ch, x, y + baseline(g.style));
  }

  // Draws the last page and writes the file: 0, or -1 with result->error.
  int finish(PdfResult* result) {
    advance_to(0);  // a job with nothing printed is one blank page
    close_cell();
    cz.cairo_show_page(cr_.get());
    result->stock = stock_;
    result->cells = last_cell_ < 0 ? 0 : std::min(last_cell_ + 1, kPdfMaxPages * per_page_);
    result->truncated = truncated_;
    result->crowded = crowded_;
    const int64_t pages = open_ / per_page_ + 1;
    cr_.reset();
    cz.cairo_surface_finish(surface_.get());
    const cairo_status_t status = cz.cairo_surface_status(surface_.get());
    surface_.reset();
    if (status != CAIRO_STATUS_SUCCESS) {
      // A failed write says more than cairo's status.
      result->error = out_.error().empty() ? status_text(status) : out_.error();
      out_.discard();
      return -1;
    }
    if (!out_.commit(&result->error)) return -1;
    result->pages = pages;
    return 0;
  }

 private:
  // Runs and underlines longer than this (only overprinted text or a line
  // spacing of 0 makes them) are drawn in parts.
  static constexpr size_t kMaxHeld = 4096;

  // Finishes the cells before cell, drawing the empty ones, and starts it.
  void advance_to(int64_t cell) {
    while (open_ < cell) {
      if (open_ >= 0) close_cell();
      ++open_;
      if (open_ > 0 && open_ % per_page_ == 0) {
        cz.cairo_show_page(cr_.get());
        page_glyphs_ = 0;
      }
      open_cell();
    }
  }

  void open_cell() {
    cairo_t* cr = cr_.get();
    const int64_t k = open_ % per_page_;
    ox_ = layout_.origin_x + static_cast<double>(k % layout_.columns) * layout_.step_x;
    oy_ = layout_.origin_y + static_cast<double>(k / layout_.columns) * layout_.step_y;
    if (layout_.outlines) outline(cr, ox_, oy_, layout_.cell_width, layout_.cell_height);
    cz.cairo_save(cr);
    cz.cairo_rectangle(cr, ox_, oy_, layout_.cell_width, clip_height_);
    cz.cairo_clip(cr);
    cz.cairo_set_source_rgb(cr, 0, 0, 0);
  }

  void close_cell() {
    run_.flush(cr_.get(), fonts_);
    fill_underlines();
    cz.cairo_restore(cr_.get());
  }

  void fill_underlines() {
    for (const Underline& u : underlines_) cz.cairo_rectangle(cr_.get(), u.x, u.y, u.width, kUnderlineWidth);
    if (!underlines_.empty()) cz.cairo_fill(cr_.get());
    underlines_.clear();
  }

  PdfStock stock_;
  PdfLayout layout_;
  int64_t per_page_;
  double clip_height_;
  Fonts fonts_;
  OutFile out_;
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface_;
  std::unique_ptr<cairo_t, ContextFree> cr_;
  PdfCellStream cells_;
  int64_t open_ = -1;       // the cell being drawn
  int64_t last_cell_ = -1;  // the cell of the last character
  bool truncated_ = false;
  int64_t page_glyphs_ = 0;  // characters drawn on the page in hand
  int64_t crowded_ = 0;
  double ox_ = 0, oy_ = 0;  // the open cell's top left corner
  Run run_;
  std::vector<Underline> underlines_;
};

// The bytes of a label job until its stock is sure: held in memory while
// few, in an unnamed scratch file beyond that.
class ReplayLog {
 public:
  ~ReplayLog() { clear(); }

  void append(std::string_view bytes) {
    if (!file_ && held_.size() + bytes.size() <= kInMemory) {
      held_.append(bytes);
      return;
    }
    if (!file_ && !failed_) {
      file_ = std::tmpfile();
      if (!file_ || std::fwrite(held_.data(), 1, held_.size(), file_) != held_.size()) failed_ = true;
      held_.clear();
      held_.shrink_to_fit();
    }
    if (file_ && !failed_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  }

  bool failed() const { return failed_; }

  // Hands every byte kept, in order; false when they could not be read.
  template <typename Fn>
  bool replay(Fn&& fn) {
    if (failed_) return false;
    if (!file_) {
      fn(std::string_view(held_));
      return true;
    }
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return false;
    std::vector<char> buf(64 * 1024);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), file_)) > 0) fn(std::string_view(buf.data(), n));
    return !std::ferror(file_);
  }

  void clear() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    held_.clear();
    held_.shrink_to_fit();
  }

 private:
  static constexpr size_t kInMemory = 1 << 20;
  std::string held_;
  FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace

// A label job is drawn on its label stock from the first byte on, and its
// bytes are kept; should its text run wider than the widest label (only
// report lines do, and from their first line), the job starts again on
// report forms from the kept bytes, and from then on keeps none.
struct PdfJob final : PdfGlyphOut {
  PdfJobOptions options;
  std::string path;
  bool sure = false;       // the stock can no longer change
  bool too_wide = false;   // a label job's text ran past the widest label
  std::unique_ptr<PageWriter> writer;
  std::unique_ptr<PdfInterpreter> in;
  ReplayLog log;
  std::string error;       // the job failed; the rest is read and dropped

  void glyph(const PdfGlyph& g) override {
    if (!sure && pdf_stock_for_width(g.x + pdf_advance(g.style), 0) == kPdfStockReport) too_wide = true;
    if (!too_wide || sure) writer->glyph(g);
  }

  bool start(PdfStock stock, std::string* why) {
    writer = std::make_unique<PageWriter>(stock, options.sheet);
    in = std::make_unique<PdfInterpreter>(options.printer, this);
    return writer->open(path, why);
  }

  // Starts again on report forms when a label job turned out a report.
  void check_width(bool at_end) {
    if (sure || !too_wide) return;
    sure = true;
    writer.reset();
    if (!start(kPdfStockReport, &error)) return;
    const bool read = log.replay([this](std::string_view bytes) { in->feed(bytes); });
    log.clear();
    if (!read) {
      error = "cannot read the job back";
      return;
    }
    if (at_end) in->finish();
  }
};

PdfJob* pdf_job_begin(const PdfJobOptions& options, const std::string& path, std::string* error) {
  if (!cairo_ready(error)) return nullptr;
  auto job = std::make_unique<PdfJob>();
  job->options = options;
  job->path = path;
  job->sure = options.report;
  const PdfStock stock = options.report ? kPdfStockReport : pdf_stock_for_width(0, options.label_type);
  if (!job->start(stock, error)) return nullptr;
  return job.release();
}

void pdf_job_feed(PdfJob* job, std::string_view bytes) {
  if (!job->error.empty()) return;
  if (!job->sure) {
    job->log.append(bytes);
    if (job->log.failed()) job->error = std::string("cannot keep the job's bytes: ") + std::strerror(errno);
  }
  job->in->feed(bytes);
  job->check_width(false);
}

int pdf_job_end(PdfJob* job, PdfResult* result) {
  std::unique_ptr<PdfJob> owner(job);
  *result = PdfResult{};
  if (job->error.empty()) {
    job->in->finish();
    job->check_width(true);
  }
  if (!job->error.empty()) {
    result->error = job->error;
    return -1;
  }
  const int rc = job->writer->finish(result);
  result->unknown_bytes = job->in->unknown_bytes();
  return rc;
}

void pdf_job_cancel(PdfJob* job) { delete job; }

int pdf_render_job(std::string_view bytes, const PdfJobOptions& options, const std::string& path,
                   PdfResult* result) {
  *result = PdfResult{};
  PdfJob* job = pdf_job_begin(options, path, &result->error);
  if (!job) return -1;
  pdf_job_feed(job, bytes);
  return pdf_job_end(job, result);
}

void pdf_release_fonts() {
  if (!g_cairo_loaded) return;
  cz.cairo_debug_reset_static_data();
  cz.FcFini();
}

bool pdf_library_open(std::string* error) { return cairo_ready(error); }

void pdf_library_missing_for_test(bool missing) { g_cairo_missing_for_test = missing; }
