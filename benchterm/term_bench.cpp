// Terminal output benchmark: runs korvil under a pseudo-terminal (80 x 25,
// TERM=xterm-256color), passes the title screen, then moves the main menu's
// bar down one entry at a time and counts the bytes korvil writes to the
// terminal for each keystroke and how long it takes to answer. Moving the
// bar must cost a few cells, not a repaint of the whole screen; the bytes of
// a whole-screen repaint (forced by a resize) are shown for comparison.
//
//   term_bench [--keys N] [--binary PATH]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pty_reading.h"

namespace {

using bench_pty::Clock;
using bench_pty::ms_since;
using bench_pty::Reading;
using bench_pty::read_until_quiet;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int keys = 40;
  std::string binary = std::string(KORVIL_BINARY_DIR) + "/korvil";
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--keys") && i + 1 < argc) keys = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--binary") && i + 1 < argc) binary = argv[++i];
    else {
      std::fprintf(stderr, "usage: term_bench [--keys N] [--binary PATH]\n");
      return 2;
    }
  }
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "term_bench: %s is not there; build the korvil target first\n", binary.c_str());
    return 1;
  }
  char dir[] = "/tmp/korvil-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    std::perror("mkdtemp");
    return 1;
  }

  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int fd = -1;
  const pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pid == 0) {
    if (chdir(dir) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    unsetenv("ESCDELAY");
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  // The animated title never settles: give it a second, then a key.
  const Reading title = read_until_quiet(fd, 1000, 1000);
  const auto paint_start = Clock::now();
  if (write(fd, " ", 1) != 1) return 1;
  const Reading menu = read_until_quiet(fd, 300, 10000);
  const double paint_ms = ms_since(paint_start);
  const bool saw_menu = menu.text.find("Korvil Main") != std::string::npos;

  // A whole-screen repaint for comparison: a resize makes korvil send every
  // cell again.
  ws.ws_col = 100;
  ioctl(fd, TIOCSWINSZ, &ws);
  read_until_quiet(fd, 300, 3000);
  ws.ws_col = 80;
  ioctl(fd, TIOCSWINSZ, &ws);
  const Reading full = read_until_quiet(fd, 300, 3000);

  std::vector<double> bytes, times;
  for (int i = 0; i < keys; ++i) {
    if (write(fd, "\x1bOB", 3) != 3) break;  // Down, as xterm sends it with the keypad on
    const Reading r = read_until_quiet(fd, 60, 2000);
    bytes.push_back(static_cast<double>(r.bytes));
    times.push_back(r.last_byte_ms);
  }

  // Leave through the menu's hot letter, then make sure the child is gone.
  if (write(fd, "Q", 1) != 1) std::fprintf(stderr, "term_bench: could not send Q\n");
  read_until_quiet(fd, 300, 3000);
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  close(fd);
  std::string rm = std::string("rm -rf ") + dir;
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "term_bench: could not remove %s\n", dir);

  std::printf("korvil terminal benchmark: TERM=xterm-256color, 80 x 25, %d Down keys\n", keys);
  std::printf("title screen, first second:        %zu bytes\n", title.bytes);
  std::printf("key on the title to main menu:     %zu bytes in %.0f ms (the title's own pace included)%s\n", menu.bytes, paint_ms,
              saw_menu ? "" : "  (\"Korvil Main\" not seen!)");
  std::printf("whole-screen repaint (a resize):   %zu bytes\n", full.bytes);
  if (!bytes.empty()) {
    double total = 0;
    for (double b : bytes) total += b;
    std::printf("Down key, bytes per keystroke:     median %.0f, mean %.1f, max %.0f\n", median(bytes),
                total / static_cast<double>(bytes.size()), *std::max_element(bytes.begin(), bytes.end()));
    std::printf("Down key, time to last byte:       median %.2f ms, max %.2f ms\n", median(times),
                *std::max_element(times.begin(), times.end()));
    if (full.bytes > 0)
      std::printf("keystroke / whole-screen repaint:  %.1f %%\n", 100.0 * median(bytes) / static_cast<double>(full.bytes));
  }
  std::printf("korvil exit status:                %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return saw_menu ? 0 : 1;
}
