/*
 * Checks how a directory is turned into catalogue fields and how the filter for it is entered. A
 * host directory stands in for drive A:, and the filter travels in the global fb_path, which the
 * prompt writes and the summary scan reads. The scan leaves its totals in cat_fields as text.
 * Single entries are formatted by cat_scan_entry and then drawn from the same fields on the file
 * line, so both the stored text and the screen are compared.
 */
#include <cstdlib>
#include <cstring>

#include "catalog/cat_scan.h"
#include "catalog_fixture.h"
#include "catalog/fb_dir.h"
#include "flows/cat_fields.h"
#include "flows/cat_scan_screen.h"
#include "platform/dos_dir.h"
#include "screen/kbd.h"

namespace {

class CatScanTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    std::filesystem::create_directory(host("DISK"));
    // The directory has to exist on the host before it is mapped as A:.
    ASSERT_EQ(dos_map_drive('A', host("DISK")), 0);
    ASSERT_EQ(cat_windows_create(), 0);
  }
  void TearDown() override {
    cat_windows_destroy();
    CatalogTest::TearDown();
  }
  static std::string free_bytes_of_a() {
    DosDiskFree df{};
    // This call counts drives from 1 for A:, whereas dos_set_drive counts from 0.
    EXPECT_EQ(dos_disk_free(1, &df), 0);
    return std::to_string(dos_free_bytes(df));
  }
  // The drive's free space as the scan read it. The host disk is shared
  // with other programs (and the tests running beside this one), so its
  // free bytes may move a little between the scan and the look here.
  static void expect_free_space_of_a(const char* avail) {
    // atoll gives 0 for text that is not a number, so an empty or garbled field fails the first
    // check.
    const long long got = std::atoll(avail), now = std::atoll(free_bytes_of_a().c_str());
    EXPECT_GT(got, 0) << avail;
    // The tolerance is 64 * 1,048,576 = 67,108,864 bytes either way.
    EXPECT_LE(std::llabs(got - now), 64LL << 20) << avail << " against " << now;
  }
  static void scan(const char* filter) {
    std::snprintf(fb_path, sizeof fb_path, "%s", filter);
    cat_scan_summary(&cat_fields);
  }
};

TEST_F(CatScanTest, SummaryCountsFilesDirectoriesAndBytes) {
  write_file("DISK/ONE.TXT", 100);
  write_file("DISK/TWO.EXE", 200);
  write_file("DISK/THREE.DAT", 300);
  std::filesystem::create_directory(host("DISK/SUB"));
  write_file("DISK/SUB/INNER.EXE", 50);  // a scan never descends

  // Leaves an old value in the field, so the empty string expected below proves that a diskette
  // without a label clears the date.
  std::strcpy(cat_fields.datemo, "xx");
  scan("A:\\*.*");
  EXPECT_STREQ(cat_fields.used, "600");
  EXPECT_STREQ(cat_fields.no_files, "3");
  EXPECT_STREQ(cat_fields.no_dir, "1");
  EXPECT_STREQ(cat_fields.volumeid, "NO LABEL");
  EXPECT_STREQ(cat_fields.datemo, "");
  EXPECT_STREQ(cat_fields.dateda, "");
  EXPECT_STREQ(cat_fields.dateyr, "");
  expect_free_space_of_a(cat_fields.avail);

  struct Case {
    const char* filter;
    const char* used;
    const char* files;
    const char* dirs;
  };
  // The filter limits directories as well as files: SUB does not match *.EXE and is not counted.
  // T*.* takes TWO.EXE and THREE.DAT, 200 + 300 = 500 bytes.
  const Case cases[] = {
      {"A:\\*.EXE", "200", "1", "0"},     // only the matching entries
      {"A:\\SUB\\*.*", "50", "1", "2"},   // the dot entries are directories
      {"A:\\*.ZIP", "0", "0", "0"},       // nothing matches
      {"A:\\NOSUCH\\*.*", "0", "0", "0"},
      {"T*.*", "500", "2", "0"},  // no drive named: the current drive's free space
  };
  dos_set_drive(0);  // A: current, for the filter without a drive
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    scan(c.filter);
    EXPECT_STREQ(cat_fields.used, c.used);
    EXPECT_STREQ(cat_fields.no_files, c.files);
    EXPECT_STREQ(cat_fields.no_dir, c.dirs);
    EXPECT_STREQ(cat_fields.volumeid, "NO LABEL");
    expect_free_space_of_a(cat_fields.avail);  // the whole diskette's free space
  }
}

