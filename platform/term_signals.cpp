#include "platform/term_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kGraceSeconds = 3;  // how long a pending SIGTERM may wait for a key wait

char g_reset[512];
size_t g_reset_len = 0;
termios g_tty{};
volatile sig_atomic_t g_armed = 0;
volatile sig_atomic_t g_pending = 0;

constexpr int kExitSignals[] = {SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

struct Saved {
  int sig;
  struct sigaction old;
  bool set;
};
Saved g_saved[] = {{SIGTERM, {}, false}, {SIGHUP, {}, false},  {SIGSEGV, {}, false},
                   {SIGBUS, {}, false},  {SIGILL, {}, false},  {SIGFPE, {}, false},
                   {SIGABRT, {}, false}, {SIGINT, {}, false},  {SIGALRM, {}, false}};

void restore_raw() {
  if (!g_armed) return;
  // From the background (a child took the terminal) the writes and the mode
  // change would stop the process: they are let through instead.
  struct sigaction ign;
  std::memset(&ign, 0, sizeof ign);
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGTTOU, &ign, nullptr);
  size_t done = 0;
  while (done < g_reset_len) {
    const ssize_t n = write(STDOUT_FILENO, g_reset + done, g_reset_len - done);
    if (n <= 0) break;  // the terminal may be gone (SIGHUP); nothing more to do
    done += static_cast<size_t>(n);
  }
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_tty);
}

void on_exit_signal(int sig) {
  if (g_pending) {
    // Asked twice: do not wait for the program any longer.
    restore_raw();
    _exit(128 + sig);
  }
  g_pending = sig;
  alarm(kGraceSeconds);
}

void on_grace_alarm(int) {
  if (!g_pending) return;
  restore_raw();
  _exit(128 + g_pending);
}

void on_fatal_signal(int sig) {
  restore_raw();
  g_armed = 0;
  // SA_RESETHAND put the default action back; SA_NODEFER lets it act now.
  raise(sig);
}

void on_interrupt(int) {
  const char bell = '\a';
  ssize_t r = write(STDOUT_FILENO, &bell, 1);
  (void)r;
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void term_signals_save() {
  for (Saved& s : g_saved) s.set = sigaction(s.sig, nullptr, &s.old) == 0;
}

void term_signals_install(const std::string& reset, const termios& tty) {
  g_reset_len = reset.size() < sizeof g_reset ? reset.size() : sizeof g_reset;
  std::memcpy(g_reset, reset.data(), g_reset_len);
  g_tty = tty;
  g_pending = 0;
  g_armed = 1;
  for (int sig : kExitSignals) install(sig, on_exit_signal, SA_RESTART);
  for (int sig : kFatalSignals) install(sig, on_fatal_signal, static_cast<int>(SA_RESETHAND | SA_NODEFER));
  install(SIGALRM, on_grace_alarm, SA_RESTART);
  for (const Saved& s : g_saved)
    if (s.sig == SIGINT && s.set && s.old.sa_handler == SIG_DFL) install(SIGINT, on_interrupt, SA_RESTART);
}

void term_signals_remove() {
  g_armed = 0;
  for (Saved& s : g_saved)
    if (s.set) sigaction(s.sig, &s.old, nullptr);
}

int term_signals_pending_exit() { return g_pending; }

void term_signals_restore_now() { restore_raw(); }
