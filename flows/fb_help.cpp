// Alt-H: the browser's help window.
#include "flows/fb_browse.h"
#include "flows/fb_internal.h"
#include "screen/kbd.h"
#include "screen/text.h"
#include "screen/win.h"

namespace {

// Draws a fixed table of text lines in a dialog and closes it at the next key. The table carries
// each line's position, so changing the help means editing entries, not the drawing loop.
struct HelpLine {
  int row;
  int col;  // -1: centred
  const char* text;
};
// Rows count from the dialog's top and must stay inside its 18 rows, as the texts must inside its
// 55 columns.
constexpr HelpLine kHelpLines[] = {
    {2, -1, "---- Place cursor bar on selected Item and ..."},
    {3, 3, "<F1>    Will DELETE selected item"},
    {4, 3, "<F2>    Will COPY item to DESTINATION"},
    {5, 3, "<F3>    Will MOVE selected item to DESTINATION"},
    {6, 3, "<ENTER> Will change to selected <DIR>"},
    {7, -1, "------ Other Functions ------"},
    {8, 3, "<F8>    Run 'DOS' Shell"},
    {9, 3, "<F10>   Execute (Run) Selected Program"},
    {10, 3, "<ALT-S> Select New Sorting method"},
    {11, -1, "------ CURSOR CTRL ------"},
    {12, 3, "<\x18>/<\x19>       Cursor Bar UP/DN"},
    {13, 3, "<PgUP>/<PgDN> Next Page/Previous Page"},
    {14, 3, "<HOME>        First Page"},
    {15, 3, "<END>         Last Page"},
};

}  // namespace

void fb_help() {
  Window* w = fb_dialog_open(55, 18, -1, 3, "\xB4 HELP \xC3");
  // With no dialog the browser simply goes on, without waiting for a key.
  if (!w) return;
  for (const HelpLine& line : kHelpLines) win_puts(w, line.col, line.row, fb_dialog_fg(), fb_dialog_bg(), line.text);
  kbd_getkey();
  fb_dialog_close(&w);
}
