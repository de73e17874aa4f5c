// The status lines around the main menu (the mode line in screen row 0, the
// printer line on the desktop's top border, the data path and today's date
// on its bottom border), the clock in the bottom bar, and the DOS shell.
// Any application flow may include it.
#pragma once

#include <cstdint>

// Records in the open catalogue, kept by the catalogue flows for the mode line.
extern int32_t record_count;
// Today's date as MM/DD/YY, refreshed each time the data-path line is drawn.
constexpr int kTodayDateSize = 9;
extern char today_date[kTodayDateSize];
// Names the printer line shows for label_type 0, 1 and 2.
constexpr int kLabelTypes = 3;
extern const char* const label_type_names[kLabelTypes];

// Writes the mode line in screen row 0: "Current mode=ADD  |" and the
// catalogue's name with the record count. Returns count.
int32_t cat_show_mode(int32_t count, const char* mode);
// Blanks screen row 0 (removing the mode line) and writes the printer line
// on the desktop's top border.
void app_status_printer();
// Refreshes today_date and writes the data-path line on the desktop's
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
