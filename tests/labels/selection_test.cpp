// Labels by date and by tray end to end: the Print Label menu, the
// selection prompt, the ready prompt, then mailing labels through the report
// walk or diskette labels of every selected disk; no match, Esc at the
// prompt and Esc while the labels print.
#include <algorithm>
#include <string>

#include "labels/menu_fixture.h"

namespace label_test {
namespace {

// The disk numbers of the diskette labels in a stream, in print order.
std::string disks_labelled(const std::string& bytes) {
  std::string out;
  for (const std::string& l : text_lines(bytes)) {
    const size_t at = l.find(" <-DISK #");
    if (at != std::string::npos) out += l.substr(0, at).substr(0, l.find(' '));
  }
  return out;
}

class SelectionTest : public LabelMenuTest {
 protected:
  void SetUp() override {
    LabelMenuTest::SetUp();
    prepare_catalogue();
  }
  // The entry (D or T) with the value typed at its prompt and Enter at the
  // ready prompt; extra keys go with that Enter.
  std::string run_selection(char entry, const std::string& value, std::vector<int> at_ready = {}) {
    std::vector<int> ready = kEnter;
    ready.insert(ready.end(), at_ready.begin(), at_ready.end());
    return run_entry(entry, {keys(value + "\r"), ready});
  }
};

TEST_F(SelectionTest, SelectedLabelsMatchTheirExpectedBytes) {
  struct Case {
    const char* golden;
    int printer;
    int type;
    char entry;
    const char* value;
  };
  const Case cases[] = {
      {"by_date_type0_printer0", 0, 0, 'D', "12/25/26"},  // mailing labels of disks 2 and 3
      {"by_tray_type2_printer2", 2, 2, 'T', "1"},         // 5-1/4-inch labels of disks 1 and 2
      {"by_tray_type1_printer0", 0, 1, 'T', "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    restart();
    plat_prn_capture(true);
    configure(c.printer, c.type);
    expect_golden(c.golden, run_selection(c.entry, c.value));
  }
}

TEST_F(SelectionTest, ABlankDateLabelsEveryDiskInDateOrder) {
  configure(2, 1);
  const std::string b = run_selection('D', "");
  EXPECT_EQ(disks_labelled(b), "123");
  EXPECT_EQ(line_count(b), 3 * 18);
  EXPECT_EQ(b.find('\f'), std::string::npos);
}

// Twelve disks of one tray: more lines than a page holds, yet no form feed
// falls inside or between the labels.
TEST_F(SelectionTest, ARunOfLabelsNeverMeetsAFormFeed) {
  std::vector<DiskSpec> tray5;
  for (int i = 10; i < 22; ++i) {
    static char numbers[12][4];
    std::snprintf(numbers[i - 10], sizeof numbers[0], "%d", i);
    tray5.push_back({numbers[i - 10], "5", "Spare", "Misc", "Misc", "12/20/26", "", "S", {}});
  }
  add_disks(tray5);
  struct Case {
    int type;
    int printer;
    int lines;  // of one label
  };
  const Case cases[] = {{0, 0, 6}, {1, 0, 35}, {1, 2, 18}, {2, 0, 17}, {2, 3, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " printer " + std::to_string(c.printer));
    restart();
    plat_prn_capture(true);
    configure(c.printer, c.type);
    const std::string b = run_selection('T', "5");
    EXPECT_EQ(b.find('\f'), std::string::npos);
    // A mailing run ends with the walk's newline.
    EXPECT_EQ(line_count(b), 12 * c.lines + (c.type == 0 ? 1 : 0));
  }
}

TEST_F(SelectionTest, ABlankTrayGivesAMailingLabelForEveryDisk) {
  configure(1, 0);
  const std::string b = run_selection('T', "");
  for (const char* disk : {"Disk: 1 ", "Disk: 2 ", "Disk: 3 "}) EXPECT_NE(b.find(disk), std::string::npos) << disk;
  EXPECT_EQ(b.find('\f'), std::string::npos);
}

TEST_F(SelectionTest, AValueThatSelectsNothingSaysSoAndPrintsNothing) {
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    restart();
    plat_prn_capture(true);
    configure(0, type);
    const std::string b = run_entry(
        'D', {keys("01/01/99\r"),
              Step([] { EXPECT_NE(row_text(23).find("No match FOUND ... Press any key"), std::string::npos); },
                   keys(" "))});
    EXPECT_EQ(b, "");
  }
}

TEST_F(SelectionTest, EscAtThePromptOrTheReadyPromptPrintsNothing) {
  configure(0, 1);
  EXPECT_EQ(run_entry('T', {Step(kEsc)}), "");
  restart();
  plat_prn_capture(true);
  EXPECT_EQ(run_entry('T', {Step(keys("1\r")), Step(kEsc)}), "");
}

TEST_F(SelectionTest, EscWhileLabelsPrintEndsTheRunWithTheAbortNotice) {
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    restart();
    plat_prn_capture(true);
    configure(2, type);
    const std::string b = run_selection('D', "", {kKeyWordEsc});
    const size_t notice = b.find("-Aborted by user-");
    ASSERT_NE(notice, std::string::npos);
    EXPECT_EQ(b.substr(notice + 17, 2), std::string("\0\f", 2));
    // One label was printed before the key was seen.
    EXPECT_EQ(b.find("12/25/26"), std::string::npos) << "the labels after the first were not printed";
  }
}

}  // namespace
}  // namespace label_test
