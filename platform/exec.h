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

// Runs the file at host path path itself (no PATH search, and a file the
// system cannot execute is never handed to a shell instead) with argv
// (argv[0] included, null-terminated), in host directory cwd (null: the
// program's own current directory), and waits for it. Returns its exit
// status as plat_run_program does, or -1 when it could not be started.
int plat_run_file(const char* path, const char* const* argv, const char* cwd);

// The command interpreter that runs batch files: the file's path is its
// one argument.
constexpr const char* kPlatBatchShell = "/bin/sh";

// The user's interactive shell: $SHELL when set and not empty, else /bin/sh.
const char* plat_user_shell();
