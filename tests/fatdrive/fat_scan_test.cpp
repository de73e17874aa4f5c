// Diskette images made by the system's FAT tools, read as drive A: through
// the catalogue's scans, find first / find next, the file browser's listing
// and the file services.
#include <cstring>
#include <string>
#include <vector>

#include "catalog/cat_scan.h"
#include "catalog/catalog_fixture.h"
#include "fat_image.h"
#include "catalog/fb_dir.h"
#include "flows/cat_fields.h"
#include "flows/cat_scan_screen.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/file_ops.h"

namespace {

using fat_test::put_file;
using fat_test::run;

class FatScanTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    ASSERT_EQ(cat_windows_create(), 0);
    img_ = host("DISK.IMG");
  }
  void TearDown() override {
    fb_free_list();
    cat_windows_destroy();
    CatalogTest::TearDown();
  }
  void map_a() { ASSERT_EQ(dos_map_drive('A', img_), 0); }
  static void scan(const char* filter) {
    std::snprintf(fb_path, sizeof fb_path, "%s", filter);
    cat_scan_summary(&cat_fields);
  }
  // The header fields a summary scan fills (avail is checked apart).
  struct Summary {
    const char *volumeid, *datemo, *dateda, *dateyr, *no_files, *no_dir, *used;
  };
  static void expect_summary(const Summary& w) {
    EXPECT_STREQ(cat_fields.volumeid, w.volumeid);
    EXPECT_STREQ(cat_fields.datemo, w.datemo);
    EXPECT_STREQ(cat_fields.dateda, w.dateda);
    EXPECT_STREQ(cat_fields.dateyr, w.dateyr);
    EXPECT_STREQ(cat_fields.no_files, w.no_files);
    EXPECT_STREQ(cat_fields.no_dir, w.no_dir);
    EXPECT_STREQ(cat_fields.used, w.used);
  }
  // Names found by a search, in order; the search's final code is kept.
  static std::vector<std::string> names(const std::string& pattern, int mask, int* rc = nullptr) {
    std::vector<std::string> out;
    DosFind f;
    int r = dos_find_first(pattern, mask, &f);
    if (rc) *rc = r;
    for (; r == 0; r = dos_find_next(&f)) out.push_back(f.name);
    return out;
  }
  // The labelled 1.44 MB diskette: a label, files with every attribute,
  // a long file name, a deleted file and a sub-directory.
  void make_diskette() {
    fat_test::make_image(img_, 1440);
    run({"mlabel", "-i", img_, "::KORVIL DISK"});
    put_file(img_, root_, "::/ONE.TXT", 100);
    put_file(img_, root_, "::/HIDDEN.DAT", 200);
    put_file(img_, root_, "::/SYSTEM.SYS", 300);
    put_file(img_, root_, "::/READ.ME", 50);
    put_file(img_, root_, "::/NOARC.BIN", 1000, "2001-02-28 00:05:00");
    put_file(img_, root_, "::/Long file name.text", 10);
    put_file(img_, root_, "::/DELETED.TMP", 10);
    run({"mmd", "-i", img_, "::/SUB"});
    put_file(img_, root_, "::/SUB/INNER.TXT", 700);
    run({"mattrib", "-i", img_, "+h", "::/HIDDEN.DAT"});
    run({"mattrib", "-i", img_, "+s", "::/SYSTEM.SYS"});
    run({"mattrib", "-i", img_, "+r", "::/READ.ME"});
    run({"mattrib", "-i", img_, "-a", "::/NOARC.BIN"});
    run({"mdel", "-i", img_, "::/DELETED.TMP"});
  }
  std::string img_;
};

TEST_F(FatScanTest, LabelledDisketteSummary) {
  SKIP_WITHOUT_FAT_TOOLS();
  make_diskette();
  map_a();
  // DOS's search shows an eleven-character label in its 8.3 form. Hidden
  // and system files count; the deleted file and the long name's pieces do
  // not.
  scan("A:\\*.*");
  expect_summary({"KORVIL D.ISK", "01", "03", "91", "6", "1", "1660"});
  // 2847 clusters of 512 bytes, 10 of them in use (files, SUB, INNER.TXT).
  EXPECT_STREQ(cat_fields.avail, "1452544");
  EXPECT_EQ(std::string(cat_fields.avail), std::to_string(fat_test::mdir_free_bytes(img_)));

  scan("A:\\SUB\\*.*");
  expect_summary({"NO LABEL", "", "", "", "1", "2", "700"});
  EXPECT_STREQ(cat_fields.avail, "1452544");

  scan("A:\\*.TXT");
  expect_summary({"NO LABEL", "", "", "", "1", "0", "100"});
}

