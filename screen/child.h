// Handing the terminal to another program and taking it back: the DOS shell
// of the main menu and of the file browser, and the programs the browser
// runs. Any application file may include it; the caller blanks the screen
// before and redraws it afterwards.
#pragma once

// What to run: a host file executed as it is (argv[0] included,
// null-terminated) in host directory cwd (null: the program's own).
struct ScrChild {
  const char* path;
  const char* const* argv;
  const char* cwd;
};

// Hands the terminal over, prints banner (when given), runs the child and
// waits for it; with pause set and the child started, prints "\nPress any
// key ..." and waits for a key on the handed-over terminal, so its last
// output can be read. Then takes the terminal back. Returns the child's exit
// status, or -1 when it could not be started.
int scr_run_child(const ScrChild& child, const char* banner, bool pause);

// Runs the user's interactive command interpreter the same way (no pause).
// 0 when it ran; -1 after the error sound, "Unable to execute
// Command.com... Press any key" on the message line and a key.
int scr_dos_shell(const char* banner);
