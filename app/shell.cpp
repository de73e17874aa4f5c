// The DOS shell: the user's own command interpreter runs with the terminal
// handed over until the user leaves it (EXIT, or Ctrl-D), then the program
// takes the terminal back.
#include <cstdio>

#include "app/status.h"
#include "platform/exec.h"
#include "platform/platform.h"
#include "screen/kbd.h"
#include "screen/text.h"

int app_dos_shell(const char* banner) {
  plat_suspend();
  if (banner) {
    std::fputs(banner, stdout);
    std::fflush(stdout);
  }
  const int status = plat_run_program(plat_user_shell(), nullptr);
  plat_resume();
  if (status >= 0) return 0;
  snd_error();
  msg_line("Unable to execute Command.com... Press any key");
  kbd_getkey();
  return -1;
}
