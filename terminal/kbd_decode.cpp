#include "terminal/kbd_decode.h"

#define NCURSES_NOMACROS 1
#include <curses.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/cp437.h"
#include "terminal/platform.h"

namespace {

constexpr int kEsc = 27;

// ---- the US keyboard ---------------------------------------------------
// Each row of keys from its first scan code: what it types plain and shifted.
struct KeyRow {
  int first_scan;
  std::string_view plain;
  std::string_view shifted;
};
constexpr KeyRow kUsKeyRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// Scan code of the key typing printable ASCII ch, 0 when none.
int scan_of_printable(int ch) {
  static const std::array<uint8_t, 128> table = [] {
    std::array<uint8_t, 128> t{};
    for (const KeyRow& row : kUsKeyRows)
      for (size_t i = 0; i < row.plain.size(); ++i) {
        t[static_cast<unsigned char>(row.plain[i])] = static_cast<uint8_t>(static_cast<size_t>(row.first_scan) + i);
        t[static_cast<unsigned char>(row.shifted[i])] = static_cast<uint8_t>(static_cast<size_t>(row.first_scan) + i);
      }
    return t;
  }();
  return (ch >= 0 && ch < 128) ? table[static_cast<size_t>(ch)] : 0;
}

// Control characters that are keys of their own rather than Ctrl-letters.
struct CharWord {
  int ch;
  int word;
};
constexpr CharWord kControlWords[] = {
    {0, 0x0300},    // Ctrl-@ / Ctrl-Space (the PC's Ctrl-2)
    {8, 0x0E08},    // Backspace on terminals that send ^H
    {9, 0x0F09},    // Tab
    {10, 0x1C0A},   // Ctrl-Enter (^J)
    {13, 0x1C0D},   // Enter
    {27, 0x011B},   // Esc
    {28, 0x2B1C},   // Ctrl-Backslash
    {29, 0x1B1D},   // Ctrl-]
    {30, 0x071E},   // Ctrl-^ (Ctrl-6)
    {31, 0x0C1F},   // Ctrl-_ (Ctrl-minus)
    {127, 0x0E08},  // Backspace: xterm, tmux/screen and the Linux console send DEL
};

// ---- PC extended keys and their Shift / Ctrl / Alt scan codes -------------
struct ModScan {
  uint8_t plain, shift, ctrl, alt;
};
constexpr ModScan kModScans[] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69},  // F1 F2
    {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},  // F3 F4
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},  // F5 F6
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},  // F7 F8
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71},  // F9 F10
    {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},  // F11 F12
    {0x47, 0x47, 0x77, 0x97},                            // Home
    {0x48, 0x48, 0x8D, 0x98},                            // Up
    {0x49, 0x49, 0x84, 0x99},                            // PgUp
    {0x4B, 0x4B, 0x73, 0x9B},                            // Left
    {0x4C, 0x4C, 0x8F, 0x4C},                            // keypad 5
    {0x4D, 0x4D, 0x74, 0x9D},                            // Right
    {0x4F, 0x4F, 0x75, 0x9F},                            // End
    {0x50, 0x50, 0x91, 0xA0},                            // Down
    {0x51, 0x51, 0x76, 0xA1},                            // PgDn
    {0x52, 0x52, 0x92, 0xA2},                            // Ins
    {0x53, 0x53, 0x93, 0xA3},                            // Del
};

enum Mod { kShift = 1, kAlt = 2, kCtrl = 4 };

// The key word of an extended key (character code 0) with modifier bits.
int modified_word(int word, int mods) {
  if (mods == 0 || (word & 0xFF) != 0) return word;
  const int scan = word >> 8;
  for (const ModScan& m : kModScans) {
    if (m.plain != scan) continue;
    // One modifier decides, the strongest first, as the PC keyboard reports it.
    if (mods & kCtrl) return m.ctrl << 8;
    if (mods & kAlt) return m.alt << 8;
    return m.shift << 8;
  }
  return word;
}

// ---- escape sequences ---------------------------------------------------
// Which xterm modifier form a sequence also comes in.
enum ModForm : uint8_t {
  kNoMods,    // no modifier form
  kLetterMods,  // ESC [ 1 ; m X
  kTildeMods,   // ESC [ n ; m ~
};

struct SeqRow {
  const char* seq;
  int word;
  ModForm form;
};

