// The terminal backend on ncursesw. The program's 80 x 25 cells live in a grid
// here; put_cells only updates the grid and marks rows dirty, and flush sends
// the cells that differ from what the terminal shows, so a loop that rewrites
// a spinner thousands of times costs a screen update only every ~30 ms; a
// helper thread sends what is left over when the writes stop during long
// work, so the screen is never more than ~30 ms behind. Keys
// are read as wide characters and curses key codes and decoded into PC BIOS
// key words by kbd_decode.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <cwchar>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "terminal/backend.h"
#include "platform/cp437.h"
#include "terminal/kbd_decode.h"
#include "terminal/term_colours.h"
#include "platform/term_signals.h"

namespace {

constexpr uint16_t kBlankCell = 0x0720;  // a space, light grey on black
constexpr int kFlushIntervalMs = 30;     // screen updates during long work
constexpr int kTickMs = 55;              // the PC timer tick, 18.2 per second
constexpr int kDefaultEscDelayMs = 25;   // a lone Esc, unless ESCDELAY says otherwise
constexpr int kLostTerminalErrors = 100;  // early read failures in a row = hangup

uint64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// A terminfo string without its padding delays ("$<5>").
std::string terminfo_string(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

bool locale_is_utf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

class TermBackend final : public PlatBackend {
 public:
  TermBackend() {
    for (auto& row : cells_)
      for (auto& c : row) c = kBlankCell;
  }

  int screen_open() override;
  void screen_close() override;
  void put_cells(int col, int row, const uint16_t* cells, int count) override;
  uint16_t get_cell(int col, int row) override {
    if (col < 0 || col >= kScreenCols || row < 0 || row >= kScreenRows) return kBlankCell;
    return cells_[row][col];
  }
  void set_blink(int on) override {
    Guard g(mu_);
    if ((on != 0) == blink_) return;
    blink_ = on != 0;
    repaint_all();
  }
  void cursor_move(int col, int row) override {
    Guard g(mu_);
    pending_ = true;
    cursor_col_ = col < 0 ? 0 : (col >= kScreenCols ? kScreenCols - 1 : col);
    cursor_row_ = row < 0 ? 0 : (row >= kScreenRows ? kScreenRows - 1 : row);
  }
  void cursor_visible(int on) override {
    Guard g(mu_);
    pending_ = true;
    cursor_on_ = on != 0;
  }
  void flush() override;
  void suspend() override;
  void resume() override;
  int key_wait(int timeout_ms) override;
  int key_ready() override;
  uint32_t bios_ticks() override;
  void today(int* year, int* month, int* day) override;
  void time_of_day(int* hour, int* minute, int* second) override;
  uint64_t monotonic_ms() override { return now_ms(); }
  void sleep_ms(int ms) override;
  void beep() override;

  // For the exit routine: restores the terminal if it is still ours.
  void close_at_exit() { screen_close(); }

 private:
  using Guard = std::lock_guard<std::recursive_mutex>;
  bool too_small() const { return LINES < kScreenRows || COLS < kScreenCols; }
  void setup_colours();
  void setup_keys();
  void build_styles();
  void repaint_all() {
    pending_ = true;
    force_all_ = true;
    for (auto& d : row_dirty_) d = true;
  }
  void make_cell(uint16_t cell, cchar_t* out) const;
  void show_too_small(bool at_start);
  void handle_resize();
  // Curses reports a resize only when it reads keys (a screen update takes
  // the new size silently); a program that pauses without reading (an
  // animation) has the size compared with the one last acted on after each
  // pause.
  void check_size();
  // Reads what the terminal sent within wait_ms and queues the key words;
  // while the terminal is too small, keys are dropped.
  void read_input(int wait_ms);
  void call_tick_if_due();
  void act_on_exit_signal();
  // The helper thread that flushes writes left unsent during long work.
  void start_flusher();
  void stop_flusher();
  void flusher_main();

  bool open_ = false;
  bool suspended_ = false;
  SCREEN* screen_ = nullptr;
  termios saved_tty_{};
  TermColourMode mode_ = TermColourMode::kMono;
  bool utf8_ = true;

  uint16_t cells_[kScreenRows][kScreenCols];
  uint16_t shown_[kScreenRows][kScreenCols] = {};
  bool row_dirty_[kScreenRows] = {};
  bool force_all_ = true;
  bool blink_ = true;
  TermStyle styles_[2][256];
  attr_t attrs_[2][256] = {};

  int cursor_col_ = 0;
  int cursor_row_ = 0;
  bool cursor_on_ = true;
  int cursor_shown_ = -1;  // what curs_set last got; -1 unknown

  std::deque<int> keys_;
  uint64_t last_flush_ms_ = 0;
  uint64_t next_tick_ms_ = 0;
  int esc_delay_ms_ = kDefaultEscDelayMs;
  int early_errors_ = 0;
  bool small_ = false;
  int handled_rows_ = 0;  // the size handle_resize last acted on
  int handled_cols_ = 0;

  // The main thread holds mu_ for everything it does here; the flusher only
  // tries it, so it never waits for a key read to end.
  std::recursive_mutex mu_;
  bool pending_ = false;  // cells or cursor changed since the last flush
  std::thread flusher_;
  std::mutex stop_mu_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
};

TermBackend* g_term = nullptr;

void close_terminal_at_exit() {
  if (g_term) g_term->close_at_exit();
}

int TermBackend::screen_open() {
  Guard g(mu_);
  if (open_) return 0;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "korvil: standard input and output must be a terminal\n");
    return -1;
  }
  const char* term = std::getenv("TERM");
  if (!term || !*term) {
    std::fprintf(stderr, "korvil: TERM is not set; set it to your terminal's type, such as xterm-256color\n");
    return -1;
  }
  // Box drawing needs wide-character output in a UTF-8 character type. Only
  // LC_CTYPE changes: numbers and dates keep the "C" forms the files use.
  setlocale(LC_CTYPE, "");
  if (!locale_is_utf8()) setlocale(LC_CTYPE, "C.UTF-8");
  utf8_ = locale_is_utf8();

