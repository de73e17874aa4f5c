// The whole program end to end: title, desktop, main menu, every sub-menu,
// the shutdown; Ctrl-C at the main menu.
#include <csignal>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/pdf_jobs.h"
#include "print/pdf_draw.h"
#include "catalog/cat_scan.h"
#include "db/db.h"
#include "flows/cat_scan_screen.h"
#include "screen/win.h"
#include "app_fixture.h"

namespace app_test {
namespace {

struct MenuSpec {
  const char* title;
  int row;   // screen row of the frame's top line
  int left;  // screen column of the window's left edge (its shadow)
  int width; // longest item + frame + shadow
  const char* first_item;
};

// Checks a standard menu window drawn with its left edge at spec.left: the
// title centred in the frame line, the frame, the first item under the bar.
void expect_menu(const MenuSpec& m, int bar_item = 0) {
  SCOPED_TRACE(m.title);
  const std::string row = row_text(m.row);
  const int title_len = static_cast<int>(std::strlen(m.title));
  EXPECT_EQ(row.substr(static_cast<size_t>(m.left + (m.width - title_len) / 2), static_cast<size_t>(title_len)), m.title) << row;
  EXPECT_EQ(static_cast<unsigned char>(char_at(m.left + 1, m.row)), 0xDA);  // frame corner
  EXPECT_EQ(attr_at(m.left + (m.width - title_len) / 2, m.row), 0xF0);       // title 0 on 15
  const std::string item = m.first_item;
  EXPECT_EQ(row_text(m.row + 1).substr(static_cast<size_t>(m.left + 2), item.size()), item);
  EXPECT_EQ(attr_at(m.left + 2, m.row + 1 + bar_item), 0x0A);  // the bar: light green on black
  EXPECT_EQ(static_cast<unsigned char>(char_at(m.left, m.row + 1)), 0xDB);  // shadow on the left
}

const MenuSpec kMain = {"\xB4 Korvil Main \xC3", 4, 40 - 15, 30, "    Catalog a Diskette     "};
const MenuSpec kThumb = {"\xB4 Item Selection Criteria \xC3", 5, (80 - 32) / 2, 32, "    Disk and Tray Number     "};
const MenuSpec kReports = {"\xB4 Reports Menu \xC3", 5, (80 - 40) / 2, 40, "    Diskette Detail Listing          "};
const MenuSpec kLabels = {"\xB4 Print Label Menu \xC3", 6, (80 - 43) / 2, 43, "    Cataloged Diskette Labels by DATE   "};
const MenuSpec kUtilities = {"\xB4 Database Utilities Korvil \xC3", 6, 40 - 18, 36, "    Create New Index file        "};
const MenuSpec kSetup = {"\xB4 Setup Menu \xC3", 6, (80 - 30) / 2, 30, "    Select Printer Type    "};
const MenuSpec kPrinterSelect = {"\xB4 Printer Select \xC3", 10, 5, 28, "    Epson Compatible     "};
const MenuSpec kLabelSelect = {"\xB4 Lable Selction Menu \xC3", 10, 7, 53, "    Mailing Label (3-1/2 X 15/16)    "};

void expect_main_menu_hidden() {
  EXPECT_EQ(row_text(4).find("Korvil Main"), std::string::npos) << row_text(4);
}

void expect_desktop() {
  // Row 0: the blank light-cyan bar.
  for (int c = 0; c < 80; c += 13) {
    EXPECT_EQ(char_at(c, 0), ' ');
    EXPECT_EQ(attr_at(c, 0), 0xBB);
  }
  // The desktop's top border with the printer line at its column 3.
  const std::string printer = "\xB4 Selected printer is Epson Compatible     \xB2\xB2\xB2 Label= Standard Label \xC3\xC4\xC4";
  EXPECT_EQ(row_text(1).substr(3, printer.size()), printer) << row_text(1);
  EXPECT_EQ(attr_at(3, 1), 0xF0);
  // Stars: window rows 1, 5, ... from window column 1; rows 3, 7, ... from 3.
  const std::string odd = " *      *      *      *";
  const std::string even = "   *      *      *";
  EXPECT_EQ(row_text(2).substr(1, odd.size()), odd);
  EXPECT_EQ(row_text(4).substr(3, even.size()), even);
  EXPECT_EQ(row_text(18).substr(1, odd.size()), odd);
  EXPECT_EQ(row_text(20).substr(3, even.size()), even);
  EXPECT_EQ(attr_at(2, 2), 0x1F);
  // The bottom border: data path and today's date.
  const std::string path = "\xB4 Current Data path is C: \xC3";
  EXPECT_EQ(row_text(21).substr(1, path.size()), path) << row_text(21);
  EXPECT_EQ(row_text(21).substr(67, 12), "\xB4 12/22/26 \xC3");
  // The bottom bar: the clock framed at columns 34-45, running white on blue.
  const std::string bar = row_text(22);
  EXPECT_EQ(static_cast<unsigned char>(bar[34]), 0xB5);
  EXPECT_EQ(static_cast<unsigned char>(bar[45]), 0xC6);
  EXPECT_EQ(bar.substr(36, 6), "12:00:");
  EXPECT_EQ(bar[38], ':');
  EXPECT_EQ(bar[41], ':');
  EXPECT_EQ(attr_at(36, 22), 0x1F);
  EXPECT_EQ(attr_at(34, 22), 0xF0);
  EXPECT_EQ(static_cast<unsigned char>(bar[0]), 0xB0);
  EXPECT_EQ(static_cast<unsigned char>(bar[2]), 0xCD);
}

using MainMenuTest = AppFixture;

TEST_F(MainMenuTest, StartsOpensEverySubMenuAndQuits) {
  stage([] {
    expect_desktop();
    expect_menu(kMain);
    // The windows of the flows are built once, hidden until wanted.
    ASSERT_NE(cat_file_window, nullptr);
    EXPECT_EQ(cat_file_window->level, 0);
  }, keys("t"));
  stage([] { expect_main_menu_hidden(); expect_menu(kThumb); }, keys("r"));
  stage([] { expect_menu(kMain, 1); }, keys("i"));
  stage([] { expect_main_menu_hidden(); expect_menu(kReports); }, keys("R"));
  stage(keys("L"));
  stage([] { expect_main_menu_hidden(); expect_menu(kLabels); }, keys("r"));
  stage(keys("d"));
  stage([] { expect_main_menu_hidden(); expect_menu(kUtilities); }, keys("r"));
  stage(keys("s"));
  stage([] { expect_main_menu_hidden(); expect_menu(kSetup); }, keys("p"));
  stage([] { expect_menu(kPrinterSelect); }, keys("r"));
  stage([] {
    // Printer Select is gone again; the Setup Menu is still up.
    EXPECT_EQ(row_text(10).find("Printer Select"), std::string::npos) << row_text(10);
    expect_menu(kSetup);
  }, keys("l"));
  stage([] { expect_menu(kLabelSelect); }, keys("r"));
  stage([] {
    EXPECT_EQ(row_text(10).find("Lable Selction Menu"), std::string::npos) << row_text(10);
    expect_menu(kSetup, 1);
  }, keys("r"));
  stage([] { expect_menu(kMain, 5); expect_desktop(); }, keys("q"));

  EXPECT_EQ(run_korvil(), 0);
  const std::string& out = out_;
  EXPECT_EQ(next_stage(), stages().size());
  EXPECT_NE(out.find("\nPlease remember to backup your data files ...\n"), std::string::npos) << out;
  EXPECT_EQ(headless_cursor_visible(), 1);
  // No catalogue is created at start-up; korvil.ini is.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "KORVIL.DB"));
  EXPECT_EQ(ini(), "C: 0 0");
  EXPECT_EQ(cat_file_window, nullptr);
}

TEST_F(MainMenuTest, MenuKeysMoveTheBarAndEnterChooses) {
  // Up from the first entry wraps to "QUIT to DOS"; Enter chooses it.
  stage([] { expect_menu(kMain); }, {kKeyWordUp});
  stage([] { EXPECT_EQ(attr_at(27, 12), 0x0A) << row_text(12); }, {kKeyWordEsc, kKeyWordEnter});
  EXPECT_EQ(run_korvil(), 0);
}

TEST_F(MainMenuTest, CtrlCAtTheMainMenuOnlyBeeps) {
  std::string before;
  stage([&before] {
    before = headless_screen_dump();
    EXPECT_EQ(headless_beeps(), 0);
  }, {kKeyWordCtrlC});
  stage([&before] {
    // The key beeped and chose nothing: the menu is still up, nothing changed.
    EXPECT_EQ(headless_screen_dump().substr(0, 1500), before.substr(0, 1500));
    EXPECT_EQ(headless_beeps(), 1);
    // A Ctrl-C signal rings the bell at the next key wait and nothing else.
    std::raise(SIGINT);
  }, keys("\x1b"));
  stage([] {
    EXPECT_EQ(headless_beeps(), 2);
    expect_menu(kMain);
  }, keys("q"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(next_stage(), stages().size());
}

TEST_F(MainMenuTest, DatabaseUtilitiesCreateAndDestroyTheCatalogue) {
  constexpr int kKeyWordCtrlD = 0x2004;
  stage(keys("dn"));
  stage([] { EXPECT_NE(row_text(6).find("This selection will DESTROY the"), std::string::npos) << row_text(6); },
        {kKeyWordCtrlD});
  stage([this] {
    EXPECT_TRUE(std::filesystem::exists(dir_ / "KORVIL.DB"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "KORVIL.IDX"));
  }, keys("d"));  // Destroy EXISTING database
  stage({kKeyWordCtrlD});
  stage([this] {
    EXPECT_FALSE(std::filesystem::exists(dir_ / "KORVIL.DB"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "KORVIL.IDX"));
    expect_menu(kUtilities, 4);
  }, keys("rq"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(next_stage(), stages().size());
}

// A PDF job whose drawing library cannot be opened says so, then reads as
// a printer NOT READY: Enter tries again (and is told again), Esc ends the
// job with no file made. Once the library opens, the same job is drawn.
TEST_F(MainMenuTest, APdfJobWithoutItsDrawingLibraryIsToldAndEndsWithEsc) {
  app_pdf_install();
  plat_prn_capture(false);
  const std::filesystem::path pdf = dir_ / "align.pdf";
  plat_prn_set_sink("pdf:" + pdf.string());
  pdf_library_missing_for_test(true);
  auto told = [] {
    EXPECT_NE(row_text(23).find("The PDF drawing library cannot be opened ... Press any key"), std::string::npos)
        << row_text(23);
  };
  auto not_ready = [] { EXPECT_NE(row_text(8).find("Printer NOT READY .."), std::string::npos) << row_text(8); };
  stage(keys("l"));
  stage(keys("p"));
  stage([] { EXPECT_NE(row_text(3).find("Please Ready Your Printer .."), std::string::npos) << row_text(3); },
        {kKeyWordEnter});
  stage(told, keys(" "));
  stage(not_ready, {kKeyWordEnter});
  stage(told, keys(" "));
  stage(not_ready, {kKeyWordEsc});
  stage([&] {
    EXPECT_FALSE(std::filesystem::exists(pdf));
    pdf_library_missing_for_test(false);
  }, keys("p"));
  stage({kKeyWordEnter});
  stage([&] { EXPECT_TRUE(std::filesystem::exists(pdf)); }, keys("r"));
  stage(keys("q"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(next_stage(), stages().size());
  pdf_library_missing_for_test(false);
  plat_prn_set_sink("");
}

TEST_F(MainMenuTest, EngineThatCannotStartEndsTheStartWithItsMessage) {
  // An engine already started refuses a second start.
  ASSERT_EQ(db_init(22, 512), 1);
  auto slots = [] {
    int n = 0;
    for (int i = 1; i < kWinSlots; ++i) n += win_slots[i] != nullptr;
    return n;
  };
  const int before = slots();
  EXPECT_EQ(run_korvil(), kExitFailure);  // a script starting Korvil sees the failure
  EXPECT_LE(slots(), before + 1);  // at most the printer's status window, kept for the next run
  db_shutdown();
  EXPECT_EQ(out_, "\nKorvil cannot start its database engine: Already initialized ..\n");
  EXPECT_EQ(ini(), "C: 0 0");
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

int free_window_slots() {
  int n = 0;
  for (int i = 1; i < kWinSlots; ++i) n += win_slots[i] == nullptr;
  return n;
}

TEST_F(MainMenuTest, WindowsThatCannotBeBuiltEndTheStartWithItsMessage) {
  // Room for the title's seven windows and some of the run's own: the
  // menus, then the utilities' four windows, then not the file line window.
  for (int room : {7, 9, 11}) {
    SCOPED_TRACE(room);
    restart();
    std::vector<Window*> taken;
    while (free_window_slots() > room) {
      Window* w = nullptr;
      ASSERT_GT(win_create(&w, 1, 1), 0);
      taken.push_back(w);
    }
    EXPECT_EQ(run_korvil(), -1);
    EXPECT_EQ(out_, "\n\nNot enough memory\n");
    EXPECT_EQ(free_window_slots(), room);  // what was built is freed again
    for (Window*& w : taken) win_destroy(&w);
  }
}

}  // namespace
}  // namespace app_test
