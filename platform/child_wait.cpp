// The polling wait for a child process.
#include "platform/child_wait.h"

#include <sys/wait.h>

#include <cerrno>
#include <ctime>

namespace {

constexpr int kPollMs = 10;  // how often a running child is looked at

void sleep_ms(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

pid_t child_wait(pid_t pid, int* status, int timeout_ms, const std::function<void(int waited_ms)>& on_poll) {
  // A poll rather than a blocking waitpid: the caller's on_poll must run
  // while the child is still there (a hang-up asked for by a signal).
  for (int waited = 0; timeout_ms < 0 || waited < timeout_ms; waited += kPollMs) {
    const pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return r;
    if (r < 0 && errno != EINTR) return -1;
    if (on_poll) on_poll(waited);
    sleep_ms(kPollMs);
  }
  return 0;
}
