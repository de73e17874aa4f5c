// The flows the menus start, one entry each: the main loop calls
// app_flows[id]() and goes back to its menu when the flow returns. A flow
// that has not been built yet shows a notice on the message line instead.
#pragma once

enum AppFlowId {
  kFlowCatalog,          // "Catalog a Diskette"
  kFlowThumbDiskTray,    // Thumb: by disk and tray
  kFlowThumbCategory,    // Thumb: by category
  kFlowThumbSubject,     // Thumb: by subject
  kFlowThumbFilename,    // Thumb: by filename
  kFlowReportDetail,     // "Diskette Detail Listing"
  kFlowReportTray,       // "Tray Index Summary"
  kFlowReportFilename,   // "Filename Index Listing/search"
  kFlowReportCategory,   // "Category Index Listing/search"
  kFlowReportSubject,    // "Subject Index Listing/search"
  kFlowReportTitle,      // "Title Index Listing/search"
  kFlowLabelsByDate,     // "Cataloged Diskette Labels by DATE"
  kFlowLabelsByTray,     // "Cataloged Diskette Labels by TRAY"
  kFlowBackupLabels,     // "Backup Diskette Labels"
  kFlowLabelAlignment,   // "Print Label Alignment"
  kFlowBuildIndexes,     // "Create New Index file"
  kFlowRebuildData,      // "Rebuild Data file"
  kFlowSetDataPath,      // "Set new path for database"
  kFlowCreateDatabase,   // "Create NEW database"
  kFlowDestroyDatabase,  // "Destroy EXISTING database"
  kFlowCount
};

using AppFlow = int (*)();
extern const AppFlow app_flows[kFlowCount];

// The flow kFlow... as a function of its own, for the menu tables' rows.
template <AppFlowId id>
int app_flow() {
  return app_flows[id]();
}
