// Key decoding: terminal bytes and curses key codes in, PC BIOS key words out.
#include "terminal/kbd_decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Feeds characters and curses key codes to the keyboard decoder and compares the 16-bit BIOS key
// words that come out. Most tests are tables: a byte string is turned into decoder input, decoded
// as a complete input, and matched against the expected words, with the input printed readably on
// failure. Complete input settles every pending escape sequence, while the last test passes the
// opposite flag and checks how much is left unread for the next call. Another test ties the list
// of registered sequences to the curses codes numbered from it.
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace {

// UTF-8 bytes as the characters curses hands over.
std::vector<KbdInput> chars(const std::string& bytes) {
  std::vector<KbdInput> out;
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the first bits and the number of bytes to follow; the tests run from the
    // highest range down because each also accepts the ones above it. C3 A9 gives 3 with one byte
    // to follow, then 3 << 6 | 0x29 = 0xE9.
    int cp = b, extra = 0;
    if (b >= 0xF0) cp = b & 0x07, extra = 3;
    else if (b >= 0xE0) cp = b & 0x0F, extra = 2;
    else if (b >= 0xC0) cp = b & 0x1F, extra = 1;
    ++i;
    // The second condition stops a character cut off at the end of the string from reading past
    // it. Continuation bytes are not validated, so the tables must hold well-formed UTF-8.
    for (int k = 0; k < extra && i < bytes.size(); ++k, ++i) cp = cp << 6 | (bytes[i] & 0x3F);
    out.push_back({cp, false});
  }
  return out;
}

std::string show(const std::vector<KbdInput>& in) {
  std::string s;
  char buf[32];
  for (const KbdInput& x : in) {
    // Key codes are tested first, since their numbers would otherwise be shown as characters. They
    // are printed in octal, as curses.h lists them.
    if (x.is_key) std::snprintf(buf, sizeof buf, "<key %#o>", x.value);
    else if (x.value == 27) std::snprintf(buf, sizeof buf, "ESC");
    else if (x.value < 32 || x.value >= 127) std::snprintf(buf, sizeof buf, "<%#x>", x.value);
    else std::snprintf(buf, sizeof buf, "%c", x.value);
    s += buf;
    s += ' ';
  }
  return s;
}

std::vector<int> decode(const std::vector<KbdInput>& in) {
  std::vector<int> out;
  // The true argument says that no more input will come, so a lone Esc counts as a key and an
  // unfinished sequence is not held back. All input must then be used up, even where it yields no
  // word.
  EXPECT_EQ(kbd_decode(in.data(), in.size(), true, &out), in.size()) << show(in);
  return out;
}

// One table line. The terminal text is only a label for failure messages. In each word the high
// byte is the PC scan code and the low byte the character, 0 for keys without one: 0x1C0D is
// Enter, 0x4800 is Up. An empty list means the input is swallowed.
struct Row {
  const char* terminal;
  std::string bytes;
  std::vector<int> words;
};