  tcgetattr(STDIN_FILENO, &saved_tty_);
  term_signals_save();
  screen_ = newterm(nullptr, stdout, stdin);
  if (!screen_) {
    std::fprintf(stderr, "korvil: cannot use terminal type \"%s\"; set TERM to one this system knows, such as xterm-256color\n",
                 term);
    return -1;
  }
  set_term(screen_);
  // A terminal that cannot place its cursor (dumb, a printing terminal)
  // cannot show a screen of cells.
  if (terminfo_string("cup").empty()) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    std::fflush(stdout);
    std::fprintf(stderr, "korvil: terminal type \"%s\" cannot place the cursor; set TERM to a screen terminal such as xterm-256color\n",
                 term);
    return -1;
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  // ncurses has read ESCDELAY from the environment; without it a lone Esc
  // would wait a whole second.
  const char* env_delay = std::getenv("ESCDELAY");
  if (!env_delay || !*env_delay) set_escdelay(kDefaultEscDelayMs);
  esc_delay_ms_ = get_escdelay();
  setup_colours();
  setup_keys();
  build_styles();

  std::string reset = terminfo_string("sgr0") + terminfo_string("cnorm") + terminfo_string("rmkx") +
                      terminfo_string("rmcup");
  term_signals_install(reset, saved_tty_);
  static bool exit_hook = false;
  if (!exit_hook) {
    std::atexit(close_terminal_at_exit);
    exit_hook = true;
  }
  g_term = this;
  open_ = true;
  cursor_shown_ = -1;
  next_tick_ms_ = now_ms() + kTickMs;

