#include "catalog/fb_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "platform/crit.h"
#include "platform/dos_dir.h"
#include "platform/dos_path.h"

namespace {

// Drive A: mapped to a temporary directory; the listing emptied around
// every test and the sort key back at its start value.
class FbDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // File times are host times converted from DOS dates and back. A fixed zone keeps the order by
    // date and time independent of the machine's own zone and daylight saving.
    setenv("TZ", "UTC", 1);
    tzset();
    char tmpl[] = "/tmp/korvil_fb_XXXXXX";
    // mkdtemp writes the final name into tmpl itself, so the template has to be a writable array
    // and root_ can be set only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    dos_reset_drives();
    ASSERT_EQ(dos_map_drive('A', root_), 0);
    fb_compare = fb_compare_name;
  }
  void TearDown() override {
    // Several tests end with entries still in the table and rely on this call to release them.
    fb_free_list();
    fb_compare = fb_compare_name;
    dos_reset_drives();
    std::string cmd = "rm -rf '" + root_ + "'";
    (void)std::system(cmd.c_str());
  }
  // A host file below the root with size bytes, stamped with a DOS date and time.
  void file(const std::string& rel, size_t size = 0, uint16_t date = dos_pack_date(2000, 1, 1), uint16_t time = 0) {
    // The temporary stream closes at the end of this statement, so the bytes are on the file
    // before stamp() sets its time. A later flush would replace the stamp with the current time.
    std::ofstream(root_ + "/" + rel, std::ios::binary) << std::string(size, 'x');
    stamp(rel, date, time);
  }
  void dir(const std::string& rel) { ASSERT_EQ(mkdir((root_ + "/" + rel).c_str(), 0755), 0); }
  void stamp(const std::string& rel, uint16_t date, uint16_t time) {
    // Access and modification time get the same whole second; DOS times count in steps of two
    // seconds, so no fraction is needed.
    time_t t = static_cast<time_t>(dos_host_time(date, time));
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root_ + "/" + rel).c_str(), ts, 0), 0);
  }
  // args stands for the words of a command line: patterns and "/" options, in any order.
  static void read(std::vector<const char*> args) { fb_read_dir(static_cast<int>(args.size()), args.data(), 0); }
  // Walks to the null terminator and compares the number found with fb_entry_count, so each use
  // also checks that the two ways of finding the end agree. The check is an EXPECT because ASSERT
  // macros need a function that returns void.
  static std::vector<std::string> listed() {
    std::vector<std::string> out;
    for (int i = 0; fb_entry_table[i]; ++i) out.push_back(fb_entry_table[i]->name);
    EXPECT_EQ(static_cast<int>(out.size()), fb_entry_count);
    return out;
  }
  std::string root_;
};

using V = std::vector<std::string>;

// Splits at the last dot: "KORVIL.EXE" gives base "KORVIL" and ext "EXE", while ".." gives base
// "." and an empty ext, the same parts that CountsAndDotEntries finds in a real listing. A name
// without a dot stays whole in base.
DirEntry entry(const char* name, uint8_t attr, uint32_t size = 0, uint16_t date = 0, uint16_t time = 0) {
  DirEntry e{};
  e.attrib = attr;
  e.size = size;
  e.date = date;
  e.time = time;
  std::snprintf(e.name, sizeof e.name, "%s", name);
  std::snprintf(e.base, sizeof e.base, "%s", name);
  if (char* dot = std::strrchr(e.base, '.')) {
    std::snprintf(e.ext, sizeof e.ext, "%s", dot + 1);
    *dot = 0;
  }
  return e;
}

}  // namespace

TEST(FbFormat, DateAndTime) {
  struct DateRow {
    uint16_t date;
    const char* text;
  } dates[] = {
      {dos_pack_date(1991, 1, 3), " 3 Jan 1991"},
      {dos_pack_date(2026, 12, 22), "22 Dec 2026"},
      {dos_pack_date(1980, 0, 0), " 0 ??? 1980"},
      {dos_pack_date(2107, 13, 31), "31 ??? 2107"},
  };
  for (const auto& r : dates) {
    char buf[kFbDateText];
    fb_format_date(r.date, buf, sizeof buf);
    EXPECT_STREQ(buf, r.text) << r.date;
  }
  struct TimeRow {
    uint16_t time;
    const char* text;
  } times[] = {
      {dos_pack_time(0, 5, 0), "12:05  am"},
      {dos_pack_time(9, 7, 58), " 9:07  am"},
      {dos_pack_time(11, 59, 58), "11:59  am"},
      {dos_pack_time(12, 0, 0), "12:00  pm"},
      {dos_pack_time(12, 30, 0), "12:30  pm"},
      {dos_pack_time(23, 59, 58), "11:59  pm"},
  };
  for (const auto& r : times) {
    char buf[kFbTimeText];
    fb_format_time(r.time, buf, sizeof buf);
    EXPECT_STREQ(buf, r.text) << r.time;
  }
}

