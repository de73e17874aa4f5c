// The main menu loop and the four sub-menus it dispatches to.
#include "app/main_menu.h"

#include <cstdint>
#include <initializer_list>
#include <string>

#include "app/app.h"
#include "app/flows.h"
#include "app/setup.h"
#include "app/status.h"
#include "screen/menu.h"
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

// ---- menu texts and hot letters ---------------------------------------------

const char* const kMainItems[] = {
    "    Catalog a Diskette     ", "    Thumb thru Korvil ", "    Index Reports ", "    Label Utilities  ",
    "    Database Utilities  ",    "    Setup ",             "    Dos Shell ",     "    QUIT to DOS ",
    nullptr};
const int16_t kMainHot[] = {4, 4, 4, 4, 4, 4, 9, 4};
enum MainEntry { kMainCatalog, kMainThumb, kMainReports, kMainLabels, kMainUtilities, kMainSetup, kMainShell, kMainQuit };

const char* const kThumbItems[] = {"    Disk and Tray Number     ", "    Category of Diskette ",
                                   "    Subject of Diskette", "    Filename ", "    Return ", nullptr};
const int16_t kThumbHot[] = {4, 4, 4, 4, 4};
const AppFlowId kThumbFlows[] = {kFlowThumbDiskTray, kFlowThumbCategory, kFlowThumbSubject, kFlowThumbFilename};

const char* const kReportItems[] = {"    Diskette Detail Listing          ",
                                    "    Tray Index Summary  ",
                                    "    Filename Index Listing/search ",
                                    "    Category Index Listing/search ",
                                    "    Subject Index Listing/search ",
                                    "    Title Index Listing/search ",
                                    "    Return ",
                                    nullptr};
const int16_t kReportHot[] = {4, 4, 4, 4, 4, 10, 4};
const AppFlowId kReportFlows[] = {kFlowReportDetail,   kFlowReportTray,    kFlowReportFilename,
                                  kFlowReportCategory, kFlowReportSubject, kFlowReportTitle};

const char* const kLabelItems[] = {"    Cataloged Diskette Labels by DATE   ", "    Cataloged Diskette Labels by TRAY ",
                                   "    Backup Diskette Labels ", "    Print Label Alignment ", "    Return ",
                                   nullptr};
const int16_t kLabelHot[] = {33, 33, 4, 4, 4};
const AppFlowId kLabelFlows[] = {kFlowLabelsByDate, kFlowLabelsByTray, kFlowBackupLabels, kFlowLabelAlignment};

const char* const kUtilityItems[] = {"    Create New Index file        ", "    Rebuild Data file ",
                                     "    Set new path for database ",   "    Create NEW database ",
                                     "    Destroy EXISTING database",    "    Return ",
                                     nullptr};
const int16_t kUtilityHot[] = {4, 6, 4, 11, 4, 4};
const AppFlowId kUtilityFlows[] = {kFlowBuildIndexes, kFlowRebuildData, kFlowSetDataPath, kFlowCreateDatabase,
                                   kFlowDestroyDatabase};

// The window keeps a pointer to its MenuDef, so the records live here.
MenuDef g_main_def, g_thumb_def, g_reports_def, g_labels_def, g_utilities_def;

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

int build_menu(Window** w, MenuDef* def, const char* title, const char* const* items, const int16_t* hot) {
  *def = menu_std_def(title, items, hot);
  return menu_open(w, def, 0, 0) < 0 ? -1 : 0;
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

// The bottom bar comes back with the main menu: a Retry answered to a
// critical error hides it, and the clock should not stay away for good.
void show_main_menu() {
  show(app_bottom_bar, 0, kBottomBarRow);
  show(app_main_menu, half_left(app_main_menu), 4);
}

void thumb_menu() {
  hide(app_main_menu);
  show(app_thumb_menu, -1, 5);
  for (;;) {
    const int choice = menu_run(app_thumb_menu);
    if (choice == 4) break;
    if (choice < 0 || choice > 3) continue;
    hide(app_thumb_menu);
    app_flows[kThumbFlows[choice]]();
    scr_set_blink(0);
    show(app_thumb_menu, -1, 5);
  }
  hide(app_thumb_menu);
  show_main_menu();
}

// The reports and labels menus stay up under their flows; each pass puts
// them back in front and selects 16 background colours again.
void stay_up_menu(Window* menu, int row, int return_entry, const AppFlowId* flows) {
  for (;;) {
    hide(app_main_menu);
    show(menu, -1, row);
    scr_set_blink(0);
    const int choice = menu_run(menu);
    if (choice == return_entry) break;
    if (choice < 0 || choice > return_entry) continue;
    app_flows[flows[choice]]();
  }
  hide(menu);
  show_main_menu();
}

void utilities_menu() {
  hide(app_main_menu);
  for (;;) {
    show(app_utilities_menu, half_left(app_utilities_menu), 6);
    const int choice = menu_run(app_utilities_menu);
    if (choice == 5) break;
    if (choice < 0 || choice > 5) continue;
    app_flows[kUtilityFlows[choice]]();
    scr_set_blink(0);
  }
  hide(app_utilities_menu);
  show_main_menu();
}

void dos_shell() {
  hide(app_main_menu);
  hide(app_desktop);
  hide(app_bottom_bar);
  scr_clear(clr_white, clr_black);
  app_dos_shell("\nType 'EXIT' to return to Korvil\n");
  scr_set_blink(0);
  scr_clear(clr_white, clr_black);
  app_show_desktop();
  app_status_printer();
}

}  // namespace

int app_build_windows() {
  if (win_create(&app_desktop, kDesktopCols, kDesktopRows) < 1) return -1;
  fill_desktop();
  if (win_create(&app_bottom_bar, kBottomBarCols, kBottomBarRows) < 1) return -1;
  fill_bottom_bar();
  if (build_menu(&app_main_menu, &g_main_def, "\xB4 Korvil Main \xC3", kMainItems, kMainHot) < 0) return -1;
  if (build_menu(&app_thumb_menu, &g_thumb_def, "\xB4 Item Selection Criteria \xC3", kThumbItems, kThumbHot) < 0)
    return -1;
  if (build_menu(&app_reports_menu, &g_reports_def, "\xB4 Reports Menu \xC3", kReportItems, kReportHot) < 0)
    return -1;
  if (build_menu(&app_labels_menu, &g_labels_def, "\xB4 Print Label Menu \xC3", kLabelItems, kLabelHot) < 0)
    return -1;
  if (build_menu(&app_utilities_menu, &g_utilities_def, "\xB4 Database Utilities Korvil \xC3", kUtilityItems,
                 kUtilityHot) < 0)
    return -1;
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
    switch (menu_run(app_main_menu)) {
      case kMainCatalog:
        hide(app_main_menu);
        app_flows[kFlowCatalog]();
        scr_set_blink(0);
        show_main_menu();
        break;
      case kMainThumb:
        thumb_menu();
        break;
      case kMainReports:
        stay_up_menu(app_reports_menu, 5, 6, kReportFlows);
        break;
      case kMainLabels:
        stay_up_menu(app_labels_menu, 6, 4, kLabelFlows);
        break;
      case kMainUtilities:
        utilities_menu();
        break;
      case kMainSetup:
        hide(app_main_menu);
        setup_menu();
        show_main_menu();
        break;
      case kMainShell:
        dos_shell();
        break;
      case kMainQuit:
        return;
      default:
        break;  // a key that chooses nothing: the menu stays up
    }
  }
}
