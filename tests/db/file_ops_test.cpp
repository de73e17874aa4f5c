// The file seam: positioned I/O, DOS rename rules, the critical-error hook
// for a drive that is not ready, and the fault wrapper's counting.
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "db_fixture.h"
#include "platform/crit.h"
#include "platform/dos_path.h"
#include "platform/file_lock.h"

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

// A file served from a shared map holds, after every step, the same bytes
// and length as one written through its descriptor; writes and cuts through
// another descriptor of the same file reach the map too.
TEST_F(FileOpsTest, AMappedFileMatchesOneWrittenPlainly) {
  FileOps* ops = file_ops();
  int fm = -1, fp = -1;
  // Opened as the engine opens its files, so that a second descriptor may follow.
  file_lock_writers_shared(true);
  ASSERT_EQ(ops->open(host("m.bin"), kFileCreate, &fm), kDosOk);
  ASSERT_EQ(ops->open(host("p.bin"), kFileCreate, &fp), kDosOk);
  ASSERT_EQ(ops->map(fm), kDosOk);
  EXPECT_NE(ops->map(fp + 1000), kDosOk);  // no such file: declined
  struct Step {
    char op;  // w write, t cut, r read
    int64_t at;
    std::string bytes;  // written; for r the bytes expected
    int64_t n;          // cut length, read length
  };
  const std::string big(9000, 'b');
  const Step steps[] = {
      {'w', 0, "header", 0},         {'w', 3, "DER and more", 0},   // across the end
      {'w', 20000, "far", 0},        {'r', 19998, std::string("\0\0fa", 4), 4},  // a gap reads as zeros
      {'w', 100, big, 0},            {'r', 20001, "ar", 10},         // short at the end
      {'t', 0, "", 5000},            {'r', 4998, std::string(2, 'b'), 10},
      {'t', 0, "", 2000000},         {'w', 1999990, "end", 0},       // a cut up past the first map
      {'t', 0, "", 17},              {'r', 0, "hea", 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(1, s.op) + " " + std::to_string(s.at));
    for (int fd : {fm, fp}) {
      if (s.op == 'w') {
        ASSERT_EQ(ops->write_at(fd, s.at, s.bytes.data(), s.bytes.size()), kDosOk);
      } else if (s.op == 't') {
        ASSERT_EQ(ops->truncate(fd, s.n), kDosOk);
      } else {
        std::string got(static_cast<size_t>(s.n), '?');
        size_t k = 0;
        ASSERT_EQ(ops->read_at(fd, s.at, got.data(), got.size(), &k), kDosOk);
        EXPECT_EQ(got.substr(0, k), s.bytes);
      }
    }
    int64_t sm = -1, sp = -2;
    ASSERT_EQ(ops->size(fm, &sm), kDosOk);
    ASSERT_EQ(ops->size(fp, &sp), kDosOk);
    EXPECT_EQ(sm, sp);
    EXPECT_EQ(bytes("m.bin"), bytes("p.bin"));
  }
  // Another descriptor of the mapped file lengthens it and cuts it.
  int other = -1;
  const int opened = ops->open(host("m.bin"), kFileOpenReadWrite, &other);
  file_lock_writers_shared(false);
  ASSERT_EQ(opened, kDosOk);
  ASSERT_EQ(ops->write_at(other, 30, "seen", 4), kDosOk);
  char b[4] = {};
  size_t k = 0;
  ASSERT_EQ(ops->read_at(fm, 30, b, 4, &k), kDosOk);
  EXPECT_EQ(std::string(b, k), "seen");
  ASSERT_EQ(ops->truncate(other, 8), kDosOk);
  int64_t sm = -1;
  ASSERT_EQ(ops->size(fm, &sm), kDosOk);
  EXPECT_EQ(sm, 8);
  ops->close(other);
  ops->close(fm);
  ops->close(fp);
}

// A mapped file cut short by another program behind the file layer's back:
// a copy from the pages it lost fails as a read fault, the process goes on.
TEST_F(FileOpsTest, AMappedFileCutBehindItsBackFailsTheReadInsteadOfTheProcess) {
  FileOps* ops = file_ops();
  int fd = -1;
  ASSERT_EQ(ops->open(host("cut.bin"), kFileCreate, &fd), kDosOk);
  const std::string data(16384, 'x');
  ASSERT_EQ(ops->write_at(fd, 0, data.data(), data.size()), kDosOk);
  ASSERT_EQ(ops->map(fd), kDosOk);
  ASSERT_EQ(::truncate(host("cut.bin").c_str(), 0), 0);
  char b[16];
  size_t got = 0;
  EXPECT_EQ(ops->read_at(fd, 12000, b, sizeof b, &got), kDosReadFault);
  EXPECT_NE(ops->write_at(fd, 12000, "y", 1), kDosOk);
  ops->close(fd);
}