TEST_F(FatScanTest, DetailScanGivesEveryEntryAsStored) {
  SKIP_WITHOUT_FAT_TOOLS();
  make_diskette();
  map_a();
  struct Row {
    const char* name;
    uint8_t attrib;
    const char *type, *size, *date, *time;
    const char *read, *hidden, *system, *archive;
  };
  const Row rows[] = {
      {"KORVIL D.ISK", 0x08, "Volume ID", "<VOLID>", "01/03/91", "12:00 am", "", "", "", ""},
      {"ONE.TXT", 0x20, "File", "00000100", "01/03/91", "12:30 pm", "", "", "", "*"},
      {"HIDDEN.DAT", 0x22, "File", "00000200", "01/03/91", "12:30 pm", "", "*", "", "*"},
      {"SYSTEM.SYS", 0x24, "File", "00000300", "01/03/91", "12:30 pm", "", "", "*", "*"},
      {"READ.ME", 0x21, "File", "00000050", "01/03/91", "12:30 pm", "*", "", "", "*"},
      {"NOARC.BIN", 0x00, "File", "00001000", "02/28/01", "12:05 am", "", "", "", ""},
      {"LONGFI~1.TEX", 0x20, "File", "00000010", "01/03/91", "12:30 pm", "", "", "", "*"},
      {"SUB", 0x10, "Directory", "<DIR>", "01/03/91", "12:00 am", "", "", "", ""},
  };
  DosFind f;
  size_t i = 0;
  for (int r = dos_find_first("A:\\*.*", kDosAttrAll, &f); r == 0; r = dos_find_next(&f), ++i) {
    ASSERT_LT(i, std::size(rows)) << f.name;
    const Row& w = rows[i];
    SCOPED_TRACE(w.name);
    EXPECT_STREQ(f.name, w.name);
    EXPECT_EQ(f.attrib, w.attrib);
    cat_scan_entry(f, &cat_fields);
    EXPECT_STREQ(cat_fields.filename, w.name);
    EXPECT_STREQ(cat_fields.type, w.type);
    EXPECT_STREQ(cat_fields.size, w.size);
    EXPECT_STREQ(cat_fields.date, w.date);
    EXPECT_STREQ(cat_fields.time, w.time);
    EXPECT_STREQ(cat_fields.read, w.read);
    EXPECT_STREQ(cat_fields.hidden, w.hidden);
    EXPECT_STREQ(cat_fields.system, w.system);
    EXPECT_STREQ(cat_fields.archive, w.archive);
  }
  EXPECT_EQ(i, std::size(rows));
  // The file line shows the last file entry's columns.
  cat_scan_entry(
      [] {
        DosFind g;
        EXPECT_EQ(dos_find_first("A:\\READ.ME", kDosAttrAll, &g), 0);
        return g;
      }(),
      &cat_fields);
  cat_show_scan_entry(cat_fields);
  EXPECT_EQ(win_row(cat_file_window, 3).substr(4, 70),
            "READ.ME       00000050  01/03/91   12:30 pm    YES   NO     NO     YES");
}