// Terminals spell the same key differently, and all spellings must give one word. In the xterm
// forms the number after the semicolon is 1 plus Shift 1, Alt 2, Ctrl 4, so 21;5 is Ctrl-F10:
// Ctrl-F1 is 0x5E, plus 9 is 0x67. In rxvt the last character tells instead: $ for Shift, ^ for
// Ctrl, @ for both, where Ctrl wins. Shift with an arrow or Del gives the plain key's word.
TEST(KbdDecode, TerminalSequences) {
  const Row rows[] = {
      // xterm, normal and application cursor modes
      {"xterm", "\x1b[A", {0x4800}},
      {"xterm", "\x1b[B", {0x5000}},
      {"xterm", "\x1b[C", {0x4D00}},
      {"xterm", "\x1b[D", {0x4B00}},
      {"xterm app", "\x1bOA", {0x4800}},
      {"xterm app", "\x1bOB", {0x5000}},
      {"xterm", "\x1b[H", {0x4700}},
      {"xterm", "\x1b[F", {0x4F00}},
      {"xterm app", "\x1bOH", {0x4700}},
      {"xterm app", "\x1bOF", {0x4F00}},
      {"xterm", "\x1bOP", {0x3B00}},
      {"xterm", "\x1bOQ", {0x3C00}},
      {"xterm", "\x1bOR", {0x3D00}},
      {"xterm", "\x1bOS", {0x3E00}},
      {"xterm", "\x1b[15~", {0x3F00}},
      {"xterm", "\x1b[17~", {0x4000}},
      {"xterm", "\x1b[18~", {0x4100}},
      {"xterm", "\x1b[19~", {0x4200}},
      {"xterm", "\x1b[20~", {0x4300}},
      {"xterm", "\x1b[21~", {0x4400}},
      {"xterm", "\x1b[2~", {0x5200}},
      {"xterm", "\x1b[3~", {0x5300}},
      {"xterm", "\x1b[5~", {0x4900}},
      {"xterm", "\x1b[6~", {0x5100}},
      {"xterm", "\x1b[Z", {0x0F00}},
      {"xterm keypad enter", "\x1bOM", {0x1C0D}},
      {"xterm Shift-F1", "\x1b[1;2P", {0x5400}},
      {"xterm Ctrl-F10", "\x1b[21;5~", {0x6700}},
      {"xterm Alt-F3", "\x1b[1;3R", {0x6A00}},
      {"xterm Ctrl-Left", "\x1b[1;5D", {0x7300}},
      {"xterm Ctrl-Right", "\x1b[1;5C", {0x7400}},
      {"xterm Shift-Up", "\x1b[1;2A", {0x4800}},
      {"xterm Ctrl-PgDn", "\x1b[6;5~", {0x7600}},
      {"xterm Ctrl-Home", "\x1b[1;5H", {0x7700}},
      // tmux / screen
      {"tmux", "\x1b[1~", {0x4700}},
      {"tmux", "\x1b[4~", {0x4F00}},
      {"tmux Ctrl-End", "\x1b[4;5~", {0x7500}},
      // Linux console
      {"linux", "\x1b[[A", {0x3B00}},
      {"linux", "\x1b[[B", {0x3C00}},
      {"linux", "\x1b[[C", {0x3D00}},
      {"linux", "\x1b[[D", {0x3E00}},
      {"linux", "\x1b[[E", {0x3F00}},
      {"linux", "\x1b\t", {0x0F00}},
      {"linux keypad 5", "\x1b[G", {0x4C00}},
      // rxvt
      {"rxvt", "\x1b[11~", {0x3B00}},
      {"rxvt", "\x1b[7~", {0x4700}},
      {"rxvt", "\x1b[8~", {0x4F00}},
      {"rxvt Ctrl-Left", "\x1bOd", {0x7300}},
      {"rxvt Shift-Del", "\x1b[3$", {0x5300}},
      {"rxvt Ctrl-F1", "\x1b[11^", {0x5E00}},
      {"rxvt Ctrl-Home", "\x1b[7^", {0x7700}},
      {"rxvt Shift-F11", "\x1b[23$", {0x8700}},
      {"rxvt Ctrl-Shift-F12", "\x1b[24@", {0x8A00}},
      {"rxvt Shift-Del then a letter", "\x1b[3$a", {0x5300, 0x1E61}},
      // Shift-F3 .. Shift-F10 on the Linux console and rxvt
      {"linux Shift-F3", "\x1b[25~", {0x5600}},
      {"linux Shift-F8", "\x1b[32~", {0x5B00}},
      {"linux Shift-F10", "\x1b[34~", {0x5D00}},
      // the numeric keypad in application mode types its characters
      {"keypad 0 1 5 9", "\x1bOp\x1bOq\x1bOu\x1bOy", {0x5230, 0x4F31, 0x4C35, 0x4939}},
      {"keypad . * + - /", "\x1bOn\x1bOj\x1bOk\x1bOm\x1bOo", {0x532E, 0x372A, 0x4E2B, 0x4A2D, 0x352F}},
      // sequences run together, as a fast typist or a paste delivers them
      {"xterm", "\x1b[B\x1b[B\r", {0x5000, 0x5000, 0x1C0D}},
      {"xterm", "\x1bOPx", {0x3B00, 0x2D78}},
  };
  // EXPECT lets the remaining rows run after a failure. Labels repeat between rows, so the input
  // is printed too.
  for (const Row& row : rows) {
    const std::vector<KbdInput> in = chars(row.bytes);
    EXPECT_EQ(decode(in), row.words) << row.terminal << ": " << show(in);
  }
}

