// The line editor driven by scripted keys on the headless screen: key rules
// as rows of {field, keys, resulting buffer, exit code}, the bracketed input
// field and the field-to-field moves of the dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "terminal/headless.h"
#include "screen/fld.h"
#include "screen/scr.h"

namespace {

// Key words as the keyboard delivers them (scan * 256 + character).
const std::map<std::string, int> kKeyWords = {
    {"ENTER", 0x1C0D}, {"TAB", 0x0F09},   {"ESC", 0x011B},   {"BS", 0x0E08},
    {"^D", 0x2004},    {"^P", 0x1910},    {"^W", 0x1117},    {"^A", 0x1E01},
    {"UP", 0x4800},    {"DOWN", 0x5000},  {"LEFT", 0x4B00},  {"RIGHT", 0x4D00},
    {"HOME", 0x4700},  {"END", 0x4F00},   {"DEL", 0x5300},   {"F1", 0x3B00},
    {"PGUP", 0x4900},  {"F2", 0x3C00},
};

// Pushes a script: plain characters are typed, {NAME} is a special key.
void push_script(const std::string& script) {
  // Plain characters gather here and are pushed before the next named key, so the queue keeps the
  // script's order: "ab{HOME}c" sends "ab", then Home, then "c".
  std::string text;
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '{') {
      size_t end = script.find('}', i);
      if (!text.empty()) headless_push_text(text), text.clear();
      // at() throws for a name missing from kKeyWords, so a misspelt key fails the test instead of
      // sending something else.
      headless_push_key(kKeyWords.at(script.substr(i + 1, end - i - 1)));
      i = end;
    } else {
      text += script[i];
    }
  }
  if (!text.empty()) headless_push_text(text);
}

// Each test starts on a freshly initialised headless screen. The starved hook supplies keys once
// the script has run out; it is global, so TearDown removes it before it can feed the next test.
class FldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset();
    ASSERT_EQ(scr_init(), 3);
  }
  void TearDown() override { headless_set_starved_hook(nullptr); }
};

struct EditCase {
  const char* what;
  int width;
  int mode;
  const char* initial;
  const char* keys;
  const char* result;
  // What fld_edit returns: 0 for Enter, 90 for Esc, the character for Tab and the accepted Ctrl
  // keys, and the negated scan code for keys without a character. Up is 0x4800, and 0x48 is 72, so
  // it gives -72.
  int code;
  bool error_tune;  // a refused key or impossible move sounded
};

