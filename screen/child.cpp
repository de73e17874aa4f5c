// Running a child program with the terminal handed over.
#include "screen/child.h"

#include <cstdio>

#include "platform/exec.h"
#include "terminal/platform.h"
#include "screen/kbd.h"
#include "screen/text.h"

namespace {

// Runs a child between plat_suspend and plat_resume, with banner and prompt going to plain stdout
// meanwhile. The flush puts the text out before the child writes its own.
void print_plain(const char* text) {
  if (!text) return;
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace

int scr_run_child(const ScrChild& child, const char* banner, bool pause) {
  plat_suspend();
  print_plain(banner);
  const int status = plat_run_file(child.path, child.argv, child.cwd);
  if (pause && status >= 0) {
    print_plain("\nPress any key ...");
    kbd_getkey();
  }
  plat_resume();
  return status;
}

int scr_dos_shell(const char* banner) {
  plat_suspend();
  print_plain(banner);
  const int status = plat_run_program(plat_user_shell(), nullptr);
  plat_resume();
  // A nonzero exit status still counts as having run; the message line is used only after
  // plat_resume.
  if (status >= 0) return 0;
  snd_error();
  msg_line("Unable to execute Command.com... Press any key");
  kbd_getkey();
  return -1;
}
