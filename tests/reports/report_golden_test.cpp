// Every report of the Reports menu end to end: keys in through the menus and
// the prompts, the exact printer bytes out, compared with the expected texts.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "report_fixture.h"

namespace rpt_test {
namespace {

struct GoldenCase {
  const char* golden;
  char entry;  // hot letter in the Reports menu
  std::vector<std::string> answers;
};

TEST_F(ReportTest, EveryReportPrintsItsLayout) {
  const GoldenCase cases[] = {
      // A prefix in another letter case than the categories: Gallery, Games
      // and GAMES, the whole index walked, the end text after 33 spaces.
      {"category_ga", 'c', {"ga\r"}},
      // No exact match for GAM: the walk starts at the first entry anyway.
      {"category_gam", 'c', {"GAM\r"}},
      {"subject_art", 's', {"art\r"}},
      // A typed tray lists the disks of the tray, not their file records.
      {"tray_2", 't', {"2\r"}},
      // Blank selections: every disk record (every file record) of the index.
      {"tray_all", 't', {"\r"}},
      {"title_all", 'i', {"\r"}},
      // The 50-character comment as 35 + 15 under its first part.
      {"filename_all", 'f', {"\r"}},
      {"filename_re", 'f', {"re\r"}},
      // The 50-character comment as 46 + 4; the volume label and directory.
      {"detail_disk1", 'd', {"1\r", "1\r"}},
      // A summary disk: its heading block, the end line and a form feed.
      {"detail_summary", 'd', {"1\r", "2\r"}},
      // A blank disk number: every disk of the tray, each on its own page.
      {"detail_tray1", 'd', {"1\r", "\r"}},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.golden);
    restart();
    plat_prn_capture(true);
    std::error_code ec;
    std::filesystem::remove(dir_ / "korvil.DB", ec);
    std::filesystem::remove(dir_ / "korvil.IDX", ec);
    make_catalogue(small_catalogue());
    run_report(c.entry, c.answers);
    expect_golden(c.golden, printed());
  }
}

// A typed tray is that tray alone: 1 is not 10 or 12, and a tray no disk
// is in prints the heading and the end line only.
TEST_F(ReportTest, TypedTrayListsThatTrayOnly) {
  struct Case {
    const char* typed;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"1", {"Games Disk One", "Spreadsheets"}},
      {"10", {"Tray ten"}},
      {"9", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    restart();
    plat_prn_capture(true);
    std::error_code ec;
    std::filesystem::remove(dir_ / "korvil.DB", ec);
    std::filesystem::remove(dir_ / "korvil.IDX", ec);
    std::vector<DiskSpec> disks = small_catalogue();
    disks.push_back({"6", "10", "Tray ten", "Misc", "Misc", "NO LABEL", "", "0", "0", "0", "0", "12/22/26", "", "S", {}});
    disks.push_back({"7", "12", "Tray twelve", "Misc", "Misc", "NO LABEL", "", "0", "0", "0", "0", "12/22/26", "", "S",
                     {}});
    make_catalogue(disks);
    run_report('t', {std::string(c.typed) + "\r"});
    // The disk lines: between the column rule and the end text.
    const std::string out = printed();
    const size_t from = out.find("---  ---  ");
    const size_t to = out.find("-End of report-");
    ASSERT_NE(from, std::string::npos) << out;
    ASSERT_NE(to, std::string::npos) << out;
    std::vector<std::string> titles;
    std::istringstream lines(out.substr(from, to - from));
    std::string line;
    std::getline(lines, line);  // the rule itself
    while (std::getline(lines, line))
      if (line.size() > 40) titles.push_back(line.substr(10, line.find("  ", 10) - 10));
    EXPECT_EQ(titles, c.titles) << out;
  }
}

TEST_F(ReportTest, TypedListingOfAnEmptyCataloguePrintsHeadingAndEndOnly) {
  make_catalogue({});
  run_report('i', {"x\r"});
  expect_golden("title_empty", printed());
}

TEST_F(ReportTest, FullPageBreaksWithANewHeadingAndPageNumber) {
  std::vector<DiskSpec> many;
  std::vector<std::string> text;  // the records keep pointers into it
  text.reserve(3 * 55);
  for (int i = 1; i <= 55; ++i) {
    char tray[4];
    std::snprintf(tray, sizeof tray, "%03d", i);
    text.push_back(std::to_string(i));
    const char* diskno = text.back().c_str();
    text.push_back(tray);
    const char* disktray = text.back().c_str();
    text.push_back("Disk " + std::to_string(i));
    many.push_back({diskno, disktray, text.back().c_str(), "Cat", "Sub", "", "", "", "", "", "", "12/22/26", "", "S",
                    {}});
  }
  make_catalogue(many);
  run_report('t', {"\r"});
  const std::string out = printed();
  expect_golden("tray_pages", out);
  // The 54th disk line starts page 2: 53 lines after the 5 of the heading.
  const size_t ff = out.find("<FF>");
  ASSERT_NE(ff, std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.begin() + static_cast<long>(ff), '\n'), 58);
  EXPECT_NE(out.find("Page 2<NUL>", ff), std::string::npos);
}

TEST_F(ReportTest, CommentWrappedOnTheLastLineRunsOntoTheNextPageWithoutHeading) {
  // 52 one-line files on lines 6-57, the 53rd on line 58 with a wrapped
  // comment: its continuation is line 59, whose newline sends the automatic
  // form feed, and the 54th file is line 1 of page 2.
  std::vector<std::string> names;
  names.reserve(54);
  DiskSpec disk{"1", "1", "Many files", "Misc", "Misc", "MANY", "010190", "54", "0", "1", "1", "12/22/26", "", "D", {}};
  for (int i = 1; i <= 54; ++i) {
    char name[13];
    std::snprintf(name, sizeof name, "F%03d.DAT", i);
    names.push_back(name);
    disk.files.push_back({names.back().c_str(), "File", "01/01/90", "00000001", i == 53 ? kComment50 : ""});
  }
  make_catalogue({disk});
  run_report('f', {"\r"});
  const std::string out = printed();
  const std::string wrapped = std::string(45, ' ') + std::string(kComment50).substr(35) + "<NUL>\n";
  const std::string page_end = "F053.DAT      00000001  01/01/90<NUL>  <NUL>" + std::string(kComment50).substr(0, 35) +
                               "<NUL>\n" + wrapped + "<FF>  1    1   F054.DAT";
  EXPECT_NE(out.find(page_end), std::string::npos) << out;
  EXPECT_EQ(out.find("Page 2"), std::string::npos);
}

}  // namespace
}  // namespace rpt_test
