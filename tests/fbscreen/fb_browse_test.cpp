// The browser's screen: the sort menu, the listing with its colours and
// summary, paging, directories, sort orders, the help window, leaving.
#include <cstdio>
#include <string>
#include <vector>

#include "fb_fixture.h"

namespace fb_test {
namespace {

// Drives fb_browse() on a headless screen over temporary directory trees; the path-building test
// instead calls fb_enter_directory() directly. A test queues its stages before it calls browse().
// When the browser wants a key and none is waiting, the next stage checks the screen as it stands
// and hands over more keys, usually a sort letter first and Esc last. browse() then compares the
// stages used with those queued, so a key wait that never came fails the test. The stage list and
// its index are shared state, and tests with several runs reset both before each new script.
class FbBrowse : public FbScreenTest {};

TEST_F(FbBrowse, ListingLayoutColoursAndSummary) {
  dir("a/SUB");
  file("a/SUB/PROG.EXE", std::string(1234, 'p'), dos_pack_date(1999, 12, 31), dos_pack_time(13, 5, 0));
  file("a/SUB/NOTE.TXT", "abc");
  dir("a/SUB/INNER");
  set_path("A:\\SUB\\*.*");
  stage(
      [] {
        // The menu, 20 columns at (45, 9): a shadow on the left and below,
        // the items as they are from column 47, hot letters white on blue.
        const char* const menu[] = {
            "\xB4 Sort Selection \xC3\xBF",
            "\xDB\xB3" "by Filename      \xB3",
            "\xDB\xB3" "by File Extension\xB3",
            "\xDB\xB3" "by File Size     \xB3",
            "\xDB\xB3" "by File Date     \xB3",
            "\xDB\xB3" "by File Time     \xB3",
            "\xDB\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
            "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB",
        };
        for (int r = 0; r < 8; ++r) {
          const int col = r == 0 ? 46 : 45;  // the shadow's top corner is transparent
          EXPECT_EQ(text_like(col, 9 + r, menu[r]), menu[r]) << headless_screen_dump();
        }
        EXPECT_NE(text(65, 10, 1), "\xB3") << "nothing beyond the menu's 20 columns";
        for (int r = 1; r < 5; ++r) {
          SCOPED_TRACE(r);
          EXPECT_EQ(app_test::attr_at(55, 10 + r), 15 + 16 * 1) << "hot letter E, S, D, T";
          EXPECT_EQ(app_test::attr_at(54, 10 + r), 11 + 16 * 1);
        }
      },
      keys("f"));
  stage(
      [] {
        // Title and help line in the frame.
        const std::string title = "\xDA\xB4 A:\\SUB\\*.* \xB3 Sorted by Filename\xC3\xC4";
        EXPECT_EQ(text_like(kListLeft + 1, kListTop, title), title);
        EXPECT_NE(headless_row_text(kListTop + 13).find("\xB4 <ALT-H> = HELP \xB3 <ALT-S> = Select Sort \xC3"),
                  std::string::npos);
        // ".", "..", INNER, NOTE.TXT, PROG.EXE, a blank row, the summary
        // (the base name of "." is empty, that of ".." is ".").
        EXPECT_EQ(shown_names(), (std::vector<std::string>{".", "INNER", "NOTE", "PROG", "2 FILES,"}));
        const std::string prog = " PROG     EXE      1234  31 DEC 1999    1:05  PM  ";
        EXPECT_EQ(text_like(kClientCol, kClientRow + 4, prog), prog);
        const std::string inner = " INNER            <DIR> ";
        EXPECT_EQ(text_like(kClientCol, kClientRow + 2, inner), inner);
        const std::string summary = " 2 FILES, 1237 TOTAL BYTES, 3 SUB-DIRECTORIES.  ";
        EXPECT_EQ(text_like(kClientCol, kClientRow + 6, summary), summary);
        // Colours on white by kind; the bar white on cyan on the first entry.
        EXPECT_EQ(bar_row(), 0);
        EXPECT_EQ(app_test::attr_at(kClientCol + 3, kClientRow + 1), 2 + 16 * 15);  // <PARENT> green
        EXPECT_EQ(app_test::attr_at(kClientCol + 3, kClientRow + 2), 4 + 16 * 15);  // <DIR> red
        EXPECT_EQ(app_test::attr_at(kClientCol + 3, kClientRow + 3), 0 + 16 * 15);  // a file black
        EXPECT_EQ(text(kClientCol + 14, kClientRow, 10), " <PARENT> ");  // under the bar
        EXPECT_EQ(app_test::attr_at(kClientCol + 49, kClientRow), kBarAttr);
        EXPECT_EQ(app_test::attr_at(kClientCol + 50, kClientRow), 0 + 16 * 15);
      },
      {kEsc});
  EXPECT_EQ(browse(), 0);
  EXPECT_EQ(fb_entry_count, 0);
  EXPECT_STREQ(fb_path, "A:\\SUB\\*.*");
}

// Thirty files F00 .. F29: a pad of 34 rows, so the view can start at row
// 22 at most (twelve client rows).
TEST_F(FbBrowse, PagingKeys) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    const char* bar;  // the selected entry
    int top;          // the view's first row
    int beeps;        // error tune 2, click 1
  };
  const Case cases[] = {
      {"down within the page", repeat(kDown, 11), "F11", 0, 0},
      {"down from row 12 turns the page", repeat(kDown, 12), "F12", 12, 0},
      {"up from row 1 of page 2", repeat(kDown, 12) + std::vector<int>{kUp}, "F11", 0, 0},
      {"up on the first entry", {kUp}, "F00", 0, 2},
      {"page down twice stops at the last full view", {kPgDn, kPgDn}, "F22", 22, 0},
      {"page down with fewer than 8 entries left", {kPgDn, kPgDn, kDown, kPgDn}, "F23", 22, 2},
      {"page up on page 0 clicks", {kPgUp}, "F00", 0, 1},
      {"page up", {kPgDn, kDown, kPgUp}, "F00", 0, 0},
      {"end shows the last entries and the summary", {kEnd}, "F22", 22, 0},
      {"end with 12 entries or fewer left", repeat(kDown, 18) + std::vector<int>{kEnd}, "F18", 12, 2},
      {"home", {kEnd, kDown, kHome}, "F00", 0, 0},
      {"down on the last entry", std::vector<int>{kEnd} + repeat(kDown, 8), "F29", 22, 2},
      {"up through a page boundary after end", std::vector<int>{kEnd, kUp}, "F21", 10, 0},
      {"any other key", keys("q"), "F00", 0, 2},
  };
  for (int i = 0; i < 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a/F%02d", i);
    file(name);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app_test::stages().clear();
    app_test::next_stage() = 0;
    int beeps = 0;
    stage(keys("f"));
    // The beep count is read once the listing is up and before the case's keys are typed, so
    // sounds from the menu or from earlier cases do not enter the difference.
    stage([&beeps] { beeps = headless_beeps(); }, c.keys);
    stage(
        [&] {
          EXPECT_EQ(bar_name(), c.bar) << headless_screen_dump();
          // The pad exists just while the listing is open, and the fixture's TearDown expects a
          // null pointer afterwards. The view row therefore has to be read inside a stage and not
          // after browse().
          EXPECT_EQ(fb_list_pad->view_row, c.top);
          char first[16];
          std::snprintf(first, sizeof first, "F%02d", c.top);
          EXPECT_EQ(name_on_row(0), first);
          EXPECT_EQ(headless_beeps() - beeps, c.beeps);
        },
        {kEsc});
    EXPECT_EQ(browse(), 0);
  }
}

