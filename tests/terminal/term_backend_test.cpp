// The ncurses backend end to end on a pseudo-terminal the test makes itself
// (no real terminal needed): a child process opens the screen with
// TERM=xterm-256color and reports every key word it reads through a pipe;
// the parent types terminal byte sequences and reads what the child draws.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "terminal/platform.h"

namespace {

constexpr int kKeyX = 0x2D78;  // the child draws one cell on 'x'
constexpr int kKeyQ = 0x1071;  // and ends on 'q'
constexpr int kKeyW = 0x1177;  // on 'w' it draws two cells, then works a while
constexpr int kKeyP = 0x1970;  // on 'p' it pauses 2 s in steps, as an animation does

[[noreturn]] void child_main(int words_fd) {
  setenv("TERM", "xterm-256color", 1);
  unsetenv("ESCDELAY");
  plat_use_terminal();
  if (plat_screen_open() != 0) _exit(3);
  for (;;) {
    const int w = plat_key_wait(20000);
    if (write(words_fd, &w, sizeof w) != sizeof w) break;
    if (w == -1 || w == kKeyQ) break;
    if (w == kKeyX) {
      const uint16_t cell = 0x1E5A;  // 'Z', yellow on blue
      plat_put_cells(10, 10, &cell, 1);
    }
    if (w == kKeyW) {
      const uint16_t first = 0x1E41, second = 0x1E42;  // 'A', 'B'
      plat_put_cells(0, 5, &first, 1);
      plat_put_cells(1, 5, &second, 1);
      // Long work that never calls the platform.
      timespec ts{0, 800 * 1000000L};
      while (nanosleep(&ts, &ts) != 0) {
      }
    }
    if (w == kKeyP) {
      for (int i = 0; i < 10; ++i) plat_sleep_ms(200);
    }
  }
  plat_screen_close();
  _exit(0);
}

class TermBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(fds[0]);
      child_main(fds[1]);
    }
    close(fds[1]);
    words_ = fds[0];
    const std::string first = read_screen(300);
    int status = 0;
    if (first.find("\x1b[?1049h") == std::string::npos && waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "no usable xterm-256color terminfo entry";
    }
    ASSERT_NE(first.find("\x1b[?1049h"), std::string::npos) << "no screen opened";
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (words_ >= 0) close(words_);
  }

  // What the child wrote to the terminal (since the last call) until it was
  // quiet for quiet_ms (at most 5 s).
  std::string read_screen(int quiet_ms) {
    std::string out;
    out.swap(seen_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, quiet_ms) <= 0) break;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  void type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // The next key words the child reports within wait_ms (the terminal's
  // output is read meanwhile so that the child never blocks on it).
  std::vector<int> words(size_t count, int wait_ms = 5000) {
    std::vector<int> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (out.size() < count && std::chrono::steady_clock::now() < end) {
      pollfd p[2] = {{words_, POLLIN, 0}, {master_, POLLIN, 0}};
      if (poll(p, 2, 50) <= 0) continue;
      if (p[1].revents & POLLIN) seen_ = read_screen(0);
      if (p[0].revents & POLLIN) {
        int w;
        if (read(words_, &w, sizeof w) != sizeof w) break;
        out.push_back(w);
      }
    }
    return out;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string seen_;  // output read while waiting for key words
  int words_ = -1;
};

std::string printable(const std::string& s) {
  std::string out;
  for (const char sc : s) {
    const auto c = static_cast<unsigned char>(sc);
    if (c == 27) out += "ESC";
    else if (c < 32 || c >= 127) {
      char b[8];
      std::snprintf(b, sizeof b, "<%02x>", c);
      out += b;
    } else out += static_cast<char>(c);
  }
  return out;
}

