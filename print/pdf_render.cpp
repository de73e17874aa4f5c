// The printer interpreter: control strings of the selected model, matched
// byte for byte as printer_table holds them, and the plain carriage controls.
#include "print/pdf_render.h"

#include <algorithm>
#include <cstring>

#include "print/prn.h"

namespace {

constexpr uint8_t kNUL = 0;
constexpr uint8_t kLF = 10;
constexpr uint8_t kFF = 12;
constexpr uint8_t kCR = 13;
constexpr uint8_t kESC = 27;
constexpr uint8_t kDEL = 127;
constexpr uint8_t kSpace = 32;
constexpr uint8_t kNbsp = 255;  // code page 437's blank at the top of the set
// Feed positions stop growing here; nothing is laid out this far down.
constexpr int32_t kMaxFeed = 1 << 28;

enum class Effect : uint8_t {
  kWideOn, kWideOff, kCondensedOn, kCondensedOff, kStrikeOn, kStrikeOff,
  kUnderlineOn, kUnderlineOff, kReset, kScriptOn, kScriptOff, kSpacing,
};

// One control string of the model. A row with a parameter matches its
// string without the last byte followed by any byte: the models that know
// script and n/72-inch spacing take the byte after the command as its value
// (the labels send 27, 83, 0 for script, 0 choosing superscript).
struct Command {
  const char* bytes;
  int length;
  Effect effect;
  bool parameter;
};

struct CommandSet {
  Command rows[12];
  int count = 0;

  void add(const PrnCode& code, Effect effect, bool parameter = false) {
    int length = static_cast<int>(strnlen(code, kPrnCodeSize));
    if (length == 0) return;
    rows[count++] = Command{code, length, effect, parameter};
  }
};

// The model's strings in table order, then sorted longest first so that
// ESC "W" 1 wins over ESC "W". A string that equals an earlier one keeps the
// earlier meaning: the Tandy's reset is its condensed-off code, and to that
// printer those bytes only end condensed print.
CommandSet command_set(int printer) {
  CommandSet set;
  const PrinterEntry& e = printer_table[printer];
  set.add(e.wide_on, Effect::kWideOn);
  set.add(e.wide_off, Effect::kWideOff);
  set.add(e.condensed_on, Effect::kCondensedOn);
  set.add(e.condensed_off, Effect::kCondensedOff);
  set.add(e.strike_on, Effect::kStrikeOn);
  set.add(e.strike_off, Effect::kStrikeOff);
  set.add(e.underline_on, Effect::kUnderlineOn);
  set.add(e.underline_off, Effect::kUnderlineOff);
  set.add(e.reset, Effect::kReset);
  if (printer < kScriptPrinters) {
    const PrinterScript& s = printer_script_table[printer];
    set.add(s.script_on, Effect::kScriptOn, true);
    set.add(s.script_off, Effect::kScriptOff);
    set.add(s.line_spacing, Effect::kSpacing, true);
  }
  std::stable_sort(set.rows, set.rows + set.count,
                   [](const Command& a, const Command& b) { return a.length > b.length; });
  return set;
}

class Interpreter {
 public:
  Interpreter(int printer, PdfPageModel* model) : set_(command_set(printer)), m_(model) {}

  void run(std::string_view in) {
    size_t i = 0;
    while (i < in.size()) i += step(in, i);
  }

 private:
  // Handles the byte at i (and a control string starting there); the number
  // of bytes used.
  size_t step(std::string_view in, size_t i) {
    const uint8_t b = static_cast<uint8_t>(in[i]);
    if (b < kSpace || b == kDEL) {
      if (size_t used = command(in, i)) return used;
      switch (b) {
        case kNUL: return 1;  // ends every control string
        case kCR: x_ = 0; return 1;
        // Line and form feed print the line and start the next one at the
        // left end, like a carriage return.
        case kLF: x_ = 0; line_feed(); return 1;
        case kFF: x_ = 0; form_feed(); return 1;
        default: break;
      }
      // An unknown escape sequence takes its command letter with it.
      const bool letter = b == kESC && i + 1 < in.size() &&
                          static_cast<uint8_t>(in[i + 1]) > kSpace &&
                          static_cast<uint8_t>(in[i + 1]) < kDEL;
      const size_t skipped = letter ? 2 : 1;
      m_->unknown_bytes += static_cast<int64_t>(skipped);
      return skipped;
    }
    print(b);
    return 1;
  }

