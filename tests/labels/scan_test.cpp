// Diskette labels made from the drive, as the cataloguing flow prints them:
// the heading from the field buffers, the contents from a fresh listing of
// fb_path sorted by name, the row limits with their notices, the stock's
// length, and Esc between rows.
#include <algorithm>
#include <filesystem>
#include <string>

#include "catalog/fb_dir.h"
#include "labels/label_fixture.h"
#include "flows/cat_fields.h"
#include "platform/dos_path.h"
#include "terminal/headless.h"
#include "terminal/scancodes.h"

namespace label_test {
namespace {

class ScanTest : public LabelTest {
 protected:
  void SetUp() override {
    LabelTest::SetUp();
    std::filesystem::create_directory(host("FLOPPY"));
    ASSERT_EQ(dos_map_drive('A', host("FLOPPY")), 0);
    std::snprintf(fb_path, sizeof fb_path, "A:\\*.*");
    stand_on("1", "1");  // the heading's values, as the form left them
  }
  void TearDown() override {
    fb_free_list();
    LabelTest::TearDown();
  }
  // count files FILE01.DAT ... on the diskette.
  void fill_floppy(int count) {
    for (int i = 1; i <= count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "FLOPPY/FILE%02d.DAT", i);
      write_file(name, 10);
    }
  }
  static std::string print(int type) {
    const int r = type == 1 ? lbl_print_35_scan(cat_fields) : lbl_print_525_scan(cat_fields);
    EXPECT_EQ(r, 0);
    return take_bytes();
  }
};

// A small diskette: files with and without extension, a directory and a
// hidden directory, which shows as a name with a dot and no mark.
TEST_F(ScanTest, LabelsFromTheDriveMatchTheirExpectedBytes) {
  write_file("FLOPPY/README.TXT", 10);
  write_file("FLOPPY/GAME.EXE", 10);
  write_file("FLOPPY/NOTES", 10);
  std::filesystem::create_directory(host("FLOPPY/SAVES"));
  std::filesystem::create_directory(host("FLOPPY/.HIDDEN"));
  for (int type : {1, 2}) {
    for (int printer : {0, 2}) {
      prn_select(printer, type);
      expect_golden("scan_type" + std::to_string(type) + "_printer" + std::to_string(printer), print(type));
    }
  }
}

TEST_F(ScanTest, TheContentsStopAtTheLabelsRowsWithTheNotice) {
  fill_floppy(70);
  struct Case {
    int type;
    int printer;
    int rows;
    const char* notice;
    int lines;  // the stock's length
  };
  const Case cases[] = {
      {1, 0, 22, "  * *  Contents Exceeds Label Length  * *", 35},
      {1, 2, 9, "  * * Contents Exceeds Label Length * *", 18},
      {2, 1, 7, "                    * *  Contents Exceeds Label Length  * *", 17},
      {2, 2, 3, "                    * * Contents Exceeds Label Length * *", 9},
      {2, 3, 3, "                    * * Contents Exceeds Label Length * *", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " printer " + std::to_string(c.printer));
    prn_select(c.printer, c.type);
    prn_line_no = 55;
    const std::string b = print(c.type);
    const std::vector<std::string> lines = text_lines(b);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.notice), lines.end());
    const int cells = c.type == 1 ? 3 : 5;
    char last[32], next[32];
    std::snprintf(last, sizeof last, "FILE%02d.DAT", c.rows * cells);
    std::snprintf(next, sizeof next, "FILE%02d.DAT", c.rows * cells + 1);
    EXPECT_NE(b.find(last), std::string::npos) << last;
    EXPECT_EQ(b.find(next), std::string::npos) << next;
    EXPECT_EQ(line_count(b), c.lines);
    EXPECT_EQ(b.find('\f'), std::string::npos);
  }
}

TEST_F(ScanTest, AFewNamesFillTheLabelToItsLength) {
  fill_floppy(4);
  struct Case {
    int type;
    int printer;
    int lines;
  };
  const Case cases[] = {{1, 1, 35}, {1, 3, 18}, {2, 0, 17}, {2, 2, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " printer " + std::to_string(c.printer));
    prn_select(c.printer, c.type);
    const std::string b = print(c.type);
    EXPECT_EQ(line_count(b), c.lines);
    EXPECT_EQ(b.find("Contents Exceeds"), std::string::npos);
  }
}

TEST_F(ScanTest, EscBetweenRowsEndsTheLabel) {
  fill_floppy(12);
  prn_select(0, 1);
  headless_push_key(pc_key_word_for_char('\x1b'));
  lbl_print_35_scan(cat_fields);
  const std::string b = take_bytes();
  EXPECT_NE(b.find(std::string("-Aborted by user-\0\f", 19)), std::string::npos);
  EXPECT_EQ(b.find("FILE01.DAT"), std::string::npos);
  EXPECT_EQ(b.find("CONTENTS"), b.rfind("CONTENTS"));
}

}  // namespace
}  // namespace label_test
