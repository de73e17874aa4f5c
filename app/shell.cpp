// The DOS shell: the user's own command interpreter runs with the terminal
// handed over until the user leaves it (EXIT, or Ctrl-D), then the program
// takes the terminal back.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/status.h"
#include "platform/platform.h"
#include "screen/kbd.h"
#include "screen/text.h"

namespace {

// The interpreter: $SHELL when set, else /bin/sh.
std::string shell_program() {
  const char* shell = std::getenv("SHELL");
  return (shell && *shell) ? std::string(shell) : std::string("/bin/sh");
}

// The program name in single quotes, so no character of it is taken as shell
// syntax: the command line only ever runs that one file.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

// True when the interpreter ran: system() reports a shell that could not be
// started as exit status 126 (not executable) or 127 (not found).
bool interpreter_ran(int status) {
  if (status == -1) return false;
  if ((status & 0x7F) != 0) return true;  // ended by a signal after it started
  const int code = (status >> 8) & 0xFF;
  return code != 126 && code != 127;
}

}  // namespace

int app_dos_shell(const char* banner) {
  const std::string command = "exec " + quoted(shell_program());
  plat_suspend();
  if (banner) {
    std::fputs(banner, stdout);
    std::fflush(stdout);
  }
  const int status = std::system(command.c_str());
  plat_resume();
  if (interpreter_ran(status)) return 0;
  snd_error();
  msg_line("Unable to execute Command.com... Press any key");
  kbd_getkey();
  return -1;
}
