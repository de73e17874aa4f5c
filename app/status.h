// The status lines around the main menu (the mode line in screen row 0, the
// printer line on the desktop's top border, the data path and today's date
// on its bottom border), the clock in the bottom bar, and the DOS shell.
// Any application flow may include it.
#pragma once

#include <cstdint>

// record_count, today_date and the mode line (cat_show_mode) are shared with
// the catalogue flows and live with them.
#include "catalog/cat_state.h"
#include "flows/cat_mode.h"

// Names the printer line shows for label_type 0, 1 and 2.
constexpr int kLabelTypes = 3;
extern const char* const label_type_names[kLabelTypes];

// Blanks screen row 0 (removing the mode line) and writes the printer line
// on the desktop's top border.
void app_status_printer();
// Refreshes today_date (MM/DD/YY) and writes the data-path line on the desktop's
// bottom border.
void app_status_path();
// Frames the clock in the bottom bar's top row and starts it / stops it.
void app_clock_start();
void app_clock_stop();
// Runs an interactive command interpreter with the terminal handed over;
// banner (when given) is printed on the handed-over terminal first. The
// caller has cleared the screen and restores it afterwards. 0 when the
// interpreter ran, -1 (after the message and a key) when it could not start.
int app_dos_shell(const char* banner = nullptr);
