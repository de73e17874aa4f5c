// The headless backend: the cell grid lives in memory, keys come from a
// scripted queue, and the clock and date are whatever the test set. Time
// moves only through plat_sleep_ms, headless_advance_ms and waits with a
// timeout that run out; each key wait calls the tick hook once, so a clock
// registered on the tick sees one tick per key read.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "terminal/backend.h"
#include "platform/cp437.h"
#include "terminal/headless.h"
#include "terminal/kbd_decode.h"
#include "terminal/scancodes.h"

namespace {

constexpr uint16_t kBlankCell = 0x0720;  // a space in light grey on black
constexpr int64_t kMsPerDay = 24LL * 60 * 60 * 1000;

// All mutable state of the backend sits here with its starting values, so assigning a fresh object
// is a complete reset of it.
struct HeadlessState {
  uint16_t grid[kScreenRows][kScreenCols];
  int cursor_col = 0;
  int cursor_row = 0;
  int cursor_visible = 1;
  int blink = 1;
  std::deque<int> keys;
  std::deque<std::pair<uint64_t, int>> later;  // keys typed at a time to come, in time order
  HeadlessStarvedHook starved = nullptr;
  int64_t ms_of_day = 12LL * 60 * 60 * 1000;
  int year = 2026, month = 12, day = 22;
  uint64_t monotonic = 0;
  int beeps = 0;
  int suspends = 0;

