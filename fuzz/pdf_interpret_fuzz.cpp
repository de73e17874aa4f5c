// libFuzzer target: any byte stream read by the PDF printer interpreter as
// one of the four printer models (the first byte chooses it), then placed
// in the cells of every stock. Checks what the drawing relies on: characters
// in printing order, inside the carriage, each in a cell of the job, the
// same when the bytes come in two pieces and when cells are counted as the
// characters come.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "print/pdf_layout.h"
#include "print/pdf_render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int printer = data[0] % 5;  // 4 stands for a number outside the table
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  PdfPageModel m;
  pdf_interpret(bytes, printer, &m);
  if (m.glyphs.size() > bytes.size() || m.unknown_bytes > static_cast<int64_t>(bytes.size())) std::abort();
  if (m.max_right > kPdfCarriage) std::abort();
  for (size_t i = 0; i < m.glyphs.size(); ++i) {
    const PdfGlyph& g = m.glyphs[i];
    if (g.form < 0 || g.form >= m.forms || g.y < 0) std::abort();
    if (g.x + pdf_advance(g.style) > kPdfCarriage) std::abort();
    if (i > 0) {
      const PdfGlyph& p = m.glyphs[i - 1];
      if (g.form < p.form || (g.form == p.form && g.y < p.y)) std::abort();
    }
  }
  // Read in two pieces, cut where the first byte says, the job prints the same.
  struct Count final : PdfGlyphOut {
    const PdfPageModel* m;
    size_t n = 0;
    void glyph(const PdfGlyph& g) override {
      if (n >= m->glyphs.size()) std::abort();
      const PdfGlyph& w = m->glyphs[n++];
      if (g.form != w.form || g.y != w.y || g.x != w.x || g.ch != w.ch || g.style != w.style) std::abort();
    }
  } count;
  count.m = &m;
  PdfInterpreter pieces(printer, &count);
  const size_t cut = bytes.empty() ? 0 : data[0] % bytes.size();
  pieces.feed(bytes.substr(0, cut));
  pieces.feed(bytes.substr(cut));
  pieces.finish();
  if (count.n != m.glyphs.size() || pieces.forms() != m.forms) std::abort();
  for (int s = 0; s < kPdfStockCount; ++s) {
    const PdfStock stock = static_cast<PdfStock>(s);
    const PdfCellMap map = pdf_cell_map(m, stock);
    PdfCellStream stream;
    int64_t last = 0;
    for (const PdfGlyph& g : m.glyphs) {
      double top = -1, stream_top = -1;
      const int64_t cell = pdf_glyph_cell(map, g, stock, &top);
      if (cell < last || cell >= map.cells || top < 0 || top >= kPdfStocks[s].pitch) std::abort();
      if (pdf_next_glyph_cell(&stream, g, stock, &stream_top) != cell || stream_top != top) std::abort();
      last = cell;
    }
  }
  return 0;
}
