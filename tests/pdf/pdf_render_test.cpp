// The printer interpreter: every control string of every model as the
// printer table holds it (sent with its NUL, as prn_puts does), the script
// and spacing strings of the first two models, the carriage controls, the
// pitches, and bytes a model does not know.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "print/pdf_layout.h"
#include "print/pdf_render.h"
#include "print/prn.h"

namespace {

// A control string as prn_puts sends it: its bytes and the NUL.
std::string sent(const PrnCode& code) { return std::string(code) + '\0'; }

PdfPageModel interpret(const std::string& bytes, int printer) {
  PdfPageModel m;
  pdf_interpret(bytes, printer, &m);
  return m;
}


TEST(PdfInterpret, EveryModelsOnAndOffStringsSwitchTheirStyle) {
  struct Row {
    const char* name;
    PrnCode PrinterEntry::*on;
    PrnCode PrinterEntry::*off;
    uint8_t bit;
  };
  const Row rows[] = {
      {"wide", &PrinterEntry::wide_on, &PrinterEntry::wide_off, kPdfWide},
      {"condensed", &PrinterEntry::condensed_on, &PrinterEntry::condensed_off, kPdfCondensed},
      {"double strike", &PrinterEntry::strike_on, &PrinterEntry::strike_off, kPdfBold},
      {"underline", &PrinterEntry::underline_on, &PrinterEntry::underline_off, kPdfUnderline},
  };
  for (int p = 0; p < kPrinterCount; ++p) {
    const PrinterEntry& e = printer_table[p];
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(e.name) + ": " + r.name);
      const PdfPageModel m = interpret("a" + sent(e.*r.on) + "b" + sent(e.*r.off) + "c", p);
      ASSERT_EQ(m.glyphs.size(), 3u);
      EXPECT_EQ(m.unknown_bytes, 0);
      EXPECT_EQ(m.glyphs[0].style, 0);
      EXPECT_EQ(m.glyphs[1].style, r.bit);
      EXPECT_EQ(m.glyphs[1].ch, 'b');
      EXPECT_EQ(m.glyphs[2].style, 0);
    }
  }
}

TEST(PdfInterpret, ResetEndsEveryStyleExceptOnTheTandyWhoseResetIsCondensedOff) {
  for (int p = 0; p < kPrinterCount; ++p) {
    const PrinterEntry& e = printer_table[p];
    SCOPED_TRACE(e.name);
    const std::string all = sent(e.wide_on) + sent(e.condensed_on) + sent(e.strike_on) + sent(e.underline_on);
    const PdfPageModel m = interpret(all + "a" + sent(e.reset) + "b", p);
    ASSERT_EQ(m.glyphs.size(), 2u);
    EXPECT_EQ(m.glyphs[0].style, kPdfWide | kPdfCondensed | kPdfBold | kPdfUnderline);
    // ESC DC3 is both the Tandy's condensed-off and its reset string.
    const uint8_t left = p == 2 ? kPdfWide | kPdfBold | kPdfUnderline : 0;
    EXPECT_EQ(m.glyphs[1].style, left);
    EXPECT_EQ(m.unknown_bytes, 0);
  }
}

TEST(PdfInterpret, ScriptAndLineSpacingOnTheFirstTwoModelsOnly) {
  for (int p = 0; p < kPrinterCount; ++p) {
    SCOPED_TRACE(printer_table[p].name);
    const PrinterScript& s = printer_script_table[0];
    // Superscript as the labels switch it on (27, 83, 0), subscript as the
    // table's string does, 6/72-inch lines, then reset back to 1/6 inch.
    const std::string job = sent(s.line_spacing) + std::string("\x1bS\0", 3) + "a\r\n" + sent(s.script_on) +
                            "b\r\n" + sent(s.script_off) + "c" + sent(printer_table[p].reset) + "\r\nd";
    const PdfPageModel m = interpret(job, p);
    ASSERT_EQ(m.glyphs.size(), 4u);
    if (p < kScriptPrinters) {
      EXPECT_EQ(m.unknown_bytes, 0);
      EXPECT_EQ(m.glyphs[0].style, kPdfSuperscript);
      EXPECT_EQ(m.glyphs[1].style, kPdfSubscript);
      EXPECT_EQ(m.glyphs[2].style, 0);
      EXPECT_EQ(m.glyphs[1].y, 6);
      EXPECT_EQ(m.glyphs[2].y, 12);
      EXPECT_EQ(m.glyphs[3].y, 24);  // the reset brought back 1/6 inch
    } else {
      // To the other models these are unknown escapes (ESC and its letter),
      // and the parameter bytes 6 and 1 are unknown controls.
      EXPECT_EQ(m.unknown_bytes, 2 + 1 + 2 + 2 + 1 + 2);
      for (const PdfGlyph& g : m.glyphs) EXPECT_EQ(g.style, 0);
      EXPECT_EQ(m.glyphs[1].y, 12);
    }
  }
}