// The cursor starts after the initial text, or on the last cell if the field is full. In "ABCDE"
// three Lefts put it on C; Backspace removes that C and steps back to B, and the "x" then
// overwrites B, giving "AxDE". In a full field typing stays on the last cell, so "1234" in three
// cells ends as "124".
const EditCase kEditCases[] = {
    {"numeric field refuses a letter", 3, 3, "", "A-12{ENTER}", "-12", 0, true},
    {"first letter upper-cased", 10, 1, "", "abc{ENTER}", "Abc", 0, false},
    {"fourth digit overwrites the last cell", 3, 3, "", "1234{ENTER}", "124", 0, false},
    {"backspace inside the text closes the gap", 10, 1, "ABCDE", "{LEFT}{LEFT}{LEFT}{BS}x{ENTER}", "AxDE", 0,
     false},
    {"Esc keeps the edit", 10, 1, "", "XY{ESC}", "XY", 90, false},
    {"Del empties the field", 10, 1, "HELLO", "{LEFT}{DEL}{ENTER}", "", 0, false},
    {"Del then typing starts at the left", 10, 1, "HELLO", "{DEL}ab{ENTER}", "Ab", 0, false},
    {"mode 2 refuses digits and punctuation", 10, 2, "", "a1!|~b:z {ENTER}", "Ab:z ", 0, true},
    {"mode 4 leaves case alone", 10, 4, "", "abc{ENTER}", "abc", 0, false},
    {"mode 42 stores stars", 10, 42, "", "pw{ENTER}", "**", 0, false},
    {"unknown mode takes all, upper-cases the first", 10, 7, "", "a1{ENTER}", "A1", 0, false},
    {"upper-casing only at position 0", 10, 1, "", "ab{HOME}c{ENTER}", "Cb", 0, false},
    {"typing overwrites, never inserts", 10, 1, "ABCD", "{HOME}{RIGHT}xy{ENTER}", "AxyD", 0, false},
    {"backspace at the end drops the last", 10, 1, "AB", "{BS}{ENTER}", "A", 0, false},
    {"backspace on a filled last cell stays there", 3, 1, "ABC", "{BS}x{ENTER}", "ABx", 0, false},
    {"backspace on an empty last cell takes the one before", 3, 1, "ABC", "{BS}{BS}x{ENTER}", "Ax", 0, false},
    {"backspace in an empty field", 5, 1, "", "{BS}{ENTER}", "", 0, true},
    {"backspace at the start of a text does nothing", 5, 1, "AB", "{HOME}{BS}{ENTER}", "AB", 0, false},
    {"one-cell field: backspace clears it", 1, 1, "A", "{BS}{ENTER}", "", 0, false},
    {"left at the start", 5, 1, "AB", "{HOME}{LEFT}{ENTER}", "AB", 0, true},
    {"right stops after the text", 5, 1, "AB", "{HOME}{RIGHT}{RIGHT}{RIGHT}{RIGHT}C{ENTER}", "ABC", 0, false},
    {"right stops on the last cell", 3, 1, "ABC", "{HOME}{RIGHT}{RIGHT}{RIGHT}x{ENTER}", "ABx", 0, false},
    {"end on the last cell", 3, 1, "ABC", "{END}{ENTER}", "ABC", 0, true},
    {"end goes after the text", 5, 1, "AB", "{HOME}{END}C{ENTER}", "ABC", 0, false},
    {"other keys are ignored", 5, 1, "AB", "{PGUP}{F2}{^A}C{ENTER}", "ABC", 0, false},
    {"a long initial value is cut to the width", 3, 1, "ABCDEFG", "{ENTER}", "ABC", 0, false},
    {"Tab", 5, 1, "AB", "C{TAB}", "ABC", 9, false},
    {"Ctrl-D", 5, 1, "AB", "{^D}", "AB", 4, false},
    {"Ctrl-P", 5, 1, "AB", "{^P}", "AB", 16, false},
    {"Ctrl-W", 5, 1, "AB", "{^W}", "AB", 23, false},
    {"Up", 5, 1, "AB", "{UP}", "AB", -72, false},
    {"Down", 5, 1, "AB", "{DOWN}", "AB", -80, false},
    {"F1", 5, 1, "AB", "{F1}", "AB", -59, false},
};

TEST_F(FldTest, KeyRules) {
  for (const EditCase& c : kEditCases) {
    SCOPED_TRACE(c.what);
    headless_reset();
    scr_init();
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s", c.initial);
    push_script(c.keys);
    // Counted after the script is queued and before the edit, so that only sounds made by the edit
    // itself decide the error_tune check.
    int beeps = headless_beeps();
    EXPECT_EQ(fld_edit(11, 6, c.width, buf, c.mode), c.code);
    EXPECT_STREQ(buf, c.result);
    EXPECT_EQ(headless_beeps() > beeps, c.error_tune);
    // Nothing may be left over: the last key of the script must be the one that ended the edit,
    // and not an earlier one.
    EXPECT_EQ(headless_keys_left(), 0);
    EXPECT_EQ(headless_cursor_visible(), 0);
  }
}

// The text the screen shows in the field's cells, white on blue.
std::string field_cells(int col, int row, int width) {
  std::string s = headless_row_text(row).substr(static_cast<size_t>(col), static_cast<size_t>(width));
  for (int i = 0; i < width; ++i) {
    uint16_t cell = headless_cell(col + i, row);
    const char ch = s[static_cast<size_t>(i)];
    if (ch != '\0' && ch != ' ' && (cell >> 8) != 0x1F) return "bad colour at " + std::to_string(i);
  }
  return s;
}

