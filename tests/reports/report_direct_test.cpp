// The report operations other flows call: the browser's print-out of the
// disk on screen, and the selection walk printing mailing labels. The
// catalogue is open as the calling flow has it; keys answer the boxes.
#include <regex>
#include <string>
#include <vector>

#include "catalog/cat_schema.h"
#include "db/db.h"
#include "flows/cat_fields.h"
#include "flows/cat_open.h"
#include "flows/hooks.h"
#include "flows/prn_dialogs.h"
#include "print/prn.h"
#include "print/rpt.h"
#include "prompt_fixture.h"
#include "report_fixture.h"

namespace rpt_test {
namespace {

using app_test::kKeyWordEnter;
using app_test::kKeyWordEsc;

class DirectReportTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    ASSERT_EQ(scr_init(), 3);
    flows_install_hooks();
    ASSERT_GT(scr_capture(kScreenCols, kScreenRows), 0);
    ASSERT_GT(prn_create_status_window(), 0);
    make_catalogue(small_catalogue());
    ASSERT_EQ(db_init(22, 512), 1);
    ASSERT_EQ(cat_open(), 0);
    prn_select(0, 0);
  }
  void TearDown() override {
    db_close(cat_handles.cat_db);
    cat_handles = CatalogHandles{};
    db_shutdown();
    free_all_windows();
    ReportTest::TearDown();
  }

  // Puts Idex1 on the disk as the browser leaves it: marked and read.
  void stand_on(const char* diskno, const char* tray) {
    cat_clear_fields();
    std::snprintf(cat_fields.diskno, sizeof cat_fields.diskno, "%s", diskno);
    std::snprintf(cat_fields.disktray, sizeof cat_fields.disktray, "%s", tray);
    std::snprintf(cat_fields.header, sizeof cat_fields.header, "H");
    ASSERT_EQ(idx_find(cat_handles.cat_db, cat_handles.idex1, cat_key_idex1), kFoundExact);
    ASSERT_EQ(idx_mark(cat_handles.cat_db, cat_handles.idex1), 1);
    ASSERT_EQ(cat_load_record(cat_handles.cat_db, cat_handles.idex1, &cat_fields), 1);
  }
  void disk_listing() {
    rpt_disk_listing(cat_handles.cat_db, cat_handles.idex1, cat_key_idex1, cat_handles.idex1a, cat_key_idex1a, &cat_fields);
  }
};

TEST_F(DirectReportTest, BrowserPrintsTheDiskOnScreen) {
  struct Disk {
    const char* diskno;
    const char* tray;
    const char* golden;
  };
  for (const Disk& d : {Disk{"1", "1", "disk_listing_detail"}, Disk{"4", "2", "disk_listing_summary"}}) {
    SCOPED_TRACE(d.golden);
    plat_prn_capture(true);
    stage({kKeyWordEnter});
    stand_on(d.diskno, d.tray);
    // The browser's index moves on after the mark; the print-out goes back.
    idx_first(cat_handles.cat_db, cat_handles.idex1);
    disk_listing();
    expect_golden(d.golden, printed());
    EXPECT_EQ(prn_status_window->level, 0);
  }
}

TEST_F(DirectReportTest, BrowserPrintOutStopsAtEscAndAtTheReadyPrompt) {
  stage({kKeyWordEnter, kKeyWordEsc});
  stand_on("1", "1");
  disk_listing();
  const std::string out = printed();
  EXPECT_NE(out.find("GAMES1        <VOL ID>  03/04/91  <NUL>\n-Aborted by user-<NUL><FF>"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("END of"), std::string::npos);
  EXPECT_EQ(prn_status_window->level, 0);

  plat_prn_capture(true);
  stage({kKeyWordEsc});
  stand_on("1", "1");
  disk_listing();
  EXPECT_EQ(printed(), "");
}

// The mailing labels of a walk, as "Disk: n ... Tray: t" pairs in order.
std::vector<std::string> labels_in(const std::string& out) {
  std::vector<std::string> found;
  const std::regex label("Disk: (\\S+) .*Tray: +(\\S+)<NUL>");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), label); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1].str() + "/" + (*it)[2].str());
  return found;
}

TEST_F(DirectReportTest, WalkPrintsAMailingLabelPerSelectedDisk) {
  struct Walk {
    const char* tray;  // the selection, "" for all
    std::vector<std::string> labels;
  };
  const Walk walks[] = {
      {"", {"1/1", "2/1", "3/2", "4/2", "5/3"}},
      {"2", {"3/2", "4/2"}},
      {"3", {"5/3"}},
  };
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.tray);
    plat_prn_capture(true);
    stage({kKeyWordEnter});
    cat_clear_fields();
    std::snprintf(cat_fields.disktray, sizeof cat_fields.disktray, "%s", w.tray);
    EXPECT_EQ(rpt_walk(cat_handles.cat_db, cat_handles.idex2, cat_key_idex2, "H", kRptMailing, 0, 1, &cat_fields), 0);
    const std::string out = printed();
    EXPECT_EQ(labels_in(out), w.labels) << out;
    EXPECT_EQ(out.find("-End of report-"), std::string::npos);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');  // the walk's closing newline
    EXPECT_EQ(prn_line_no, 2);
  }
}

TEST_F(DirectReportTest, WalkWithoutAMatchPrintsNothing) {
  // A tray no disk is in, and an index without disks of the kind asked for.
  stage({kKeyWordEnter});
  cat_clear_fields();
  std::snprintf(cat_fields.disktray, sizeof cat_fields.disktray, "7");
  EXPECT_EQ(rpt_walk(cat_handles.cat_db, cat_handles.idex2, cat_key_idex2, "H", kRptMailing, 0, 1, &cat_fields), -1);
  stage({kKeyWordEnter});
  cat_clear_fields();
  EXPECT_EQ(rpt_walk(cat_handles.cat_db, cat_handles.idex2, cat_key_idex2, "X", kRptMailing, 0, 1, &cat_fields), -1);
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(prn_status_window->level, 0);
}

}  // namespace
}  // namespace rpt_test
