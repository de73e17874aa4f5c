// The printer interpreter behind PDF output: reads a print job's bytes as one
// of the four built-in printer models would and returns the page model, every
// character printed with its place and style. Included by the PDF drawing,
// korvil-pdf and the tests; no drawing and no screen here. The caller owns
// the model.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Places across the carriage are in 1/120 inch, down the paper in points
// (1/72 inch, the unit of the n/72-inch line spacing).
constexpr int kPdfUnitsPerInch = 120;
constexpr int kPdfPitchNormal = 12;     // 10 characters per inch
constexpr int kPdfPitchCondensed = 7;   // about 17 characters per inch
constexpr int kPdfCarriage = 960;       // 8 inches: 80 columns at 10 per inch
constexpr int kPdfLineSpacing = 12;     // 1/6 inch, until a spacing command
constexpr int kPdfMaxSpacing = 85;      // largest n of the n/72-inch command

// Style bits of a printed character.
enum PdfStyle : uint8_t {
  kPdfWide = 1,         // double width: half as many characters per inch
  kPdfCondensed = 2,
  kPdfBold = 4,         // double strike
  kPdfUnderline = 8,
  kPdfSuperscript = 16, // half height, top of the line
  kPdfSubscript = 32,   // half height, bottom of the line
};

struct PdfGlyph {
  int32_t form;   // 0 for the first form, + 1 after every form feed
  int32_t y;      // top of the character's line below the form's top, points
  uint16_t x;     // left edge from the carriage's left end, 1/120 inch
  uint8_t ch;     // code page 437 character (a space only when underlined)
  uint8_t style;  // PdfStyle bits
};

struct PdfPageModel {
  std::vector<PdfGlyph> glyphs;  // in the order printed: form and y never decrease
  int32_t forms = 1;             // form feeds + 1
  int64_t unknown_bytes = 0;     // bytes the printer model does not know, skipped
  int max_right = 0;             // right end of the widest printed text, 1/120 inch
};

// Width of one character printed in style, 1/120 inch.
int pdf_advance(uint8_t style);

// Takes the characters of a job in the order printed.
class PdfGlyphOut {
 public:
  virtual void glyph(const PdfGlyph& g) = 0;

 protected:
  ~PdfGlyphOut() = default;
};

// The printer model fed a job's bytes as they arrive, in pieces of any
// size: each printed character goes to out as soon as it is known (a control
// string cut between two pieces is read once its end is there). Nothing of
// the job is kept but its last few bytes.
class PdfInterpreter {
 public:
  PdfInterpreter(int printer, PdfGlyphOut* out);
  ~PdfInterpreter();
  PdfInterpreter(const PdfInterpreter&) = delete;
  PdfInterpreter& operator=(const PdfInterpreter&) = delete;

  void feed(std::string_view bytes);
  // The job's end: the bytes held back are read as the last ones.
  void finish();

  int32_t forms() const;          // form feeds + 1
  int64_t unknown_bytes() const;  // bytes the printer model did not know
  int max_right() const;          // right end of the widest printed text

 private:
  struct State;
  State* s_;
};
// Interprets bytes as printer 0..3 of printer_table (another number reads as
// printer 0). Never fails: what the model does not know is counted and skipped.
void pdf_interpret(std::string_view bytes, int printer, PdfPageModel* model);