// Empty cells appear as underscores while editing. Only as many cells are compared as the expected
// text has, so a short one such as "Abc" says nothing about the rest of the field.
TEST_F(FldTest, ScreenShowsTheEdit) {
  struct Row {
    const char* what;
    int width;
    int mode;
    const char* initial;
    const char* keys;
    const char* cells;
  };
  const Row rows[] = {
      {"typed text at (col - 1, row - 1)", 6, 1, "", "abc{ENTER}", "Abc"},
      {"Del shows blanks over the whole field", 6, 1, "HELLO", "{DEL}{ENTER}", "______"},
      {"backspace at the end blanks the cell", 6, 1, "ABC", "{BS}{ENTER}", "AB_"},
      {"backspace inside redraws the text and one blank", 6, 1, "ABCDE", "{LEFT}{LEFT}{LEFT}{BS}{ENTER}", "ABDE_"},
      {"backspace on the filled last cell", 3, 1, "ABC", "{BS}{ENTER}", "AB_"},
      {"backspace in an empty field blanks the first cell", 3, 1, "", "{BS}{ENTER}", "_"},
      {"stars in the secret mode", 6, 42, "", "pw{ENTER}", "**"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    headless_reset();
    scr_init();
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s", r.initial);
    push_script(r.keys);
    // fld_edit counts columns and rows from 1, while the headless screen counts from 0: column 21,
    // row 4 is read back at 20, 3.
    fld_edit(21, 4, r.width, buf, r.mode);
    EXPECT_EQ(field_cells(20, 3, static_cast<int>(std::strlen(r.cells))), r.cells);
  }
}

// The cursor while editing: seen from the hook that supplies the next key.
int g_cursor_col = -1;
int g_cursor_visible = -1;
// Runs when the scripted keys are used up and the editor waits for another, which is the moment
// the cursor position counts. Returning Enter ends the edit, so these scripts need no {ENTER}.
int record_cursor_then_enter() {
  g_cursor_col = headless_cursor_col();
  g_cursor_visible = headless_cursor_visible();
  return 0x1C0D;
}

TEST_F(FldTest, CursorPlacement) {
  struct Row {
    int width;
    const char* initial;
    const char* keys;
    int col;  // cursor column relative to the field's first cell
  };
  const Row rows[] = {
      {10, "AB", "", 2},         // after the text
      {3, "ABC", "", 2},         // a full field: on the last character
      {3, "", "1234", 2},        // typing stays on the last cell
      {10, "ABCDE", "{LEFT}{LEFT}{LEFT}{BS}", 1},  // on the B
      {10, "ABCDE", "{HOME}", 0},
      {10, "HELLO", "{DEL}", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.initial) + " " + r.keys);
    headless_reset();
    scr_init();
    // The hook supplies the closing Enter for this row, after the cursor has been recorded.
    headless_set_starved_hook(record_cursor_then_enter);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s", r.initial);
    push_script(r.keys);
    EXPECT_EQ(fld_edit(31, 11, r.width, buf, 1), 0);
    EXPECT_EQ(g_cursor_col, 30 + r.col);
    EXPECT_EQ(g_cursor_visible, 1);
  }
}

// A width of 0 is refused with -1 and the buffer stays untouched. No key is queued, since the
// refusal has to come before any editing.
TEST_F(FldTest, EditRefusesAFieldWithoutWidth) {
  char buf[8] = "KEEP";
  EXPECT_EQ(fld_edit(1, 1, 0, buf, 1), -1);
  EXPECT_STREQ(buf, "KEEP");
}

// The edit works on a copy of at most kFldMaxWidth characters and writes it back on Enter. The 90
// letters are therefore shortened although nothing was typed: a longer text loses its tail.
TEST_F(FldTest, WideFieldIsCutToTheWorkingCopy) {
  char buf[100];
  std::memset(buf, 'A', 90);
  buf[90] = '\0';
  push_script("{ENTER}");
  EXPECT_EQ(fld_edit(1, 1, 90, buf, 1), 0);
  EXPECT_EQ(std::strlen(buf), static_cast<size_t>(kFldMaxWidth));
}

std::string g_bracket;
uint16_t g_bracket_cell;
// The bracket has to be caught while the prompt still waits, because leaving the field redraws it
// without one. The 32 characters cover a field of 30 cells and its two brackets.
int record_bracket_then_enter() {
  g_bracket = headless_row_text(8).substr(10, 32);
  g_bracket_cell = headless_cell(10, 8);
  return 0x1C0D;
}