TEST_F(FbBrowse, EachSortOrderAndReSorting) {
  // Every key orders these three differently.
  file("a/B.TXT", std::string(300, 'b'), dos_pack_date(2001, 1, 1), dos_pack_time(10, 0, 0));
  file("a/A.DOC", std::string(100, 'a'), dos_pack_date(2003, 1, 1), dos_pack_time(9, 0, 0));
  file("a/C.BAT", std::string(200, 'c'), dos_pack_date(2002, 1, 1), dos_pack_time(23, 0, 0));
  struct Case {
    const char* key;
    const char* title;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"f", "Filename", {"A", "B", "C"}}, {"e", "Extension", {"C", "A", "B"}}, {"s", "Size", {"A", "C", "B"}},
      {"d", "Date", {"B", "C", "A"}},     {"t", "Time", {"A", "B", "C"}},
  };
  auto check = [](const Case& c) {
    // The returned check holds a reference to the table entry, so the table must outlive the
    // browse() call that runs the stage.
    return [&c] {
      std::vector<std::string> names = shown_names();
      // The shown names also contain the summary row, "3 FILES,", as a fourth item. It is cut off
      // to leave the three entries. By extension, for example, BAT, DOC, TXT gives C, A, B.
      names.resize(3);
      EXPECT_EQ(names, c.order) << c.title;
      EXPECT_NE(headless_row_text(kListTop).find(std::string("Sorted by ") + c.title), std::string::npos) << c.title;
      EXPECT_EQ(bar_row(), 0);
    };
  };
  for (const Case& c : cases) {
    app_test::stages().clear();
    app_test::next_stage() = 0;
    stage(keys(c.key));
    stage(check(c), {kEsc});
    EXPECT_EQ(browse(), 0);
  }
  // Alt-S from a listing: the new order, from the top again.
  app_test::stages().clear();
  app_test::next_stage() = 0;
  stage(keys("f"));
  // The two Down keys move the bar off the first row, so the bar check in the next listing proves
  // that sorting again sets it back to the top.
  stage(check(cases[0]), {kDown, kDown, kAltS});
  stage(keys("d"));
  stage(check(cases[3]), {kAltS});
  stage(keys("s"));
  stage(check(cases[2]), {kEsc});
  EXPECT_EQ(browse(), 0);
}

