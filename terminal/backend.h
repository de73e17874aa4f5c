// Internal to terminal/: the interface each terminal backend implements.
// platform.cpp forwards the plat_* functions of terminal/platform.h to the
// backend chosen by plat_use_terminal / plat_use_headless. The chosen
// backend lives until the process ends.
#pragma once

#include <cstdint>

#include "terminal/platform.h"

class PlatBackend {
 public:
  virtual ~PlatBackend() = default;
  virtual int screen_open() = 0;
  virtual void screen_close() = 0;
  virtual void put_cells(int col, int row, const uint16_t* cells, int count) = 0;
  virtual uint16_t get_cell(int col, int row) = 0;
  virtual void set_blink(int on) = 0;
  virtual void cursor_move(int col, int row) = 0;
  virtual void cursor_visible(int on) = 0;
  virtual void flush() = 0;
  virtual void suspend() = 0;
  virtual void resume() = 0;
  virtual int key_wait(int timeout_ms) = 0;
  virtual int key_ready() = 0;
  virtual uint32_t bios_ticks() = 0;
  virtual void today(int* year, int* month, int* day) = 0;
  virtual void time_of_day(int* hour, int* minute, int* second) = 0;
  virtual uint64_t monotonic_ms() = 0;
  virtual void sleep_ms(int ms) = 0;
  virtual void beep() = 0;
};

// Each backend's factory, defined in its own file.
PlatBackend* plat_terminal_backend();
PlatBackend* plat_headless_backend();

// The tick hook set by plat_set_tick_hook; backends call it while waiting.
PlatTickHook plat_tick_hook();