// Numbers are right-aligned in nine places, but the largest 32-bit size has ten digits and must
// come out whole, so the buffer has to hold more than the column's width.
TEST(FbFormat, SizeColumnAndLine) {
  struct Row {
    DirEntry e;
    const char* size;
  } rows[] = {
      {entry("MYDISK", kDosAttrVolume), "<VOLID>"},
      {entry(".", kDosAttrDirectory), "<PARENT>"},
      {entry("..", kDosAttrDirectory), "<PARENT>"},
      {entry("", kDosAttrDirectory), "<PARENT>"},
      {entry("UTIL", kDosAttrDirectory), "<DIR>"},
      {entry("GIT~1", kDosAttrDirectory | kDosAttrHidden), "        0"},  // a hidden directory shows as a file
      {entry("A.TXT", kDosAttrArchive, 123), "      123"},
      {entry("BIG.BIN", 0, 4294967295u), "4294967295"},
  };
  for (const auto& r : rows) {
    char buf[kFbSizeText];
    fb_size_text(&r.e, buf, sizeof buf);
    EXPECT_STREQ(buf, r.size) << r.e.name;
  }
  DirEntry e = entry("KORVIL.EXE", kDosAttrArchive, 45678, dos_pack_date(1991, 1, 3), dos_pack_time(13, 5, 0));
  char line[kFbLineText];
  fb_entry_line(&e, line, sizeof line);
  EXPECT_STREQ(line, " KORVIL   EXE     45678   3 Jan 1991    1:05  pm");
  // The name column comes from base and ext, not from name: this entry is called ".." but its line
  // shows a single dot.
  DirEntry d = entry("..", kDosAttrDirectory, 0, dos_pack_date(2026, 12, 22), dos_pack_time(0, 0, 0));
  std::snprintf(d.base, sizeof d.base, ".");
  fb_entry_line(&d, line, sizeof line);
  EXPECT_STREQ(line, " .             <PARENT>  22 Dec 2026   12:00  am");
}

// The values repeat on purpose. By size, A.EXE and C.TXT tie at 100 and B.TXT and the accented
// name at 300; by date there are pairs at 10, 20 and 30. Dates and times are plain numbers here,
// as only their order matters.
TEST(FbSort, CompareKeysAndStableTies) {
  // Directory order is the array order; each key's ties must keep it.
  DirEntry es[] = {
      entry("B.TXT", 0x20, 300, 30, 5), entry("A.EXE", 0x20, 100, 20, 9), entry("C.TXT", 0x20, 100, 10, 5),
      entry("_X.COM", 0x20, 50, 20, 1), entry("\xE9T\xC9.DAT", 0x20, 300, 30, 1), entry("9.BAT", 0x20, 0, 10, 9),
  };
  struct Row {
    FbCompare cmp;
    V order;
  } rows[] = {
      // Name: bytes as signed chars, so above 0x7F sorts first and "_" after letters and digits.
      {fb_compare_name, {"\xE9T\xC9.DAT", "9.BAT", "A.EXE", "B.TXT", "C.TXT", "_X.COM"}},
      {fb_compare_ext, {"9.BAT", "_X.COM", "\xE9T\xC9.DAT", "A.EXE", "B.TXT", "C.TXT"}},
      {fb_compare_size, {"9.BAT", "_X.COM", "A.EXE", "C.TXT", "B.TXT", "\xE9T\xC9.DAT"}},
      {fb_compare_date, {"C.TXT", "9.BAT", "A.EXE", "_X.COM", "B.TXT", "\xE9T\xC9.DAT"}},
      {fb_compare_time, {"_X.COM", "\xE9T\xC9.DAT", "B.TXT", "C.TXT", "A.EXE", "9.BAT"}},
  };
  for (size_t r = 0; r < std::size(rows); ++r) {
    int n = 0;
    // Sets up by hand what a read leaves behind: the pointers, the terminator and the count.
    // Refilling for each key starts it from the array order, so ties are not judged against the
    // result of the key before.
    for (auto& e : es) fb_entry_table[n++] = &e;
    fb_entry_table[n] = nullptr;
    fb_entry_count = n;
    fb_compare = rows[r].cmp;
    fb_sort();
    V got;
    for (int i = 0; i < n; ++i) got.push_back(fb_entry_table[i]->name);
    EXPECT_EQ(got, rows[r].order) << "key " << r;
  }
  fb_entry_count = 0;  // the entries are on the stack: nothing to free
  fb_entry_table[0] = nullptr;
  // No fixture puts the key back here, and the last row left fb_compare_time in the global.
  fb_compare = fb_compare_name;
}