constexpr SeqRow kSeqRows[] = {
    // Cursor keys: normal mode (xterm, tmux/screen, Linux console, rxvt) and
    // application mode (xterm and tmux/screen after the keypad is switched on).
    {"\x1b[A", 0x4800, kLetterMods},
    {"\x1b[B", 0x5000, kLetterMods},
    {"\x1b[C", 0x4D00, kLetterMods},
    {"\x1b[D", 0x4B00, kLetterMods},
    {"\x1bOA", 0x4800, kLetterMods},
    {"\x1bOB", 0x5000, kLetterMods},
    {"\x1bOC", 0x4D00, kLetterMods},
    {"\x1bOD", 0x4B00, kLetterMods},
    // Home and End: xterm (both modes).
    {"\x1b[H", 0x4700, kLetterMods},
    {"\x1b[F", 0x4F00, kLetterMods},
    {"\x1bOH", 0x4700, kLetterMods},
    {"\x1bOF", 0x4F00, kLetterMods},
    // Home and End: tmux/screen and the Linux console.
    {"\x1b[1~", 0x4700, kTildeMods},
    {"\x1b[4~", 0x4F00, kTildeMods},
    // Home and End: rxvt.
    {"\x1b[7~", 0x4700, kTildeMods},
    {"\x1b[8~", 0x4F00, kTildeMods},
    // The editing keypad: every VT220-style terminal.
    {"\x1b[2~", 0x5200, kTildeMods},
    {"\x1b[3~", 0x5300, kTildeMods},
    {"\x1b[5~", 0x4900, kTildeMods},
    {"\x1b[6~", 0x5100, kTildeMods},
    // Keypad 5 without Num Lock: xterm (both modes), Linux console.
    {"\x1b[E", 0x4C00, kLetterMods},
    {"\x1bOE", 0x4C00, kLetterMods},
    {"\x1b[G", 0x4C00, kNoMods},
    // Keypad Enter in application keypad mode: xterm, tmux/screen.
    {"\x1bOM", 0x1C0D, kNoMods},
    // F1-F4: xterm, tmux/screen (SS3 form; modified as ESC [ 1 ; m P).
    {"\x1bOP", 0x3B00, kLetterMods},
    {"\x1bOQ", 0x3C00, kLetterMods},
    {"\x1bOR", 0x3D00, kLetterMods},
    {"\x1bOS", 0x3E00, kLetterMods},
    // F1-F4: rxvt, PuTTY and old xterm.
    {"\x1b[11~", 0x3B00, kTildeMods},
    {"\x1b[12~", 0x3C00, kTildeMods},
    {"\x1b[13~", 0x3D00, kTildeMods},
    {"\x1b[14~", 0x3E00, kTildeMods},
    // F1-F5: the Linux console.
    {"\x1b[[A", 0x3B00, kNoMods},
    {"\x1b[[B", 0x3C00, kNoMods},
    {"\x1b[[C", 0x3D00, kNoMods},
    {"\x1b[[D", 0x3E00, kNoMods},
    {"\x1b[[E", 0x3F00, kNoMods},
    // F5-F12: every VT220-style terminal.
    {"\x1b[15~", 0x3F00, kTildeMods},
    {"\x1b[17~", 0x4000, kTildeMods},
    {"\x1b[18~", 0x4100, kTildeMods},
    {"\x1b[19~", 0x4200, kTildeMods},
    {"\x1b[20~", 0x4300, kTildeMods},
    {"\x1b[21~", 0x4400, kTildeMods},
    {"\x1b[23~", 0x8500, kTildeMods},
    {"\x1b[24~", 0x8600, kTildeMods},
    // F13-F20: Shift-F3 to Shift-F10 on the Linux console and rxvt (their
    // Shift-F1 and Shift-F2 send F11 and F12).
    {"\x1b[25~", 0x5600, kNoMods},
    {"\x1b[26~", 0x5700, kNoMods},
    {"\x1b[28~", 0x5800, kNoMods},
    {"\x1b[29~", 0x5900, kNoMods},
    {"\x1b[31~", 0x5A00, kNoMods},
    {"\x1b[32~", 0x5B00, kNoMods},
    {"\x1b[33~", 0x5C00, kNoMods},
    {"\x1b[34~", 0x5D00, kNoMods},
    // The numeric keypad in application keypad mode (VT100 and xterm with
    // Num Lock on): its digits and operators, with the PC keypad's scan codes.
    {"\x1bOp", 0x5230, kNoMods},
    {"\x1bOq", 0x4F31, kNoMods},
    {"\x1bOr", 0x5032, kNoMods},
    {"\x1bOs", 0x5133, kNoMods},
    {"\x1bOt", 0x4B34, kNoMods},
    {"\x1bOu", 0x4C35, kNoMods},
    {"\x1bOv", 0x4D36, kNoMods},
    {"\x1bOw", 0x4737, kNoMods},
    {"\x1bOx", 0x4838, kNoMods},
    {"\x1bOy", 0x4939, kNoMods},
    {"\x1bOn", 0x532E, kNoMods},
    {"\x1bOj", 0x372A, kNoMods},
    {"\x1bOk", 0x4E2B, kNoMods},
    {"\x1bOl", 0x332C, kNoMods},
    {"\x1bOm", 0x4A2D, kNoMods},
    {"\x1bOo", 0x352F, kNoMods},
    // Shift-Tab: xterm, tmux/screen, rxvt.
    {"\x1b[Z", 0x0F00, kNoMods},
    // Shift-Tab: the Linux console (its terminfo entry says ESC Tab).
    {"\x1b\t", 0x0F00, kNoMods},
    // Shift and Ctrl with the cursor keys: rxvt.
    {"\x1b[a", 0x4800, kNoMods},
    {"\x1b[b", 0x5000, kNoMods},
    {"\x1b[c", 0x4D00, kNoMods},
    {"\x1b[d", 0x4B00, kNoMods},
    {"\x1bOa", 0x8D00, kNoMods},
    {"\x1bOb", 0x9100, kNoMods},
    {"\x1bOc", 0x7400, kNoMods},
    {"\x1bOd", 0x7300, kNoMods},
};

