/*
 * Forwards screen, key, time and sound calls to one current backend through a shared pointer.
 * Choosing a backend only swaps that pointer and closes no screen, so choose before
 * plat_screen_open.
 */
#include "terminal/backend.h"
#include "platform/process.h"

namespace {
PlatBackend* g_backend = nullptr;
// Kept apart from the backend, so an installed hook survives a backend switch.
PlatTickHook g_tick_hook = nullptr;

PlatBackend& be() {
  // With nothing chosen, the first forwarded call settles on the terminal backend.
  if (!g_backend) g_backend = plat_terminal_backend();
  return *g_backend;
}
}  // namespace

void plat_use_terminal() { g_backend = plat_terminal_backend(); }
void plat_use_headless() { g_backend = plat_headless_backend(); }

void plat_set_tick_hook(PlatTickHook hook) { g_tick_hook = hook; }
PlatTickHook plat_tick_hook() { return g_tick_hook; }

int plat_screen_open() {
  // Registered before opening, so the restore callback is already set while the backend starts.
  plat_set_screen_restore(plat_screen_close);
  return be().screen_open();
}
void plat_screen_close() { be().screen_close(); }
void plat_put_cells(int col, int row, const uint16_t* cells, int count) { be().put_cells(col, row, cells, count); }
// The pointer is to this call's own parameter, so a backend must copy the cell before returning.
void plat_put_cell(int col, int row, uint16_t cell) { be().put_cells(col, row, &cell, 1); }
uint16_t plat_get_cell(int col, int row) { return be().get_cell(col, row); }
void plat_set_blink(int on) { be().set_blink(on); }
void plat_cursor_move(int col, int row) { be().cursor_move(col, row); }
void plat_cursor_visible(int on) { be().cursor_visible(on); }
void plat_flush() { be().flush(); }
void plat_suspend() { be().suspend(); }
void plat_resume() { be().resume(); }
int plat_key_wait(int timeout_ms) { return be().key_wait(timeout_ms); }
int plat_key_ready() { return be().key_ready(); }
uint32_t plat_bios_ticks() { return be().bios_ticks(); }
void plat_today(int* year, int* month, int* day) { be().today(year, month, day); }
void plat_time_of_day(int* hour, int* minute, int* second) { be().time_of_day(hour, minute, second); }
uint64_t plat_monotonic_ms() { return be().monotonic_ms(); }
void plat_sleep_ms(int ms) { be().sleep_ms(ms); }
void plat_beep() { be().beep(); }
