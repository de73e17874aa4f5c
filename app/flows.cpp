// The table of menu flows.
#include "app/flows.h"

#include "app/app.h"
#include "app/config.h"
#include "flows/brw.h"
#include "flows/cat_add.h"
#include "flows/lbl_menu.h"
#include "flows/util.h"
#include "print/lbl.h"
#include "print/rpt.h"
#include "screen/kbd.h"
#include "screen/text.h"
#include "screen/win.h"

namespace {

// Binds each flow id to the function that carries it out, so the menu rows reach a flow by index
// through app_flow. Entries share one signature, no arguments and an int result, so the two flows
// called here as plain statements get small adapters that return 0.
int catalog_diskette() {
  cat_add_diskette();
  return 0;
}

// Returns 0 even when the dialog is cancelled; cfg_set_data_path has by then reloaded the saved
// settings itself.
int set_data_path() {
  cfg_set_data_path();
  return 0;
}

}  // namespace

// Entries are matched to AppFlowId by position alone, so both lists must change together. A
// missing last entry still compiles and leaves a null pointer to be called.
const AppFlow app_flows[kFlowCount] = {
    catalog_diskette,        // kFlowCatalog
    brw_run_by_disk,         // kFlowThumbDiskTray
    brw_run_by_category,     // kFlowThumbCategory
    brw_run_by_subject,      // kFlowThumbSubject
    brw_run_by_filename,     // kFlowThumbFilename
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