// Every sequence with its key word, the modifier forms included, and the
// lookup sets the decoder needs.
struct SeqTable {
  std::vector<std::string> seqs;
  std::vector<int> words;
  std::unordered_map<std::string, int> word_of;
  std::unordered_set<std::string> proper_prefixes;
  size_t longest = 0;

  void add(const std::string& seq, int word) {
    if (word_of.count(seq)) return;  // ESC [ A and ESC O A share a modifier form
    word_of.emplace(seq, word);
    seqs.push_back(seq);
    words.push_back(word);
    for (size_t len = 1; len < seq.size(); ++len) proper_prefixes.insert(seq.substr(0, len));
    if (seq.size() > longest) longest = seq.size();
  }

  SeqTable() {
    for (const SeqRow& row : kSeqRows) add(row.seq, row.word);
    // xterm's modifier parameter m is 1 + (Shift 1 | Alt 2 | Ctrl 4).
    for (const SeqRow& row : kSeqRows) {
      const std::string base = row.seq;
      for (int m = 2; m <= 8; ++m) {
        const int word = modified_word(row.word, m - 1);
        const std::string param = ";" + std::to_string(m);
        if (row.form == kLetterMods)
          add("\x1b[1" + param + base.back(), word);
        else if (row.form == kTildeMods)
          add(base.substr(0, base.size() - 1) + param + "~", word);
      }
    }
    // rxvt ends a modified tilde key with $ for Shift, ^ for Ctrl and @ for
    // Ctrl-Shift (ESC [ 3 $ Shift-Del, ESC [ 1 1 ^ Ctrl-F1).
    for (const SeqRow& row : kSeqRows) {
      if (row.form != kTildeMods) continue;
      const std::string stem = std::string(row.seq).substr(0, std::strlen(row.seq) - 1);
      add(stem + "$", modified_word(row.word, kShift));
      add(stem + "^", modified_word(row.word, kCtrl));
      add(stem + "@", modified_word(row.word, kCtrl | kShift));
    }
  }
};

const SeqTable& seq_table() {
  static const SeqTable table;
  return table;
}

// Curses key codes from the terminfo entry, for keys no sequence row caught.
struct CursesRow {
  int code;
  int word;
};
const CursesRow kCursesRows[] = {
    {KEY_UP, 0x4800},     {KEY_DOWN, 0x5000},     {KEY_LEFT, 0x4B00},
    {KEY_RIGHT, 0x4D00},  {KEY_HOME, 0x4700},     {KEY_END, 0x4F00},
    {KEY_PPAGE, 0x4900},  {KEY_NPAGE, 0x5100},    {KEY_IC, 0x5200},
    {KEY_DC, 0x5300},     {KEY_BTAB, 0x0F00},     {KEY_BACKSPACE, 0x0E08},
    {KEY_ENTER, 0x1C0D},  {KEY_B2, 0x4C00},
    // The Linux console's terminfo entry names Ctrl-Z its suspend key.
    {KEY_SUSPEND, 0x2C1A},
    // The keypad corners without Num Lock (vt100-style terminals).
    {KEY_A1, 0x4700},     {KEY_A3, 0x4900},       {KEY_C1, 0x4F00},
    {KEY_C3, 0x5100},
    // Shifted keys some terminfo entries name.
    {KEY_SLEFT, 0x4B00},  {KEY_SRIGHT, 0x4D00},   {KEY_SHOME, 0x4700},
    {KEY_SEND, 0x4F00},   {KEY_SDC, 0x5300},      {KEY_SIC, 0x5200},
    {KEY_SR, 0x4800},     {KEY_SF, 0x5000},       {KEY_SPREVIOUS, 0x4900},
    {KEY_SNEXT, 0x5100},
};

}  // namespace

const std::vector<std::string>& kbd_sequences() { return seq_table().seqs; }

