// The process-wide events the program answers: Ctrl-C's interrupt signal,
// and the fatal exit of code that cannot go on (no memory for a box that
// must be shown). platform/ owns the signal; the application installs the
// one exit handler that closes everything before the process ends.
#pragma once

// Called in signal context on every Ctrl-C signal: it may only set a flag.
using PlatBreakHandler = void (*)(int signal);
// Catches the interrupt signal for on_break (it stays caught; a null
// handler puts the default action back): 0, or -1 when it cannot be caught.
int plat_catch_break(PlatBreakHandler on_break);

// The application's exit: closes what is open, prints message (when given)
// on the plain screen and ends the process with status. Null removes it.
using PlatExitHandler = void (*)(int status, const char* message);
void plat_set_exit_handler(PlatExitHandler handler);
// How plat_fatal_exit puts the terminal back before its message: the
// terminal layer installs its own when it opens the screen (platform/ has no
// terminal of its own). Null: nothing to restore.
using PlatScreenRestore = void (*)();
void plat_set_screen_restore(PlatScreenRestore restore);
// Ends the program through the installed handler; without one (or when the
// handler is already running) the terminal is restored, message printed and
// the process ends with status.
[[noreturn]] void plat_fatal_exit(int status, const char* message);
