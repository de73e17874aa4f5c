#include "platform/exec.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/child_wait.h"
#include "platform/term_signals.h"

namespace {

constexpr int kHangUpGraceMs = 1000;  // how long a hung-up child may take to end

// Sends sig to the child and to its process group when it made one of its
// own (an interactive shell with job control does).
void signal_child(pid_t pid, int sig) {
  const pid_t group = getpgid(pid);
  if (group > 0 && group != getpgrp()) kill(-group, sig);
  kill(pid, sig);
}

// Waits for the child to end. A SIGTERM or SIGHUP that asks the program to
// end while the child runs hangs the child up (it would otherwise keep the
// terminal, and the program could only wait or be stopped by job control);
// one that does not end within a second is killed. The waitpid result.
pid_t wait_for_child(pid_t pid, int* status) {
  enum { kRunning, kHungUp, kKilled } state = kRunning;
  int hung_up_at = 0;
  return child_wait(pid, status, -1, [&](int waited_ms) {
    if (state == kRunning && term_signals_pending_exit()) {
      signal_child(pid, SIGHUP);
      signal_child(pid, SIGCONT);  // a stopped child must run to take the hang-up
      state = kHungUp;
      hung_up_at = waited_ms;
    } else if (state == kHungUp && waited_ms - hung_up_at >= kHangUpGraceMs) {
      signal_child(pid, SIGKILL);
      state = kKilled;
    }
  });
}

// A child with job control may leave the terminal to its own process group;
// the program takes it back before it draws again (from the background its
// terminal calls would stop it).
void take_terminal_back() {
  if (!isatty(STDIN_FILENO)) return;
  const pid_t own = getpgrp();
  if (tcgetpgrp(STDIN_FILENO) == own) return;
  struct sigaction ign {}, old {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGTTOU, &ign, &old);
  tcsetpgrp(STDIN_FILENO, own);
  sigaction(SIGTTOU, &old, nullptr);
}

}  // namespace

namespace {

// Starts program (searched in PATH when search is set, else executed as
// the file it names) in cwd (null: ours) and waits for it.
int spawn_and_wait(const char* program, const char* const* argv, const char* cwd, bool search) {
  if (!program || !*program) return -1;
  const char* own_argv[] = {program, nullptr};
  if (!argv) argv = own_argv;

  // The child writes errno into this pipe when exec fails; a successful exec
  // closes it (close-on-exec), so the parent reads nothing.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    close(fds[0]);
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    if (!cwd || chdir(cwd) == 0) {
      // execv, unlike execvp, never falls back to running the file
      // through a shell when the system does not recognise its format.
      if (search)
        execvp(program, const_cast<char* const*>(argv));
      else
        execv(program, const_cast<char* const*>(argv));
    }
    int err = errno;
    ssize_t ignored = write(fds[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  close(fds[1]);
  int err = 0;
  ssize_t n;
  do {
    n = read(fds[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(fds[0]);

  // The terminal's Ctrl-C belongs to the child while it runs.
  struct sigaction ign {}, old_int {}, old_quit {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGINT, &ign, &old_int);
  sigaction(SIGQUIT, &ign, &old_quit);
  int status = 0;
  const pid_t r = wait_for_child(pid, &status);
  take_terminal_back();
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);

  if (n == static_cast<ssize_t>(sizeof err)) return -1;  // exec failed
  if (r < 0) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int plat_run_program(const char* program, const char* const* argv) {
  return spawn_and_wait(program, argv, nullptr, true);
}

int plat_run_file(const char* path, const char* const* argv, const char* cwd) {
  return spawn_and_wait(path, argv, cwd, false);
}

const char* plat_user_shell() {
  const char* shell = std::getenv("SHELL");
  return (shell && *shell) ? shell : "/bin/sh";
}
