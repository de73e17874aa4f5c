// Ctrl-C and critical-error handling. Ctrl-C only rings the bell, so a user
// cannot break out of a half-finished database update; a failing drive or
// printer asks <A>bort, <R>etry or <I>gnore on the message line. Both are
// installed once at start-up and stay for the whole run.
#pragma once

// The critical-error texts by DOS critical-error code 0..12.
constexpr int kCritTexts = 13;
extern const char* const crit_texts[kCritTexts];

// Catches the interrupt signal (through platform/). 0: go on (also when the user chose to go on
// without the handler); 1: the user asked to stop ("Aborting as requested"
// has been printed), the program ends with status 0.
int brk_install();
// The signal handler (it stays installed): asks for the bell.
void brk_handler(int signal);
// Rings the bell a Ctrl-C asked for since the last call (called on the timer
// tick, where the terminal may be written).
void brk_sound_pending();
// Installs crit_handler with platform/.
void crit_install();
// Shows the code's text, reads A, R or I (either case; other keys sound the
// error tune and are read over) and answers kCritAbort's exit (the program
// ends), kCritRetry or kCritIgnore; after Retry and Ignore the message rows
// are as they were before the prompt. Abort answered while an Abort is already
// closing the databases fails that operation instead and lets the close
// finish without further questions.
int crit_handler(int code, int drive);
