// The file seam: positioned I/O, DOS rename rules, the critical-error hook
// for a drive that is not ready, and the fault wrapper's counting.
#include <filesystem>

#include "db_fixture.h"
#include "platform/crit.h"
#include "platform/dos_path.h"

namespace {

class FileOpsTest : public DbFixture {};

int g_calls = 0;
std::string g_dir;

TEST_F(FileOpsTest, PositionedIoAndRename) {
  FileOps* ops = file_ops();
  int fd;
  ASSERT_EQ(ops->open(host("a.bin"), kFileCreate, &fd), kDosOk);
  ASSERT_EQ(ops->write_at(fd, 10, "xyz", 3), kDosOk);
  int64_t size = 0;
  ASSERT_EQ(ops->size(fd, &size), kDosOk);
  EXPECT_EQ(size, 13);
  char buf[8] = {};
  size_t got = 0;
  ASSERT_EQ(ops->read_at(fd, 11, buf, 8, &got), kDosOk);
  EXPECT_EQ(got, 2u);  // short at the end of the file, not an error
  EXPECT_STREQ(buf, "yz");
  ops->close(fd);
  ASSERT_EQ(ops->open(host("b.bin"), kFileCreateNew, &fd), kDosOk);
  ops->close(fd);
  EXPECT_EQ(ops->open(host("b.bin"), kFileCreateNew, &fd), kDosFileExists);
  EXPECT_NE(ops->rename(host("a.bin"), host("b.bin")), kDosOk);  // never replaces
  EXPECT_TRUE(ops->exists(host("a.bin")));
  EXPECT_EQ(ops->rename(host("a.bin"), host("c.bin")), kDosOk);
  EXPECT_EQ(ops->remove(host("a.bin")), kDosFileNotFound);
  EXPECT_EQ(ops->open(host("nope"), kFileOpenReadWrite, &fd), kDosFileNotFound);
}

TEST_F(FileOpsTest, DriveNotReadyAsksTheCriticalErrorHandler) {
  g_dir = host("floppy");
  ASSERT_EQ(dos_map_drive('A', g_dir), 0);  // the directory does not exist yet
  g_calls = 0;
  // The first answer is retry after "inserting the disk"; then it works.
  plat_set_crit_handler([](int code, int) {
    EXPECT_EQ(code, kCritDriveNotReady);
    ++g_calls;
    std::filesystem::create_directory(g_dir);
    return static_cast<int>(kCritRetry);
  });
  int fd;
  EXPECT_EQ(file_ops()->open("A:\\NEW.DAT", kFileCreate, &fd), kDosOk);
  EXPECT_EQ(g_calls, 1);
  file_ops()->close(fd);
  // Without a handler the call fails with its DOS code.
  plat_set_crit_handler(nullptr);
  std::filesystem::remove_all(g_dir);
  EXPECT_EQ(file_ops()->open("A:\\NEW.DAT", kFileOpenRead, &fd), kDosNotReady);
  dos_reset_drives();
}

TEST_F(FileOpsTest, FaultWrapperCountsAndDrops) {
  MemFileOps mem;
  FaultFileOps fault(&mem);
  int fd;
  ASSERT_EQ(fault.open("X", kFileCreate, &fd), kDosOk);
  fault.fail_write(2);
  EXPECT_EQ(fault.write_at(fd, 0, "a", 1), kDosOk);
  EXPECT_EQ(fault.write_at(fd, 1, "b", 1), kDosWriteFault);
  fault.crash_after(2);
  EXPECT_EQ(fault.write_at(fd, 1, "c", 1), kDosOk);  // reported done, never written
  EXPECT_EQ(fault.dropped_writes(), 1);
  EXPECT_EQ(mem.bytes("X"), std::vector<uint8_t>{'a'});
  char b[2];
  size_t got;
  fault.short_read(1);
  EXPECT_EQ(fault.read_at(fd, 0, b, 2, &got), kDosOk);
  EXPECT_EQ(got, 0u);
  fault.close(fd);
}

}  // namespace
