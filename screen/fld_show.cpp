// The dotted echo of an accepted value: dots where the field was, the value
// over them, in blue on white.
#include "screen/fld.h"

#include "screen/scr.h"
#include "screen/text.h"

void fld_show_value(int row, int col, const char* dots, const char* value) {
  scr_puts(col - 1, row - 1, clr_blue, clr_white, dots ? dots : "");
  scr_puts(col, row - 1, clr_blue, clr_white, value ? value : "");
}

void fld_show_value_in(Window* w, int row, int col, const char* dots, const char* value) {
  if (!w) return;
  win_puts(w, col - 1, row - 1, clr_blue, clr_white, dots ? dots : "");
  win_puts(w, col, row - 1, clr_blue, clr_white, value ? value : "");
}
