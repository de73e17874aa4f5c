// The Reports menu flows around the printing: cancelling at a prompt or at
// the ready prompt, the required tray, the no-match notice, Esc while a
// report prints and Esc in the NOT READY box.
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report_fixture.h"

namespace rpt_test {
namespace {

using app_test::keys;
using app_test::kKeyWordEnter;
using app_test::kKeyWordEsc;
using app_test::row_text;

std::string message_row() { return row_text(23); }

TEST_F(ReportTest, CancelledReportsSendNothing) {
  struct Cancel {
    const char* name;
    char entry;
    std::vector<std::string> answers;  // the last one is the Esc
  };
  const Cancel cases[] = {
      {"Esc at the category", 'c', {"\x1b"}},
      {"Esc at the tray of the detail listing", 'd', {"\x1b"}},
      {"Esc at the disk number", 'd', {"1\r", "\x1b"}},
      {"Esc at the ready prompt, typed selection", 'c', {"ga\r", "\x1b"}},
      {"Esc at the ready prompt, blank selection", 't', {"\r", "\x1b"}},
      {"Esc at the ready prompt, detail listing", 'd', {"1\r", "1\r", "\x1b"}},
  };
  make_catalogue(small_catalogue());
  for (const Cancel& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    plat_prn_capture(true);
    run_report(c.entry, c.answers, false);
    EXPECT_EQ(printed(), "");
  }
}

TEST_F(ReportTest, DetailListingInsistsOnATray) {
  make_catalogue(small_catalogue());
  std::string message;
  int beeps = 0;
  run_script({{nullptr, keys("i")},
              {nullptr, keys("d")},
              {nullptr, keys("\r")},
              {[&] {
                 message = message_row();
                 beeps = headless_beeps();
               },
               keys("x")},
              {[&] { EXPECT_NE(message_row().find("Enter tray number ... "), std::string::npos); }, keys("1\r")},
              {nullptr, keys("1\r")},
              {nullptr, {kKeyWordEnter}}});
  EXPECT_EQ(message.substr(1, 46), "You must enter a tray number ... Press any key");
  EXPECT_GT(beeps, 0);
  expect_golden("detail_disk1", printed());
}

TEST_F(ReportTest, DetailListingOfAMissingDiskSaysSo) {
  make_catalogue(small_catalogue());
  std::string message;
  run_script({{nullptr, keys("i")},
              {nullptr, keys("d")},
              {nullptr, keys("1\r")},
              {nullptr, keys("9\r")},
              {nullptr, {kKeyWordEnter}},
              {[&] { message = message_row(); }, keys(" ")}});
  EXPECT_EQ(message.substr(1, 32), "No match FOUND ... Press any key");
  EXPECT_EQ(printed(), "<ESC>@<NUL>");  // only the reset that ends every detail listing
}

TEST_F(ReportTest, EscWhilePrintingAbortsWithoutTheEndText) {
  struct Abort {
    const char* name;
    char entry;
    std::vector<std::string> answers;
    const char* golden;  // the whole report, of which a first part is printed
    const char* after;   // what follows the abort notice
  };
  const Abort cases[] = {
      {"blank selection", 't', {"\r"}, "tray_all", ""},
      {"typed selection", 'c', {"ga\r"}, "category_ga", ""},
      {"detail listing", 'd', {"1\r", "1\r"}, "detail_disk1", "<ESC>@<NUL>"},
  };
  make_catalogue(small_catalogue());
  for (const Abort& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    plat_prn_capture(true);
    std::vector<Step> steps = {{nullptr, keys("i")}, {nullptr, keys(std::string(1, c.entry))}};
    for (const std::string& a : c.answers) steps.push_back({nullptr, keys(a)});
    // Esc is waiting already when the printing starts: the first check
    // between two entries takes it.
    steps.push_back({nullptr, {kKeyWordEnter, kKeyWordEsc}});
    run_script(steps);
    const std::string out = printed();
    const std::string notice = std::string("-Aborted by user-<NUL><FF>") + c.after;
    ASSERT_GT(out.size(), notice.size());
    EXPECT_EQ(out.substr(out.size() - notice.size()), notice) << out;
    const std::string part = out.substr(0, out.size() - notice.size());
    const std::string whole = prn_bytes::read_text(std::string(KORVIL_SOURCE_DIR) + "/tests/reports/golden/" +
                                                   c.golden + ".txt");
    EXPECT_EQ(whole.compare(0, part.size(), part), 0) << "not the start of the report:\n" << part;
    EXPECT_LT(part.size(), whole.size());
    EXPECT_EQ(out.find("End of"), std::string::npos) << out;
  }
}

TEST_F(ReportTest, EscInTheNotReadyBoxEndsTheReportWithItsEndText) {
  make_catalogue(small_catalogue());
  bool box = false, counter = false;
  stage(keys("i"));
  stage(keys("c"));
  stage(keys("ga\r"));
  stage([] { plat_prn_fail_writes(1); }, {kKeyWordEnter});
  stage(
      [&] {
        box = row_text(8).find("Printer NOT READY ..") != std::string::npos;
        counter = row_text(5).find("Record(s) printed") != std::string::npos;
      },
      {kKeyWordEsc});
  stage(keys("r"));
  stage(keys("q"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(app_test::next_stage(), app_test::stages().size());
  EXPECT_TRUE(box);
  EXPECT_TRUE(counter) << "the status window is up while the report prints";
  // The heading's first byte failed: nothing more of the heading or of the
  // lines, then the end text once the printer takes bytes again.
  EXPECT_EQ(printed(), std::string(33, ' ') + "-End of report-<NUL>\n");
}

TEST_F(ReportTest, PrintCommandThatFailsIsToldAfterTheJob) {
  struct Command {
    const char* name;
    const char* tail;     // shell text run after the command has read its input
    const char* message;  // expected on the message line after the job, or ""
  };
  const Command cases[] = {
      {"command succeeds", "exit 0", ""},
      {"command fails", "exit 3", "Printer command failed (exit status 3) ... Press any key"},
      {"command not found", "no-such-print-command-here", "Printer command failed (exit status 127) ... Press any key"},
  };
  make_catalogue(small_catalogue());
  char tmpl[] = "/tmp/korvil-pipe-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string out = std::string(tmpl) + "/job out.prn";
  for (const Command& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    plat_prn_capture(false);
    plat_prn_set_sink("|cat > '" + out + "'; " + c.tail + " 2>/dev/null");
    std::string message;
    int beeps = 0;
    std::vector<Step> steps = {{nullptr, keys("i")}, {nullptr, keys("t")}, {nullptr, keys("\r")},
                               {[&] { beeps = headless_beeps(); }, {kKeyWordEnter}}};
    if (*c.message) steps.push_back({[&] { message = message_row(); }, keys(" ")});
    run_script(steps);
    plat_prn_set_sink("");
    if (*c.message) {
      ASSERT_GT(message.size(), 1u);
      EXPECT_EQ(message.substr(1, std::string(c.message).size()), c.message);
      EXPECT_GT(headless_beeps(), beeps);
    }
    // Either way the command was given the whole report.
    std::ifstream in(out, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_NE(got.str().find("-End of report-"), std::string::npos);
  }
  std::remove(out.c_str());
  rmdir(tmpl);
}

}  // namespace
}  // namespace rpt_test
