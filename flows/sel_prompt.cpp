// The seven selection prompts: one window, one sequence, a row per prompt
// giving its question, template, width, editor mode and dotted echo.
#include "flows/sel_prompt.h"

#include <cstring>

#include "screen/fld.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

// Asks for one selection value on a shared window that is built once and then only shown and
// hidden. Each public prompt picks a table row, and a single loop edits the field, echoes the text
// and decides whether to leave or edit again; only dates get a check of their own. The caller's
// buffer receives the text, 0 means it was accepted and -1 that it was cancelled. While a prompt
// runs, the message window is hidden and the question stands on the message line.
Window* sel_prompt_window = nullptr;

namespace {

constexpr int kWindowCols = 65;
constexpr int kWindowRows = 6;
constexpr int kWindowRow = 11;
// Screen places of the template, the field (1-based, as fld_edit takes it)
// and the echo (fld_show_value's row and column).
constexpr int kTemplateCol = 38;
constexpr int kTemplateRow = 13;
// The template's opening bracket is at column 38 counted from 0, so the first blank after it is
// 39, which is 40 counted from 1. Moving the template means moving the field and the echo too.
constexpr int kFieldCol = 40;
constexpr int kFieldRow = 14;
constexpr int kEchoCol = 39;
constexpr int kDateWidth = 8;

struct PromptDef {
  const char* message;  // null: the caller gives it
  const char* templ;
  int width;
  int mode;
  const char* dots;
};

enum PromptId { kTray, kDisk, kFilename, kCategory, kSubject, kTitle, kDate };

// Indexed by PromptId, so the rows must stay in the order of that enum.
constexpr PromptDef kPrompts[] = {
    {nullptr, "[___]", 3, kFldModeNumber, " ... "},
    {"Enter starting disk number ... BLANK selects ALL", "[___]", 3, kFldModeNumber, " ... "},
    {"Enter Filename to search for ... BLANK selects ALL", "[____________]", 12, kFldModeText,
     " ............ "},
    {"Enter 'CATEGORY' ... BLANK selects ALL", "[_______________]", 15, kFldModeText, " ............... "},
    {"Enter 'SUBJECT' ... BLANK selects ALL", "[_______________]", 15, kFldModeText, " ............... "},
    {"Enter 'TITLE' ...  BLANK selects ALL", "[______________________________]", 30, kFldModeText,
     " .............................. "},
    {"Enter 'DATE' of labels to print ie., <MO/DA/YR> ... BLANK selects ALL", "[________]", kDateWidth,
     kFldModeText, " ........ "},
};

BorderStyle g_frame{0, 0, 'D', 'D'};
// The shadow falls to the right, so that column 1 is inside the frame.
ShadowStyle g_shadow{4, 0, ' '};
ColourPair g_colours{0, 0};

int window_fg() { return clr_blue; }
int window_bg() { return clr_white; }

// What the date check makes of an entry: accepted, cancelled or refused.
enum class DateCheck { kAccept, kCancel, kRefuse, kNone };

// Judges by length alone: "1/2/90" has 6 characters and is refused, while "01/02/90" has 8 and
// gives kNone, which leaves the decision to the key handling the other prompts use. An empty entry
// is accepted whatever key ended it, Esc excepted.
DateCheck check_date(int code, const char* value) {
  if (code == kFldEsc) return DateCheck::kCancel;
  if (value[0] == '\0') return DateCheck::kAccept;
  if (static_cast<int>(std::strlen(value)) < kDateWidth) return DateCheck::kRefuse;
  return DateCheck::kNone;
}

int run_prompt(PromptId id, char* value, const char* message) {
  const PromptDef& d = kPrompts[id];
  if (!message) message = d.message ? d.message : "";
  if (sel_prompt_window && !sel_prompt_window->level) win_show(sel_prompt_window, -1, kWindowRow, 1);
  msg_window_hide();
  // Every prompt starts empty, so text left in the caller's buffer is not offered as a default.
  // The buffer needs the row's width and a terminator, 31 bytes for a title.
  value[0] = '\0';
  int result = 0;
  bool ask = true;  // show the question and the template (again)
  for (;;) {
    if (ask) {
      msg_line(message);
      scr_puts(kTemplateCol, kTemplateRow, clr_white, clr_blue, d.templ);
      ask = false;
    }
    const int code = fld_edit(kFieldCol, kFieldRow, d.width, value, d.mode);
    if (code == kFldEnter) fld_show_value(kFieldRow, kEchoCol, d.dots, value);
    fld_show_value(kFieldRow, kEchoCol, d.dots, value);
    if (id == kDate) {
      const DateCheck check = check_date(code, value);
      if (check == DateCheck::kCancel) {
        result = -1;
        break;
      }
      if (check == DateCheck::kAccept) break;
      if (check == DateCheck::kRefuse) {
        snd_error();
        msg_line("Invalid date ... Must be in the form of <MO/DA/YR>.. Press any key");
        kbd_getkey();
        value[0] = '\0';
        // The error text has replaced the question, so both question and template are drawn again.
        ask = true;
        continue;
      }
    }
    const int next = fld_next(code == kFldEnter ? 1 : 0, code);
    if (next == kFldEsc || next == kKeyEsc) {
      result = -1;
      break;
    }
    // A result below 1 that is not an escape edits the same field again, with the typed text kept.
    if (next >= 1) break;
  }
  // Accepted and cancelled prompts both leave through here, which brings the message window back.
  // After a cancel the buffer may still hold typed text, so callers must go by the result.
  if (sel_prompt_window && sel_prompt_window->level) win_hide(sel_prompt_window);
  msg_line(" ");
  msg_window_show();
  return result;
}

}  // namespace

int sel_create_window() {
  if (sel_prompt_window) return sel_prompt_window->slot;
  const int slot = win_create(&sel_prompt_window, kWindowCols, kWindowRows);
  if (slot < 1) return slot;
  Window* w = sel_prompt_window;
  g_shadow.attr = static_cast<int16_t>(scr_attr(clr_black, clr_black));
  win_shadow(w, &g_shadow, -1, -1, -1);
  win_border(w, &g_frame, 'D', 'D', window_fg(), window_bg());
  win_clear(w, &g_colours, window_fg(), window_bg(), -1);
  win_puts(w, -1, 0, window_fg(), window_bg(), "\xB5 Report Selection Criteria \xC6");
  win_puts(w, 1, 2, window_fg(), window_bg(), "          Selection criteria: ");
  return slot;
}

void sel_destroy_window() {
  if (sel_prompt_window) win_destroy(&sel_prompt_window);
}

int sel_prompt_tray(char* value, const char* message) { return run_prompt(kTray, value, message); }
int sel_prompt_disk(char* value) { return run_prompt(kDisk, value, nullptr); }
int sel_prompt_filename(char* value) { return run_prompt(kFilename, value, nullptr); }
int sel_prompt_category(char* value) { return run_prompt(kCategory, value, nullptr); }
int sel_prompt_subject(char* value) { return run_prompt(kSubject, value, nullptr); }
int sel_prompt_title(char* value) { return run_prompt(kTitle, value, nullptr); }
int sel_prompt_date(char* value) { return run_prompt(kDate, value, nullptr); }
