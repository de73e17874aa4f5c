// The mode line and the two status lines on the desktop's borders.
#include <cstring>
#include <string>

#include "app/config.h"
#include "app/status.h"
#include "app_fixture.h"
#include "flows/cat_mode.h"

namespace app_test {
namespace {

using StatusTest = AppFixture;

TEST_F(StatusTest, ModeLineCutsAndPadsTheNameAndZeroFillsTheCount) {
  struct Case {
    const char* base;
    int32_t count;
    const char* mode;
    const char* row;  // the first 76 characters of screen row 0
  };
  const Case cases[] = {
      {"C:\\korvil", 123, "ADD",
       "Current mode=  ADD\xB3" "C:\\korvil                = OPENED\xB3" "0000123 records in database"},
      {"C:\\A_VERY_LONG_DIRECTORY_NAME\\korvil", 0, "THUMB",
       "Current mode=THUMB\xB3" "C:\\A_VERY_LONG_DIRECTORY = OPENED\xB3" "0000000 records in database"},
  };
  stage([&cases] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.base);
      std::snprintf(db_base_name, sizeof db_base_name, "%s", c.base);
      EXPECT_EQ(cat_show_mode(c.count, c.mode), c.count);
      EXPECT_EQ(row_text(0).substr(0, std::strlen(c.row)), c.row);
      EXPECT_EQ(attr_at(0, 0), 0xB0);   // black on light cyan
      EXPECT_EQ(attr_at(40, 0), 0xB0);
    }
    // The printer line removes the mode line again.
    app_status_printer();
    EXPECT_EQ(row_text(0), std::string(80, ' '));
    EXPECT_EQ(attr_at(0, 0), 0xBB);
  }, keys("q"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(next_stage(), stages().size());
}

TEST_F(StatusTest, DataPathLineShowsAtMostFortySevenCharactersAndTheDate) {
  stage([] {
    const std::string path = "C:\\" + std::string(60, 'P');
    std::snprintf(data_path, sizeof data_path, "%s", path.c_str());
    headless_set_date(2027, 3, 4);
    app_status_path();
    EXPECT_STREQ(today_date, "03/04/27");
    const std::string row = row_text(21);
    // The path's first 47 characters are written; the date, written after,
    // covers the columns from 67 on.
    EXPECT_EQ(row.substr(1, 23), "\xB4 Current Data path is ");
    EXPECT_EQ(row.substr(24, 43), path.substr(0, 43));
    EXPECT_EQ(row.substr(67, 12), "\xB4 03/04/27 \xC3");
    EXPECT_EQ(attr_at(30, 21), 0xF0);

    std::snprintf(data_path, sizeof data_path, "%s", "D:\\CAT");
    app_status_path();
    const std::string short_row = row_text(21);
    EXPECT_EQ(short_row.substr(1, 32), "\xB4 Current Data path is D:\\CAT \xC3\xC4");
  }, keys("q"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(next_stage(), stages().size());
}

}  // namespace
}  // namespace app_test