  if (too_small()) {
    show_too_small(true);
    // Waits for a resize; Esc, q or Ctrl-C give up.
    while (too_small()) {
      act_on_exit_signal();
      wtimeout(stdscr, 100);
      wint_t wc;
      const int r = wget_wch(stdscr, &wc);
      if (r == KEY_CODE_YES && wc == KEY_RESIZE) {
        show_too_small(true);
      } else if (r == OK && (wc == 27 || wc == 'q' || wc == 'Q' || wc == 3)) {
        screen_close();
        std::fprintf(stderr, "korvil: the terminal is smaller than %d x %d characters\n", kScreenCols, kScreenRows);
        return -1;
      }
    }
  }
  small_ = false;
  handled_rows_ = LINES;
  handled_cols_ = COLS;
  werase(stdscr);
  clearok(curscr, TRUE);
  repaint_all();
  flush();
  start_flusher();
  return 0;
}

void TermBackend::start_flusher() {
  if (flusher_.joinable()) return;
  stop_ = false;
  // The thread takes no signals but faults: SIGWINCH and the key reads, and
  // SIGTERM and friends, belong to the main thread.
  sigset_t mask, old;
  sigfillset(&mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigdelset(&mask, sig);
  pthread_sigmask(SIG_SETMASK, &mask, &old);
  try {
    flusher_ = std::thread([this] { flusher_main(); });
  } catch (...) {
    // Without the thread, writes still go out at the next write or key wait.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void TermBackend::stop_flusher() {
  if (!flusher_.joinable()) return;
  {
    std::lock_guard<std::mutex> l(stop_mu_);
    stop_ = true;
  }
  stop_cv_.notify_all();
  flusher_.join();
}

void TermBackend::flusher_main() {
  std::unique_lock<std::mutex> sl(stop_mu_);
  while (!stop_) {
    stop_cv_.wait_for(sl, std::chrono::milliseconds(kFlushIntervalMs / 3));
    if (stop_) break;
    std::unique_lock<std::recursive_mutex> l(mu_, std::try_to_lock);
    if (l.owns_lock() && pending_ && now_ms() - last_flush_ms_ >= kFlushIntervalMs) flush();
  }
}

void TermBackend::screen_close() {
  Guard g(mu_);
  if (!open_) return;
  stop_flusher();
  if (!suspended_) {
    flush();
    curs_set(1);
    endwin();
  }
  term_signals_remove();
  delscreen(screen_);
  screen_ = nullptr;
  open_ = false;
  suspended_ = false;
  std::fflush(stdout);
}

void TermBackend::setup_colours() {
  mode_ = TermColourMode::kMono;
  if (!has_colors() || start_color() != OK) return;
  if (COLORS >= 16 && COLOR_PAIRS >= term_pair_count(TermColourMode::k16))
    mode_ = TermColourMode::k16;
  else if (COLORS >= 8 && COLOR_PAIRS >= term_pair_count(TermColourMode::k8))
    mode_ = TermColourMode::k8;
  else
    return;
  const int colours = mode_ == TermColourMode::k16 ? 16 : 8;
  for (int bg = 0; bg < colours; ++bg)
    for (int fg = 0; fg < colours; ++fg) {
      const TermStyle s = term_style(static_cast<uint8_t>(fg + 16 * bg), mode_, false);
      if (s.pair != 0) init_pair(static_cast<short>(s.pair), static_cast<short>(s.fg), static_cast<short>(s.bg));
    }
}

void TermBackend::setup_keys() {
  // Every sequence the decoder knows gets a key code of its own, replacing
  // whatever the terminfo entry bound it to, so that decoding does not depend
  // on how complete the entry is.
  const std::vector<std::string>& seqs = kbd_sequences();
  for (size_t i = 0; i < seqs.size(); ++i) {
    define_key(seqs[i].c_str(), 0);
    define_key(seqs[i].c_str(), kKbdSeqKeyBase + static_cast<int>(i));
  }
}

void TermBackend::build_styles() {
  for (int b = 0; b < 2; ++b)
    for (int a = 0; a < 256; ++a) {
      const TermStyle s = term_style(static_cast<uint8_t>(a), mode_, b != 0);
      styles_[b][a] = s;
      attr_t at = A_NORMAL;
      if (s.bold) at |= A_BOLD;
      if (s.blink) at |= A_BLINK;
      if (s.reverse) at |= A_REVERSE;
      attrs_[b][a] = at;
    }
}

void TermBackend::make_cell(uint16_t cell, cchar_t* out) const {
  const uint8_t ch = cell & 0xFF;
  const uint8_t attr = cell >> 8;
  const TermStyle& s = styles_[blink_][attr];
  wchar_t wc[2] = {L' ', 0};
  if (!s.blank) {
    const char32_t u = kCp437ToUnicode[ch];
    if (u < 0x80) {
      wc[0] = static_cast<wchar_t>(u);
    } else if (utf8_ && wcwidth(static_cast<wchar_t>(u)) == 1) {
      wc[0] = static_cast<wchar_t>(u);
    } else {
      wc[0] = L'?';  // a glyph the terminal cannot show in one column
    }
  }
  // The pair goes as its own argument: COLOR_PAIR() keeps only 8 bits.
  setcchar(out, wc, attrs_[blink_][attr], static_cast<short>(s.pair), nullptr);
}

void TermBackend::put_cells(int col, int row, const uint16_t* cells, int count) {
  Guard g(mu_);
  if (row < 0 || row >= kScreenRows || !cells || count <= 0) return;
  int start = 0;
  if (col < 0) {
    start = -col;
    col = 0;
  }
  for (int i = start; i < count && col + (i - start) < kScreenCols; ++i) cells_[row][col + i - start] = cells[i];
  row_dirty_[row] = true;
  pending_ = true;
  if (open_ && now_ms() - last_flush_ms_ >= kFlushIntervalMs) flush();
}

void TermBackend::flush() {
  Guard g(mu_);
  if (!open_ || suspended_) return;
  last_flush_ms_ = now_ms();
  pending_ = false;
  if (small_) return;
  cchar_t run[kScreenCols];
  for (int r = 0; r < kScreenRows; ++r) {
    if (!row_dirty_[r] && !force_all_) continue;
    row_dirty_[r] = false;
    int first = -1, last = -1;
    for (int c = 0; c < kScreenCols; ++c)
      if (force_all_ || cells_[r][c] != shown_[r][c]) {
        if (first < 0) first = c;
        last = c;
      }
    if (first < 0) continue;
    for (int c = first; c <= last; ++c) {
      make_cell(cells_[r][c], &run[c - first]);
      shown_[r][c] = cells_[r][c];
    }
    // The run form writes cells without moving the cursor, so the bottom
    // right cell never scrolls the screen.
    mvwadd_wchnstr(stdscr, r, first, run, last - first + 1);
  }
  force_all_ = false;
  const int want = cursor_on_ ? 1 : 0;
  if (want != cursor_shown_) {
    curs_set(want);
    cursor_shown_ = want;
  }
  wmove(stdscr, cursor_row_, cursor_col_);
  wrefresh(stdscr);
}

void TermBackend::show_too_small(bool at_start) {
  small_ = true;
  werase(stdscr);
  curs_set(0);
  cursor_shown_ = 0;
  char line[160];
  std::snprintf(line, sizeof line, "Korvil needs a terminal of at least %d x %d characters; this one is %d x %d.",
                kScreenCols, kScreenRows, COLS, LINES);
  const char* lines[] = {line, "Please make the window larger.",
                         at_start ? "Press Esc to quit." : "Korvil goes on as soon as it fits."};
  // Wrapped at spaces to the width there is (a word longer than a line is cut).
  const int width = COLS > 0 ? COLS : 1;
  int y = 0;
  for (const char* text : lines) {
    const std::string t = text;
    size_t pos = 0;
    while (pos < t.size() && y < LINES) {
      size_t len = t.size() - pos;
      if (len > static_cast<size_t>(width)) {
        len = static_cast<size_t>(width);
        const size_t space = t.rfind(' ', pos + len);
        if (space != std::string::npos && space > pos) len = space - pos;
      }
      mvwaddnstr(stdscr, y++, 0, t.c_str() + pos, static_cast<int>(len));
      pos += len;
      while (pos < t.size() && t[pos] == ' ') ++pos;
    }
  }
  wrefresh(stdscr);
}

void TermBackend::handle_resize() {
  handled_rows_ = LINES;
  handled_cols_ = COLS;
  if (too_small()) {
    show_too_small(false);
    return;
  }
  small_ = false;
  // A larger window shows the screen at its top left; the rest stays blank.
  werase(stdscr);
  clearok(curscr, TRUE);
  cursor_shown_ = -1;
  repaint_all();
  flush();
}

void TermBackend::check_size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row == handled_rows_ && ws.ws_col == handled_cols_) return;
  if (ws.ws_row != LINES || ws.ws_col != COLS) resize_term(ws.ws_row, ws.ws_col);
  handle_resize();
}