// Unlike fld_edit, fld_prompt takes the row first, and both positions count from 0. The bracket
// stands in column 10 and the first cell of the field in column 11. Enter at index 2 yields 3, the
// field to go to next.
TEST_F(FldTest, PromptDrawsBracketAndRedrawsPlainText) {
  headless_set_starved_hook(record_bracket_then_enter);
  char buf[16] = "";
  push_script("abc");
  EXPECT_EQ(fld_prompt(8, 10, 6, buf, 1, 2, 0), 3);
  EXPECT_EQ(g_bracket.substr(0, 8), "[Abc___]");
  EXPECT_EQ(g_bracket_cell, 0x1F00 | '[');  // the bracket in white on blue
  EXPECT_STREQ(buf, "Abc");
  // After Enter: dots fill the field, blue on white.
  EXPECT_EQ(headless_row_text(8).substr(10, 8), " Abc... ");
  EXPECT_EQ(headless_cell(11, 8) >> 8, 0xF1);
}

// The mark takes the sixteenth of the 30 cells, with 15 blanks before it and 14 after, and is
// drawn in place of a blank, so the field keeps its width.
TEST_F(FldTest, PromptOfTheDiskTitleMarksItsMiddle) {
  headless_set_starved_hook(record_bracket_then_enter);
  char buf[40] = "";
  EXPECT_EQ(fld_prompt(8, 10, 30, buf, 1, 1, kFldKindDiskTitle), 2);
  EXPECT_EQ(g_bracket, "[_______________^______________]");
}

// Leaving by a key other than Enter fills the rest of the field with spaces instead of dots, but
// the typed text stays. The result is either a field index, wrapping from 5 to 0 and from 0 to 5,
// or the key's own code, as with 90 for Esc, so a caller has to tell the two apart.
TEST_F(FldTest, PromptAfterOtherKeysBlanksAndMovesOn) {
  struct Row {
    const char* keys;
    int index;
    int next;
  };
  const Row rows[] = {{"x{TAB}", 5, 0}, {"x{UP}", 0, 5}, {"x{DOWN}", 2, 3}, {"x{ESC}", 2, 90},
                      {"x{F1}", 2, -59}, {"x{^W}", 4, 23}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.keys);
    headless_reset();
    scr_init();
    char buf[16] = "";
    push_script(r.keys);
    EXPECT_EQ(fld_prompt(3, 4, 5, buf, 1, r.index, 0), r.next);
    EXPECT_EQ(headless_row_text(3).substr(4, 7), " X     ");
  }
}

TEST_F(FldTest, PromptFromADialogTableIsOffsetByTheWindow) {
  char title[8] = "";
  const FieldDesc table[] = {{2, 3, 4, 0, title, 1}};
  push_script("ok{ENTER}");
  // The last two arguments are the window's column and row. The table's row 2 and column 3 become
  // row 2 + 5 = 7 and column 3 + 10 = 13, where the left bracket stood.
  EXPECT_EQ(fld_prompt_desc(table, 0, 10, 5), 1);
  EXPECT_STREQ(title, "Ok");
  EXPECT_EQ(headless_row_text(7).substr(13, 6), " Ok.. ");
}

// The indexes form a ring from 0 to 5. Enter moves on as 13, not as the 0 that fld_edit returns
// for it; 0 leaves the index alone, as do -1, the refusal of a field without width, and keys with
// no meaning here, such as -77. Codes that end the dialog, such as 27, 90 and -59, come back
// unchanged.
TEST(FldNext, Moves) {
  struct Row {
    int index, code, next;
  };
  const Row rows[] = {
      {5, 9, 0},   {0, 9, 1},    {2, 13, 3},   {5, -80, 0},  {1, -80, 2},  {0, -72, 5},  {3, -72, 2},
      {3, 4, 4},   {3, 16, 16},  {3, 23, 23},  {3, 27, 27},  {3, 90, 90},  {3, -59, -59}, {3, -77, 3},
      {3, 0, 3},   {3, -1, 3},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(fld_next(r.index, r.code), r.next) << "fld_next(" << r.index << ", " << r.code << ")";
  }
}

}  // namespace
