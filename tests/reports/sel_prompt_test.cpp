// The selection prompts end to end on the headless screen: keys in, the
// accepted value, the result and the screen out.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "flows/sel_prompt.h"
#include "screen/fld.h"
#include "prompt_fixture.h"

namespace rpt_test {
namespace {

using PromptFn = std::function<int(char*)>;

// Runs prompt with keys delivered whenever it waits; look(n) sees the screen
// before key n goes in. The buffer starts with an old value the prompt must
// not show.
struct PromptRun {
  // In these tests 0 means the value was accepted and -1 that Esc ended the prompt.
  int result;
  // The buffer as the prompt left it. After Esc it still holds what was typed: 1, 2, Esc gives
  // "12" with result -1.
  std::string value;
  // A prompt that returns too early shows here as a count below the length of the script.
  int keys_used;
};

// deliver takes no arguments, so the script, the position in it and the screen check live at file
// level. run_prompt sets all three anew on each call.
std::vector<int> g_keys;
size_t g_next = 0;
std::function<void(size_t)> g_look;

// Hands out one key per call. The check runs before g_next moves on, so look(n) sees the screen
// after keys 0 to n-1 and before key n. Once the script is used up the answer is -1 and no check
// runs.
int deliver() {
  if (g_next >= g_keys.size()) return -1;
  if (g_look) g_look(g_next);
  return g_keys[g_next++];
}

// Keeps deliver installed just while the prompt runs. The check is dropped afterwards because the
// tests pass lambdas that refer to their own local variables, which are gone when the test ends.
PromptRun run_prompt(const PromptFn& prompt, std::vector<int> keys, std::function<void(size_t)> look = nullptr) {
  g_keys = std::move(keys);
  g_next = 0;
  g_look = std::move(look);
  headless_set_starved_hook(deliver);
  // The longest value tested is a 30-character title, which needs 31 bytes with its terminator.
  char buffer[40];
  std::strcpy(buffer, "OLD");
  const int result = prompt(buffer);
  headless_set_starved_hook(nullptr);
  g_look = nullptr;
  return {result, buffer, static_cast<int>(g_next)};
}

// Fixes the question, which sel_prompt_tray takes as a second argument, so that the call fits
// PromptFn.
const PromptFn kTray = [](char* b) { return sel_prompt_tray(b, "Enter tray number ... "); };

struct Case {
  const char* name;
  PromptFn prompt;
  std::vector<int> keys;
  int result;
  const char* value;
};

TEST_F(PromptTest, KeysGiveTheValueAndTheResult) {
  // The table keeps a pointer into this string, so it has to outlive the cases.
  const std::string title30 = "Abcdefghijklmnopqrstuvwxyz1234";
  // In a full field a further letter replaces the last one: after the 30 characters ending in
  // 1234, X, Y and Z each land on the place of the 4, which leaves 123Z. In the refused dates the
  // key after the first Enter (x or a blank) only dismisses the message and does not reach the
  // field.
  const Case cases[] = {
      {"Esc on an empty tray", kTray, {kWordEsc}, -1, ""},
      {"Esc after typing", sel_prompt_disk, typed("12\x1b"), -1, "12"},
      {"letters in a tray have no effect", kTray, typed("a1b2c3\r"), 0, "123"},
      {"letters in a disk number have no effect", sel_prompt_disk, typed("x7-\r"), 0, "7-"},
      {"Enter on an empty field accepts it", sel_prompt_filename, typed("\r"), 0, ""},
      {"the first letter is upper-cased", sel_prompt_category, typed("games\r"), 0, "Games"},
      {"subject", sel_prompt_subject, typed("work stuff\r"), 0, "Work stuff"},
      {"30-character title", sel_prompt_title, typed(title30 + "\r"), 0, title30.c_str()},
      {"title cut at 30", sel_prompt_title, typed(title30 + "XYZ\r"), 0, "Abcdefghijklmnopqrstuvwxyz123Z"},
      {"Tab accepts", sel_prompt_filename, typed("a.com") + std::vector<int>{kWordTab}, 0, "A.com"},
      {"Up accepts", kTray, typed("4") + std::vector<int>{kWordUp}, 0, "4"},
      {"F1 edits again", sel_prompt_disk, typed("5") + std::vector<int>{kWordF1} + typed("6\r"), 0, "56"},
      {"empty date selects all", sel_prompt_date, typed("\r"), 0, ""},
      {"8-character date", sel_prompt_date, typed("12/24/26\r"), 0, "12/24/26"},
      {"8 characters in another form", sel_prompt_date, typed("26-12-24\r"), 0, "26-12-24"},
      {"Esc on a date", sel_prompt_date, typed("12/2\x1b"), -1, "12/2"},
      {"7-character date refused, then empty", sel_prompt_date, typed("1/02/26\rx\r"), 0, ""},
      {"short date refused, then a good one", sel_prompt_date, typed("1/2\r ") + typed("01/02/26\r"), 0,
       "01/02/26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PromptRun r = run_prompt(c.prompt, c.keys);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.keys_used, static_cast<int>(c.keys.size())) << "keys left over or missing";
    // Every prompt puts its window away and gives the bottom bar back.
    EXPECT_EQ(sel_prompt_window->level, 0);
    EXPECT_NE(bar_->level, 0);
    // The question was drawn on this row, so the bar's own characters here show that it has been
    // replaced.
    EXPECT_EQ(row(23).substr(0, 3), "###");
  }
}

TEST_F(PromptTest, WindowTemplateAndEchoOfATitle) {
  const std::string title30 = "Abcdefghijklmnopqrstuvwxyz1234";
  // The lambda looks once, before the first key, while the field still shows its empty template.
  const PromptRun r = run_prompt(sel_prompt_title, typed(title30 + "\r"), [&](size_t n) {
    if (n != 0) return;
    // The window centred at row 11: frame, title, the fixed text.
    EXPECT_EQ(row(11).substr(7 + (65 - 29) / 2, 29), "\xB5 Report Selection Criteria \xC6") << row(11);
    EXPECT_EQ(static_cast<unsigned char>(row(11)[7]), 0xC9);  // double frame corner
    // The columns add up from the frame at 7: 30 characters of fixed text fill 8 to 37, the
    // template with its brackets fills 38 to 69, and the right frame line follows at 70.
    EXPECT_EQ(row(13).substr(8, 30), "          Selection criteria: ");
    EXPECT_EQ(row(13).substr(38, 32), "[______________________________]");
    EXPECT_EQ(static_cast<unsigned char>(row(13)[70]), 0xBA);  // the right frame line
    // The question on the message line, the bottom bar put away.
    EXPECT_EQ(row(23).substr(1, 36), "Enter 'TITLE' ...  BLANK selects ALL");
    EXPECT_EQ(bar_->level, 0);
    // The opening bracket is at column 38, so typing starts one to the right of it.
    EXPECT_EQ(headless_cursor_col(), 39);
    EXPECT_EQ(headless_cursor_row(), 13);
  });
  EXPECT_EQ(r.result, 0);
}

TEST_F(PromptTest, EchoReplacesTheTemplate) {
  // F1 leaves the field without accepting it: the echo is drawn and the
  // field edited again, which is when the screen is looked at.
  const std::string title30 = "Abcdefghijklmnopqrstuvwxyz1234";
  std::string echo;
  int echo_attr = 0;
  run_prompt(sel_prompt_title, typed(title30) + std::vector<int>{kWordF1, kWordEnter}, [&](size_t n) {
    // The 30 letters are keys 0 to 29 and F1 is key 30, so the echo is on the screen when key 31,
    // the Enter, is asked for.
    if (n == 31) {
      echo = row(13).substr(38, 32);
      echo_attr = attr_at(38, 13);
    }
  });
  // Blanks take the place of the two brackets, so the echo is as wide as the template: 1 + 30 + 1
  // = 32.
  EXPECT_EQ(echo, " " + title30 + " ");
  EXPECT_EQ(echo_attr, scr_attr(clr_blue, clr_white));
  run_prompt(sel_prompt_category, typed("ga") + std::vector<int>{kWordF1, kWordEnter}, [&](size_t n) {
    // Here g and a are keys 0 and 1 and F1 is key 2. The 15-character field shows the two letters
    // and 13 dots for the unused places.
    if (n == 3) echo = row(13).substr(38, 17);
  });
  EXPECT_EQ(echo, " Ga" + std::string(13, '.') + " ");
}

TEST_F(PromptTest, ShortDateIsRefusedAndAskedAgain) {
  // The count is compared with this starting value, so earlier beeps do not matter.
  const int beeps = headless_beeps();
  std::string message_after_refusal, templ_after_refusal;
  const PromptRun r = run_prompt(sel_prompt_date, typed("1/02/26\rx\r"), [&](size_t n) {
    // Keys 0 to 6 type the seven characters and key 7 is the Enter that is refused. The message
    // therefore stands when key 8, the x, is asked for, and the field is back when key 9 is.
    if (n == 8) message_after_refusal = row(23);
    if (n == 9) templ_after_refusal = row(13).substr(38, 10);
  });
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.value, "");
  EXPECT_EQ(message_after_refusal.substr(1, 66),
            "Invalid date ... Must be in the form of <MO/DA/YR>.. Press any key");
  // The refused text is gone and the field starts empty again, which is why the last Enter gives
  // an empty value.
  EXPECT_EQ(templ_after_refusal, "[________]");
  EXPECT_GT(headless_beeps(), beeps);
}

TEST_F(PromptTest, EveryPromptAsksItsOwnQuestion) {
  struct Question {
    PromptFn prompt;
    const char* text;
    const char* templ;
  };
  const Question questions[] = {
      {kTray, "Enter tray number ... ", "[___]"},
      {[](char* b) { return sel_prompt_tray(b, "Enter starting tray number ... BLANK selects ALL"); },
       "Enter starting tray number ... BLANK selects ALL", "[___]"},
      {sel_prompt_disk, "Enter starting disk number ... BLANK selects ALL", "[___]"},
      {sel_prompt_filename, "Enter Filename to search for ... BLANK selects ALL", "[____________]"},
      {sel_prompt_category, "Enter 'CATEGORY' ... BLANK selects ALL", "[_______________]"},
      {sel_prompt_subject, "Enter 'SUBJECT' ... BLANK selects ALL", "[_______________]"},
      {sel_prompt_title, "Enter 'TITLE' ...  BLANK selects ALL", "[______________________________]"},
      {sel_prompt_date, "Enter 'DATE' of labels to print ie., <MO/DA/YR> ... BLANK selects ALL", "[________]"},
  };
  for (const Question& q : questions) {
    SCOPED_TRACE(q.text);
    std::string message, templ;
    const size_t tl = std::strlen(q.templ);
    // Esc is the only key, so the check runs exactly once and needs no index.
    run_prompt(q.prompt, {kWordEsc}, [&](size_t) {
      message = row(23);
      templ = row(13).substr(38, tl);
    });
    // The extra blank makes sure the question ends there; a longer question with the same
    // beginning would fail.
    EXPECT_EQ(message.substr(1, std::strlen(q.text) + 1), std::string(q.text) + " ");
    EXPECT_EQ(templ, q.templ);
  }
}

TEST(FieldEcho, ShowValueWritesDotsAndValueAboveTheRow) {
  // This test has no fixture, so it resets the headless screen and starts the screen layer itself.
  headless_reset();
  ASSERT_EQ(scr_init(), 3);
  // Row and column count from 1 here and from 0 in the headless calls, so row 5, column 10 is read
  // back as row 4, column 9. The value goes over the pattern from its second character on.
  fld_show_value(5, 10, " ..... ", "AB");
  EXPECT_EQ(headless_row_text(4).substr(9, 7), " AB... ");
  EXPECT_EQ(headless_cell(10, 4) >> 8, scr_attr(clr_blue, clr_white));
  Window* w = nullptr;
  ASSERT_GT(win_create(&w, 20, 5), 0);
  win_show(w, 30, 10, 1);
  fld_show_value_in(w, 3, 4, " ... ", "7");
  // Positions in a window count from 1 as well: row 3 of a window shown at row 10 is screen row
  // 12, and column 4 from column 30 is screen column 33.
  EXPECT_EQ(headless_row_text(12).substr(33, 5), " 7.. ");
  fld_show_value_in(nullptr, 3, 4, " ... ", "7");  // nothing, no crash
  win_destroy(&w);
}

}  // namespace
}  // namespace rpt_test
