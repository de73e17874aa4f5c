// The file seam: positioned I/O, DOS rename rules, the critical-error hook
// for a drive that is not ready, and the fault wrapper's counting.
#include <filesystem>
#include <functional>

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
  EXPECT_EQ(ops->rename(host("a.bin"), host("b.bin")), kDosAccessDenied);  // never replaces
  EXPECT_TRUE(ops->exists(host("a.bin")));
  EXPECT_EQ(ops->rename(host("a.bin"), host("c.bin")), kDosOk);
  EXPECT_EQ(ops->rename(host("a.bin"), host("d.bin")), kDosFileNotFound);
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

// Every failed check of the drive asks once: Retry checks again, Abort ends
// the call with "Drive not ready" and no further question.
TEST_F(FileOpsTest, DriveNotReadyAsksOncePerFailure) {
  struct Case {
    const char* what;
    std::function<int()> call;  // answers the DOS code
  };
  int fd = -1;
  const Case cases[] = {
      {"open", [&] { return file_ops()->open("A:\\OLD.DAT", kFileOpenReadWrite, &fd); }},
      {"create", [&] { return file_ops()->open("A:\\NEW.DAT", kFileCreate, &fd); }},
      {"remove", [&] { return file_ops()->remove("A:\\OLD.DAT"); }},
      {"rename", [&] { return file_ops()->rename("A:\\OLD.DAT", "A:\\NEW.DAT"); }},
      {"exists", [&] { return file_ops()->exists("A:\\OLD.DAT") ? kDosOk : kDosNotReady; }},
  };
  ASSERT_EQ(dos_map_drive('A', host("floppy")), 0);  // the directory does not exist
  plat_set_crit_handler([](int code, int drive) {
    EXPECT_EQ(code, kCritDriveNotReady);
    EXPECT_EQ(drive, 0);
    return static_cast<int>(++g_calls == 1 ? kCritRetry : kCritAbort);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_calls = 0;
    EXPECT_EQ(c.call(), kDosNotReady);
    EXPECT_EQ(g_calls, 2);
  }
  plat_set_crit_handler(nullptr);
  dos_reset_drives();
}

// The engine's operations ask once per failure too: no look whether a file
// exists is made first, only to be asked about again by the real call.
TEST_F(FileOpsTest, EngineAsksOncePerFailure) {
  const std::string floppy = host("floppy");
  std::filesystem::create_directory(floppy);
  ASSERT_EQ(dos_map_drive('A', floppy), 0);
  const char* fields[] = {"title", nullptr};
  DbHandle* db = db_create("A:\\CAT", 0, fields);
  ASSERT_NE(db, nullptr);
  std::filesystem::remove_all(floppy);  // the diskette is taken out
  plat_set_crit_handler([](int code, int) {
    EXPECT_EQ(code, kCritDriveNotReady);
    return static_cast<int>(++g_calls == 1 ? kCritRetry : kCritAbort);
  });
  g_calls = 0;
  EXPECT_EQ(db_new_index_file(db, 512, 1), -1);
  EXPECT_EQ(g_calls, 2);
  db_close(db);
  g_calls = 0;
  EXPECT_EQ(db_rename("A:\\CAT", "A:\\NEW"), -1);
  EXPECT_EQ(db_errno, kDbErrRename);
  EXPECT_EQ(g_calls, 2);
  plat_set_crit_handler(nullptr);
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

namespace {

// The rename rules hold alike in the POSIX layer and the in-memory one the
// fixtures use: never onto an existing file, a case change is no change.
TEST_F(FileOpsTest, RenameRulesAgreeInEveryLayer) {
  MemFileOps mem;
  for (FileOps* ops : {file_ops_posix(), static_cast<FileOps*>(&mem)}) {
    SCOPED_TRACE(ops == &mem ? "in memory" : "POSIX");
    const std::string a = host("ra.bin"), b = host("rb.bin"), c = host("rc.bin");
    for (const std::string& name : {a, b}) {
      int fd;
      ASSERT_EQ(ops->open(name, kFileCreate, &fd), kDosOk);
      ops->close(fd);
    }
    EXPECT_EQ(ops->rename(a, b), kDosAccessDenied);
    EXPECT_TRUE(ops->exists(a));
    EXPECT_TRUE(ops->exists(b));
    EXPECT_EQ(ops->rename(a, host("RA.BIN")), kDosOk);
    EXPECT_EQ(ops->rename(host("missing.bin"), c), kDosFileNotFound);
    EXPECT_EQ(ops->rename(a, c), kDosOk);
    EXPECT_FALSE(ops->exists(a));
    EXPECT_TRUE(ops->exists(c));
  }
}

}  // namespace
