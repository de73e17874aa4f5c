// The Print Label menu end to end: the alignment test and the backup labels
// through the menus, their forms and prompts; the printer bytes against the
// expected files.
#include <string>

#include "labels/menu_fixture.h"
#include "flows/cat_fields.h"
#include "screen/win.h"

namespace label_test {
namespace {

TEST_F(LabelMenuTest, AlignmentTestPrintsThePatternOfEachStock) {
  for (int type = 0; type <= 2; ++type) {
    for (int printer : {0, 2}) {
      restart();
      plat_prn_capture(true);
      configure(printer, type);
      const std::string b = run_entry(
          'P', {Step([] { EXPECT_NE(row_text(3).find("Please Ready Your Printer .."), std::string::npos); }, kEnter)});
      expect_golden("alignment_type" + std::to_string(type) + "_printer" + std::to_string(printer), b);
      EXPECT_EQ(b.find('\f'), std::string::npos);
    }
  }
}

TEST_F(LabelMenuTest, EscAtTheReadyPromptPrintsNoAlignmentTest) {
  configure(0, 1);
  EXPECT_EQ(run_entry('P', {kEsc}), "");
}

// The form's four fields, typed in turn; Enter past the comment prints.
std::vector<int> backup_form(const std::string& title, const std::string& disks) {
  return keys(title + "\r" + disks + "\r" + "C:\\ACCOUNTS\\1996\r" + "Year end\r");
}

TEST_F(LabelMenuTest, BackupLabelsOfEachTypeMatchTheirExpectedBytes) {
  for (int type = 0; type <= 2; ++type) {
    for (int printer : {0, 2}) {
      restart();
      plat_prn_capture(true);
      configure(printer, type);
      // A 15-character title on printer 0, a 16-character one on printer 2.
      const std::string title = printer == 0 ? "Ledgers of 1996" : "Ledgers and 1996";
      const std::string b = run_entry('B', {backup_form(title, "3"), kEnter});
      expect_golden("backup_type" + std::to_string(type) + "_printer" + std::to_string(printer), b);
      EXPECT_EQ(b.find('\f'), std::string::npos) << "no form feed inside a run of labels";
    }
  }
}

// No disks: no print job at all, and the user is told.
TEST_F(LabelMenuTest, NoDisksInTheBackupPrintsNothingAndSaysSo) {
  for (const char* disks : {"", "0"}) {
    SCOPED_TRACE(disks);
    restart();
    plat_prn_capture(true);
    configure(0, 1);
    const Step told([] { EXPECT_NE(row_text(23).find("No disks in the backup ... No labels printed .. Press any key"),
                                   std::string::npos)
                             << row_text(23); },
                    keys(" "));
    EXPECT_EQ(run_entry('B', {backup_form("Ledgers", disks), told}), "");
  }
}

// The form's four buffers are catalogue fields: after a report has read the
// disks (the last one's tray, title and comment left in them), Up at the
// empty form prints nothing instead of that disk's labels.
TEST_F(LabelMenuTest, BackupFormStartsEmptyAfterRecordsWereRead) {
  prepare_catalogue();
  configure(0, 0);
  stage(keys("I"));
  stage(keys("t"));
  stage(keys("\r"));  // every tray
  stage(kEnter);      // the printer is ready
  stage(keys("r"));
  stage([] { EXPECT_NE(cat_fields.disktray[0], '\0') << "a record is left in the fields"; }, keys("L"));
  stage(keys("B"));
  stage([] { EXPECT_NE(row_text(5).find("     Series Title: "), std::string::npos) << row_text(5); },
        {app_test::kKeyWordUp});
  stage([] { EXPECT_NE(row_text(23).find("No labels printed"), std::string::npos) << row_text(23); }, keys(" "));
  stage(keys("R"));
  stage(keys("Q"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(app_test::next_stage(), app_test::stages().size());
  EXPECT_EQ(plat_prn_captured().find("BACKUP DISK"), std::string::npos);
}

// Printed lines per backup label, by type, on a small-print printer and on
// the others.
TEST_F(LabelMenuTest, ManyBackupLabelsNeverMeetAFormFeed) {
  struct Case {
    int type;
    int printer;
    int lines;
  };
  const Case cases[] = {{0, 1, 6}, {1, 0, 20}, {1, 3, 18}, {2, 2, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " printer " + std::to_string(c.printer));
    restart();
    plat_prn_capture(true);
    configure(c.printer, c.type);
    const std::string b = run_entry('B', {backup_form("Ledgers", "12"), kEnter});
    EXPECT_EQ(b.find('\f'), std::string::npos);
    EXPECT_EQ(line_count(b), 12 * c.lines);
  }
}

TEST_F(LabelMenuTest, BackupFormCancelsWithEscAndEndsWithUpFromItsFirstField) {
  configure(0, 0);
  stage(keys("L"));
  stage(keys("B"));
  stage(
      [] {
        const std::string r5 = row_text(4);
        EXPECT_NE(r5.find("\xB4 Backup Label Info \xC3"), std::string::npos) << r5;
        EXPECT_NE(row_text(5).find("     Series Title: "), std::string::npos) << row_text(5);
        EXPECT_NE(row_text(9).find("\xB4 <ESC> cancel \xC3"), std::string::npos) << row_text(9);
      },
      keys("Lost\x1b"));
  stage([] { EXPECT_EQ(row_text(4).find("Backup Label Info"), std::string::npos) << "the form is hidden"; },
        keys("B"));
  // F1 and Ctrl-D choose no field: the title is asked again. Up from the
  // title ends the form and prints: one label of "1" disk needs the count
  // typed first, so go down, type it, and come back up.
  const std::vector<int> f1_ctrl_d = {0x3B00, 0x2004};
  stage(f1_ctrl_d + keys("Kept\t1") + std::vector<int>{app_test::kKeyWordUp} + keys("Kept") +
        std::vector<int>{app_test::kKeyWordUp});
  stage(kEnter);
  stage(keys("R"));
  stage(keys("Q"));
  EXPECT_EQ(run_korvil(), 0);
  const std::string b = plat_prn_captured();
  EXPECT_NE(b.find("* -BACKUP DISK- *"), std::string::npos);
  EXPECT_NE(b.find("Kept"), std::string::npos);
  EXPECT_EQ(b.find("Lost"), std::string::npos);
}

}  // namespace
}  // namespace label_test
