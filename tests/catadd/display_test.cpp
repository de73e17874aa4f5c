// The diskette windows: the dotted template, the Disk Information of a
// diskette read, and the redraw of one record as a diskette or as a file,
// read from the windows' own cells.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "flows/cat_display.h"
#include "catalog/cat_scan.h"
#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "catalog/catalog_fixture.h"
#include "flows/cat_fields.h"
#include "flows/cat_scan_screen.h"
#include "terminal/headless.h"
#include "screen/scr.h"
#include "screen/win.h"

namespace {

// Copies at most sizeof - 1 characters and ends the field with a null, so a value that is too long
// is cut. f has to be an array member of cat_fields: for a pointer, sizeof would give the size of
// the pointer.
#define SET(f, v) std::snprintf(cat_fields.f, sizeof cat_fields.f, "%s", v)

// Columns count from the window's own left edge, frame and shadow included. When the row ends
// early substr returns fewer cells, so the comparison fails instead of reading past the end.
std::string cells(const Window* w, int row, int col, int count) {
  return CatalogTest::win_row(w, row).substr(static_cast<size_t>(col), static_cast<size_t>(count));
}

// The windows, cat_fields, today_date and cat_file_display are globals shared with the drawing
// code, so the fixture sets up the screen and windows before each test and puts the display mode
// back after it.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset();
    ASSERT_EQ(scr_init(), 3);
    ASSERT_EQ(cat_windows_create(), 0);
    ASSERT_EQ(cat_display_windows_create(), 0);
    // A fixed date lets the tests compare the date cells literally.
    std::snprintf(today_date, sizeof today_date, "%s", "12/22/26");
    cat_file_display = 0;
  }
  void TearDown() override {
    cat_display_windows_destroy();
    cat_windows_destroy();
    cat_file_display = 0;
  }

  // Clears the fields first, so a test has to set comment2, or replace a value given here, after
  // this call.
  static void fill_disk(const char* title, const char* comment) {
    cat_clear_fields();
    SET(diskno, "123");
    SET(disktray, "45");
    SET(disktitle, title);
    SET(volumeid, "WORK.DSK");
    SET(datemo, "01");
    SET(dateda, "03");
    SET(dateyr, "91");
    SET(used, "1234567");
    SET(avail, "89");
    // Differs from today_date, so a test can tell whether the cataloguing date was replaced.
    SET(labeldate, "11/30/26");
    SET(no_files, "17");
    SET(no_dir, "3");
    SET(disk_cat, "Utilities");
    SET(disk_sub, "Editors");
    SET(comment1, comment);
  }
};

// The fields are filled beforehand, since otherwise the checks for empty ones would pass without
// the template clearing anything.
TEST_F(DisplayTest, TemplateEmptiesTheFieldsAndShowsTheDots) {
  fill_disk("Title", "Comment");
  cat_show_disk_template();
  EXPECT_EQ(cat_fields.diskno[0], '\0');
  EXPECT_EQ(cat_fields.comment1[0], '\0');
  const Window* w = cat_info_window;
  EXPECT_EQ(cells(w, 1, 2, 4), "#...");
  EXPECT_EQ(cells(w, 1, 54, 8), "Tray:...");
  EXPECT_EQ(cells(w, 2, 2, 50), "Volume Label:............       Created on../../..");
  EXPECT_EQ(cells(w, 5, 39, 23), "Subject:...............");
  EXPECT_EQ(cells(w, 6, 5, 55), std::string(55, '.'));
}

TEST_F(DisplayTest, DiskInformationShowsTheDisketteAndDatesTheCataloguing) {
  fill_disk("Games", "Keep dry");
  cat_show_disk_info();
  EXPECT_STREQ(cat_fields.labeldate, "12/22/26");
  const Window* w = cat_info_window;
  EXPECT_EQ(cells(w, 1, 2, 4), "#123");
  EXPECT_EQ(cells(w, 1, 30, 5), "Games");  // centred on column 32
  EXPECT_EQ(cells(w, 1, 54, 8), "Tray: 45");
  EXPECT_EQ(cells(w, 2, 2, 50), "Volume Label:WORK.DSK          Created on 01/03/91");
  // The date here is today's 12/22/26 and not the 11/30/26 from fill_disk, so the field is updated
  // before the row is drawn.
  EXPECT_EQ(cells(w, 3, 4, 59), "Bytes used:  1234567     Free:       89      Date: 12/22/26");
  EXPECT_EQ(cells(w, 4, 9, 47), "Files: 17                    Sub-directories: 3");
  EXPECT_EQ(cells(w, 5, 6, 57), "Category: Utilities              Subject: Editors        ");
  EXPECT_EQ(cells(w, 6, 28, 8), "Keep dry");
}