  size_t command(std::string_view in, size_t i) {
    for (int r = 0; r < set_.count; ++r) {
      const Command& c = set_.rows[r];
      const size_t fixed = static_cast<size_t>(c.parameter ? c.length - 1 : c.length);
      const size_t need = c.parameter ? fixed + 1 : fixed;
      if (in.size() - i < need || std::memcmp(in.data() + i, c.bytes, fixed) != 0) continue;
      apply(c.effect, c.parameter ? static_cast<uint8_t>(in[i + fixed]) : 0);
      return need;
    }
    return 0;
  }

  void apply(Effect e, uint8_t value) {
    switch (e) {
      case Effect::kWideOn: style_ |= kPdfWide; break;
      case Effect::kWideOff: style_ &= static_cast<uint8_t>(~kPdfWide); break;
      case Effect::kCondensedOn: style_ |= kPdfCondensed; break;
      case Effect::kCondensedOff: style_ &= static_cast<uint8_t>(~kPdfCondensed); break;
      case Effect::kStrikeOn: style_ |= kPdfBold; break;
      case Effect::kStrikeOff: style_ &= static_cast<uint8_t>(~kPdfBold); break;
      case Effect::kUnderlineOn: style_ |= kPdfUnderline; break;
      case Effect::kUnderlineOff: style_ &= static_cast<uint8_t>(~kPdfUnderline); break;
      case Effect::kReset:
        style_ = 0;
        spacing_ = kPdfLineSpacing;
        break;
      case Effect::kScriptOn:
        // Odd values (1 or '1') choose subscript, even ones superscript.
        style_ &= static_cast<uint8_t>(~(kPdfSuperscript | kPdfSubscript));
        style_ |= (value & 1) ? kPdfSubscript : kPdfSuperscript;
        break;
      case Effect::kScriptOff: style_ &= static_cast<uint8_t>(~(kPdfSuperscript | kPdfSubscript)); break;
      case Effect::kSpacing:
        if (value <= kPdfMaxSpacing) spacing_ = value;  // larger values are ignored
        break;
    }
  }

  void line_feed() { y_ = std::min(y_ + spacing_, kMaxFeed); }

  void form_feed() {
    ++m_->forms;
    y_ = 0;
  }

  void print(uint8_t ch) {
    const int advance = pdf_advance(style_);
    // A full line is printed and the paper fed before the next character,
    // as the printer does at the end of its carriage.
    if (x_ + advance > kPdfCarriage) {
      x_ = 0;
      line_feed();
    }
    const bool blank = ch == kSpace || ch == kNbsp;
    if (!blank || (style_ & kPdfUnderline)) {
      m_->glyphs.push_back(PdfGlyph{m_->forms - 1, y_, static_cast<uint16_t>(x_),
                                    blank ? kSpace : ch, style_});
      m_->max_right = std::max(m_->max_right, x_ + advance);
    }
    x_ += advance;
  }

  CommandSet set_;
  PdfPageModel* m_;
  int x_ = 0;
  int32_t y_ = 0;
  int spacing_ = kPdfLineSpacing;
  uint8_t style_ = 0;
};

}  // namespace

int pdf_advance(uint8_t style) {
  const int pitch = (style & kPdfCondensed) ? kPdfPitchCondensed : kPdfPitchNormal;
  return (style & kPdfWide) ? 2 * pitch : pitch;
}

void pdf_interpret(std::string_view bytes, int printer, PdfPageModel* model) {
  *model = PdfPageModel{};
  if (printer < 0 || printer >= kPrinterCount) printer = 0;
  Interpreter(printer, model).run(bytes);
}
