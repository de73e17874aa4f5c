// F1: deleting the selected file after a Y/N question.
#include <string>

#include "flows/fb_internal.h"
#include "platform/dos_file.h"
#include "screen/kbd.h"
#include "screen/text.h"
#include "screen/win.h"

// Refuses directories, then asks in a dialog and removes the file on Y. The result tells whether
// the question was put, not whether the file is gone: N and a failed removal also return true.
bool fb_delete(const DirEntry* e) {
  if (fb_is_directory(e)) {
    fb_report("Cannot perform this operation on ITEM selected ... Press any key");
    return false;
  }
  Window* w = fb_dialog_open(34, 7, -1, -1, "\xB4 DELETE FILE \xC3");
  if (!w) return false;
  win_printf(w, -1, 2, fb_dialog_fg(), fb_dialog_bg(), "DELETE %8.8s.%3.3s", e->base, e->ext);
  win_puts(w, -1, 3, fb_dialog_fg(), fb_dialog_bg(), "ARE YOU SURE? <Y/N>");
  snd_click();
  // Keys other than Y and N, Esc included, are passed over silently.
  for (;;) {
    const int key = kbd_getkey();
    if (key == 'N' || key == 'n') break;
    if (key == 'Y' || key == 'y') {
      if (dos_remove(fb_entry_path(e)) != 0) fb_report("Error in deleting file ... Press any key");
      break;
    }
  }
  fb_dialog_close(&w);
  return true;
}