TEST_F(FbBrowse, EnteringADirectoryAndGoingBackKeepsTheMask) {
  // The mask "??.*" lists ".", ".." and names of one or two characters.
  dir("a/S");
  file("a/AB.TXT");
  file("a/LONGER.TXT");
  file("a/S/C.EXE");
  file("a/S/DDD.EXE");
  set_path("A:\\S\\??.*");
  stage(keys("f"));
  // DDD.EXE has three characters and is filtered out by the mask, so C.EXE is the one file
  // counted. Down then puts the bar on "..", and Enter must lead to the parent with the mask still
  // in the path.
  stage([] { EXPECT_EQ(shown_names(), (std::vector<std::string>{".", "C", "1 FILES,"})); },
        {kDown, kEnter});
  stage(
      [] {
        EXPECT_STREQ(fb_path, "A:\\??.*");
        EXPECT_EQ(shown_names(), (std::vector<std::string>{"AB", "S", "1 FILES,"}));
      },
      {kDown, kEnter});
  stage([] { EXPECT_STREQ(fb_path, "A:\\S\\??.*"); }, {kEnter});  // Enter on "."
  stage(
      [] {
        EXPECT_STREQ(fb_path, "A:\\??.*");
        EXPECT_EQ(bar_name(), "AB");
      },
      {kEnter});
  stage([] { EXPECT_EQ(message().substr(1, 50), "Selected item NOT a SUB-DIRECTORY .. Press any key"); }, {' '});
  // The key that answers the message must also wipe it: one blank, 78 blanks and one more make up
  // the full row of 80 columns.
  stage([] { EXPECT_EQ(message(), " " + std::string(78, ' ') + " "); }, {kEsc});
  EXPECT_EQ(browse(), 0);
}

TEST_F(FbBrowse, NewPathAfterEnteringADirectory) {
  dir("a/SUB/DEEP");
  // The current directory of A: decides what "A:*.TXT" means. With \SUB current, entering DEEP
  // gives A:\SUB\DEEP and ".." gives the root. The other paths are absolute and do not depend on
  // it.
  ASSERT_EQ(dos_chdir("A:\\SUB"), 0);
  struct Case {
    const char* path;
    const char* entry;
    const char* expected;
  };
  const Case cases[] = {
      {"A:\\SUB\\*.EXE", "..", "A:\\*.EXE"},
      {"A:\\SUB\\*.EXE", ".", "A:\\*.EXE"},
      {"A:\\*.EXE", "SUB", "A:\\SUB\\*.EXE"},
      {"A:\\SUB\\DEEP\\", "..", "A:\\SUB\\*.*"},
      {"A:\\SUB\\DEEP\\X", "..", "A:\\SUB\\X.*"},
      {"A:\\", "..", "A:\\*.*"},
      // A relative path starts from the drive's current directory.
      {"A:*.TXT", "DEEP", "A:\\SUB\\DEEP\\*.TXT"},
      {"A:*.TXT", "..", "A:\\*.TXT"},
  };
  for (const Case& c : cases) {
    set_path(c.path);
    DirEntry e{};
    e.attrib = kDosAttrDirectory;
    std::snprintf(e.name, sizeof e.name, "%s", c.entry);
    EXPECT_EQ(fb_enter_directory(&e), 0) << c.path;
    EXPECT_STREQ(fb_path, c.expected) << c.path << " + " << c.entry;
  }
  // A path that would not fit fb_path is refused and fb_path kept.
  std::string deep = "A:";
  while (deep.size() + 9 + 4 < kFbPathSize - 1) deep += "\\ABCDEFGH";
  deep += "\\*.*";
  set_path(deep);
  DirEntry e{};
  e.attrib = kDosAttrDirectory;
  std::snprintf(e.name, sizeof e.name, "%s", "LONGNAME.EXT");
  EXPECT_EQ(fb_enter_directory(&e), -1);
  EXPECT_EQ(std::string(fb_path), deep);
}

