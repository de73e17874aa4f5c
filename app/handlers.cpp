// Ctrl-C and critical-error handlers.
#include "app/handlers.h"

#include <csignal>
#include <cstdio>

#include "app/app.h"
#include "platform/crit.h"
#include "terminal/platform.h"
#include "platform/process.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

const char* const crit_texts[kCritTexts] = {
    "Write protect error... Please correct, \xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3",
    "Unknown unit... Please correct, \xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3",
    "Drive not ready... Please correct, \xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3",
    "Unknown command... \xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3",
    "Data error (Bad CRC)... Check disk, \xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3",
    "Bad request structure length... \xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3",
    "Seek error... Check disk, \xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3",
    "Unknown media type... Disk formatted?, \xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3",
    "Sector not found... Please correct, \xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3",
    "Printer out of paper... Please correct, \xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3",
    "Write fault... Check disk, \xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3",
    "Read fault... Check disk, \xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3",
    "General failure... Please correct,\xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3",
};

namespace {

volatile std::sig_atomic_t g_bell_pending = 0;
// Set when the user answers Abort again while an Abort is closing the
// databases: the remaining errors of that close fail without asking.
bool g_give_up = false;

// Reads Y or N from the plain console (the screen is not set up yet).
bool ask_continue() {
  std::fputs("Cannot capture Ctrl-C interrupt... CONTINUE anyway? <Y/N>", stdout);
  std::fflush(stdout);
  for (;;) {
    const int c = std::getchar();
    if (c == 'Y' || c == 'y') return true;
    if (c == 'N' || c == 'n' || c == EOF) return false;
    if (c == '\n' || c == '\r') continue;
    std::fputc('\a', stdout);
    std::fflush(stdout);
  }
}

}  // namespace

void brk_handler(int /*signal*/) { g_bell_pending = 1; }

void brk_sound_pending() {
  if (!g_bell_pending) return;
  g_bell_pending = 0;
  plat_beep();
}

// Ctrl-C typed while a menu or the error prompt reads keys: the terminal
// delivers it as a key, not as a signal, and it gets the same answer.
static void brk_key() { plat_beep(); }

int brk_install() {
  g_bell_pending = 0;
  kbd_break_hook = brk_key;
  if (plat_catch_break(brk_handler) == 0) return 0;
  if (ask_continue()) return 0;
  std::fputs("\nAborting as requested ...\n", stdout);
  std::fflush(stdout);
  return 1;
}

void crit_install() {
  g_give_up = false;
  plat_set_crit_handler(crit_handler);
}

int crit_handler(int code, int /*drive*/) {
  // Without the screen nobody can be asked: the operation fails (platform/
  // reports an ignored failure as a failure, so nothing is taken as written).
  if (!app_screen_is_open()) {
    if (code >= 0 && code < kCritTexts) std::fprintf(stderr, "\n%s\n", crit_texts[code]);
    return kCritIgnore;
  }
  if (g_give_up && app_is_exiting()) return kCritIgnore;
  // The prompt borrows the message rows; whatever the answer, they are put
  // back as they were (the bottom bar and its running clock, or a flow's
  // message), so the flow that goes on shows no stale question.
  uint16_t saved[kMsgRuleBottomRow - kMsgRuleTopRow + 1][80];
  for (int row = kMsgRuleTopRow; row <= kMsgRuleBottomRow; ++row)
    for (int col = 0; col < 80; ++col) saved[row - kMsgRuleTopRow][col] = scr_get_cell(col, row);
  auto put_back = [&saved] {
    for (int row = kMsgRuleTopRow; row <= kMsgRuleBottomRow; ++row)
      scr_put_cells(0, row, saved[row - kMsgRuleTopRow], 80);
    if (app_bottom_bar && app_bottom_bar->level) win_refresh(app_bottom_bar);
  };
  if (code >= 0 && code < kCritTexts) msg_line(crit_texts[code]);
  for (;;) {
    switch (kbd_bios(0) & 0xFF) {
      case 'A':
      case 'a':
        // A second Abort while the first is closing the databases: the
        // failed write is given up and the close goes on; ending here would
        // run the engine's exit-time shutdown inside the close in progress.
        if (app_is_exiting()) {
          g_give_up = true;
          return kCritIgnore;
        }
        app_exit(kExitFailure, "Abnormal termination ...\n");
      case 'I':
      case 'i':
        put_back();
        return kCritIgnore;
      case 'R':
      case 'r':
        put_back();
        return kCritRetry;
      default:
        snd_error();
        break;
    }
  }
}
