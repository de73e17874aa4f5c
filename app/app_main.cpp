// The program entry: the start-up sequence, the main loop and the shutdown.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "app/config.h"
#include "app/handlers.h"
#include "app/main_menu.h"
#include "app/pdf_jobs.h"
#include "app/status.h"
#include "app/title.h"
#include "flows/cat_open.h"
#include "flows/cat_scan_screen.h"
#include "flows/hooks.h"
#include "flows/lbl_menu.h"
#include "flows/prn_dialogs.h"
#include "flows/sel_prompt.h"
#include "flows/cat_display.h"
#include "catalog/cat_scan.h"
#include "catalog/cat_state.h"
#include "flows/util.h"
#include "db/db.h"
#include "platform/dos_path.h"
#include "platform/options.h"
#include "print/lbl.h"
#include "platform/process.h"
#include "print/prn.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

int start_drive = 3;
std::string start_dir;
int current_drive = 3;
int drive_count = 3;

namespace {

// The engine's buffer pool: blocks of 512 bytes, as many as --buffers asks
// for, else kDefaultPoolBuffers (half a megabyte of blocks: large catalogues
// keep their inner nodes in memory, and the program stays small).
constexpr int kPoolBlockSize = 512;

bool g_screen_open = false;
bool g_engine_started = false;
bool g_exiting = false;

int engine_start() {
  const int buffers = plat_option_buffers() ? plat_option_buffers() : kDefaultPoolBuffers;
  if (db_init(buffers, kPoolBlockSize) != 1) return -1;
  db_set_sync(plat_option_sync() ? 1 : 0);
  db_set_lock_linger(1);
  g_engine_started = true;
  return 0;
}

// Flushes and closes every database still open; safe to call twice.
void engine_stop() {
  if (!g_engine_started) return;
  g_engine_started = false;
  db_shutdown();
}

void record_start_directory() {
  const int drive = dos_get_drive();
  start_drive = drive + 1;
  std::string dir;
  if (dos_get_cwd(drive, &dir) != 0) dir.clear();
  start_dir = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;
}

// Selects start_drive again and changes to start_dir on it.
void return_to_start_directory() {
  dos_set_drive(start_drive - 1);
  const std::string dir = start_dir.size() > 2 ? start_dir.substr(2) : std::string("\\");
  dos_chdir(std::string(1, static_cast<char>('A' + start_drive - 1)) + ":" + dir);
}

void hand_back_screen() {
  if (!g_screen_open) return;
  g_screen_open = false;
  scr_restore();
  scr_set_blink(0);
}

void shutdown() {
  app_hide_all();
  app_clock_stop();
  hand_back_screen();
  engine_stop();
  return_to_start_directory();
  std::fputs("\nPlease remember to backup your data files ...\n", stdout);
  std::fflush(stdout);
  scr_cursor(1);
  cat_windows_destroy();
  cat_display_windows_destroy();
  util_windows_destroy();
  util_menu_window = nullptr;
  msg_window = nullptr;
  sel_destroy_window();
  bkp_destroy_window();
  app_free_windows();
}

// Ends a start-up that cannot go on: frees what was built, hands the
// terminal back and prints message on the plain screen.
void abandon_start(const char* message) {
  msg_window = nullptr;
  sel_destroy_window();
  bkp_destroy_window();
  cat_windows_destroy();
  cat_display_windows_destroy();
  util_windows_destroy();
  app_free_windows();
  hand_back_screen();
  std::fputs(message, stdout);
  std::fflush(stdout);
}

void select_printer_hook() {
  cfg_save();
  app_status_printer();
}

}  // namespace

bool app_screen_is_open() { return g_screen_open; }

bool app_is_exiting() { return g_exiting; }

[[noreturn]] void app_exit(int status, const char* message) {
  g_exiting = true;
  app_clock_stop();
  // The databases are closed while the screen is still up, so that a disk
  // error met by the last writes can still be answered.
  engine_stop();
  hand_back_screen();
  return_to_start_directory();
  if (message) std::fputs(message, stdout);
  std::fflush(stdout);
  scr_cursor(1);
  std::exit(status);
}

int app_run() {
  // Code below the application that cannot go on ends the program here.
  struct ExitHandler {
    ExitHandler() { plat_set_exit_handler(app_exit); }
    ~ExitHandler() { plat_set_exit_handler(nullptr); }
  } exit_handler;
  g_screen_open = false;
  g_engine_started = false;
  g_exiting = false;
  cfg_reset();
  if (brk_install() != 0) return kExitOk;
  if (scr_init() < 0) {
    // No screen to run on (no terminal, one too small): a failure, so that a
    // script starting Korvil sees it.
    std::fputs("Error in setting video mode .. Aborting\n", stdout);
    std::fflush(stdout);
    return kExitFailure;
  }
  g_screen_open = true;
  crit_install();
  scr_set_blink(0);
  scr_clear(clr_yellow, clr_black);
  record_start_directory();
  db_set_progress(util_progress);
  flows_install_hooks();
  scr_cursor(0);
  title_screen();
  scr_clear(clr_yellow, clr_black);

  if (app_build_windows() != 0 || util_windows_create() != 0 || cat_windows_create() != 0 ||
      cat_display_windows_create() != 0 || (!prn_status_window && prn_create_status_window() < 1) ||
      sel_create_window() < 1 || bkp_create_window() < 1) {
    abandon_start("\n\nNot enough memory\n");
    return kExitFailure;
  }
  msg_window = app_bottom_bar;
  current_drive = dos_get_drive() + 1;
  drive_count = dos_set_drive(current_drive - 1);

  util_menu_window = app_utilities_menu;
  cat_status_printer = app_status_printer;
  cat_set_make_path(cfg_make_path);
  prn_set_select_hook(select_printer_hook);
  cfg_load();
  if (engine_start() != 0) {
    // A failure, so that a script starting Korvil sees it; the words say
    // what to change on this system.
    const int buffers = plat_option_buffers() ? plat_option_buffers() : kDefaultPoolBuffers;
    const std::string message =
        "\nKorvil cannot start its database engine: " + std::string(db_error_text(db_errno)) + "\n" +
        (db_errno == kDbErrNoMemory ? "(a pool of " + std::to_string(buffers) + " blocks of " +
                                          std::to_string(kPoolBlockSize) + " bytes; try a smaller --buffers)\n"
                                    : std::string());
    abandon_start(message.c_str());
    return kExitFailure;
  }
  app_show_desktop();
  scr_set_blink(0);
  app_clock_start();

  app_main_loop();
  shutdown();
  return kExitOk;
}

int korvil_main(int argc, char** argv) {
  int status = 0;
  if (!plat_parse_options(argc, argv, &status)) return status;
  app_pdf_install();
  return app_run();
}
