// Diskette images catalogued from the shell with korvil-batch are what
// thumb-through shows: the same records as the program's own cataloguing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../catalog/catalog_fixture.h"
#include "../fatdrive/fat_image.h"
#include "flows/brw.h"
#include "flows/cat_display.h"
#include "catalog/cat_scan.h"
#include "db/db_check.h"
#include "flows/cat_scan_screen.h"

namespace {

// Runs the batch cataloguer as a separate process on a generated 1.44 MB image, then browses the
// result in-process by disk and by file name with scripted keys. The fixture creates the windows
// on top of the catalogue set-up, and the window rows are copied while the browser waits for a
// key.
class ThumbBatchTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    ASSERT_EQ(cat_windows_create(), 0);
    ASSERT_EQ(cat_display_windows_create(), 0);
  }
  void TearDown() override {
    // Undoes SetUp in reverse order, with the base fixture last.
    cat_display_windows_destroy();
    cat_windows_destroy();
    CatalogTest::TearDown();
  }
};

TEST_F(ThumbBatchTest, BatchCataloguedImagesAreBrowsed) {
  SKIP_WITHOUT_FAT_TOOLS();
  const std::string img = root_ + "/games.img";
  fat_test::make_image(img, 1440, {"-n", "GAMES1"});
  fat_test::put_file(img, root_, "::/PLAY.EXE", 300);
  // --data has to name the catalogue that brw_run opens below, or the browser would not find these
  // records. Only standard output is discarded, so error messages still show.
  const std::string cmd = fat_test::quote(std::string(KORVIL_BINARY_DIR) + "/tools/korvil-batch") +
                          " --detail --tray 2 --title 'Arcade games' --data " + fat_test::quote(root_ + "/KORVIL") +
                          " " + fat_test::quote(img) + " >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  // Disk 1 in tray 2, then Esc twice: the window shows the diskette.
  std::string title_row, label_row, file_row;
  KeyScript::run({word_of('1'), kWordEnter, word_of('2'), kWordEnter, kWordEsc, kWordEsc}, [&](int n) {
    // Keys count from 0, so at wait 4 the disk and tray entries are complete and the first Esc is
    // still unread.
    if (n == 4) {
      title_row = win_row(cat_info_window, 1);
      label_row = win_row(cat_info_window, 2);
    }
  });
  EXPECT_EQ(brw_run(BRW_BY_DISK), 0);
  KeyScript::remove();
  EXPECT_NE(title_row.find("Arcade games"), std::string::npos) << title_row;
  EXPECT_NE(label_row.find("GAMES1"), std::string::npos) << label_row;

  // By file name: the file record of the image.
  KeyScript::run({word_of('p'), word_of('l'), word_of('a'), word_of('y'), '.', word_of('e'), word_of('x'),
                  word_of('e'), kWordEnter, kWordEsc, kWordEsc},
                 [&](int n) {
                   // Eight name characters and Enter are keys 0 to 8; wait 9 therefore sees the
                   // found file.
                   if (n == 9) file_row = win_row(cat_file_window, 3);
                 });
  EXPECT_EQ(brw_run(BRW_BY_FILENAME), 0);
  KeyScript::remove();
  EXPECT_NE(file_row.find("PLAY.EXE"), std::string::npos) << file_row;
  // The 300 given to put_file appears as eight digits padded with zeros.
  EXPECT_NE(file_row.find("00000300"), std::string::npos) << file_row;
  DbCheckReport report;
  EXPECT_EQ(db_check(db_base_name, &report), 0) << db_check_format(report);
}

}  // namespace
