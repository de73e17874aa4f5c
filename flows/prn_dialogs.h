// The printing's screens: the boxes, the printing status window and the
// notices the print jobs show through print/prn_ui.h.
#pragma once

struct Window;

// The framed 31 x 6 window with "Record(s) printed" and "<ESC> to Abort",
// shown at column 5, row 4 while a job prints. Built once by
// prn_create_status_window at start-up; null before.
extern Window* prn_status_window;
constexpr int kPrnStatusCol = 5;
constexpr int kPrnStatusRow = 4;

// Builds prn_status_window (hidden): the slot, or a negative win_create code.
int prn_create_status_window();

// Installs these screens for the print jobs (prn_set_ui).
void prn_dialogs_install();
