// Restoring the terminal on signals, in child processes: the reset bytes go
// to standard output (a pipe here) before the process ends the way the
// signal asks.
#include "platform/term_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

struct Outcome {
  std::string output;
  int status = 0;
};

// Runs body in a child whose standard output is a pipe, with the handlers
// installed (reset bytes "<reset>").
template <typename Body>
Outcome in_child(Body body) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    termios tty{};
    term_signals_save();
    term_signals_install("<reset>", tty);
    body();
    _exit(0);
  }
  close(fds[1]);
  Outcome o;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) o.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, &o.status, 0);
  return o;
}

TEST(TermSignals, FatalSignalsRestoreAndKeepTheirDefaultAction) {
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    const Outcome o = in_child([sig] { raise(sig); });
    EXPECT_EQ(o.output, "<reset>") << strsignal(sig);
    ASSERT_TRUE(WIFSIGNALED(o.status)) << strsignal(sig);
    EXPECT_EQ(WTERMSIG(o.status), sig);
  }
}

TEST(TermSignals, TerminateIsNotedThenExitsWhenAskedAgain) {
  // The first SIGTERM is only noted for the next key wait.
  Outcome o = in_child([] {
    raise(SIGTERM);
    if (term_signals_pending_exit() != SIGTERM) _exit(10);
    alarm(0);  // no grace timer in this test
    _exit(0);
  });
  EXPECT_EQ(o.output, "");
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.status;
  // A second one does not wait.
  o = in_child([] {
    raise(SIGHUP);
    raise(SIGHUP);
    _exit(10);
  });
  EXPECT_EQ(o.output, "<reset>");
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 128 + SIGHUP) << o.status;
}

TEST(TermSignals, InterruptOnlyBeeps) {
  const Outcome o = in_child([] {
    raise(SIGINT);
    _exit(7);
  });
  EXPECT_EQ(o.output, "\a");
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 7) << o.status;
}

}  // namespace