TEST_F(FbBrowse, HelpWindow) {
  file("a/ONE.TXT");
  stage(keys("f"));
  std::string before;
  // The listing is saved before the help opens and compared after it closes, which shows that the
  // window gives back what it covered.
  stage([&before] { before = headless_screen_dump(); }, {kAltH});
  stage(
      [] {
        // 55 x 18 centred at row 3: columns 12..66.
        EXPECT_EQ(text(12, 3, 3), "\xDA\xC4\xC4");
        EXPECT_NE(headless_row_text(3).find("\xB4 HELP \xC3"), std::string::npos);
        // Each pair is a screen row, written as text and converted below, and the beginning of the
        // line expected there from column 15 on.
        const char* const lines[][2] = {
            {"6", "<F1>    Will DELETE selected item"},
            {"9", "<ENTER> Will change to selected <DIR>"},
            {"12", "<F10>   Execute (Run) Selected Program"},
            {"15", "<\x18>/<\x19>       Cursor Bar UP/DN"},
            {"18", "<END>         Last Page"},
        };
        for (const auto& l : lines) EXPECT_EQ(text_like(15, std::stoi(l[0]), l[1]), l[1]);
        EXPECT_NE(headless_row_text(10).find("------ Other Functions ------"), std::string::npos);
      },
      {' '});
  stage([&before] { EXPECT_EQ(headless_screen_dump(), before); }, {kEsc});
  EXPECT_EQ(browse(), 0);
}

TEST_F(FbBrowse, NothingFoundAndNoMemory) {
  // An empty directory: the message, a key, and the browser is left.
  set_path("A:\\*.*");
  stage(keys("f"));
  // No Esc follows, because the key that answers the message already ends the browser. This counts
  // as a normal end with result 0, unlike the two memory failures below.
  stage([] { EXPECT_EQ(message().substr(1, 54), "No file(s) or sub-directory(s) found.... Press any key"); }, {' '});
  EXPECT_EQ(browse(), 0);

  // No pad slot left: the memory message, and -1.
  file("a/ONE.TXT");
  // Each of these small pads must be created successfully, so that the shortage is met inside the
  // browser and not in the preparation.
  std::vector<Pad*> pads(kPadSlots - 1, nullptr);
  for (Pad*& p : pads) ASSERT_GT(pad_create(&p, 1, 1), 0);
  app_test::stages().clear();
  app_test::next_stage() = 0;
  stage(keys("f"));
  stage([] { EXPECT_EQ(message().substr(1, 57), "Cannot allocate more memory ... Press any key to continue"); },
        {' '});
  EXPECT_EQ(browse(), -1);
  EXPECT_EQ(fb_entry_count, 0);
  // The pads are given back first, so that the next failure comes from the window table alone.
  for (Pad*& p : pads) pad_free(&p);

  // No window slot left for the sort menu.
  std::vector<Window*> wins;
  // Creates windows until one is refused; the refused one is not stored. The browser then fails at
  // its first window, so the script has no sort letter and begins with the message.
  for (Window* w = nullptr; win_create(&w, 1, 1) > 0;) wins.push_back(w);
  app_test::stages().clear();
  app_test::next_stage() = 0;
  stage([] { EXPECT_EQ(message().substr(1, 31), "Out of memory ... Press any key"); }, {' '});
  EXPECT_EQ(browse(), -1);
  for (Window*& w : wins) win_destroy(&w);
}

}  // namespace
}  // namespace fb_test
