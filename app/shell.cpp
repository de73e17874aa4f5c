// The main menu's DOS shell: the user's own command interpreter runs with
// the terminal handed over until the user leaves it (EXIT, or Ctrl-D), then
// the program takes the terminal back.
#include "app/status.h"
#include "screen/child.h"

int app_dos_shell(const char* banner) { return scr_dos_shell(banner); }
