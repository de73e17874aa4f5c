/*
 * Checks DOS-style directory searches on K:: which entries come back and in what order, attribute
 * masks, short aliases, packed dates, clamped sizes and free space. find_all() runs a search from
 * dos_find_first() through dos_find_next(), and names() reduces the result to a list that can be
 * compared with a V. The position of a search travels in the caller's DosFind. Expected lists
 * follow the byte order of the host names, not of the DOS names shown.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos_fixture.h"
#include "platform/dos_dir.h"
#include "platform/dos_path.h"

namespace {

// A copy of one entry, needed because the next dos_find_next() call reuses the same DosFind.
struct Found {
  std::string name;
  int attr;
  uint32_t size;
};

// Every entry a search returns, in order; rc gets find-first's result.
std::vector<Found> find_all(const std::string& pattern, int mask, int* rc = nullptr) {
  std::vector<Found> out;
  DosFind f;
  int r = dos_find_first(pattern, mask, &f);
  if (rc) *rc = r;
  // Any nonzero code ends the loop, so a failed first call gives an empty list. The code that ends
  // a started search is not kept.
  for (; r == 0; r = dos_find_next(&f)) out.push_back({f.name, f.attrib, f.size});
  return out;
}

std::vector<std::string> names(const std::vector<Found>& v) {
  std::vector<std::string> out;
  for (const auto& f : v) out.push_back(f.name);
  return out;
}

// Sets access and modification time alike, with no fraction of a second. A failed ASSERT leaves
// only this helper, not the calling test.
void set_mtime(const std::string& path, time_t t) {
  struct timespec ts[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
}

using V = std::vector<std::string>;

}  // namespace

using DosFindTest = DosDrive;

TEST_F(DosFindTest, AttributesAndMask) {
  file("plain.txt", "12345");
  file("ro.txt", "x");
  ASSERT_EQ(chmod((root_ + "/ro.txt").c_str(), 0444), 0);
  file(".hidden", "");
  dir("SUB");
  dir(".git");

  auto all = find_all("K:\\*.*", kDosAttrAll);
  ASSERT_EQ(all.size(), 5u);
  // The root has no dot entries; host byte order: ".git", ".hidden", "SUB", "plain.txt", "ro.txt".
  EXPECT_EQ(names(all), (V{"GIT~1", "HIDDEN~1", "SUB", "PLAIN.TXT", "RO.TXT"}));
  // A leading dot on the host name gives the hidden bit, and directories carry no archive bit.
  EXPECT_EQ(all[0].attr, kDosAttrDirectory | kDosAttrHidden);
  EXPECT_EQ(all[1].attr, kDosAttrArchive | kDosAttrHidden);
  EXPECT_EQ(all[2].attr, kDosAttrDirectory);
  EXPECT_EQ(all[2].size, 0u);
  EXPECT_EQ(all[3].attr, kDosAttrArchive);
  EXPECT_EQ(all[3].size, 5u);
  // Read-only comes from the owner's write bit, so it reads the same for root.
  EXPECT_EQ(all[4].attr, kDosAttrArchive | kDosAttrReadOnly);

  // Hidden entries and directories need their bits in the mask. ".git" is both, so it appears only
  // in the row that sets both bits.
  struct Row {
    int mask;
    V expect;
  } rows[] = {
      {0, {"PLAIN.TXT", "RO.TXT"}},  // normal files (read-only, archive) always
      {kDosAttrReadOnly | kDosAttrArchive, {"PLAIN.TXT", "RO.TXT"}},
      {kDosAttrHidden, {"HIDDEN~1", "PLAIN.TXT", "RO.TXT"}},
      {kDosAttrDirectory, {"SUB", "PLAIN.TXT", "RO.TXT"}},
      {kDosAttrHidden | kDosAttrDirectory, {"GIT~1", "HIDDEN~1", "SUB", "PLAIN.TXT", "RO.TXT"}},
      {kDosAttrVolume, {}},  // no label on a host directory
  };
  for (const auto& r : rows) EXPECT_EQ(names(find_all("K:\\*.*", r.mask)), r.expect) << "mask " << r.mask;

  int rc = 0;
  // Finding nothing has two codes: "*.*" in an existing directory reports no more files, while a
  // plain name without a match reports file not found.
  find_all("K:\\*.*", kDosAttrVolume, &rc);
  EXPECT_EQ(rc, kDosNoMoreFiles);
  find_all("K:\\NOSUCH.TXT", 0, &rc);
  EXPECT_EQ(rc, kDosFileNotFound);
  find_all("K:\\NOSUCH\\*.*", 0, &rc);
  EXPECT_EQ(rc, kDosPathNotFound);
  find_all("Q:\\*.*", 0, &rc);
  EXPECT_EQ(rc, kDosInvalidDrive);
}

TEST_F(DosFindTest, SubDirectoryDotEntriesPatternsAndCurrentDirectory) {
  dir("Util");
  file("Util/Tool.exe", "abc");
  file("Util/notes.txt", "");
  file("Util/noext", "");

  // Host byte order: "Tool.exe" before "noext".
  EXPECT_EQ(names(find_all("k:\\util\\*.*", kDosAttrAll)), (V{".", "..", "TOOL.EXE", "NOEXT", "NOTES.TXT"}));
  // "." and ".." count as directories, so mask 0 leaves them out.
  EXPECT_EQ(names(find_all("K:\\UTIL\\*.*", 0)), (V{"TOOL.EXE", "NOEXT", "NOTES.TXT"}));
  EXPECT_EQ(names(find_all("K:\\UTIL\\*.EXE", kDosAttrAll)), (V{"TOOL.EXE"}));
  // Without a dot the pattern asks for a blank extension, which drops TOOL.EXE and NOTES.TXT.
  EXPECT_EQ(names(find_all("K:\\UTIL\\*", kDosAttrAll)), (V{".", "..", "NOEXT"}));
  EXPECT_EQ(names(find_all("K:\\UTIL\\T??L.*", kDosAttrAll)), (V{"TOOL.EXE"}));
  EXPECT_EQ(names(find_all("K:\\UTIL\\tool.exe", 0)), (V{"TOOL.EXE"}));

  // Relative patterns use the drive's current directory.
  ASSERT_EQ(dos_set_drive(10), 11);
  ASSERT_EQ(dos_chdir("K:\\UTIL"), 0);
  EXPECT_EQ(names(find_all("*.EXE", 0)), (V{"TOOL.EXE"}));
  // No backslash follows the colon, so this too starts from K:'s current directory.
  EXPECT_EQ(names(find_all("K:*.TXT", 0)), (V{"NOTES.TXT"}));
  EXPECT_EQ(names(find_all("..\\*.*", kDosAttrDirectory)), (V{"UTIL"}));
}

TEST_F(DosFindTest, LongHostNamesGetStableShortAliases) {
  // Both names shorten to LONGFI and TEX, so the number tells them apart, given in host byte
  // order.
  file("Long File Name.text", "1");
  file("Long File Name.text2", "2");
  file("README.TXT", "upper");
  file("readme.txt", "lower");
  // The accented letter is two bytes in UTF-8 but becomes a single underscore in the alias.
  file("caf\xc3\xa9.txt", "");
  EXPECT_EQ(names(find_all("K:\\*.*", 0)),
            (V{"LONGFI~1.TEX", "LONGFI~2.TEX", "README.TXT", "CAF_~1.TXT", "README~1.TXT"}));
  // Aliases lead back to their host files.
  std::string host;
  ASSERT_EQ(dos_to_host("K:\\longfi~2.tex", &host), 0);
  EXPECT_EQ(host, root_ + "/Long File Name.text2");
  ASSERT_EQ(dos_to_host("K:\\README~1.TXT", &host), 0);
  EXPECT_EQ(host, root_ + "/readme.txt");
  ASSERT_EQ(dos_to_host("K:\\readme.txt", &host), 0);
  EXPECT_EQ(host, root_ + "/README.TXT");  // the upper-case spelling owns README.TXT
}

TEST_F(DosFindTest, SymlinksInsideListedOutsideNot) {
  file("real.txt", "r");
  ASSERT_EQ(mkdir((tmp_ + "/outside").c_str(), 0755), 0);
  std::ofstream(tmp_ + "/outside/secret.txt") << "s";
  ASSERT_EQ(symlink((root_ + "/real.txt").c_str(), (root_ + "/inlink.txt").c_str()), 0);
  ASSERT_EQ(symlink((tmp_ + "/outside").c_str(), (root_ + "/escape").c_str()), 0);
  ASSERT_EQ(symlink("../outside/secret.txt", (root_ + "/esc.txt").c_str()), 0);
  // The target would lie inside the drive but does not exist, so the link is left out, as is the
  // FIFO below.
  ASSERT_EQ(symlink("nowhere", (root_ + "/dangle.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((root_ + "/pipe").c_str(), 0644), 0);
  auto all = find_all("K:\\*.*", kDosAttrAll);
  EXPECT_EQ(names(all), (V{"INLINK.TXT", "REAL.TXT"}));
  // The size is that of the file linked to, one byte, not the length of the link's own path.
  EXPECT_EQ(all[0].size, 1u);
  int rc = 0;
  find_all("K:\\ESCAPE\\*.*", kDosAttrAll, &rc);
  EXPECT_EQ(rc, kDosPathNotFound);
}

TEST_F(DosFindTest, PackedDateTimeFromModificationTime) {
  // DOS time counts in steps of two seconds, so 13:45:31 packs as 13:45:30. The expected values
  // rely on the fixture setting TZ to UTC.
  struct Row {
    time_t t;
    uint16_t date;
    uint16_t time;
  } rows[] = {
      {662688000 + 13 * 3600 + 45 * 60 + 31, dos_pack_date(1991, 1, 1), dos_pack_time(13, 45, 30)},
      {0, dos_pack_date(1980, 1, 1), 0},                                 // before 1980: clamped
      {315532799, dos_pack_date(1980, 1, 1), 0},                         // 1979-12-31 23:59:59
      {315532800, dos_pack_date(1980, 1, 1), 0},                         // the first DOS second
      {4354819199, dos_pack_date(2107, 12, 31), dos_pack_time(23, 59, 58)},  // last second of 2107
      {4354819200, dos_pack_date(2107, 12, 31), dos_pack_time(23, 59, 58)},  // 2108: clamped
      {1798000000, dos_pack_date(2026, 12, 23), dos_pack_time(4, 26, 40)},
  };
  file("t.dat", "");
  for (const auto& r : rows) {
    set_mtime(root_ + "/t.dat", r.t);
    DosFind f;
    ASSERT_EQ(dos_find_first("K:\\T.DAT", 0, &f), 0);
    EXPECT_EQ(f.date, r.date) << r.t;
    EXPECT_EQ(f.time, r.time) << r.t;
    // The search has not run to its end, so it is closed before the next row starts another.
    dos_find_close(&f);
  }
  // Going back gives second 30: the odd second was lost in packing.
  EXPECT_EQ(dos_host_time(dos_pack_date(1991, 1, 1), dos_pack_time(13, 45, 30)), 662688000 + 13 * 3600 + 45 * 60 + 30);
}

TEST_F(DosFindTest, SizeAbove32BitsClamped) {
  int fd = open((root_ + "/big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // The low 32 bits of this size are 5, so a truncated value would show up as 5 instead of the
  // clamped maximum.
  int trunc = ftruncate(fd, 0x100000005ll);  // sparse: no real space used
  close(fd);
  // The skip returns from the test, so the descriptor is closed first.
  if (trunc != 0) GTEST_SKIP() << "the file system here does not take a 4 GB file";
  auto all = find_all("K:\\*.*", 0);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].size, 0xFFFFFFFFu);
}

TEST_F(DosFindTest, AbandonedSearchesAreRecycled) {
  file("a.txt", "");
  file("b.txt", "");
  DosFind first;
  ASSERT_EQ(dos_find_first("K:\\*.*", 0, &first), 0);
  // Leaves 20 searches open, enough for the first one to lose its place.
  for (int i = 0; i < 20; ++i) {
    DosFind f;
    ASSERT_EQ(dos_find_first("K:\\*.*", 0, &f), 0);  // never finished
  }
  EXPECT_EQ(dos_find_next(&first), kDosNoMoreFiles);  // pushed out, not mixed up
  DosFind f;
  ASSERT_EQ(dos_find_first("K:\\*.*", 0, &f), 0);
  EXPECT_STREQ(f.name, "A.TXT");
  ASSERT_EQ(dos_find_next(&f), 0);
  EXPECT_STREQ(f.name, "B.TXT");
  EXPECT_EQ(dos_find_next(&f), kDosNoMoreFiles);
  // Asking again after the end repeats the same code.
  EXPECT_EQ(dos_find_next(&f), kDosNoMoreFiles);
}

TEST_F(DosFindTest, DiskFreeInClusterForm) {
  DosDiskFree d{};
  // Drive numbers count from 1 for A: here, unlike dos_set_drive(), where K: is 10.
  ASSERT_EQ(dos_disk_free(11, &d), 0);  // K: is drive 11 here
  EXPECT_EQ(d.bytes_per_sector, 512u);
  EXPECT_GE(d.sectors_per_cluster, 1u);
  EXPECT_LE(d.sectors_per_cluster, 64u);
  // Zero only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
  EXPECT_EQ(d.sectors_per_cluster & (d.sectors_per_cluster - 1), 0u);
  EXPECT_LE(d.avail_clusters, 65535u);
  EXPECT_LE(d.avail_clusters, d.total_clusters);
  // The limit is the largest figure the fields allow: 65535 clusters * 64 sectors * 512 bytes.
  EXPECT_LE(dos_free_bytes(d), 2147450880u);
  EXPECT_EQ(dos_disk_free(17, &d), kDosInvalidDrive);  // Q: unmapped
}
