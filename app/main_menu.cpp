// The main menu loop and the four sub-menus it dispatches to.
#include "app/main_menu.h"

#include <cstdint>
#include <initializer_list>
#include <string>

#include "app/app.h"
#include "app/flows.h"
#include "app/setup.h"
#include "app/status.h"
#include "screen/menu_table.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

Window* app_desktop = nullptr;
Window* app_bottom_bar = nullptr;
Window* app_main_menu = nullptr;
Window* app_thumb_menu = nullptr;
Window* app_reports_menu = nullptr;
Window* app_labels_menu = nullptr;
Window* app_utilities_menu = nullptr;

namespace {

// The windows keep pointers into these, so they live as long as the run.
MenuTable g_main, g_thumb, g_reports, g_labels, g_utilities;

// ---- desktop and bottom bar ------------------------------------------------------

constexpr int kDesktopCols = 80;
constexpr int kDesktopRows = 21;
constexpr int kBottomBarCols = 80;
constexpr int kBottomBarRows = 3;

const char kStarsOdd[] = " *      *      *      *      *      *      *      *      *      *      *     *";
const char kStarsEven[] = "   *      *      *      *      *      *      *      *      *      *     *";

BorderStyle g_desktop_frame = {0, 15, 'S', 'S'};

void fill_desktop() {
  win_border(app_desktop, &g_desktop_frame, -1, -1, -1, -1);
  win_clear(app_desktop, nullptr, clr_white, clr_blue, ' ');
  for (int row = 1; row <= 17; row += 4) win_puts(app_desktop, 1, row, clr_white, clr_blue, kStarsOdd);
  for (int row = 3; row <= 19; row += 4) win_puts(app_desktop, 3, row, clr_white, clr_blue, kStarsEven);
}

// The bottom bar looks like the message area it alternates with: a double
// rule, a blank row and a double rule.
void fill_bottom_bar() {
  const std::string rule = "\xB0\xC6" + std::string(76, '\xCD') + "\xB5\xB0";
  win_puts(app_bottom_bar, 0, 0, clr_blue, clr_white, rule.c_str());
  win_puts(app_bottom_bar, 0, 1, clr_blue, clr_white, std::string(80, ' ').c_str());
  win_puts(app_bottom_bar, 0, 2, clr_blue, clr_white, rule.c_str());
}

// Shows w at (col, row) in front unless it is already up.
void show(Window* w, int col, int row) {
  if (!w->level) win_show(w, col, row, 1);
}

void hide(Window* w) {
  if (w && w->level) win_hide(w);
}

// The main menu and the utilities menu put their left edge at column 40
// minus half their width; the other sub-menus are centred.
int half_left(const Window* w) { return 40 - w->cols / 2; }

// The bottom bar comes back with the main menu, whatever a flow did with it.
void show_main_menu() {
  show(app_bottom_bar, 0, kBottomBarRow);
  show(app_main_menu, half_left(app_main_menu), 4);
}

// A sub-menu: shown at (col, row) over the hidden main menu until its Return
// row is chosen. The menus that stay up keep their window in front of their
// flows; the others hide it while the flow runs.
void sub_menu(Window* w, MenuTable& table, int col, int row, bool stays_up) {
  hide(app_main_menu);
  for (;;) {
    show(w, col, row);
    scr_set_blink(0);
    const MenuRow* chosen = table.choose(w);
    if (menu_row_returns(chosen)) break;
    if (!stays_up) hide(w);
    chosen->action();
  }
  hide(w);
  show_main_menu();
}

int thumb_menu() {
  sub_menu(app_thumb_menu, g_thumb, -1, 5, false);
  return 0;
}

int reports_menu() {
  sub_menu(app_reports_menu, g_reports, -1, 5, true);
  return 0;
}

int labels_menu() {
  sub_menu(app_labels_menu, g_labels, -1, 6, true);
  return 0;
}

int utilities_menu() {
  sub_menu(app_utilities_menu, g_utilities, half_left(app_utilities_menu), 6, true);
  return 0;
}

int catalog_diskette() {
  hide(app_main_menu);
  app_flows[kFlowCatalog]();
  scr_set_blink(0);
  show_main_menu();
  return 0;
}

int setup() {
  hide(app_main_menu);
  setup_menu();
  show_main_menu();
  return 0;
}

int dos_shell() {
  hide(app_main_menu);
  hide(app_desktop);
  hide(app_bottom_bar);
  scr_clear(clr_white, clr_black);
  app_dos_shell("\nType 'EXIT' to return to Korvil\n");
  scr_set_blink(0);
  scr_clear(clr_white, clr_black);
  app_show_desktop();
  app_status_printer();
  return 0;
}

// ---- the menus ----------------------------------------------------------------

constexpr MenuRow kMainRows[] = {
    {"    Catalog a Diskette     ", 4, catalog_diskette},
    {"    Thumb thru Korvil ", 4, thumb_menu},
    {"    Index Reports ", 4, reports_menu},
    {"    Label Utilities  ", 4, labels_menu},
    {"    Database Utilities  ", 4, utilities_menu},
    {"    Setup ", 4, setup},
    {"    Dos Shell ", 9, dos_shell},
    {"    QUIT to DOS ", 4, kMenuReturn},
};

constexpr MenuRow kThumbRows[] = {
    {"    Disk and Tray Number     ", 4, app_flow<kFlowThumbDiskTray>},
    {"    Category of Diskette ", 4, app_flow<kFlowThumbCategory>},
    {"    Subject of Diskette", 4, app_flow<kFlowThumbSubject>},
    {"    Filename ", 4, app_flow<kFlowThumbFilename>},
    {"    Return ", 4, kMenuReturn},
};

constexpr MenuRow kReportRows[] = {
    {"    Diskette Detail Listing          ", 4, app_flow<kFlowReportDetail>},
    {"    Tray Index Summary  ", 4, app_flow<kFlowReportTray>},
    {"    Filename Index Listing/search ", 4, app_flow<kFlowReportFilename>},
    {"    Category Index Listing/search ", 4, app_flow<kFlowReportCategory>},
    {"    Subject Index Listing/search ", 4, app_flow<kFlowReportSubject>},
    {"    Title Index Listing/search ", 10, app_flow<kFlowReportTitle>},
    {"    Return ", 4, kMenuReturn},
};

constexpr MenuRow kLabelRows[] = {
    {"    Cataloged Diskette Labels by DATE   ", 33, app_flow<kFlowLabelsByDate>},
    {"    Cataloged Diskette Labels by TRAY ", 33, app_flow<kFlowLabelsByTray>},
    {"    Backup Diskette Labels ", 4, app_flow<kFlowBackupLabels>},
    {"    Print Label Alignment ", 4, app_flow<kFlowLabelAlignment>},
    {"    Return ", 4, kMenuReturn},
};

constexpr MenuRow kUtilityRows[] = {
    {"    Create New Index file        ", 4, app_flow<kFlowBuildIndexes>},
    {"    Rebuild Data file ", 6, app_flow<kFlowRebuildData>},
    {"    Set new path for database ", 4, app_flow<kFlowSetDataPath>},
    {"    Create NEW database ", 11, app_flow<kFlowCreateDatabase>},
    {"    Destroy EXISTING database", 4, app_flow<kFlowDestroyDatabase>},
    {"    Return ", 4, kMenuReturn},
};

}  // namespace

