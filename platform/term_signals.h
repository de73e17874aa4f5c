// Putting the terminal back when Korvil ends by a signal. The ncurses backend
// hands over the bytes that undo its screen modes and the tty settings it
// found; the handlers here use only async-signal-safe calls with them.
//   SIGTERM, SIGHUP: remembered, so that the next key wait ends the program
//     through its normal exit path; if it does not come within a few seconds
//     (long work), or the signal comes again, the terminal is restored and
//     the process exits at once with status 128 + signal.
//   SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT: restore, then the signal is
//     raised again with its default action (core dump and status intact).
//   SIGINT: in raw mode Ctrl-C is a key; a SIGINT sent anyway only beeps,
//     unless the program installed a handler of its own first.
#pragma once

#include <termios.h>

#include <string>

// Remembers the handlers in place now, to be put back by
// term_signals_remove; called before curses starts, which installs handlers
// of its own (its SIGINT handler would end the program).
void term_signals_save();
// Installs the handlers. reset: bytes that undo the screen modes; tty: the
// settings to put back. Both are copied. SIGINT is taken over only when it
// had its default action at term_signals_save (Ctrl-C's handler belongs to
// the program when it has one).
void term_signals_install(const std::string& reset, const termios& tty);
// Puts the previous handlers back.
void term_signals_remove();
// SIGTERM or SIGHUP received and not yet acted on, else 0.
int term_signals_pending_exit();
// The bytes and settings now, as the handlers would (also for exit paths
// that bypass the backend).
void term_signals_restore_now();