void TermBackend::read_input(int wait_ms) {
  std::vector<KbdInput> in;
  bool resized = false;
  auto take = [&](int r, wint_t wc) {
    if (r == KEY_CODE_YES) {
      if (wc == KEY_RESIZE)
        resized = true;
      else
        in.push_back({static_cast<int>(wc), true});
    } else if (r == OK) {
      in.push_back({static_cast<int>(wc), false});
    }
  };
  auto drain = [&] {
    wtimeout(stdscr, 0);
    wint_t wc;
    for (int r; (r = wget_wch(stdscr, &wc)) != ERR;) take(r, wc);
  };

  const uint64_t start = now_ms();
  wtimeout(stdscr, wait_ms);
  wint_t wc;
  const int r = wget_wch(stdscr, &wc);
  if (r == ERR) {
    // A read that fails at once, again and again, is a terminal that has
    // gone away (its window closed without a SIGHUP reaching us).
    if (wait_ms > 0 && now_ms() - start < 1) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      const bool hung = poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
      if (hung || ++early_errors_ >= kLostTerminalErrors) {
        screen_close();
        std::exit(128 + SIGHUP);
      }
    } else {
      early_errors_ = 0;
    }
    return;
  }
  early_errors_ = 0;
  take(r, wc);
  drain();
  std::vector<int> words;
  size_t used = kbd_decode(in.data(), in.size(), false, &words);
  if (used < in.size()) {
    std::vector<KbdInput> rest(in.begin() + static_cast<long>(used), in.end());
    in.swap(rest);
    // A lone Esc has had its Esc delay inside curses already. A sequence cut
    // short (curses gave up on it as unknown) gets one more for the rest.
    if (in.size() > 1) {
      wtimeout(stdscr, esc_delay_ms_);
      wint_t more;
      const int r2 = wget_wch(stdscr, &more);
      if (r2 != ERR) {
        take(r2, more);
        drain();
      }
    }
    kbd_decode(in.data(), in.size(), true, &words);
  }
  if (resized) handle_resize();
  if (small_) return;
  for (int w : words) keys_.push_back(w);
}