TEST_F(FbDir, CountsAndDotEntries) {
  file("a.txt", 100);
  file("b.txt", 200);
  file("c.txt", 300);
  dir("SUB");
  dir(".git");
  file("SUB/x.dat", 7);
  read({"A:\\*.*", "/F"});
  // A hidden directory (0x12) counts as a file, with size 0.
  EXPECT_EQ(listed(), (V{"A.TXT", "B.TXT", "C.TXT", "GIT~1", "SUB"}));
  EXPECT_EQ(fb_file_count, 4);
  EXPECT_EQ(fb_dir_count, 1);
  EXPECT_EQ(fb_total_bytes, 600u);
  EXPECT_EQ(fb_entry_table[0]->drive, 'A');
  EXPECT_STREQ(fb_entry_table[0]->base, "A");
  EXPECT_STREQ(fb_entry_table[0]->ext, "TXT");
  fb_free_list();

  read({"A:\\SUB\\*.*"});
  EXPECT_EQ(listed(), (V{".", "..", "X.DAT"}));
  EXPECT_EQ(fb_dir_count, 2);
  EXPECT_EQ(fb_file_count, 1);
  EXPECT_EQ(fb_total_bytes, 7u);
  EXPECT_STREQ(fb_entry_table[1]->base, ".");
  EXPECT_STREQ(fb_entry_table[1]->ext, "");
  fb_free_list();

  read({"A:\\*.EXE"});
  EXPECT_EQ(fb_entry_count, 0);
  EXPECT_EQ(fb_entry_table[0], nullptr);

  // A read over a listing nobody freed (as the diskette labels leave it)
  // frees the old entries: the leak checker of the sanitizer build sees it.
  read({"A:\\*.*"});
  read({"A:\\SUB\\*.*"});
  EXPECT_EQ(listed(), (V{".", "..", "X.DAT"}));
}

// A pattern with wildcards, or one naming an existing file, stays as it is. The others are taken
// as directories and get "*.*", with a backslash before it if needed, even when the directory does
// not exist, as with NOSUCH. Letter case is kept.
TEST_F(FbDir, PatternsAreCompletedAndCopiedIntoThePath) {
  dir("UTIL");
  file("UTIL/t.exe");
  file("top.txt");
  // Makes A: the current drive, which the later read without a pattern depends on.
  ASSERT_EQ(dos_set_drive(0), 3);
  struct Row {
    const char* pattern;
    const char* normalized;
    bool path_changed;
  } rows[] = {
      {"A:", "A:\\*.*", true},
      {"A:\\", "A:\\*.*", true},
      {"A:\\UTIL", "A:\\UTIL\\*.*", true},
      {"a:\\util\\", "a:\\util\\*.*", true},
      {"A:\\NOSUCH", "A:\\NOSUCH\\*.*", true},
      {"A:\\TOP.TXT", "A:\\TOP.TXT", false},
      {"A:\\*.TXT", "A:\\*.TXT", false},
      {"A:\\UTIL\\T?.*", "A:\\UTIL\\T?.*", false},
      {"UTIL", "UTIL\\*.*", true},
  };
  for (const auto& r : rows) {
    // A marker that no pattern yields shows whether fb_path was written at all, not merely whether
    // it holds a plausible path.
    std::snprintf(fb_path, sizeof fb_path, "unchanged");
    EXPECT_EQ(fb_normalize_path(r.pattern), r.normalized) << r.pattern;
    EXPECT_STREQ(fb_path, r.path_changed ? r.normalized : "unchanged") << r.pattern;
  }
  read({"A:"});
  EXPECT_EQ(listed(), (V{"TOP.TXT", "UTIL"}));
  fb_free_list();
  read({"A:\\UTIL"});
  EXPECT_EQ(listed(), (V{".", "..", "T.EXE"}));
  fb_free_list();
  // No pattern: "*.*" in the current directory of the current drive.
  ASSERT_EQ(dos_chdir("A:\\UTIL"), 0);
  read({"/S"});
  EXPECT_EQ(listed(), (V{".", "..", "T.EXE"}));
  EXPECT_EQ(fb_entry_table[0]->drive, 'A');
  fb_free_list();
  // Several patterns add up; the size key of the last read still holds and
  // the sizes tie, so the entries stay in the order they were read.
  read({"A:\\*.TXT", "A:\\UTIL\\*.EXE"});
  EXPECT_EQ(listed(), (V{"TOP.TXT", "T.EXE"}));
  // The fixture does not touch fb_path, so the test itself replaces what its rows left there.
  snprintf(fb_path, sizeof fb_path, "A:\\*.*");
}