TEST_F(CatScanTest, EntryFillsTheFileFieldsAndTheFileLine) {
  struct Case {
    uint8_t attrib;
    uint16_t date, time;
    uint32_t size;
    const char* name;
    const char* type;
    const char* size_text;
    const char* date_text;
    const char* time_text;
    const char* flags;  // read, hidden, system, archive as "*" or "-"
  };
  // The attribute is a set of bits: 0x01 read-only, 0x02 hidden, 0x04 system, 0x08 volume label,
  // 0x10 directory and 0x20 archive. So 0x21 gives read and archive, and 0x06 gives hidden and
  // system. Midnight and noon both show as 12, with am and pm, and seconds are dropped.
  const Case cases[] = {
      {0x21, dos_pack_date(1991, 1, 3), dos_pack_time(12, 30, 0), 123, "READ.ME", "File", "00000123", "01/03/91",
       "12:30 pm", "*--*"},
      {0x10, dos_pack_date(1980, 1, 1), dos_pack_time(0, 5, 0), 0, "SUB", "Directory", "<DIR>", "01/01/80",
       "12:05 am", "----"},
      {0x08, dos_pack_date(2001, 1, 3), dos_pack_time(23, 59, 58), 0, "MYDISK", "Volume ID", "<VOLID>", "01/03/01",
       "11:59 pm", "----"},
      {0x06, dos_pack_date(2026, 12, 22), dos_pack_time(11, 59, 0), 123456789, "IO.SYS", "File", "123456789",
       "12/22/26", "11:59 am", "-**-"},
      {0x00, dos_pack_date(2000, 2, 29), dos_pack_time(13, 0, 0), 0, "EMPTY", "File", "00000000", "02/29/00",
       "01:00 pm", "----"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosFind e;
    e.attrib = c.attrib;
    e.date = c.date;
    e.time = c.time;
    e.size = c.size;
    std::snprintf(e.name, sizeof e.name, "%s", c.name);
    EXPECT_EQ(cat_scan_entry(e, &cat_fields), c.size);
    cat_show_scan_entry(cat_fields);
    EXPECT_STREQ(cat_fields.filename, c.name);
    EXPECT_STREQ(cat_fields.type, c.type);
    EXPECT_STREQ(cat_fields.size, c.size_text);
    EXPECT_STREQ(cat_fields.date, c.date_text);
    EXPECT_STREQ(cat_fields.time, c.time_text);
    const char* flags[] = {cat_fields.read, cat_fields.hidden, cat_fields.system, cat_fields.archive};
    std::string yes_no;
    for (int i = 0; i < 4; ++i) {
      EXPECT_STREQ(flags[i], c.flags[i] == '*' ? "*" : "") << i;
      // NO carries a trailing blank so that each answer takes three characters and the offsets 3,
      // 6 and 9 below find the next one.
      yes_no += c.flags[i] == '*' ? "YES" : "NO ";
    }
    char line[128];
    // The precision cuts as well as pads: the nine-digit size 123456789 is kept whole in the field
    // but shows as 12345678 on the line.
    std::snprintf(line, sizeof line, "%-12.12s  %8.8s  %-8.8s   %-8.8s    %3.3s   %3.3s    %3.3s    %3.3s", c.name,
                  c.size_text, c.date_text, c.time_text, yes_no.c_str(), yes_no.c_str() + 3, yes_no.c_str() + 6,
                  yes_no.c_str() + 9);
    EXPECT_EQ(win_row(cat_file_window, 3).substr(4, std::strlen(line)), line);
  }
}

TEST_F(CatScanTest, LabelDateFieldsKeepTwoDigits) {
  char date[9];
  // A DOS date holds the year as 7 bits from 1980, so 1980 and 2107 are its limits. The year is
  // taken modulo 100, 2107 giving 07, which keeps the text at eight characters and a null in
  // date[9].
  for (int year : {1980, 1991, 1999, 2000, 2009, 2026, 2079, 2107}) {
    cat_format_date(dos_pack_date(year, 1, 3), date);
    char want[16];
    std::snprintf(want, sizeof want, "01/03/%02d", year % 100);
    EXPECT_STREQ(date, want) << year;
  }
}

TEST_F(CatScanTest, FilterPromptEditsTheDefaultAndCompletesADirectory) {
  struct Case {
    const char* typed;  // after Del has cleared the default
    const char* result;
  };
  // A path ending in a backslash gets *.* added and a lower-case drive letter becomes upper case;
  // a filter that already names files stays as typed.
  const Case cases[] = {
      {"b:\\", "B:\\*.*"},
      {"A:\\UTIL\\", "A:\\UTIL\\*.*"},
      {"C:*.EXE", "C:*.EXE"},
      {nullptr, "A:\\*.*"},  // Enter keeps the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    std::string prompt, field;
    std::vector<int> keys;
    if (c.typed) {
      keys.push_back(0x5300);  // Del
      // A key word holds the scan code in the high byte and the character in the low one, 0x5C
      // being the backslash and 0x3A the colon. Del has no character, so its low byte is 0.
      for (const char* p = c.typed; *p; ++p) keys.push_back(*p == '\\' ? 0x2B5C : *p == ':' ? 0x273A : word_of(*p));
    }
    keys.push_back(kWordEnter);
    KeyScript::run(keys, [&](int n) {
      // The screen is read before the first key takes effect, while the default is still in the
      // field.
      if (n == 0) {
        prompt = row(23);
        field = text_at(41, 23, 37);
      }
    });
    cat_get_filter();
    EXPECT_TRUE(KeyScript::done());
    EXPECT_STREQ(fb_path, c.result);
    // The field starts at column 41, so only the first 40 of the prompt's 43 characters, up to
    // etc., are compared.
    EXPECT_EQ(prompt.substr(1, 40), std::string("Enter FILTER ie., [C:*.EXE, F???.*, etc.]? ").substr(0, 40));
    // Six characters of default, 29 underscores and two brackets make the 37 cells. The default
    // appears in each round although fb_path still holds the previous result, so the prompt does
    // not start from the old filter.
    EXPECT_EQ(field, "[A:\\*.*" + std::string(29, '_') + "]");
  }
}

}  // namespace