// A record redrawn over a longer one leaves nothing of the old one.
TEST_F(DisplayTest, EntryLineRedrawsADisketteOverThePreviousOne) {
  // The first record is the longer one in title, comment, number and byte count. Its title of 28
  // characters, centred on column 32, covers columns 18 to 45, all inside the 44 cells compared
  // below.
  fill_disk("A rather long diskette title", "A long comment for the label of it");
  SET(comment2, "first file comment");
  cat_show_entry_line();
  fill_disk("Short", "Tiny");
  SET(diskno, "7");
  SET(used, "5");
  SET(volumeid, "NO LABEL");
  SET(datemo, "");
  SET(dateda, "");
  SET(dateyr, "");
  SET(comment2, "x");
  cat_show_entry_line();
  const Window* w = cat_info_window;
  // The one digit is centred in the three places that held 123, so blanks have to overwrite the 1
  // and the 3.
  EXPECT_EQ(cells(w, 1, 3, 5), " 7   ");
  EXPECT_EQ(cells(w, 1, 7, 44), std::string(23, ' ') + "Short" + std::string(16, ' '));
  EXPECT_EQ(cells(w, 2, 16, 12), "NO LABEL    ");
  // The slashes are drawn even when the three date parts are empty, and the blanks after them wipe
  // out the rest of 01/03/91.
  EXPECT_EQ(cells(w, 2, 44, 8), "//      ");
  EXPECT_EQ(cells(w, 3, 16, 10), "5         ");
  // Four characters centred on column 32 start at column 30, which is 28 cells after column 2.
  EXPECT_EQ(cells(w, 6, 2, 62), std::string(28, ' ') + "Tiny" + std::string(30, ' '));
  EXPECT_EQ(cells(cat_comment_window, 1, 1, 20), " x                  ");
}

// The form and the Disk Information window keep their frames whole whatever
// they show: the shadow lies in column 0 and the last row, the frame (double
// top and bottom, single sides) inside it, and the widest values and the
// form's date stay within.
TEST_F(DisplayTest, FramesStayWholeWithTheShadowLeftAndBelow) {
  const std::string long_title(30, 'T'), long_comment(55, 'C');
  struct Case {
    const char* what;
    // Points to the global window pointer, which is read only when the case runs.
    Window* const* window;
    void (*fill)(const std::string& title, const std::string& comment);
  };
  // The lambdas capture nothing, so they convert to plain function pointers; they can call
  // fill_disk because it is static. The last three cases draw on the same window one after
  // another, so each also has to keep the frame whole over what the previous one left.
  const Case cases[] = {
      {"the form with today's date", &cat_form_window,
       [](const std::string&, const std::string&) { cat_form_show_date(); }},
      {"the dotted template", &cat_info_window, [](const std::string&, const std::string&) { cat_show_disk_template(); }},
      {"a diskette read", &cat_info_window,
       [](const std::string& t, const std::string& c) {
         fill_disk(t.c_str(), c.c_str());
         SET(disk_cat, "CCCCCCCCCCCCCCC");
         SET(disk_sub, "SSSSSSSSSSSSSSS");
         cat_show_disk_info();
       }},
      {"a record redrawn", &cat_info_window,
       [](const std::string& t, const std::string& c) {
         fill_disk(t.c_str(), c.c_str());
         SET(disktray, "999");
         cat_show_entry_line();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fill(long_title, long_comment);
    const Window* w = *c.window;
    // The last row belongs to the shadow, so the bottom of the frame is one row above it, at rows
    // - 2.
    const int right = w->cols - 1, bottom = w->rows - 2;
    EXPECT_EQ(cells(w, 0, 1, 1), "\xD5");
    EXPECT_EQ(cells(w, 0, right, 1), "\xB8");
    EXPECT_EQ(cells(w, bottom, 1, 1), "\xD4");
    EXPECT_EQ(cells(w, bottom, right, 1), "\xBE");
    for (int r = 1; r < bottom; ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(cells(w, r, 0, 2), " \xB3");
      EXPECT_EQ(cells(w, r, right, 1), "\xB3");
    }
    EXPECT_EQ(cells(w, w->rows - 1, 0, w->cols - 1), std::string(static_cast<size_t>(w->cols - 1), ' '));
  }
  // The date of cataloguing stays in column 27, right after its label.
  EXPECT_EQ(cells(cat_form_window, 5, 1, 34), "\xB3" "Date of this cataloging: 12/22/26");
}

TEST_F(DisplayTest, EntryLineShowsAFileOnTheFileLine) {
  // Selects the file line; with 0, as SetUp leaves it, cat_show_entry_line redraws the diskette.
  cat_file_display = 1;
  cat_clear_fields();
  SET(diskno, "12");
  SET(disktray, "3");
  SET(type, "File");
  SET(filename, "README.TXT");
  SET(size, "00000042");
  SET(date, "01/03/91");
  SET(time, "00:30 pm");
  SET(read, "*");
  SET(archive, "*");
  SET(comment2, "Read me first");
  cat_show_entry_line();
  const Window* w = cat_file_window;
  EXPECT_EQ(cells(w, 0, 9, 13), "\xB5 Disk# 12  \xC6");
  EXPECT_EQ(cells(w, 0, 38, 1), "3");
  EXPECT_EQ(cells(w, 0, 57, 4), "File");
  // A field holding * shows as YES and an empty one as NO: read and archive were set above, while
  // hidden and system are still empty from cat_clear_fields.
  EXPECT_EQ(cells(w, 3, 4, 70),
            "README.TXT    00000042  01/03/91   00:30 pm   YES    NO     NO     YES");
  EXPECT_EQ(cells(cat_comment_window, 1, 2, 13), "Read me first");
  EXPECT_EQ(cells(cat_info_window, 1, 2, 10), std::string(10, ' ')) << "the Disk Information is left alone";
}

}  // namespace