// Esc before a printable ASCII character means Alt, giving the scan code with a zero low byte:
// Alt-S is 0x1F00. Enter and Backspace combine the same way, but before Ctrl-A, another Esc or a
// non-ASCII letter Esc stays a key of its own. An unknown sequence is dropped through its final
// character, so the a after it still arrives as 0x1E61.
TEST(KbdDecode, EscAltAndUnknownSequences) {
  // Some literals are split in two because a hex escape takes in every hex digit that follows it:
  // \x1b directly before 1 would be read as one larger number.
  const Row rows[] = {
      {"lone Esc", "\x1b", {0x011B}},
      {"Esc Esc", "\x1b\x1b", {0x011B, 0x011B}},
      {"Alt-S", "\x1bs", {0x1F00}},
      {"Alt-H", "\x1bh", {0x2300}},
      {"Alt-Shift-S", "\x1bS", {0x1F00}},
      {"Alt-X", "\x1bx", {0x2D00}},
      {"Alt-1", "\x1b" "1", {0x7800}},
      {"Alt-0", "\x1b" "0", {0x8100}},
      {"Alt-=", "\x1b=", {0x8300}},
      {"Alt-Backspace", "\x1b\x7f", {0x0E00}},
      {"Alt-Enter", "\x1b\r", {0x1C00}},
      {"Alt-[ alone", "\x1b[", {0x1A00}},
      {"Alt-O alone", "\x1bO", {0x1800}},
      {"Esc then Ctrl-A", "\x1b\x01", {0x011B, 0x1E01}},
      {"Esc then Esc-sequence", "\x1b\x1b[A", {0x011B, 0x4800}},
      {"unknown CSI swallowed", "\x1b[99;7qa", {0x1E61}},
      {"unknown SS3 swallowed", "\x1bOza", {0x1E61}},
      {"CSI cut short at the end", "\x1b[1;", {}},
      {"Esc then a non-ASCII letter", "\x1b\xc3\xa9", {0x011B, 0x82}},
  };
  for (const Row& row : rows) {
    const std::vector<KbdInput> in = chars(row.bytes);
    EXPECT_EQ(decode(in), row.words) << row.terminal << ": " << show(in);
  }
}

// The scan code names the key and not the character, so 1 and ! share 0x02. Letters outside ASCII
// have scan code 0 and their code page 437 value: U+00E9 becomes 0x82, U+2500 becomes 0xC4. U+263A
// stands at position 1 of that page, which as a key character is Ctrl-A, so it gives 0xFF00 like a
// character the page lacks.
TEST(KbdDecode, OrdinaryCharacters) {
  const Row rows[] = {
      {"Enter", "\r", {0x1C0D}},
      {"Enter as ^J", "\n", {0x1C0D}},
      {"Tab", "\t", {0x0F09}},
      {"Backspace as DEL", "\x7f", {0x0E08}},
      {"Backspace as ^H", "\x08", {0x0E08}},
      {"Ctrl-A", "\x01", {0x1E01}},
      {"Ctrl-C in raw mode", "\x03", {0x2E03}},
      {"Ctrl-D", "\x04", {0x2004}},
      {"Ctrl-P", "\x10", {0x1910}},
      {"Ctrl-W", "\x17", {0x1117}},
      {"Ctrl-Z", "\x1a", {0x2C1A}},
      {"letters", "aZ", {0x1E61, 0x2C5A}},
      {"digits and symbols", "1!-_ ", {0x0231, 0x0221, 0x0C2D, 0x0C5F, 0x3920}},
      {"punctuation", "\\|/?.~", {0x2B5C, 0x2B7C, 0x352F, 0x353F, 0x342E, 0x297E}},
      {"code page 437 letters", "\xc3\xa9\xc3\x84\xc2\xa3", {0x82, 0x8E, 0x9C}},
      {"box drawing typed", "\xe2\x94\x80", {0xC4}},
      {"no code page 437 form: the untypeable key", "\xe2\x82\xac" "a", {0xFF00, 0x1E61}},
      {"Unicode form of a 0-31 symbol: the untypeable key", "\xe2\x98\xba", {0xFF00}},
  };
  for (const Row& row : rows) {
    const std::vector<KbdInput> in = chars(row.bytes);
    EXPECT_EQ(decode(in), row.words) << row.terminal << ": " << show(in);
  }
}

