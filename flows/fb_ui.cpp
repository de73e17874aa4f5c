// Messages and dialog windows of the file browser.
#include "flows/fb_internal.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

// Shows the browser's notices and boxed windows. A notice holds the program until a key is read,
// and a box is framed, filled and titled before it is shown; one that cannot be created gives the
// memory notice and null.
void fb_report(const char* text) {
  snd_error();
  msg_line(text);
  kbd_getkey();
  msg_line("");
}

void fb_no_memory() { fb_report("Cannot allocate more memory ... Press any key to continue"); }

int fb_dialog_fg() { return clr_white; }
int fb_dialog_bg() { return clr_blue; }

Window* fb_dialog_open(int cols, int rows, int col, int row, const char* title) {
  Window* w = nullptr;
  if (win_create(&w, cols, rows) < 1) {
    fb_no_memory();
    return nullptr;
  }
  win_border(w, nullptr, 'S', 'S', fb_dialog_fg(), fb_dialog_bg());
  win_clear(w, nullptr, fb_dialog_fg(), fb_dialog_bg(), ' ');
  win_puts(w, -1, 0, fb_dialog_fg(), fb_dialog_bg(), title);
  win_show(w, col, row, 1);
  return w;
}

void fb_dialog_close(Window** w) {
  // Accepts the null of a failed open, so nothing is destroyed then.
  if (w && *w) win_destroy(w);
}
