// The time-of-day clock on the platform's timer tick. The platform calls the
// tick hook only while the program waits for a key, on the main thread, so
// the clock's screen writes never interleave with any other.
#include "screen/clock.h"

#include <new>

#include "terminal/backend.h"  // plat_tick_hook: the hook to chain to and restore
#include "terminal/platform.h"
#include "screen/scr.h"

namespace {

struct CallbackSlot {
  ClockCallback callback;
  ClockRecord* record;
};

CallbackSlot g_slots[kClockSlots];
bool g_hooked = false;
PlatTickHook g_previous_hook = nullptr;
char g_text[9] = "00:00:00";
int g_busy = 0;
// The record of the slot whose callback runs (what clk_tick writes).
ClockRecord* g_current = nullptr;

// Ticks * 1000 per hour, per minute, and ticks * 1000000 per second, of the
// 1193180 / 65536 Hz timer.
constexpr uint32_t kTicksPerHourX1000 = 65543335;
constexpr uint32_t kTicksPerMinuteX1000 = 1092389;
constexpr uint32_t kTicksPerSecondX1000000 = 18206482;

void on_tick() {
  for (int i = 0; i < kClockSlots; ++i) {
    if (!g_slots[i].callback) continue;
    g_current = g_slots[i].record;
    g_slots[i].callback();
  }
  g_current = nullptr;
  if (g_previous_hook) g_previous_hook();
}

void put_two_digits(char* out, uint32_t value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

int clk_start(Window* w, ClockRecord** rec, int col, int row, int fg, int bg, ClockCallback callback) {
  int slot = 0;
  while (slot < kClockSlots && g_slots[slot].callback) ++slot;
  if (slot >= kClockSlots) return -1;

  ClockRecord* record = nullptr;
  if (rec) {
    record = new (std::nothrow) ClockRecord();
    *rec = record;
    if (!record) return -1;
    record->window = w;
    record->col = static_cast<int16_t>(col);
    record->row = static_cast<int16_t>(row);
    record->attr = static_cast<int16_t>(scr_attr(fg, bg));
    record->slot = static_cast<int16_t>(slot);
    if (w && row >= 0 && row < w->rows && col >= 0 && col < w->cols) {
      record->cell = w->cells + row * w->cols + col;
      record->screen_offset = static_cast<uint32_t>((w->top + row) * scr_row_bytes + (w->left + col) * 2);
    }
    record->start_tick = plat_bios_ticks();
  }
  g_slots[slot] = {callback ? callback : clk_tick, record};

  if (!g_hooked) {
    g_previous_hook = plat_tick_hook();
    plat_set_tick_hook(on_tick);
    g_hooked = true;
  }
  return slot;
}

void clk_stop(ClockRecord* rec) {
  if (!rec) return;
  if (rec->slot >= 0 && rec->slot < kClockSlots && g_slots[rec->slot].record == rec) g_slots[rec->slot] = {};
  delete rec;
  for (const CallbackSlot& s : g_slots)
    if (s.callback) return;
  if (g_hooked) {
    plat_set_tick_hook(g_previous_hook);
    g_previous_hook = nullptr;
    g_hooked = false;
  }
}

void clk_tick() {
  if (g_busy) return;
  ++g_busy;
  const uint32_t product = plat_bios_ticks() * 1000u;
  const uint32_t hours = product / kTicksPerHourX1000;
  const uint32_t r = product % kTicksPerHourX1000;
  const uint32_t minutes = r / kTicksPerMinuteX1000;
  const uint32_t seconds = (r % kTicksPerMinuteX1000) * 1000u / kTicksPerSecondX1000000;
  put_two_digits(g_text, hours);
  g_text[2] = ':';
  put_two_digits(g_text + 3, minutes);
  g_text[5] = ':';
  put_two_digits(g_text + 6, seconds);

  ClockRecord* rec = g_current;
  if (rec && rec->window && rec->cell) {
    Window* w = rec->window;
    // The clock's cells, kept inside the window's row.
    const int room = w->cols - rec->col;
    for (int i = 0; i < 8 && i < room; ++i) rec->cell[i] = scr_make_cell(g_text[i], rec->attr);
    if (w->level) win_paint_row(w, rec->row);
  }
  --g_busy;
}

const char* clk_text() { return g_text; }