TEST_F(TermBackendTest, KeysArriveAsPcKeyWords) {
  const struct {
    std::string bytes;
    int word;
  } rows[] = {
      {"\x1bOP", 0x3B00},     // F1, xterm
      {"\x1b[21~", 0x4400},   // F10
      {"\x1b[[A", 0x3B00},    // F1, Linux console
      {"\x1bOA", 0x4800},     // Up, keypad mode
      {"\x1b[B", 0x5000},     // Down, cursor mode
      {"\x1b[1~", 0x4700},    // Home, tmux/screen
      {"\x1b[F", 0x4F00},     // End, xterm
      {"\x1b[5~", 0x4900},    // PgUp
      {"\x1b[6~", 0x5100},    // PgDn
      {"\x1b[3~", 0x5300},    // Del
      {"\x1b[Z", 0x0F00},     // Shift-Tab
      {"\x1b[1;5D", 0x7300},  // Ctrl-Left
      {"\x1bs", 0x1F00},      // Alt-S
      {"\x1bh", 0x2300},      // Alt-H
      {"\x1b", 0x011B},       // Esc alone
      {"\x7f", 0x0E08},       // Backspace
      {"\x03", 0x2E03},       // Ctrl-C is a key in raw mode
      {"\x1a", 0x2C1A},       // Ctrl-Z
      {"\r", 0x1C0D},         // Enter
      {"\t", 0x0F09},         // Tab
      {"\xc3\xa9", 0x82},     // é, code page 437 0x82
  };
  for (const auto& row : rows) {
    type(row.bytes);
    EXPECT_EQ(words(1), std::vector<int>{row.word}) << printable(row.bytes);
  }
}

TEST_F(TermBackendTest, OnlyTheChangedCellIsSent) {
  type("x");
  ASSERT_EQ(words(1), std::vector<int>{kKeyX});
  const std::string out = read_screen(200);  // flushed as the child waits again
  EXPECT_NE(out.find('Z'), std::string::npos) << printable(out);
  // Cursor move, colours, the character, the attribute reset curses ends
  // every update with: a few dozen bytes, where the whole screen is thousands.
  EXPECT_LT(out.size(), 80u) << printable(out);
}

// Writes made just before long work reach the terminal during it, not only
// at the next key wait.
TEST_F(TermBackendTest, WritesBeforeLongWorkAreSentSoon) {
  type("w");
  ASSERT_EQ(words(1), std::vector<int>{kKeyW});
  const std::string out = read_screen(300);  // the work lasts 800 ms
  EXPECT_NE(out.find('A'), std::string::npos) << printable(out);
  EXPECT_NE(out.find('B'), std::string::npos) << printable(out);
}

TEST_F(TermBackendTest, SmallTerminalGetsAMessageAndResizeRepaints) {
  type("x");
  ASSERT_EQ(words(1), std::vector<int>{kKeyX});
  read_screen(200);
  winsize ws{};
  ws.ws_row = 20;
  ws.ws_col = 60;
  ioctl(master_, TIOCSWINSZ, &ws);
  std::string out = read_screen(300);
  EXPECT_NE(out.find("Korvil needs a terminal of at least 80 x 25"), std::string::npos) << printable(out);
  // Keys typed meanwhile are dropped.
  type("a");
  EXPECT_EQ(words(1, 400), std::vector<int>{});
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(master_, TIOCSWINSZ, &ws);
  out = read_screen(300);
  EXPECT_NE(out.find('Z'), std::string::npos) << "no repaint: " << printable(out);
  type("b");
  EXPECT_EQ(words(1), std::vector<int>{0x3062});
}

// A resize while the program pauses without reading keys is shown after the
// pause, not at the next key read.
TEST_F(TermBackendTest, ResizeDuringAPauseIsSeenAfterIt) {
  type("p");
  ASSERT_EQ(words(1), std::vector<int>{kKeyP});
  read_screen(0);  // what came before the resize
  winsize ws{};
  ws.ws_row = 20;
  ws.ws_col = 60;
  ioctl(master_, TIOCSWINSZ, &ws);
  const std::string out = read_screen(600);  // the key read comes after 2 s
  EXPECT_NE(out.find("Korvil needs a terminal"), std::string::npos) << printable(out);
}

TEST_F(TermBackendTest, CloseRestoresTheTerminal) {
  type("q");
  ASSERT_EQ(words(1), std::vector<int>{kKeyQ});
  const std::string out = read_screen(300);
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << printable(out);  // main screen back
  int status = 0;
  ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(TermBackendTest, TerminateSignalEndsAtTheKeyWait) {
  kill(pid_, SIGTERM);
  read_screen(300);
  int status = 0;
  ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

// A terminal type without cursor addressing is refused with a message, and
// the terminal is left as it was.
TEST(TermBackendRefusal, TerminalThatCannotPlaceTheCursor) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("TERM", "dumb", 1);
    plat_use_terminal();
    _exit(plat_screen_open() == -1 ? 0 : 1);
  }
  std::string out;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buf[512];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(master);
  if (out.find("cannot use terminal type") != std::string::npos) GTEST_SKIP() << "no dumb terminfo entry";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(out.find("terminal type \"dumb\" cannot place the cursor"), std::string::npos) << printable(out);
  EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos) << printable(out);
}

}  // namespace
