// Every entry of every menu, chosen end to end from the main menu: the flow
// it starts shows its first window or message, and the keys that follow
// lead back out of the program.
#include <cstdlib>
#include <string>

#include "app/app_fixture.h"

namespace app_test {
namespace {

struct EntryCase {
  const char* choose;  // keys typed at the main menu to reach the flow ('\x04' is Ctrl-D)
  const char* sight;   // text on the screen once the flow waits for a key
  const char* leave;   // keys that end the flow, leave its menus and quit
};

const EntryCase kEntries[] = {
    // Main menu (flows that need a catalogue make one first with "Create
    // NEW database" and return from the utilities)
    {"dn\x04" "rc", "\xB5 Diskette Cataloging Information \xC6", "\x1bq"},
    {"h", "Unable to execute Command.com... Press any key", " q"},
    // Thumb thru Korvil
    {"dn\x04" "rtd", "Database is EMPTY ... Cannot perform this service. <ESC> to continue", "\x1brq"},
    {"dn\x04" "rtc", "Database is EMPTY ... Cannot perform this service. <ESC> to continue", "\x1brq"},
    {"dn\x04" "rts", "Database is EMPTY ... Cannot perform this service. <ESC> to continue", "\x1brq"},
    {"dn\x04" "rtf", "Database is EMPTY ... Cannot perform this service. <ESC> to continue", "\x1brq"},
    // Index Reports
    {"dn\x04" "rid", "Enter tray number ... ", "\x1brq"},
    {"dn\x04" "rit", "Enter starting tray number ... BLANK selects ALL", "\x1brq"},
    {"dn\x04" "rif", "Enter Filename to search for ... BLANK selects ALL", "\x1brq"},
    {"dn\x04" "ric", "Enter 'CATEGORY' ... BLANK selects ALL", "\x1brq"},
    {"dn\x04" "ris", "Enter 'SUBJECT' ... BLANK selects ALL", "\x1brq"},
    {"dn\x04" "rii", "Enter 'TITLE' ...  BLANK selects ALL", "\x1brq"},
    // Label Utilities
    {"dn\x04" "rld", "Enter 'DATE' of labels to print ie., <MO/DA/YR> ... BLANK selects ALL", "\x1brq"},
    {"dn\x04" "rlt", "Enter starting tray number ... BLANK selects ALL", "\x1brq"},
    {"lb", "Backup Label Info", "\x1brq"},
    {"lp", "Please Ready Your Printer ..", "\x1brq"},
    // Database Utilities (a catalogue made by "Create NEW database" first
    // where the flow needs one)
    {"dn\x04" "c", "ALL DONE!", " rq"},
    {"dn\x04" "b", "Knowing this, do you STILL want to REBUILD?", "nrq"},
    {"ds", "Enter drive letter:", "\x1brq"},
    {"dn", "This selection will DESTROY the", "\x1brq"},
    {"dd\x04", "File not found ..", "\r\rrq"},
    // Setup
    {"sp", "\xB4 Printer Select \xC3", "rrq"},
    {"spb", "Selected printer is Brother M-1409", "rrq"},
    {"spt", "Selected printer is Tandy DMP200", "rrq"},
    {"spo", "Selected printer is Toshiba P321/351", "rrq"},
    {"spbe", "Selected printer is Epson Compatible", "rrq"},
    {"sl", "\xB4 Lable Selction Menu \xC3", "rrq"},
    {"sl3", "Label= 3.5 Disk Label", "rrq"},
    {"sl5", "Label= 5-1/4 Disk Label", "rrq"},
    {"sl3m", "Label= Standard Label", "rrq"},
};

bool screen_shows(const std::string& text) {
  for (int row = 0; row < 25; ++row)
    if (row_text(row).find(text) != std::string::npos) return true;
  return false;
}

std::string screen() {
  std::string all;
  for (int row = 0; row < 25; ++row) all += row_text(row) + "\n";
  return all;
}

class MenuEntryTest : public AppFixture, public testing::WithParamInterface<EntryCase> {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The DOS shell entry meets a shell that is not there and says so.
    setenv("SHELL", (dir_ / "no such shell").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SHELL");
    AppFixture::TearDown();
  }
};

TEST_P(MenuEntryTest, ChoosingTheEntryStartsItsFlow) {
  const EntryCase& c = GetParam();
  SCOPED_TRACE(testing::PrintToString(c.choose));
  stage(keys(c.choose));
  stage([c] { EXPECT_TRUE(screen_shows(c.sight)) << c.sight << "\n" << screen(); }, keys(c.leave));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(next_stage(), stages().size());
}

// The test's name: the keys chosen, Ctrl-D spelt out.
std::string entry_name(const testing::TestParamInfo<EntryCase>& info) {
  std::string name;
  for (const char* p = info.param.choose; *p; ++p) name += (*p == '\x04') ? std::string("CtrlD") : std::string(1, *p);
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryMenu, MenuEntryTest, testing::ValuesIn(kEntries), entry_name);

}  // namespace
}  // namespace app_test
