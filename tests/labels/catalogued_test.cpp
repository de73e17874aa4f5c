// Labels of catalogued disks: the exact bytes of each label type on a
// small-print printer and on printer 2, the stock's length on every printer,
// rows that never run past their label, the overflow notice, and the field
// buffers after a label.
#include <algorithm>
#include <cstring>

#include "labels/label_fixture.h"
#include "flows/cat_fields.h"
#include "flows/cat_open.h"
#include "flows/prn_dialogs.h"

namespace label_test {
namespace {

class CataloguedTest : public LabelTest {};

// Each label type on printers 0 and 2, for the 15-character title with
// seven files and for the summary disk with a 16-character title; mailing
// labels also for the 8-character title, whose line takes one more space.
TEST_F(CataloguedTest, LabelsOfEachTypeMatchTheirExpectedBytes) {
  for (int type = 0; type <= 2; ++type) {
    for (int printer : {0, 2}) {
      prn_select(printer, type);
      for (const char* disk : {"1", "2", "3"}) {
        if (disk[0] == '3' && type != 0) continue;
        stand_on(disk, disk[0] == '3' ? "2" : "1");
        const int r = lbl_print_catalogued(cat_handles.cat_db, cat_handles.idex1, &cat_fields);
        EXPECT_EQ(r, 0);
      }
      expect_golden("catalogued_type" + std::to_string(type) + "_printer" + std::to_string(printer), take_bytes());
    }
  }
}

TEST_F(CataloguedTest, EveryLabelHasItsStocksLengthAndNoFormFeed) {
  struct Stock {
    int type;
    int small_print_lines;
    int other_lines;
  };
  const Stock stocks[] = {{0, 6, 6}, {1, 35, 18}, {2, 17, 9}};
  // Every field as long as it can be, and five 12-character directories.
  add_disk(cat_handles.cat_db, {"999", "999", "A title of thirty characters..", "Fifteen chars..", "Fifteen chars..",
                                "12/31/99", std::string(55, 'C').c_str(), "D",
                                {"DIRECTORY.ONE/", "DIRECTORY.TWO/", "DIRECTORY.SIX/", "DIRECTORY.TEN/",
                                 "DIRECTORY.XYZ/"}});
  for (const Stock& s : stocks) {
    for (int printer = 0; printer < kPrinterCount; ++printer) {
      prn_select(printer, s.type);
      for (const char* disk : {"1", "2", "3", "999"}) {
        SCOPED_TRACE("type " + std::to_string(s.type) + " printer " + std::to_string(printer) + " disk " + disk);
        stand_on(disk, disk[0] == '3' ? "2" : disk[0] == '9' ? "999" : "1");
        // A run starts anywhere on the page: no label may reach its end.
        prn_line_no = 50;
        lbl_print_catalogued(cat_handles.cat_db, cat_handles.idex1, &cat_fields);
        const std::string b = take_bytes();
        EXPECT_EQ(line_count(b), printer < 2 ? s.small_print_lines : s.other_lines);
        EXPECT_EQ(b.find('\f'), std::string::npos);
        EXPECT_EQ(prn_line_no, 1);
        for (const std::string& l : text_lines(b)) EXPECT_LE(l.size(), 80u) << l;
      }
    }
  }
}

TEST_F(CataloguedTest, AFullDiskStopsWithTheOverflowNotice) {
  struct Case {
    int type;
    int printer;
    const char* notice;
    const char* last_name;  // the last name printed
  };
  const Case cases[] = {
      {1, 0, "  * *  Contents Exceeds Label Length  * *", "FILE66.DAT"},
      {1, 2, "  * * Contents Exceeds Label Length * *", "FILE27.DAT"},
      {2, 1, "                   * *  Contents Exceeds Label Length  * *", "FILE35.DAT"},
      {2, 3, "                   * * Contents Exceeds Label Length * *", "FILE15.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    prn_select(c.printer, c.type);
    stand_on("3", "2");
    lbl_print_catalogued(cat_handles.cat_db, cat_handles.idex1, &cat_fields);
    const std::string b = take_bytes();
    const std::string notice = std::string(c.notice) + '\0';
    ASSERT_NE(b.find(notice), std::string::npos);
    const std::vector<std::string> lines = text_lines(b);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.notice), lines.end()) << "the notice has a line of its own";
    const size_t last = b.find(c.last_name);
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(last, b.find(notice));
    char next[24];
    std::snprintf(next, sizeof next, "FILE%02d.DAT", std::atoi(c.last_name + 4) + 1);
    EXPECT_EQ(b.find(next), std::string::npos) << next << " is past the label's end";
  }
}

// A directory of twelve characters with its mark is cut to its column.
TEST_F(CataloguedTest, ALongDirectoryNameIsCutToItsColumn) {
  prn_select(2, 2);
  cat_clear_fields();
  CatalogFields disk{};
  std::strcpy(disk.diskno, "9");
  std::strcpy(disk.disktray, "9");
  std::strcpy(disk.header, "H");
  std::strcpy(disk.rec_type, "D");
  cat_fields = disk;
  ASSERT_TRUE(cat_add_record(cat_handles.cat_db));
  for (const char* name : {"ALPHABET.DIR", "BETATEST.DIR", "CHARLIES.DIR", "DELTAONE.DIR", "ECHOECHO.DIR"}) {
    cat_fields = disk;
    cat_fields.header[0] = '\0';
    std::strcpy(cat_fields.rec_type, "R");
    std::strcpy(cat_fields.filename, name);
    std::strcpy(cat_fields.type, "Directory");
    ASSERT_TRUE(cat_add_record(cat_handles.cat_db));
  }
  stand_on("9", "9");
  lbl_print_catalogued(cat_handles.cat_db, cat_handles.idex1, &cat_fields);
  const std::vector<std::string> lines = text_lines(take_bytes());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      " ALPHABET.DIR    BETATEST.DIR    CHARLIES.DIR    DELTAONE.DIR    ECHOECHO.DIR "),
            lines.end());
}

