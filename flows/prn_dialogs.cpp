// The printing's screens: the ready prompt, the NOT READY box, the abort
// key, the counter line of the printing status window and the notices, which
// the print jobs reach through print/prn_ui.h once prn_dialogs_install ran.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"
#include "flows/cat_error.h"
#include "flows/prn_dialogs.h"
#include "print/prn.h"
#include "print/prn_ui.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

Window* prn_status_window = nullptr;

namespace {

int g_spinner = 0;
constexpr char kSpinner[4] = {'\\', '|', '/', '-'};

constexpr int kBoxCols = 40;
constexpr int kBoxRows = 7;
constexpr int kStatusCols = 31;
constexpr int kStatusRows = 6;
constexpr char kBoxKeys[] = "<ESC> to Abort    <ENTER> continue";

// Shadow at the bottom and left in full blocks, as every box of the program.
ShadowStyle g_box_drop{3, 0, 219};
BorderStyle g_box_frame{0, 0, 's', 's'};
ColourPair g_box_colours{0, 0};
BorderStyle g_status_frame{0, 0, 's', 's'};
ColourPair g_status_colours{0, 0};

// A box that cannot be built leaves the program no way to ask the user.
[[noreturn]] void fatal_no_memory() {
  plat_fatal_exit(-1, "\n\nNot enough memory\n");
}

// The divider across a framed box whose shadow is on the left: from the
// left frame line to the right one.
void draw_divider(Window* w, int row, int fg, int bg) {
  char line[kBoxCols + 1];
  int n = 0;
  line[n++] = static_cast<char>(195);  // ├
  for (int i = 0; i < w->cols - 3; ++i) line[n++] = static_cast<char>(196);  // ─
  line[n++] = static_cast<char>(180);  // ┤
  line[n] = '\0';
  win_puts(w, 1, row, fg, bg, line);
}

// The 40 x 7 framed, shadowed box of the two printer questions: the
// question on row 1, the divider, the answer keys on row 4.
Window* make_box(int fg, int bg, const char* question, int keys_fg) {
  Window* w = nullptr;
  if (win_create(&w, kBoxCols, kBoxRows) < 1) fatal_no_memory();
  win_shadow(w, &g_box_drop, -1, -1, -1);
  win_border(w, &g_box_frame, 's', 's', fg, bg);
  win_clear(w, &g_box_colours, fg, bg, -1);
  win_puts(w, -1, 1, fg, bg, question);
  draw_divider(w, 3, fg, bg);
  win_puts(w, -1, 4, keys_fg, bg, kBoxKeys);
  return w;
}

// Enter: 0, Esc: 27; any other key sounds the error tone.
int wait_enter_or_esc() {
  for (;;) {
    int key = kbd_getkey();
    if (key == kKeyEnter) return 0;
    if (key == kKeyEsc) return kKeyEsc;
    snd_error();
  }
}

void close_box(Window** w) {
  win_hide(*w);
  win_destroy(w);
}


int ready_prompt() {
  Window* w = make_box(clr_black, clr_lightcyan, "Please Ready Your Printer ..", clr_black);
  snd_click();
  win_show(w, 30, 2, 1);
  int answer = wait_enter_or_esc();
  close_box(&w);
  return answer;
}

int not_ready_box() {
  snd_error();
  Window* w = make_box(clr_red, clr_white, "Printer NOT READY ..", clr_black);
  win_show(w, 10, 7, 1);
  int answer = wait_enter_or_esc();
  close_box(&w);
  return answer == kKeyEsc ? -1 : 0;
}

bool abort_key() { return kbd_bios(1) != 0 && kbd_getkey() == kKeyEsc; }

void show_count(int count) {
  if (!prn_status_window) return;
  if (g_spinner > 3) g_spinner = 0;
  Window* w = prn_status_window;
  int fg = w->colours ? w->colours->fg : clr_black;
  int bg = w->colours ? w->colours->bg : clr_lightcyan;
  win_printf(w, -1, 1, fg, bg, "Record(s) printed [%1c] %4d", kSpinner[g_spinner], count);
  ++g_spinner;
}

// A notice on the message line (the message window out of the way) that
// waits for a key.
void notice(const char* text) {
  snd_error();
  msg_window_hide();
  msg_line(text);
  kbd_getkey();
  msg_line(" ");
  msg_window_show();
}

}  // namespace

int prn_create_status_window() {
  if (prn_status_window) return prn_status_window->slot;
  int slot = win_create(&prn_status_window, kStatusCols, kStatusRows);
  if (slot < 1) return slot;
  Window* w = prn_status_window;
  win_shadow(w, &g_box_drop, -1, -1, -1);
  win_border(w, &g_status_frame, 's', 's', clr_black, clr_lightcyan);
  win_clear(w, &g_status_colours, clr_black, clr_lightcyan, -1);
  win_puts(w, -1, 1, clr_black, clr_lightcyan, "Record(s) printed");
  draw_divider(w, 2, clr_black, clr_lightcyan);
  win_puts(w, -1, 3, clr_black, clr_lightcyan, "<ESC> to Abort");
  return slot;
}

static int show_status_window() {
  if (!prn_status_window) return -1;
  return win_show(prn_status_window, kPrnStatusCol, kPrnStatusRow, 1);
}

static int hide_status_window() {
  if (!prn_status_window) return -1;
  return win_hide(prn_status_window);
}

void prn_dialogs_install() {
  static const PrnUi kDialogs = {ready_prompt, not_ready_box, abort_key, show_count,
                                 show_status_window, hide_status_window, notice, cat_error_box};
  prn_set_ui(&kDialogs);
}
