// Ctrl-C's signal and the fatal exit.
#include "platform/process.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace {

// Puts the terminal back before a fatal message (set by the terminal layer).
PlatScreenRestore g_screen_restore = nullptr;

volatile PlatBreakHandler g_on_break = nullptr;
PlatExitHandler g_exit_handler = nullptr;
bool g_exiting = false;

void on_interrupt(int sig) {
  // A single read serves both test and call, so clearing the handler in between cannot cause a
  // null call.
  if (PlatBreakHandler handler = g_on_break) handler(sig);
}

}  // namespace

int plat_catch_break(PlatBreakHandler on_break) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = on_break ? on_interrupt : SIG_DFL;
  // Stored before sigaction, so the first signal caught already finds its handler; when clearing,
  // a signal in between does nothing.
  g_on_break = on_break;
  return sigaction(SIGINT, &sa, nullptr) == 0 ? 0 : -1;
}

void plat_set_exit_handler(PlatExitHandler handler) { g_exit_handler = handler; }

void plat_set_screen_restore(PlatScreenRestore restore) { g_screen_restore = restore; }

void plat_fatal_exit(int status, const char* message) {
  if (g_exit_handler && !g_exiting) {
    // Set before the call: a handler that itself ends up here again skips to the plain exit
    // instead of recursing.
    g_exiting = true;
    g_exit_handler(status, message);
  }
  if (g_screen_restore) g_screen_restore();
  if (message) std::fputs(message, stdout);
  std::fflush(stdout);
  std::exit(status);
}