  HeadlessState() {
    for (auto& row : grid)
      for (auto& cell : row) cell = kBlankCell;
  }
};

HeadlessState g;

// Century years are leap years only when divisible by 400: 2000 has a 29 February, 1900 does not.
// A month outside 1 to 12 counts as 31 days.
int days_in_month(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return (month >= 1 && month <= 12) ? kDays[month - 1] : 31;
}

// Carries day into month and month into year: 31 December 2026 becomes 1 January 2027.
void next_day() {
  if (++g.day > days_in_month(g.year, g.month)) {
    g.day = 1;
    if (++g.month > 12) {
      g.month = 1;
      ++g.year;
    }
  }
}

// The single place where time passes. It moves the monotonic clock and the time of day together,
// and ignores zero or negative amounts, so the monotonic clock can't run backwards.
void advance(int64_t ms) {
  if (ms <= 0) return;
  g.monotonic += static_cast<uint64_t>(ms);
  // Testing only the front is enough because the list is kept in time order. A key due exactly now
  // is delivered too, behind those already queued.
  while (!g.later.empty() && g.later.front().first <= g.monotonic) {
    g.keys.push_back(g.later.front().second);
    g.later.pop_front();
  }
  g.ms_of_day += ms;
  // A loop, since one large int of milliseconds can span more than 24 days and each midnight must
  // advance the date.
  while (g.ms_of_day >= kMsPerDay) {
    g.ms_of_day -= kMsPerDay;
    next_day();
  }
}

void call_tick_hook() {
  if (PlatTickHook hook = plat_tick_hook()) hook();
}

class HeadlessBackend final : public PlatBackend {
 public:
  int screen_open() override { return 0; }
  void screen_close() override {}
  void put_cells(int col, int row, const uint16_t* cells, int count) override {
    if (row < 0 || row >= kScreenRows || !cells) return;
    for (int i = 0; i < count; ++i) {
      const int c = col + i;
      if (c >= 0 && c < kScreenCols) g.grid[row][c] = cells[i];
    }
  }
  uint16_t get_cell(int col, int row) override {
    if (row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return 0;
    return g.grid[row][col];
  }
  void set_blink(int on) override { g.blink = on ? 1 : 0; }
  void cursor_move(int col, int row) override {
    g.cursor_col = col;
    g.cursor_row = row;
  }
  void cursor_visible(int on) override { g.cursor_visible = on ? 1 : 0; }
  void flush() override {}
  void suspend() override { ++g.suspends; }
  void resume() override {}
  // The tick hook runs before the queue is examined, so a key the hook pushes is returned by this
  // same call. A queued key is returned without any time passing.
  int key_wait(int timeout_ms) override {
    call_tick_hook();
    if (!g.keys.empty()) {
      const int key = g.keys.front();
      g.keys.pop_front();
      return key;
    }
    // The whole timeout elapses at once. A key falling due meanwhile is queued for the next call,
    // while this one returns -1; a timeout of 0 is a plain poll.
    if (timeout_ms >= 0) {
      advance(timeout_ms);
      return -1;
    }
    // Only an endless wait gets here. The hook's key is returned directly without passing through
    // the queue; a negative answer leads to the screen dump and exit.
    if (g.starved) {
      const int key = g.starved();
      if (key >= 0) return key;
    }
    std::fprintf(stderr,
                 "headless: the program waits for a key but the scripted key queue is empty.\n"
                 "Screen:\n%s\n",
                 headless_screen_dump().c_str());
    std::fflush(stderr);
    // Ends the process with status 1 instead of hanging; _Exit runs no static destructors or
    // atexit handlers.
    std::_Exit(1);
  }
  int key_ready() override { return g.keys.empty() ? 0 : 1; }
  // Derived from the time of day, so it restarts at midnight and follows headless_set_time. Noon
  // is 43200000 ms, which gives 786520 ticks. The product is formed in 64 bits before dividing, to
  // keep precision.
  uint32_t bios_ticks() override {
    // 1193180 / 65536 ticks per second.
    return static_cast<uint32_t>(g.ms_of_day * 1193180 / (65536LL * 1000));
  }
  void today(int* year, int* month, int* day) override {
    if (year) *year = g.year;
    if (month) *month = g.month;
    if (day) *day = g.day;
  }
  void time_of_day(int* hour, int* minute, int* second) override {
    const int64_t s = g.ms_of_day / 1000;
    if (hour) *hour = static_cast<int>(s / 3600);
    if (minute) *minute = static_cast<int>(s / 60 % 60);
    if (second) *second = static_cast<int>(s % 60);
  }
  uint64_t monotonic_ms() override { return g.monotonic; }
  void sleep_ms(int ms) override { advance(ms); }
  void beep() override { ++g.beeps; }
};

}  // namespace

PlatBackend* plat_headless_backend() {
  static HeadlessBackend backend;
  return &backend;
}

// The tick hook is kept outside the state object and so has to be cleared separately. Queued keys,
// pending keys and the starved hook go with the old state.
void headless_reset() {
  plat_use_headless();
  plat_set_tick_hook(nullptr);
  g = HeadlessState();
}

// The mask keeps the word within 0 to 65535, so a scripted key can't look like the -1 that
// key_wait returns on a timeout.
void headless_push_key(int key_word) { g.keys.push_back(key_word & 0xFFFF); }

void headless_push_key_after(int ms, int key_word) {
  if (ms <= 0) {
    headless_push_key(key_word);
    return;
  }
  const uint64_t at = g.monotonic + static_cast<uint64_t>(ms);
  // Skipping entries with an equal time keeps keys due together in call order: with keys at 50 and
  // 100, another at 50 goes between them. advance relies on this ordering.
  auto it = g.later.begin();
  while (it != g.later.end() && it->first <= at) ++it;
  g.later.insert(it, {at, key_word & 0xFFFF});
}

void headless_push_text(const std::string& text) {
  for (char ch : text) g.keys.push_back(pc_key_word_for_char(static_cast<unsigned char>(ch)));
}

// utf8_next moves the index itself, hence the loop without a step. The words are returned to the
// caller, not queued.
std::vector<int> headless_typed_words(const std::string& utf8) {
  std::vector<KbdInput> in;
  for (size_t i = 0; i < utf8.size();) in.push_back({static_cast<int>(utf8_next(utf8, &i)), false});
  std::vector<int> words;
  kbd_decode(in.data(), in.size(), true, &words);
  return words;
}

// Keys from headless_push_key_after count only once their time has come.
int headless_keys_left() { return static_cast<int>(g.keys.size()); }

void headless_set_starved_hook(HeadlessStarvedHook hook) { g.starved = hook; }

uint16_t headless_cell(int col, int row) { return plat_headless_backend()->get_cell(col, row); }

// Returns 80 raw code page 437 bytes; a row off the screen yields 80 zero bytes.
std::string headless_row_text(int row) {
  std::string out;
  for (int c = 0; c < kScreenCols; ++c) out.push_back(static_cast<char>(headless_cell(c, row) & 0xFF));
  return out;
}

std::string headless_row_utf8(int row) {
  std::string out;
  for (int c = 0; c < kScreenCols; ++c) cp437_append_utf8(&out, static_cast<uint8_t>(headless_cell(c, row) & 0xFF));
  return out;
}

std::string headless_screen_dump() {
  std::string out;
  for (int r = 0; r < kScreenRows; ++r) {
    out += headless_row_utf8(r);
    out += '\n';
  }
  return out;
}

int headless_cursor_col() { return g.cursor_col; }
int headless_cursor_row() { return g.cursor_row; }
int headless_cursor_visible() { return g.cursor_visible; }
int headless_blink() { return g.blink; }

// Wraps into one day: hour 25 becomes 01:00 and hour -1 becomes 23:00. The date and the monotonic
// clock stay as they are, so pending keys are unaffected.
void headless_set_time(int hour, int minute, int second) {
  g.ms_of_day = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000;
  g.ms_of_day %= kMsPerDay;
  if (g.ms_of_day < 0) g.ms_of_day += kMsPerDay;
}

// Stored as given, without a range check; the next midnight carries on from these values.
void headless_set_date(int year, int month, int day) {
  g.year = year;
  g.month = month;
  g.day = day;
}

void headless_advance_ms(int ms) { advance(ms); }

int headless_beeps() { return g.beeps; }
int headless_suspends() { return g.suspends; }