void TermBackend::call_tick_if_due() {
  const uint64_t now = now_ms();
  if (now < next_tick_ms_) return;
  next_tick_ms_ += kTickMs;
  if (next_tick_ms_ <= now) next_tick_ms_ = now + kTickMs;  // fell behind: no burst of ticks
  if (PlatTickHook hook = plat_tick_hook()) hook();
}

void TermBackend::act_on_exit_signal() {
  const int sig = term_signals_pending_exit();
  if (!sig) return;
  // The program is between two keys: end it the normal way, so its exit
  // routines (closing the catalogue files) run.
  screen_close();
  std::exit(128 + sig);
}

// Keys while the screen is not open (a message on the plain screen before
// start-up finished or after shutdown began): the tty is put in
// non-canonical mode for the read only. When the input is gone, Esc stands
// in, so that a "press a key" never waits forever.
int plain_key_wait(int timeout_ms) {
  termios old;
  const bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    termios raw = old;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);  // Enter stays CR
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  int word = -1;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int ready = poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
  if (ready > 0) {
    unsigned char buf[32];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      word = 0x011B;
    } else {
      std::vector<KbdInput> in;
      for (ssize_t i = 0; i < n; ++i)
        if (buf[i] < 0x80) in.push_back({buf[i], false});
      std::vector<int> words;
      kbd_decode(in.data(), in.size(), true, &words);
      word = words.empty() ? -1 : words.front();
    }
  } else if (ready < 0 && errno != EINTR) {
    word = 0x011B;
  }
  if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &old);
  return word;
}