TEST_F(FatScanTest, SearchMasksPatternsAndPaths) {
  SKIP_WITHOUT_FAT_TOOLS();
  make_diskette();
  map_a();
  using V = std::vector<std::string>;
  struct Case {
    const char* pattern;
    int mask;
    V found;
    int rc;  // of find first
  };
  const Case cases[] = {
      {"A:\\*.*", 0, {"ONE.TXT", "READ.ME", "NOARC.BIN", "LONGFI~1.TEX"}, 0},
      {"A:\\*.*", kDosAttrVolume, {"KORVIL D.ISK"}, 0},
      {"A:\\*.*", kDosAttrHidden | kDosAttrSystem, {"ONE.TXT", "HIDDEN.DAT", "SYSTEM.SYS", "READ.ME", "NOARC.BIN", "LONGFI~1.TEX"}, 0},
      {"A:\\*.*", kDosAttrDirectory, {"ONE.TXT", "READ.ME", "NOARC.BIN", "LONGFI~1.TEX", "SUB"}, 0},
      {"A:\\?????.*", kDosAttrAll, {"ONE.TXT", "READ.ME", "NOARC.BIN", "SUB"}, 0},  // "?" also matches a blank
      {"A:\\SUB\\*.*", kDosAttrAll, {".", "..", "INNER.TXT"}, 0},
      {"A:\\SUB\\*.*", 0, {"INNER.TXT"}, 0},
      {"a:\\sub\\inner.txt", 0, {"INNER.TXT"}, 0},
      {"A:\\LONGFI~1.TEX", 0, {"LONGFI~1.TEX"}, 0},
      {"A:\\DELETED.TMP", kDosAttrAll, {}, kDosFileNotFound},
      {"A:\\*.ZZZ", kDosAttrAll, {}, kDosNoMoreFiles},
      {"A:\\NODIR\\*.*", kDosAttrAll, {}, kDosPathNotFound},
      {"A:\\ONE.TXT\\*.*", kDosAttrAll, {}, kDosPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + std::string(" mask ") + std::to_string(c.mask));
    int rc = -1;
    EXPECT_EQ(names(c.pattern, c.mask, &rc), c.found);
    EXPECT_EQ(rc, c.rc);
  }

  // The current directory of the image drive.
  ASSERT_EQ(dos_chdir("A:\\sub"), 0);
  std::string cwd;
  ASSERT_EQ(dos_get_cwd(0, &cwd), 0);
  EXPECT_EQ(cwd, "SUB");
  EXPECT_EQ(names("A:*.*", 0), V{"INNER.TXT"});
  EXPECT_EQ(names("A:..\\*.TXT", 0), V{"ONE.TXT"});
  EXPECT_EQ(dos_chdir("A:\\ONE.TXT"), kDosPathNotFound);
  EXPECT_EQ(dos_chdir("A:\\NODIR"), kDosPathNotFound);
  EXPECT_EQ(dos_chdir("A:\\"), 0);

  // A name beginning with the byte 0xE5 is stored with 0x05 in its place.
  std::vector<uint8_t> b = fat_test::read_bytes(img_);
  b[fat_test::root_entry(b, "ONE     TXT")] = 0x05;
  fat_test::write_bytes(img_, b);
  EXPECT_EQ(names("A:\\?NE.TXT", 0), V{"\xE5NE.TXT"});

  DosFileInfo info{};
  ASSERT_EQ(dos_file_info("A:\\NOARC.BIN", &info), 0);
  EXPECT_EQ(info.attrib, 0x00);
  EXPECT_EQ(info.size, 1000u);
  EXPECT_EQ(info.date, dos_pack_date(2001, 2, 28));
  EXPECT_EQ(info.time, dos_pack_time(0, 5, 0));
  EXPECT_EQ(dos_file_info("A:\\NOPE", &info), kDosFileNotFound);
  ASSERT_EQ(dos_file_info("A:\\", &info), 0);
  EXPECT_EQ(info.attrib, kDosAttrDirectory);
}