// The rows must run in this order: the second gives no option and expects the size order left by
// the first. By date the files run 1990, 1995, 1999, by time 1:00, 8:00, 20:00, which is the
// reverse order of names, so a date slipping into the time key would show.
TEST_F(FbDir, OptionsChooseTheKeyAndItStays) {
  file("b.dat", 10, dos_pack_date(1995, 5, 5), dos_pack_time(8, 0, 0));
  file("a.txt", 30, dos_pack_date(1990, 1, 1), dos_pack_time(20, 0, 0));
  file("c.com", 20, dos_pack_date(1999, 9, 9), dos_pack_time(1, 0, 0));
  struct Row {
    std::vector<const char*> args;
    V order;
  } rows[] = {
      {{"A:\\*.*", "/s"}, {"B.DAT", "C.COM", "A.TXT"}},
      {{"A:\\*.*"}, {"B.DAT", "C.COM", "A.TXT"}},  // the size key stays
      {{"/D", "A:\\*.*"}, {"A.TXT", "B.DAT", "C.COM"}},
      {{"A:\\*.*", "/T"}, {"C.COM", "B.DAT", "A.TXT"}},  // the date is not looked at
      {{"A:\\*.*", "/E"}, {"C.COM", "B.DAT", "A.TXT"}},
      {{"A:\\*.*", "/xqF"}, {"A.TXT", "B.DAT", "C.COM"}},  // unknown letters ignored
      {{"A:\\*.*", "/FS"}, {"B.DAT", "C.COM", "A.TXT"}},  // the last letter wins
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    read(rows[i].args);
    EXPECT_EQ(listed(), rows[i].order) << "row " << i;
    fb_free_list();
  }
}

TEST_F(FbDir, SortTiesKeepDirectoryOrder) {
  // Directory order is host byte order: e1 .. e4.
  file("e1.txt", 5, dos_pack_date(2001, 1, 1), dos_pack_time(10, 0, 0));
  file("e2.txt", 5, dos_pack_date(2000, 1, 1), dos_pack_time(10, 0, 0));
  file("e3.txt", 1, dos_pack_date(2001, 1, 1), dos_pack_time(9, 0, 0));
  file("e4.txt", 5, dos_pack_date(2000, 1, 1), dos_pack_time(9, 0, 0));
  read({"A:\\*.*", "/S"});
  EXPECT_EQ(listed(), (V{"E3.TXT", "E1.TXT", "E2.TXT", "E4.TXT"}));
  fb_free_list();
  read({"A:\\*.*", "/D"});
  EXPECT_EQ(listed(), (V{"E2.TXT", "E4.TXT", "E1.TXT", "E3.TXT"}));
  fb_free_list();
  read({"A:\\*.*", "/T"});
  EXPECT_EQ(listed(), (V{"E3.TXT", "E4.TXT", "E1.TXT", "E2.TXT"}));
  fb_free_list();
  // With one extension for all four files the whole listing is a tie, and the result is the
  // directory order itself.
  read({"A:\\*.*", "/E"});
  EXPECT_EQ(listed(), (V{"E1.TXT", "E2.TXT", "E3.TXT", "E4.TXT"}));
}

