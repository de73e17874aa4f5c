// The desktop, the bottom bar, the main menu and its four sub-menus: built
// once at start-up, run by the main loop, freed at shutdown.
#pragma once

struct Window;

// The menu windows (hidden until their menu is wanted).
extern Window* app_main_menu;
extern Window* app_thumb_menu;
extern Window* app_reports_menu;
extern Window* app_labels_menu;
extern Window* app_utilities_menu;

// Builds the desktop, the bottom bar and the five menus with their fixed
// texts: 0, or -1 when one of them cannot be allocated.
int app_build_windows();
// Frees every window app_build_windows made (hidden first).
void app_free_windows();
// Shows the desktop, the bottom bar and the main menu.
void app_show_desktop();
// Hides the menus, the desktop and the bottom bar.
void app_hide_all();
// Runs the main menu until "QUIT to DOS" is chosen.
void app_main_loop();