TEST_F(FatScanTest, FilesAreReadOffTheImage) {
  SKIP_WITHOUT_FAT_TOOLS();
  make_diskette();
  map_a();
  // A copy keeps the bytes and the stored date and time.
  ASSERT_EQ(dos_copy_file("A:\\SUB\\INNER.TXT", "D:\\INNER.TXT", kDosCopyNew, 256), 0);
  EXPECT_EQ(fat_test::read_bytes(host("INNER.TXT")), std::vector<uint8_t>(700, 'x'));
  DosFileInfo src{}, dst{};
  ASSERT_EQ(dos_file_info("A:\\SUB\\INNER.TXT", &src), 0);
  ASSERT_EQ(dos_file_info("D:\\INNER.TXT", &dst), 0);
  EXPECT_EQ(dst.date, src.date);
  EXPECT_EQ(dst.time, src.time);
  EXPECT_EQ(dos_copy_file("A:\\SUB\\INNER.TXT", "D:\\INNER.TXT", kDosCopyNew, 0), kDosFileExists);
  EXPECT_EQ(dos_copy_file("A:\\SUB", "D:\\SUB", kDosCopyNew, 0), kDosAccessDenied);
  EXPECT_EQ(dos_copy_file("A:\\GONE.TXT", "D:\\GONE.TXT", kDosCopyNew, 0), kDosFileNotFound);
  // The image itself is never the target of a copy read from it.
  EXPECT_EQ(dos_copy_file("A:\\ONE.TXT", "D:\\DISK.IMG", kDosCopyReplace, 0), kDosAccessDenied);
  EXPECT_EQ(fat_test::read_bytes(img_).size(), 1440u * 1024);

  // The file seam reads by offset and stops at the end of the file.
  int fd = -1;
  ASSERT_EQ(file_ops()->open("A:\\SUB\\INNER.TXT", kFileOpenRead, &fd), 0);
  char buf[300];
  size_t got = 0;
  EXPECT_EQ(file_ops()->read_at(fd, 510, buf, sizeof buf, &got), 0);
  EXPECT_EQ(got, 190u);
  EXPECT_EQ(std::string(buf, got), std::string(190, 'x'));
  int64_t size = 0;
  EXPECT_EQ(file_ops()->size(fd, &size), 0);
  EXPECT_EQ(size, 700);
  EXPECT_EQ(file_ops()->write_at(fd, 0, buf, 1), kDosAccessDenied);
  EXPECT_EQ(file_ops()->close(fd), 0);
  EXPECT_TRUE(file_ops()->exists("A:\\ONE.TXT"));
  EXPECT_FALSE(file_ops()->exists("A:\\SUB"));
}

TEST_F(FatScanTest, UnlabelledDisketteHasNoLabel) {
  SKIP_WITHOUT_FAT_TOOLS();
  fat_test::make_image(img_, 360);
  put_file(img_, root_, "::/GAME.EXE", 5000);
  map_a();
  std::strcpy(cat_fields.datemo, "xx");
  scan("A:\\*.*");
  expect_summary({"NO LABEL", "", "", "", "1", "0", "5000"});
  EXPECT_EQ(std::string(cat_fields.avail), std::to_string(fat_test::mdir_free_bytes(img_)));
  DosDiskFree df{};
  ASSERT_EQ(dos_disk_free(1, &df), 0);
  // A 360 KB diskette: 1024-byte clusters of two sectors, 354 of them.
  EXPECT_EQ(df.sectors_per_cluster, 2u);
  EXPECT_EQ(df.bytes_per_sector, 512u);
  EXPECT_EQ(df.total_clusters, 354u);
  EXPECT_EQ(df.avail_clusters, 354u - 5u);
}

TEST_F(FatScanTest, DiskettesWithoutABpbAreKnownByTheirMediaByte) {
  SKIP_WITHOUT_FAT_TOOLS();
  struct Format {
    const char *media, *spc, *root, *kb, *geometry;  // heads / sectors a track
  };
  const Format formats[] = {{"0xFE", "1", "64", "160", "1/8"},
                            {"0xFC", "1", "64", "180", "1/9"},
                            {"0xFF", "2", "112", "320", "2/8"},
                            {"0xFD", "2", "112", "360", "2/9"}};
  for (const Format& f : formats) {
    SCOPED_TRACE(f.kb);
    fat_test::make_image(img_, std::atoi(f.kb), {"-g", f.geometry, "-M", f.media, "-s", f.spc, "-r", f.root, "-R", "1", "-f", "2"});
    put_file(img_, root_, "::/OLD.COM", 1234);
    const std::string free = std::to_string(fat_test::mdir_free_bytes(img_));
    // The boot sector of an early diskette: no BPB at all.
    std::vector<uint8_t> b = fat_test::read_bytes(img_);
    std::fill(b.begin() + 11, b.begin() + 62, 0);
    fat_test::write_bytes(img_, b);
    map_a();
    scan("A:\\*.*");
    EXPECT_STREQ(cat_fields.no_files, "1");
    EXPECT_STREQ(cat_fields.used, "1234");
    EXPECT_EQ(cat_fields.avail, free);
  }
  // Without its media byte such a sector is no FAT volume.
  std::vector<uint8_t> b = fat_test::read_bytes(img_);
  b[512] = 0xF8;
  fat_test::write_bytes(img_, b);
  DosFind f;
  EXPECT_EQ(dos_find_first("A:\\*.*", kDosAttrAll, &f), kDosUnknownMedia);
}

