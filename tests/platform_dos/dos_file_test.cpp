/*
 * Runs the DOS-style calls for directories, deletion, renaming and copying against a real
 * temporary host directory mapped as K:, and checks both the DOS code returned and what is left on
 * the host. The fixture gives each test a fresh root. Files are mostly planted under lower-case
 * host names and then addressed in upper case, so the case-insensitive lookup is exercised along
 * the way. Two tests inject a host error after a chosen number of host calls; that setting lives
 * outside the fixture, so they clear it once the copy has returned.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "dos_fixture.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_host.h"
#include "platform/dos_path.h"

using DosFileTest = DosDrive;

TEST_F(DosFileTest, MakeAndRemoveDirectories) {
  EXPECT_EQ(dos_mkdir("K:\\New"), 0);
  EXPECT_TRUE(host_exists("New"));
  EXPECT_EQ(dos_mkdir("K:\\NEW"), kDosAccessDenied);  // exists, in any case
  EXPECT_EQ(dos_mkdir("K:\\NOSUCH\\SUB"), kDosPathNotFound);
  EXPECT_EQ(dos_mkdir("K:\\"), kDosAccessDenied);
  file("New/f.txt", "");
  EXPECT_EQ(dos_rmdir("K:\\NEW"), kDosAccessDenied);  // not empty
  // Emptying the directory first means the next refusal can only come from its being the current
  // directory.
  ASSERT_EQ(dos_remove("K:\\NEW\\F.TXT"), 0);
  // Drives count from 0 for A:, so K: is 10.
  ASSERT_EQ(dos_set_drive(10), 11);
  ASSERT_EQ(dos_chdir("K:\\NEW"), 0);
  EXPECT_EQ(dos_rmdir("K:\\NEW"), kDosCurrentDir);
  ASSERT_EQ(dos_chdir("K:\\"), 0);
  EXPECT_EQ(dos_rmdir("K:\\NEW"), 0);
  EXPECT_FALSE(host_exists("New"));
  EXPECT_EQ(dos_rmdir("K:\\NEW"), kDosPathNotFound);
  EXPECT_EQ(dos_rmdir("K:\\"), kDosAccessDenied);
}

TEST_F(DosFileTest, RemoveRefusesDirectoriesAndReadOnlyFiles) {
  file("a.txt", "a");
  file("ro.txt", "r");
  ASSERT_EQ(chmod((root_ + "/ro.txt").c_str(), 0444), 0);
  dir("d");
  EXPECT_EQ(dos_remove("K:\\RO.TXT"), kDosAccessDenied);  // from the attribute, so also as root
  EXPECT_TRUE(host_exists("ro.txt"));
  EXPECT_EQ(dos_remove("K:\\D"), kDosAccessDenied);
  EXPECT_EQ(dos_remove("K:\\NONE.TXT"), kDosFileNotFound);
  EXPECT_EQ(dos_remove("K:\\a.TXT"), 0);
  EXPECT_FALSE(host_exists("a.txt"));
}

TEST_F(DosFileTest, RenameAndMove) {
  file("a.txt", "a");
  file("b.txt", "b");
  dir("sub");
  EXPECT_EQ(dos_rename("K:\\A.TXT", "K:\\B.TXT"), kDosAccessDenied);  // never replaces
  EXPECT_EQ(host_text("b.txt"), "b");
  EXPECT_EQ(dos_rename("K:\\A.TXT", "K:\\SUB\\C.TXT"), 0);
  // A new last part keeps the case it was typed in, so the host name is C.TXT although the source
  // was a.txt.
  EXPECT_EQ(host_text("sub/C.TXT"), "a");
  // A directory cannot be moved into itself.
  EXPECT_EQ(dos_rename("K:\\SUB", "K:\\SUB\\INNER"), kDosAccessDenied);
  EXPECT_EQ(dos_rename("K:\\SUB", "K:\\TOP"), 0);
  EXPECT_TRUE(host_exists("TOP/C.TXT"));
  EXPECT_EQ(dos_rename("K:\\GONE.TXT", "K:\\X.TXT"), kDosFileNotFound);
  // L: is the parent of K:'s root, on the same host file system, so the refusal below comes from
  // the differing drives and not from the host.
  ASSERT_EQ(dos_map_drive('L', tmp_), 0);
  EXPECT_EQ(dos_rename("K:\\B.TXT", "L:\\B.TXT"), kDosNotSameDevice);
}

TEST_F(DosFileTest, CopyKeepsDateAndTimeAndNeverDestroysTheSource) {
  std::string big(100000, 'x');
  // 4096 is not a multiple of 26 (it leaves 14), so a dropped or swapped chunk would shift the
  // letters and fail the comparison. At 4096 a chunk the copy takes 24 full chunks and one of 1696
  // bytes.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  file("src.bin", big);
  // An old stamp tells a preserved date from one set at copy time. The seconds are even because
  // DOS stores them in steps of two.
  ASSERT_EQ(dos_set_file_time("K:\\SRC.BIN", dos_pack_date(1991, 1, 3), dos_pack_time(12, 30, 0)), 0);
  ASSERT_EQ(dos_copy_file("K:\\SRC.BIN", "K:\\DST.BIN", kDosCopyNew, 4096), 0);
  EXPECT_EQ(host_text("DST.BIN"), big);
  DosFileInfo info{};
  ASSERT_EQ(dos_file_info("K:\\DST.BIN", &info), 0);
  EXPECT_EQ(info.date, dos_pack_date(1991, 1, 3));
  EXPECT_EQ(info.time, dos_pack_time(12, 30, 0));
  EXPECT_EQ(info.size, 100000u);
  EXPECT_EQ(info.attrib, kDosAttrArchive);

  file("old.bin", "old contents");
  EXPECT_EQ(dos_copy_file("K:\\SRC.BIN", "K:\\OLD.BIN", kDosCopyNew, 0), kDosFileExists);
  EXPECT_EQ(host_text("old.bin"), "old contents");
  // A buffer size of 0 is accepted and still copies all 100000 bytes.
  EXPECT_EQ(dos_copy_file("K:\\SRC.BIN", "K:\\OLD.BIN", kDosCopyReplace, 0), 0);
  EXPECT_EQ(host_text("old.bin"), big);

  // Onto itself, by another spelling or through a link: refused untouched.
  EXPECT_EQ(dos_copy_file("K:\\SRC.BIN", "k:\\src.bin", kDosCopyReplace, 0), kDosAccessDenied);
  ASSERT_EQ(symlink("src.bin", (root_ + "/same.bin").c_str()), 0);
  EXPECT_EQ(dos_copy_file("K:\\SRC.BIN", "K:\\SAME.BIN", kDosCopyReplace, 0), kDosAccessDenied);
  EXPECT_EQ(host_text("src.bin"), big);

  // A host program's copy can still be run.
  file("run.exe", "#!/bin/sh\n");
  ASSERT_EQ(chmod((root_ + "/run.exe").c_str(), 0755), 0);
  ASSERT_EQ(dos_copy_file("K:\\RUN.EXE", "K:\\RUN2.EXE", kDosCopyNew, 0), 0);
  struct stat st {};
  ASSERT_EQ(stat((root_ + "/RUN2.EXE").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);

  dir("d");
  EXPECT_EQ(dos_copy_file("K:\\D", "K:\\E", kDosCopyNew, 0), kDosAccessDenied);
  // Replace mode covers files only; an existing directory as the target is refused.
  EXPECT_EQ(dos_copy_file("K:\\SRC.BIN", "K:\\D", kDosCopyReplace, 0), kDosAccessDenied);
  EXPECT_EQ(dos_copy_file("K:\\NONE", "K:\\E", kDosCopyNew, 0), kDosFileNotFound);
  ASSERT_EQ(mkfifo((root_ + "/pipe").c_str(), 0644), 0);
  EXPECT_EQ(dos_copy_file("K:\\SRC.BIN", "K:\\PIPE", kDosCopyReplace, 0), kDosAccessDenied);  // would block
  EXPECT_EQ(dos_copy_file("K:\\PIPE", "K:\\E", kDosCopyNew, 0), kDosAccessDenied);
}

TEST_F(DosFileTest, CopyStoppedByAFullDiskLeavesWhatWasWritten) {
  file("src.bin", std::string(10000, 'z'));
  dos_fault_inject(ENOSPC, 1, 4);  // open, open, read, write, read: the second write
  EXPECT_EQ(dos_copy_file("K:\\SRC.BIN", "K:\\DST.BIN", kDosCopyNew, 4096), kDosDiskFull);
  dos_fault_inject(0, 0);
  // A new copy is written straight to its final name, so the first 4096-byte chunk stays behind;
  // the replacing copy in the next test differs.
  EXPECT_EQ(host_text("DST.BIN"), std::string(4096, 'z'));
  EXPECT_STREQ(dos_error_text(kDosDiskFull), "Disk full");
}

TEST_F(DosFileTest, AReplacingCopyThatFailsLeavesTheOldFileWhole) {
  file("src.bin", std::string(10000, 'z'));
  file("old.bin", "old contents");
  // An unusual mode, so that the check after the successful copy shows it was carried over from
  // the replaced file.
  ASSERT_EQ(chmod((root_ + "/old.bin").c_str(), 0640), 0);
  auto names = [this] {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(root_)) out.insert(e.path().filename().string());
    return out;
  };
  const std::set<std::string> before = names();
  // Host calls: open the source, make the scratch copy, then read and write
  // three chunks of 4096, the empty read, force it to the disk, rename.
  for (int skip : {1, 3, 5, 8, 9, 10}) {
    SCOPED_TRACE(skip);
    // With 10000 bytes in chunks of 4096, 4096 and 1808, skipping 1 fails the making of the
    // scratch copy, 3 and 5 the first and second writes, 8 the empty read, 9 the forcing to disk
    // and 10 the rename.
    dos_fault_inject(ENOSPC, 1, skip);
    EXPECT_EQ(dos_copy_file("K:\\SRC.BIN", "K:\\OLD.BIN", kDosCopyReplace, 4096), kDosDiskFull);
    dos_fault_inject(0, 0);
    EXPECT_EQ(host_text("old.bin"), "old contents");
    EXPECT_EQ(names(), before);  // no scratch file left beside it
  }
  ASSERT_EQ(dos_copy_file("K:\\SRC.BIN", "K:\\OLD.BIN", kDosCopyReplace, 4096), 0);
  EXPECT_EQ(host_text("old.bin"), std::string(10000, 'z'));
  // The scratch copy has taken the old file's place under the old host spelling, so the set of
  // names is unchanged.
  EXPECT_EQ(names(), before);
  struct stat st {};
  ASSERT_EQ(stat((root_ + "/old.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions stay
  // A read-only file is not replaced, as on DOS (and so also for root).
  ASSERT_EQ(chmod((root_ + "/old.bin").c_str(), 0444), 0);
  EXPECT_EQ(dos_copy_file("K:\\SRC.BIN", "K:\\OLD.BIN", kDosCopyReplace, 0), kDosAccessDenied);
}