int kbd_word_for_char(int ch) {
  if (ch < 0) return -1;
  if (ch >= 128) {
    const int c = unicode_to_cp437(static_cast<char32_t>(ch));
    // Unicode forms of the 0-31 symbols are no keys either: they would type
    // controls.
    return c >= 128 ? c : kPlatKeyUntypeable;
  }
  for (const CharWord& cw : kControlWords)
    if (cw.ch == ch) return cw.word;
  if (ch >= 1 && ch <= 26) return scan_of_printable('a' + ch - 1) << 8 | ch;
  const int scan = scan_of_printable(ch);
  return scan ? (scan << 8 | ch) : -1;
}

int kbd_word_for_alt_char(int ch) {
  switch (ch) {
    case 8:
    case 127: return 0x0E00;  // Alt-Backspace
    case 9: return 0xA500;    // Alt-Tab
    case 13: return 0x1C00;   // Alt-Enter
    case ' ': return 0x3920;  // Alt-Space keeps its character
    default: break;
  }
  const int scan = scan_of_printable(ch);
  if (scan == 0) return -1;
  // The digit row reports Alt with scan codes of its own (Alt-1 0x7800 ...).
  if (scan >= 0x02 && scan <= 0x0D) return (scan + 0x76) << 8;
  return scan << 8;
}

int kbd_word_for_curses_key(int code) {
  const SeqTable& t = seq_table();
  if (code >= kKbdSeqKeyBase && code < kKbdSeqKeyBase + static_cast<int>(t.words.size()))
    return t.words[static_cast<size_t>(code - kKbdSeqKeyBase)];
  for (const CursesRow& row : kCursesRows)
    if (row.code == code) return row.word;
  // Function keys as ncurses numbers them: 1-12 plain, 13-24 with Shift.
  if (code >= KEY_F(1) && code <= KEY_F(10)) return (0x3B + code - KEY_F(1)) << 8;
  if (code == KEY_F(11)) return 0x8500;
  if (code == KEY_F(12)) return 0x8600;
  if (code >= KEY_F(13) && code <= KEY_F(24)) return modified_word(kbd_word_for_curses_key(code - 12), kShift);
  return -1;
}

size_t kbd_decode(const KbdInput* in, size_t n, bool at_end, std::vector<int>* out) {
  const SeqTable& t = seq_table();
  size_t i = 0;
  auto emit = [out](int word) {
    if (word >= 0) out->push_back(word);
  };
  while (i < n) {
    const KbdInput& x = in[i];
    if (x.is_key) {
      emit(kbd_word_for_curses_key(x.value));
      ++i;
      continue;
    }
    if (x.value == '\n') {
      // A terminal (or a script) that sends a line feed for Enter.
      emit(0x1C0D);
      ++i;
      continue;
    }
    if (x.value != kEsc) {
      emit(kbd_word_for_char(x.value));
      ++i;
      continue;
    }
    // Esc: collect the run of ASCII characters it starts.
    std::string s;
    size_t j = i;
    while (j < n && !in[j].is_key && in[j].value >= 0 && in[j].value < 128 && s.size() < t.longest) {
      s.push_back(static_cast<char>(in[j].value));
      ++j;
    }
    const bool run_at_end = (j == n);
    bool matched = false;
    for (size_t len = 2; len <= s.size() && !matched; ++len) {
      auto it = t.word_of.find(s.substr(0, len));
      if (it != t.word_of.end()) {
        emit(it->second);
        i += len;
        matched = true;
      }
    }
    if (matched) continue;
    if (!at_end && run_at_end && t.proper_prefixes.count(s)) return i;
    if (s.size() == 1) {
      // Esc with a curses key right after it: the key with Alt (some
      // terminals send Alt-Up as ESC ESC [ A). Otherwise a lone Esc.
      if (i + 1 < n && in[i + 1].is_key) {
        emit(modified_word(kbd_word_for_curses_key(in[i + 1].value), kAlt));
        i += 2;
      } else {
        emit(0x011B);
        ++i;
      }
      continue;
    }
    const char c = s[1];
    if (c == '[' && s.size() > 2) {
      // An unknown control sequence: parameters and intermediates, then one
      // final byte. Swallow it whole.
      size_t k = 2;
      while (k < s.size() && s[k] >= 0x20 && s[k] <= 0x3F) ++k;
      if (k < s.size() && s[k] >= 0x40 && s[k] <= 0x7E) {
        i += k + 1;
      } else if (k == s.size() && run_at_end && !at_end) {
        return i;
      } else {
        i += k;
      }
      continue;
    }
    if (c == 'O' && s.size() > 2) {
      i += 3;  // an unknown SS3 key
      continue;
    }
    const int alt = (c == kEsc) ? -1 : kbd_word_for_alt_char(c);
    if (alt >= 0) {
      emit(alt);
      i += 2;
    } else {
      // Esc then something Alt does not combine with: two keys.
      emit(0x011B);
      ++i;
    }
  }
  return i;
}