// Covers keys that curses has already recognised. F11 does not continue from F10 (0x4400) but has
// 0x8500, and F13 counts as Shift-F1. The keypad corners A1 and C3 act as Home and PgDn, and the
// suspend key gives the word of Ctrl-Z.
TEST(KbdDecode, CursesKeyCodes) {
  struct KeyRow {
    int code;
    int word;
  };
  const KeyRow rows[] = {
      {KEY_F(1), 0x3B00},    {KEY_F(2), 0x3C00},     {KEY_F(3), 0x3D00},   {KEY_F(8), 0x4200},
      {KEY_F(10), 0x4400},   {KEY_F(11), 0x8500},    {KEY_F(13), 0x5400},  {KEY_UP, 0x4800},
      {KEY_DOWN, 0x5000},    {KEY_LEFT, 0x4B00},     {KEY_RIGHT, 0x4D00},  {KEY_HOME, 0x4700},
      {KEY_END, 0x4F00},     {KEY_PPAGE, 0x4900},    {KEY_NPAGE, 0x5100},  {KEY_DC, 0x5300},
      {KEY_IC, 0x5200},      {KEY_BTAB, 0x0F00},     {KEY_BACKSPACE, 0x0E08},
      {KEY_ENTER, 0x1C0D},   {KEY_A1, 0x4700},       {KEY_C3, 0x5100},     {KEY_SUSPEND, 0x2C1A},
  };
  for (const KeyRow& row : rows) {
    std::vector<KbdInput> in{{row.code, true}};
    EXPECT_EQ(decode(in), std::vector<int>{row.word}) << show(in);
  }
  // A key code with no PC key is dropped.
  EXPECT_EQ(decode({{KEY_MOUSE, true}}), std::vector<int>{});
  // Esc right before a key code: the key with Alt (ESC ESC [ A from some
  // terminals for Alt-Up).
  EXPECT_EQ(decode({{27, false}, {KEY_UP, true}}), std::vector<int>{0x9800});
}

// The codes the backend registers with define_key decode like the sequences.
TEST(KbdDecode, RegisteredSequencesDecodeAsTheirBytes) {
  const std::vector<std::string>& seqs = kbd_sequences();
  // Keeps an empty or badly shortened list from passing, since the loop below would then check
  // little or nothing.
  ASSERT_GT(seqs.size(), 50u);
  for (size_t i = 0; i < seqs.size(); ++i) {
    const std::vector<KbdInput> in = chars(seqs[i]);
    const std::vector<int> from_bytes = decode(in);
    // Must be an ASSERT, because from_bytes[0] is read next. A registered sequence stands for one
    // curses code and so can mean just one key.
    ASSERT_EQ(from_bytes.size(), 1u) << show(in);
    // A sequence's position in the list is its offset from kKbdSeqKeyBase, so the list order and
    // the code numbers have to stay in step.
    EXPECT_EQ(kbd_word_for_curses_key(kKbdSeqKeyBase + static_cast<int>(i)), from_bytes[0]) << show(in);
    // No sequence is the start of another: curses would wait for the longer.
    for (size_t j = 0; j < seqs.size(); ++j)
      if (i != j) {
        // rfind with position 0 returns 0 only when seqs[j] begins with seqs[i]. As i and j each
        // run over the whole list, both directions are tested, and a sequence listed twice fails
        // too.
        EXPECT_NE(seqs[j].rfind(seqs[i], 0), 0u) << show(in) << "starts " << show(chars(seqs[j]));
      }
  }
}

// Input that stops inside an escape sequence waits for the rest unless it is
// the end.
TEST(KbdDecode, IncompleteSequenceLeftForLater) {
  // The number is how many inputs may be discarded. For Up followed by an unfinished sequence it
  // is 3: the first three are decoded and the other three kept. Esc with s is complete as Alt-S,
  // so both are used.
  const struct {
    std::string bytes;
    size_t used;
  } rows[] = {
      {"\x1b", 0}, {"a\x1b", 1}, {"\x1b[", 0}, {"\x1b[1", 0}, {"\x1b[1;5", 0},
      {"\x1b[[", 0}, {"\x1bO", 0}, {"\x1b[A\x1b[2", 3}, {"\x1bs", 2},
  };
  for (const auto& row : rows) {
    const std::vector<KbdInput> in = chars(row.bytes);
    std::vector<int> out;
    EXPECT_EQ(kbd_decode(in.data(), in.size(), false, &out), row.used) << show(in);
  }
  // Completed by the next read.
  std::vector<KbdInput> in = chars("\x1b[1;5");
  std::vector<int> out;
  // Nothing is used yet, as in the same row above, so the erase removes nothing and the five
  // inputs wait for the A. Together they read ESC [ 1 ; 5 A, which is Ctrl-Up, 0x8D00. This is the
  // caller's part of the bargain: drop what was used, append what arrives, decode again.
  size_t used = kbd_decode(in.data(), in.size(), false, &out);
  in.erase(in.begin(), in.begin() + static_cast<long>(used));
  in.push_back({'A', false});
  kbd_decode(in.data(), in.size(), true, &out);
  EXPECT_EQ(out, std::vector<int>{0x8D00});
}

}  // namespace