TEST(PdfInterpret, PitchesCarriageReturnLineFeedAndFormFeed) {
  const PrinterEntry& e = printer_table[0];
  const std::string job = "ab" + sent(e.condensed_on) + "cd" + sent(e.wide_on) + "ef" + sent(e.condensed_off) +
                          "gh\rX\n\nY\fZ" + sent(e.wide_off);
  const PdfPageModel m = interpret(job, 0);
  struct Want {
    char ch;
    int x, y, form;
  };
  const Want want[] = {{'a', 0, 0, 0},  {'b', 12, 0, 0},  {'c', 24, 0, 0},  {'d', 31, 0, 0},
                       {'e', 38, 0, 0}, {'f', 52, 0, 0},  {'g', 66, 0, 0},  {'h', 90, 0, 0},
                       {'X', 0, 0, 0},  {'Y', 0, 24, 0},  {'Z', 0, 0, 1}};
  ASSERT_EQ(m.glyphs.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].ch);
    EXPECT_EQ(m.glyphs[i].ch, want[i].ch);
    EXPECT_EQ(m.glyphs[i].x, want[i].x);
    EXPECT_EQ(m.glyphs[i].y, want[i].y);
    EXPECT_EQ(m.glyphs[i].form, want[i].form);
  }
  EXPECT_EQ(m.forms, 2);
  EXPECT_EQ(m.max_right, 114);
}

TEST(PdfInterpret, ALineLongerThanTheCarriageRunsOntoTheNextLine) {
  const PdfPageModel m = interpret(std::string(81, 'X'), 0);
  ASSERT_EQ(m.glyphs.size(), 81u);
  EXPECT_EQ(m.glyphs[79].x, 948);
  EXPECT_EQ(m.glyphs[80].x, 0);
  EXPECT_EQ(m.glyphs[80].y, 12);
  EXPECT_EQ(m.max_right, kPdfCarriage);
}

TEST(PdfInterpret, UnknownBytesAreSkippedAndCounted) {
  struct Row {
    std::string bytes;
    int64_t unknown;
    std::string printed;
  };
  const Row rows[] = {
      {std::string("a\x07" "b", 3), 1, "ab"},     // BEL
      {std::string("a\x7f" "b", 3), 1, "ab"},     // DEL
      {std::string("a\x1bZb", 4), 2, "ab"},       // ESC and its letter
      {std::string("a\x1b\x1b" "b", 4), 3, "a"},  // ESC, then ESC taking b as its letter
      {std::string("a\x1b", 2), 1, "a"},          // ESC at the end
      {std::string("\x0e" "a\x09", 3), 2, "a"},   // SO and HT mean nothing to printer 0
      {std::string("\x00\x00" "a\x00", 4), 0, "a"},  // NULs end control strings: known
      {std::string("\xc4\xb3\xdb", 3), 0, "\xc4\xb3\xdb"},  // code page 437 graphics print
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.bytes));
    const PdfPageModel m = interpret(r.bytes, 0);
    EXPECT_EQ(m.unknown_bytes, r.unknown);
    std::string printed;
    for (const PdfGlyph& g : m.glyphs) printed.push_back(static_cast<char>(g.ch));
    EXPECT_EQ(printed, r.printed);
  }
}

TEST(PdfInterpret, SpacesAreKeptOnlyWhereTheyAreUnderlined) {
  const PrinterEntry& e = printer_table[3];
  const PdfPageModel m = interpret("a b" + sent(e.underline_on) + " c", 3);
  ASSERT_EQ(m.glyphs.size(), 4u);
  EXPECT_EQ(m.glyphs[2].ch, ' ');
  EXPECT_EQ(m.glyphs[2].x, 36);
  EXPECT_EQ(m.glyphs[2].style, kPdfUnderline);
}

TEST(PdfInterpret, AnUnknownPrinterNumberReadsAsTheFirstModel) {
  const PdfPageModel m = interpret(sent(printer_table[0].wide_on) + "a", 9);
  ASSERT_EQ(m.glyphs.size(), 1u);
  EXPECT_EQ(m.glyphs[0].style, kPdfWide);
}

// The bytes of a job fed in pieces of any size, control strings cut
// anywhere, print what the whole job prints.
TEST(PdfInterpret, PiecesOfAnySizeReadAsTheWholeJob) {
  struct Collect final : PdfGlyphOut {
    std::vector<PdfGlyph> glyphs;
    void glyph(const PdfGlyph& g) override { glyphs.push_back(g); }
  };
  std::mt19937 rng(22);
  std::string job;
  for (int p = 0; p < kPrinterCount; ++p) {
    const PrinterEntry& e = printer_table[p];
    for (const PrnCode* c : {&e.wide_on, &e.condensed_on, &e.strike_on, &e.underline_on, &e.reset, &e.wide_off})
      job += sent(*c) + "TEXT \r\n";
  }
  job += sent(printer_script_table[0].line_spacing) + "\x1bS" + std::string(1, '\0') + "small\f";
  for (int i = 0; i < 3000; ++i) job.push_back(static_cast<char>(rng() % 3 ? 27 + rng() % 100 : rng() & 0xFF));
  for (int p = 0; p < kPrinterCount; ++p) {
    const PdfPageModel whole = interpret(job, p);
    for (size_t piece : {1u, 2u, 3u, 5u, 8u, 9u, 100u, 4096u}) {
      SCOPED_TRACE("printer " + std::to_string(p) + ", pieces of " + std::to_string(piece));
      Collect out;
      PdfInterpreter in(p, &out);
      for (size_t at = 0; at < job.size(); at += piece) in.feed(std::string_view(job).substr(at, piece));
      in.finish();
      ASSERT_EQ(out.glyphs.size(), whole.glyphs.size());
      for (size_t i = 0; i < out.glyphs.size(); ++i) {
        const PdfGlyph &a = out.glyphs[i], &b = whole.glyphs[i];
        ASSERT_TRUE(a.form == b.form && a.y == b.y && a.x == b.x && a.ch == b.ch && a.style == b.style) << i;
      }
      EXPECT_EQ(in.forms(), whole.forms);
      EXPECT_EQ(in.unknown_bytes(), whole.unknown_bytes);
      EXPECT_EQ(in.max_right(), whole.max_right);
    }
  }
}

}  // namespace
