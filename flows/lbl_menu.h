// The label flows: the Print Label menu's entries, the selections by date
// and by tray, and the Backup Label Info form; the labels themselves are the
// print jobs of print/lbl.h.
#pragma once

// Open the catalogue, prompt for the date or the tray, then print a label
// for every selected disk record (mailing labels through rpt_walk).
void lbl_print_by_date();
void lbl_print_by_tray();
// The Backup Label Info form: edits field 0..3 (emptied first) and returns
// the next field (4 or more: past the last, or up from the first) or
// kFldEsc; F1 and the editor's Ctrl keys stay on the field.
int bkp_edit_field(int field);
void bkp_run();  // menu entry: the form, then lbl_print_backup

// The 70 x 6 Backup Label Info form, built once at start-up by
// bkp_create_window (the slot, or a negative win_create code; a second call
// keeps it); null before; freed by bkp_destroy_window at exit.
struct Window;
extern Window* bkp_form_window;
int bkp_create_window();
void bkp_destroy_window();

// The Print Label menu's entries for the shell's flow table: 0 when the
// entry ran, -1 when it was cancelled at once. The alignment entry asks
// "Please Ready Your Printer .." first.
int lbl_menu_by_date();
int lbl_menu_by_tray();
int lbl_menu_backup();
int lbl_menu_alignment();
