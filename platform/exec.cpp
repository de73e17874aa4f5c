#include "platform/exec.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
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
