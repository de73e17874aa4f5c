// The table of menu flows.
#include "app/flows.h"

#include "app/app.h"
#include "app/config.h"
#include "catalog/cat_add.h"
#include "catalog/util.h"
#include "print/lbl.h"
#include "print/rpt.h"
#include "screen/kbd.h"
#include "screen/text.h"
#include "screen/win.h"

int app_flow_not_available() {
  msg_line("Not available yet ... Press any key");
  kbd_getkey();
  if (app_bottom_bar) win_refresh(app_bottom_bar);
  return -1;
}

namespace {

int catalog_diskette() {
  cat_add_diskette();
  return 0;
}

int set_data_path() {
  cfg_set_data_path();
  return 0;
}

}  // namespace

const AppFlow app_flows[kFlowCount] = {
    catalog_diskette,        // kFlowCatalog
    app_flow_not_available,  // kFlowThumbDiskTray
    app_flow_not_available,  // kFlowThumbCategory
    app_flow_not_available,  // kFlowThumbSubject
    app_flow_not_available,  // kFlowThumbFilename
    rpt_menu_detail,        // kFlowReportDetail
    rpt_menu_tray,          // kFlowReportTray
    rpt_menu_filename,      // kFlowReportFilename
    rpt_menu_category,      // kFlowReportCategory
    rpt_menu_subject,       // kFlowReportSubject
    rpt_menu_title,         // kFlowReportTitle
    lbl_menu_by_date,        // kFlowLabelsByDate
    lbl_menu_by_tray,        // kFlowLabelsByTray
    lbl_menu_backup,         // kFlowBackupLabels
    lbl_menu_alignment,      // kFlowLabelAlignment
    util_build_indexes,      // kFlowBuildIndexes
    util_rebuild_data,       // kFlowRebuildData
    set_data_path,           // kFlowSetDataPath
    util_create_new,         // kFlowCreateDatabase
    util_destroy_existing,   // kFlowDestroyDatabase
};
