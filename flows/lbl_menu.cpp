// The backup and alignment entries of the Print Label menu, as the menu
// loop runs them.
#include "flows/lbl_menu.h"
#include "print/lbl.h"
#include "print/prn.h"
#include "screen/kbd.h"

int lbl_menu_backup() {
  bkp_run();
  return 0;
}

int lbl_menu_alignment() {
  if (prn_ready_prompt() == kKeyEsc) return -1;
  lbl_alignment_test();
  return 0;
}