// After the label of a summary disk the buffers hold that disk, although a
// walk over another disk's files came before.
TEST_F(CataloguedTest, TheBuffersHoldTheDiskPrintedAfterItsLabel) {
  for (int type : {1, 2}) {
    prn_select(0, type);
    for (const char* disk : {"1", "2"}) {
      stand_on(disk, "1");
      std::strcpy(cat_fields.diskno, "7");  // overwritten by the read
      lbl_print_catalogued(cat_handles.cat_db, cat_handles.idex1, &cat_fields);
      EXPECT_STREQ(cat_fields.diskno, disk);
      EXPECT_STREQ(cat_fields.disktray, "1");
      EXPECT_STREQ(cat_fields.header, "H");
      EXPECT_STREQ(cat_fields.disktitle, disk[0] == '1' ? "Arcade Classics" : "Accounting Tools");
      take_bytes();
    }
  }
}

}  // namespace
}  // namespace label_test

namespace label_test {
namespace {

// A printer that fails on the first byte of a job shows the NOT READY box:
// Enter goes on without that byte, Esc ends the label with nothing more
// sent; in both cases the status window is put away.
TEST_F(CataloguedTest, NotReadyBoxGoesOnWithEnterAndEndsTheLabelWithEsc) {
  struct Job {
    const char* name;
    int type;
    std::vector<int> first_keys;  // keys before the box's (the ready prompt)
    int (*run)();
  };
  const Job jobs[] = {
      {"mailing", 0, {}, [] { return lbl_print_catalogued(cat_handles.cat_db, cat_handles.idex1, &cat_fields); }},
      {"3.5-inch", 1, {}, [] { return lbl_print_catalogued(cat_handles.cat_db, cat_handles.idex1, &cat_fields); }},
      {"alignment", 2, {}, lbl_alignment_test},
      {"backup", 1, {kWordEnter}, [] { return lbl_print_backup(cat_fields); }},
  };
  for (const Job& j : jobs) {
    SCOPED_TRACE(j.name);
    prn_select(0, j.type);
    stand_on("1", "1");
    std::strcpy(cat_fields.disktray, "2");  // two backup labels
    KeyScript::run(j.first_keys);
    j.run();
    const std::string whole = take_bytes();

    for (int key : {kWordEnter, kWordEsc}) {
      stand_on("1", "1");
      std::strcpy(cat_fields.disktray, "2");
      std::vector<int> keys = j.first_keys;
      keys.push_back(key);
      KeyScript::run(keys);
      plat_prn_fail_writes(1);
      const int r = j.run();
      EXPECT_TRUE(KeyScript::done());
      const std::string b = take_bytes();
      if (key == kWordEnter) {
        EXPECT_EQ(b, whole.substr(1)) << "all but the lost byte";
      } else {
        EXPECT_EQ(r, -1);
        EXPECT_EQ(b, "");
      }
      EXPECT_EQ(prn_status_window->level, 0);
    }
  }
}

}  // namespace
}  // namespace label_test
