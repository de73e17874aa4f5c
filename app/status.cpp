// The status lines, the bottom bar's clock and the DOS shell.
#include "app/status.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "app/config.h"
#include "app/handlers.h"
#include "terminal/platform.h"
#include "print/prn.h"
#include "screen/clock.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

const char* const label_type_names[kLabelTypes] = {"Standard Label", "3.5 Disk Label", "5-1/4 Disk Label"};

namespace {

ClockRecord* g_clock = nullptr;

// Bottom-bar columns of the clock: the frame "\xB5" + ten blanks + "\xC6"
// from column 34, the eight clock characters from column 36.
constexpr int kClockFrameCol = 34;
constexpr int kClockTrackCol = 35;
constexpr int kClockCol = 36;

// The clock's timer callback. It also sounds the bell a Ctrl-C signal asked
// for: a signal handler may not touch the terminal itself.
void app_clock_tick() {
  brk_sound_pending();
  clk_tick();
}

}  // namespace

void app_status_printer() {
  scr_puts(0, 0, clr_lightcyan, clr_lightcyan, std::string(80, ' ').c_str());
  const int label = (label_type >= 0 && label_type < kLabelTypes) ? label_type : 0;
  win_printf(app_desktop, 3, 0, clr_black, clr_white, "\xB4 Selected printer is %-20s \xB2\xB2\xB2 Label= %s \xC3\xC4\xC4",
             ActivePrinter.name, label_type_names[label]);
}

void app_status_path() {
  int year = 0, month = 0, day = 0;
  plat_today(&year, &month, &day);
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", month % 100, day % 100, year % 100);
  std::snprintf(today_date, sizeof today_date, "%.8s", text);
  win_puts(app_desktop, 1, 20, clr_black, clr_white, std::string(77, '\xC4').c_str());
  win_printf(app_desktop, 1, 20, clr_black, clr_white, "\xB4 Current Data path is %-.47s \xC3", data_path);
  win_printf(app_desktop, 67, 20, clr_black, clr_white, "\xB4 %s \xC3", today_date);
}

void app_clock_start() {
  if (g_clock || !app_bottom_bar) return;
  win_puts(app_bottom_bar, kClockFrameCol, 0, clr_black, clr_white, "\xB5          \xC6");
  win_puts(app_bottom_bar, kClockTrackCol, 0, clr_white, clr_blue, "          ");
  if (clk_start(app_bottom_bar, &g_clock, kClockCol, 0, clr_white, clr_blue, app_clock_tick) < 0) {
    // All slots taken: the clock cannot run, but a record may have been made.
    clk_stop(g_clock);
    g_clock = nullptr;
  }
}

void app_clock_stop() {
  if (!g_clock) return;
  clk_stop(g_clock);
  g_clock = nullptr;
}
