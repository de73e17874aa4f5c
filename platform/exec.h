// Running another program with the terminal handed over: the DOS shell and
// the programs the file browser starts. The caller suspends the screen first
// (plat_suspend) and resumes it afterwards.
#pragma once

// Runs program (a host path, or a name looked up in PATH) with the given
// arguments (argv[0] included, null-terminated; null = just the program) and
// waits for it. Returns its exit status (128 + signal when a signal ended
// it), or -1 when it could not be started at all. No shell sees the program
// name, so no character in it is taken as shell syntax.
int plat_run_program(const char* program, const char* const* argv);

// The user's interactive shell: $SHELL when set and not empty, else /bin/sh.
const char* plat_user_shell();