// The fiftieth directory stops the read and is not stored itself. That leaves A00 to A09 and D00
// to D48, 59 entries and 10 bytes; the Z files come later in the directory and are not reached.
TEST_F(FbDir, FiftiethDirectoryEndsTheRead) {
  // Host byte order: files A00..A09, directories D00..D54, files Z00..Z04.
  char name[16];
  for (int i = 0; i < 10; ++i) {
    std::snprintf(name, sizeof name, "A%02d", i);
    file(name, 1);
  }
  for (int i = 0; i < 55; ++i) {
    std::snprintf(name, sizeof name, "D%02d", i);
    dir(name);
  }
  for (int i = 0; i < 5; ++i) {
    std::snprintf(name, sizeof name, "Z%02d", i);
    file(name, 1);
  }
  for (int pass = 0; pass < 2; ++pass) {  // a re-read starts afresh, not where the last one stopped
    read({"A:\\*.*", "/F"});
    EXPECT_EQ(fb_dir_count, 49) << pass;
    EXPECT_EQ(fb_file_count, 10) << pass;
    EXPECT_EQ(fb_entry_count, 59) << pass;
    EXPECT_EQ(fb_total_bytes, 10u) << pass;
    V got = listed();
    ASSERT_EQ(got.size(), 59u);
    EXPECT_EQ(got.front(), "A00");
    EXPECT_EQ(got.back(), "D48");
    fb_free_list();
  }
}

// The file that would be number 512 stops the read, leaving F000 to F510: 511 files of 2 bytes,
// 1022 in all. The terminator then takes slot 511.
TEST_F(FbDir, FiveHundredTwelfthFileEndsTheRead) {
  char name[16];
  for (int i = 0; i < 515; ++i) {
    std::snprintf(name, sizeof name, "F%03d", i);
    file(name, 2);
  }
  dir("ZDIR");
  read({"A:\\*.*"});
  EXPECT_EQ(fb_file_count, 511);
  EXPECT_EQ(fb_dir_count, 0);  // listed after the limit: not read
  EXPECT_EQ(fb_total_bytes, 1022u);
  V got = listed();
  EXPECT_EQ(got.back(), "F510");
  EXPECT_EQ(fb_entry_table[511], nullptr);
}

// fb_next_entry keeps its search between calls and returns 0 while it finds a match. Reporting the
// end also drops the search, which is why the same pattern finds C.DAT again right after the
// failed call.
TEST_F(FbDir, NextEntryContinuesOnlyTheSamePattern) {
  file("a.txt");
  file("b.txt");
  file("c.dat");
  DirEntry e{};
  ASSERT_EQ(fb_next_entry("A:\\*.TXT", kDosAttrAll, &e), 0);
  EXPECT_STREQ(e.name, "A.TXT");
  ASSERT_EQ(fb_next_entry("A:\\*.TXT", kDosAttrAll, &e), 0);
  EXPECT_STREQ(e.name, "B.TXT");
  ASSERT_EQ(fb_next_entry("A:\\*.DAT", kDosAttrAll, &e), 0);  // another pattern: a new search
  EXPECT_STREQ(e.name, "C.DAT");
  EXPECT_NE(fb_next_entry("A:\\*.DAT", kDosAttrAll, &e), 0);
  ASSERT_EQ(fb_next_entry("A:\\*.DAT", kDosAttrAll, &e), 0);  // exhausted: starts afresh
  EXPECT_STREQ(e.name, "C.DAT");
  // The last search gave an entry but was not run to its end, so it is still open and has to be
  // closed before the directory goes away.
  fb_end_search();
}

namespace {
int g_crit_calls = 0;
// Answering "ignore" lets the read give up instead of trying again. Drive numbers start at 0 for
// A:, so 1 is B:.
int ignore_crit(int code, int drive) {
  EXPECT_EQ(code, kCritDriveNotReady);
  EXPECT_EQ(drive, 1);
  ++g_crit_calls;
  return kCritIgnore;
}
}  // namespace

TEST_F(FbDir, DriveNotReadyGivesAnEmptyListing) {
  // Mapping succeeds although the host directory does not exist; the missing directory is what
  // makes the drive count as not ready on access.
  ASSERT_EQ(dos_map_drive('B', root_ + "/no-diskette"), 0);
  plat_set_crit_handler(ignore_crit);
  g_crit_calls = 0;
  read({"B:\\*.*", "/F"});
  // Removed straight after the read, because the handler expects drive B: and would report
  // failures for a critical error raised elsewhere.
  plat_set_crit_handler(nullptr);
  EXPECT_EQ(g_crit_calls, 1);
  EXPECT_EQ(fb_entry_count, 0);
  EXPECT_EQ(fb_file_count + fb_dir_count, 0);
  EXPECT_EQ(fb_entry_table[0], nullptr);
}