int app_build_windows() {
  if (win_create(&app_desktop, kDesktopCols, kDesktopRows) < 1) return -1;
  fill_desktop();
  if (win_create(&app_bottom_bar, kBottomBarCols, kBottomBarRows) < 1) return -1;
  fill_bottom_bar();
  if (g_main.open(&app_main_menu, "\xB4 Korvil Main \xC3", kMainRows) < 0) return -1;
  if (g_thumb.open(&app_thumb_menu, "\xB4 Item Selection Criteria \xC3", kThumbRows) < 0) return -1;
  if (g_reports.open(&app_reports_menu, "\xB4 Reports Menu \xC3", kReportRows) < 0) return -1;
  if (g_labels.open(&app_labels_menu, "\xB4 Print Label Menu \xC3", kLabelRows) < 0) return -1;
  if (g_utilities.open(&app_utilities_menu, "\xB4 Database Utilities Korvil \xC3", kUtilityRows) < 0) return -1;
  return 0;
}

void app_free_windows() {
  Window** windows[] = {&app_utilities_menu, &app_labels_menu, &app_reports_menu, &app_thumb_menu,
                        &app_main_menu,      &app_bottom_bar,  &app_desktop};
  for (Window** w : windows) {
    if (*w) win_destroy(w);
  }
}

void app_show_desktop() {
  show(app_desktop, 0, kDesktopRow);
  show(app_bottom_bar, 0, kBottomBarRow);
  show_main_menu();
}

void app_hide_all() {
  for (Window* w : {app_utilities_menu, app_labels_menu, app_reports_menu, app_thumb_menu, app_main_menu,
                    app_bottom_bar, app_desktop})
    hide(w);
}

void app_show_main_menu() { show_main_menu(); }

void app_main_loop() {
  for (;;) {
    const MenuRow* chosen = g_main.choose(app_main_menu);
    if (menu_row_returns(chosen)) return;
    chosen->action();
  }
}
