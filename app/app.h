// The application shell: the start-up sequence, the main menu loop with its
// sub-menus, and the shutdown that puts the machine back as it was found.
// Any application file may include it; the windows named here are built by
// app_run and live until it returns.
#pragma once

#include <string>

struct Window;

// Drive (1 = A:) and full directory current when the program started; put
// back at exit. start_dir is "X:\DIR\SUB" ("X:\" for a root).
extern int start_drive;
extern std::string start_dir;
// Drive current at start-up (1 = A:) and the number of logical drives DOS
// reported when that drive was selected again.
extern int current_drive;
extern int drive_count;

// The desktop (80 x 21 at column 0, row 1) and the bottom bar (80 x 3 at
// column 0, row 22, the clock in its top row).
extern Window* app_desktop;
extern Window* app_bottom_bar;
constexpr int kDesktopRow = 1;
constexpr int kBottomBarRow = 22;

// Exit statuses of the fatal exits.
constexpr int kExitOk = 0;
constexpr int kExitFailure = -1;

// Runs the program: start-up, main menu until "QUIT to DOS", shutdown.
// Returns the exit status.
int app_run();
// The executable's entry: reads the command-line options of the Linux
// platform, then app_run.
int korvil_main(int argc, char** argv);

// Ends the program from inside a flow: stops the clock, hands the terminal
// back, closes every database properly, returns to the start-up directory,
// prints message (when given) on the plain screen and exits with status.
[[noreturn]] void app_exit(int status, const char* message);

// True while the program has the screen (between scr_init and its restore).
bool app_screen_is_open();

// Shows the main menu again after a flow that hid it.
void app_show_main_menu();