int TermBackend::key_wait(int timeout_ms) {
  Guard g(mu_);
  if (!open_ || suspended_) return plain_key_wait(timeout_ms);
  const uint64_t start = now_ms();
  for (;;) {
    act_on_exit_signal();
    if (!keys_.empty()) {
      const int w = keys_.front();
      keys_.pop_front();
      return w;
    }
    flush();
    const uint64_t now = now_ms();
    if (timeout_ms >= 0 && now - start >= static_cast<uint64_t>(timeout_ms)) return -1;
    call_tick_if_due();
    const uint64_t tick_at = next_tick_ms_;
    int wait = tick_at > now ? static_cast<int>(tick_at - now) : 0;
    if (timeout_ms >= 0) {
      const uint64_t end = start + static_cast<uint64_t>(timeout_ms);
      const int left = end > now ? static_cast<int>(end - now) : 0;
      if (left < wait) wait = left;
    }
    read_input(wait);
  }
}

int TermBackend::key_ready() {
  Guard g(mu_);
  if (!open_ || suspended_) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 0) > 0 ? 1 : 0;
  }
  act_on_exit_signal();
  if (keys_.empty()) {
    call_tick_if_due();
    if (now_ms() - last_flush_ms_ >= kFlushIntervalMs) flush();
    read_input(0);
  }
  return keys_.empty() ? 0 : 1;
}

void TermBackend::suspend() {
  Guard g(mu_);
  if (!open_ || suspended_) return;
  stop_flusher();
  flush();
  curs_set(1);
  endwin();
  // The child gets a clear screen with the cursor at the top.
  const std::string clear = terminfo_string("clear");
  if (!clear.empty()) std::fputs(clear.c_str(), stdout);
  std::fflush(stdout);
  suspended_ = true;
}

void TermBackend::resume() {
  Guard g(mu_);
  if (!open_ || !suspended_) return;
  start_flusher();
  suspended_ = false;
  reset_prog_mode();
  clearok(curscr, TRUE);
  cursor_shown_ = -1;
  if (too_small()) {
    show_too_small(false);
    return;
  }
  small_ = false;
  repaint_all();
  flush();
}

uint32_t TermBackend::bios_ticks() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm lt;
  localtime_r(&ts.tv_sec, &lt);
  const uint64_t ms = static_cast<uint64_t>(lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec) * 1000 +
                      static_cast<uint64_t>(ts.tv_nsec) / 1000000;
  // 1193180 / 65536 ticks per second.
  const uint64_t ticks = ms * 1193180 / 65536000;
  return static_cast<uint32_t>(ticks > 1573039 ? 1573039 : ticks);
}

void TermBackend::today(int* year, int* month, int* day) {
  const time_t t = time(nullptr);
  tm lt;
  localtime_r(&t, &lt);
  if (year) *year = lt.tm_year + 1900;
  if (month) *month = lt.tm_mon + 1;
  if (day) *day = lt.tm_mday;
}

void TermBackend::time_of_day(int* hour, int* minute, int* second) {
  const time_t t = time(nullptr);
  tm lt;
  localtime_r(&t, &lt);
  if (hour) *hour = lt.tm_hour;
  if (minute) *minute = lt.tm_min;
  if (second) *second = lt.tm_sec;
}

void TermBackend::sleep_ms(int ms) {
  flush();
  if (ms <= 0) return;
  timespec left{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  Guard g(mu_);
  if (open_ && !suspended_) check_size();
}

void TermBackend::beep() {
  Guard g(mu_);
  if (open_ && !suspended_) {
    flush();
    ::beep();
    return;
  }
  std::fputc('\a', stdout);
  std::fflush(stdout);
}

}  // namespace

PlatBackend* plat_terminal_backend() {
  static TermBackend backend;
  return &backend;
}