TEST_F(FatScanTest, Fat32Volume) {
  SKIP_WITHOUT_FAT_TOOLS();
  fat_test::make_image(img_, 40000, {"-F", "32", "-s", "1"});
  run({"mlabel", "-i", img_, "::BIGDISK"});
  run({"mmd", "-i", img_, "::/SUB"});
  put_file(img_, root_, "::/SUB/DEEP.TXT", 3000);
  put_file(img_, root_, "::/TOP.TXT", 10);
  map_a();
  scan("A:\\*.*");
  expect_summary({"BIGDISK", "01", "03", "91", "1", "1", "10"});
  EXPECT_EQ(names("A:\\SUB\\*.*", kDosAttrAll), (std::vector<std::string>{".", "..", "DEEP.TXT"}));
  // More than 65535 clusters: DOS's figures come in clusters of up to 64
  // sectors, which round the free space down; the byte count is the
  // volume's own, exactly.
  DosDiskFree df{};
  ASSERT_EQ(dos_disk_free(1, &df), 0);
  EXPECT_LE(df.total_clusters, 65535u);
  EXPECT_EQ(df.sectors_per_cluster, 2u);
  const uint64_t free = fat_test::mdir_free_bytes(img_);
  ASSERT_NE(free % 1024, 0u) << "the rounding would not show";
  EXPECT_EQ(df.avail_bytes, free);
  EXPECT_EQ(std::string(cat_fields.avail), std::to_string(free));
  ASSERT_EQ(dos_copy_file("A:\\SUB\\DEEP.TXT", "D:\\DEEP.TXT", kDosCopyNew, 0), 0);
  EXPECT_EQ(fat_test::read_bytes(host("DEEP.TXT")), std::vector<uint8_t>(3000, 'x'));
}

TEST_F(FatScanTest, Fat16VolumeWithMoreEntriesThanTheBrowserShows) {
  SKIP_WITHOUT_FAT_TOOLS();
  fat_test::make_image(img_, 16 * 1024, {"-F", "16"});
  run({"mmd", "-i", img_, "::/MANY"});
  // 600 files in one sub-directory, and 60 sub-directories beside them.
  std::vector<std::string> args = {"mcopy", "-i", img_};
  const std::string files = host("files");
  std::filesystem::create_directory(files);
  for (int i = 0; i < 600; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.DAT", i);
    std::ofstream(files + "/" + name) << i;
    args.push_back(files + "/" + name);
  }
  args.push_back("::/MANY/");
  run(args);
  std::vector<std::string> dirs = {"mmd", "-i", img_};
  for (int i = 0; i < 60; ++i) dirs.push_back("::/MANY/D" + std::to_string(i));
  run(dirs);
  map_a();

  scan("A:\\MANY\\*.*");
  EXPECT_STREQ(cat_fields.no_files, "600");
  EXPECT_STREQ(cat_fields.no_dir, "62");

  // The browser's table stops at its 512th file entry.
  const char* argv[] = {"A:\\MANY\\*.*", "/F"};
  fb_read_dir(2, argv, 0);
  EXPECT_EQ(fb_file_count, kFbMaxFiles);
  EXPECT_EQ(fb_dir_count, 2);  // "." and "..": the sub-directories come after the files
  EXPECT_STREQ(fb_entry_table[0]->name, ".");
  EXPECT_STREQ(fb_entry_table[2]->name, "F0000.DAT");
  EXPECT_EQ(fb_entry_table[2]->drive, 'A');

  // Only the directories: the table stops at its 50th.
  std::vector<std::string> subdirs;
  DosFind f;
  for (int r = dos_find_first("A:\\MANY\\D*.*", kDosAttrDirectory, &f); r == 0; r = dos_find_next(&f))
    if (f.attrib == kDosAttrDirectory) subdirs.push_back(f.name);
  EXPECT_EQ(subdirs.size(), 60u);
  const char* dargv[] = {"A:\\MANY\\D*.*"};
  fb_read_dir(1, dargv, 0);
  EXPECT_EQ(fb_dir_count, kFbMaxDirs);
  EXPECT_EQ(fb_file_count, 0);
}

}  // namespace
