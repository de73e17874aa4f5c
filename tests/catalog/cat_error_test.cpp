/*
 * Checks how catalogue errors and record counts reach the screen. The error box takes its code
 * from the global db_errno and waits for a key, so the tests queue the key beforehand and read the
 * screen in the KeyScript callback, while the box is still up. Counting walks an open index, turns
 * a spinner on row 23 and returns the number as text; a failed read is simulated by swapping the
 * file operations under the engine. The count then goes into record_count and the mode line.
 */
#include <cstring>

#include "catalog/cat_error.h"
#include "catalog_fixture.h"
#include "testsupport/fake_file_ops.h"
#include "screen/text.h"

namespace {

using CatErrorTest = CatalogTest;

TEST_F(CatErrorTest, ErrorBoxShowsTheTextOfTheCodeCentredAndWaits) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {0, "Unknown Error.. "},
      {14, "NO marked record .."},
      {kDbErrCount, "Unknown internal error .."},
      {kDbErrDiskFull, "Disk full ..Nothing was stored"},
      {8, "Use of UNKNOWN index name or File is Empty .."},
      {-1, "Unknown internal error .."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::string rows[3];
    // The beep counter runs on across the cases, so each one compares with the value at its own
    // start.
    const int beeps = headless_beeps();
    KeyScript::run({word_of('z')}, [&](int) {
      for (int r = 0; r < 3; ++r) rows[r] = row(4 + r);
    });
    db_errno = c.code;
    cat_error_box();
    EXPECT_TRUE(KeyScript::done());
    EXPECT_EQ(headless_beeps(), beeps + 2);
    // Box at column 10, 50 wide; texts centred across it.
    const std::string title = "\xB4 ERROR ERROR \xC3";
    const std::string press = "\xB4 Press any key \xC3";
    const size_t len = std::strlen(c.text);
    // The title is 15 characters with its frame ends, so it starts at 10 + (50 - 15) / 2 = 27.
    // Trailing blanks in a message count towards its length too.
    EXPECT_EQ(rows[0].substr(10 + (50 - title.size()) / 2, title.size()), title);
    EXPECT_EQ(rows[1].substr(10 + (50 - len) / 2, len), c.text);
    EXPECT_EQ(rows[2].substr(10 + (50 - press.size()) / 2, press.size()), press);
    // White on red inside the frame.
    EXPECT_EQ(headless_cell(12, 5) >> 8, scr_attr(clr_white, clr_red));
    // Gone afterwards.
    EXPECT_EQ(win_depth, 0);
  }
}

// EXPECT_EXIT runs the call in a child process, so the exit does not end the test program.
TEST_F(CatErrorTest, ErrorBoxWithoutRoomForItsWindowEndsTheProgram) {
  fill_window_slots();
  db_errno = 7;
  EXPECT_EXIT(cat_error_box(), ::testing::ExitedWithCode(255), "");
}

TEST_F(CatErrorTest, CountWalksTheIndexAndTurnsTheSpinner) {
  ASSERT_EQ(cat_create(), 0);
  struct Case {
    int records;
    char last_spinner;
  };
  // The spinner turns once per record through four characters, so the fifth record shows the first
  // one again. With no records the blank between the brackets stays.
  const Case cases[] = {{0, ' '}, {1, '\\'}, {2, '|'}, {3, '/'}, {4, '-'}, {5, '\\'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    ASSERT_EQ(cat_create(), 0);  // empty again
    DbHandle* db = db_open(db_base_name);
    ASSERT_NE(db, nullptr);
    for (int i = 0; i < c.records; ++i) add(db, std::to_string(i).c_str(), "1", "H", "S");
    IndexHandle* idx = idx_lookup(db, "Idex1");
    scr_puts(76, 23, clr_white, clr_black, "[ ]");
    EXPECT_EQ(cat_count(db, idx), std::to_string(c.records));
    EXPECT_EQ(text_at(76, 23, 3), std::string("[") + c.last_spinner + "]");
    if (c.records) {
      EXPECT_EQ(headless_cell(77, 23) >> 8, scr_attr(clr_white, clr_brown));
    }
    db_close(db);
  }
}

TEST_F(CatErrorTest, CountStopsAtAnEngineErrorWithTheCountSoFar) {
  ASSERT_EQ(cat_create(), 0);
  DbHandle* db = db_open(db_base_name);
  ASSERT_NE(db, nullptr);
  constexpr int kRecords = 600;  // an index of more blocks than the pool holds
  for (int i = 0; i < kRecords; ++i) add(db, std::to_string(i).c_str(), "1", "H", "S");
  db_close(db);
  // Restarting the engine drops the blocks cached while the records were added, so the walk has to
  // read the index from the file.
  db_shutdown();
  ASSERT_EQ(db_init(22, 512), 1);
  db = db_open(db_base_name);
  ASSERT_NE(db, nullptr);
  IndexHandle* idx = idx_lookup(db, "Idex1");
  ASSERT_NE(idx, nullptr);
  FaultFileOps faults(file_ops_posix());
  faults.fail_read(3);  // a leaf further on cannot be read
  // Installed only after the catalogue is open and the index found, so that their reads do not use
  // up the count to the third, failing one.
  file_ops_set(&faults);
  std::string box;
  KeyScript::run({kWordEnter}, [&](int) {
    box = row(5);
    file_ops_set(nullptr);
  });
  const int counted = std::stoi(cat_count(db, idx));
  // Restores the real operations even if no box came up and the callback did not run, because
  // faults is a local object.
  file_ops_set(nullptr);
  EXPECT_TRUE(KeyScript::done());
  // A read the disk refused is no damage: the box tells the cause.
  EXPECT_NE(box.find("Disk read/write error .."), std::string::npos) << box;
  EXPECT_GT(counted, 0);
  EXPECT_LT(counted, kRecords);
  db_close(db);
}

TEST_F(CatErrorTest, ShowCountSetsTheRecordCountAndTheModeLine) {
  ASSERT_EQ(cat_create(), 0);
  DbHandle* db = db_open(db_base_name);
  ASSERT_NE(db, nullptr);
  for (int i = 0; i < 3; ++i) add(db, std::to_string(i).c_str(), "1", "H", "S");
  cat_show_mode(0, "ADD");
  cat_show_count(db, idx_lookup(db, "Idex1"));
  db_close(db);
  EXPECT_EQ(record_count, 3);
  EXPECT_EQ(text_at(0, 0, 19), "Current mode=  ADD\xB3");
  // The 61 cells are 24 for the name, 9 for the OPENED text, the divider and 27 for the count,
  // which is padded to seven digits.
  EXPECT_EQ(text_at(19, 0, 61), "D:\\KORVIL\\korvil         = OPENED\xB3" "0000003 records in database");
  EXPECT_EQ(headless_cell(0, 0) >> 8, scr_attr(clr_black, clr_lightcyan));

  // A long catalogue name is cut to 24 places.
  cat_set_data_path("D:\\A_RATHER\\LONG\\DATA\\PATH");
  cat_show_mode(1234, "THUMB");
  EXPECT_EQ(text_at(0, 0, 80),
            "Current mode=THUMB\xB3" "D:\\A_RATHER\\LONG\\DATA\\PA = OPENED\xB3" "0001234 records in database");
}

}  // namespace
