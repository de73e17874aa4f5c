// A file-size limit (ulimit -f) reached while the catalogue grows: the call
// that crosses it fails like a full disk and is rolled back, the process is
// not ended by the limit's signal, and the catalogue holds exactly the
// records of the calls that succeeded.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "dbmodel/db_files.h"
#include "journal_fixture.h"

namespace {

constexpr int kBaseRecords = 40;

// The child adds disks 1000, 1001, ... under a limit a few blocks above the
// catalogue's larger file until an add fails, writes the adds that
// succeeded and the failing call's error to fd, closes and exits 0.
[[noreturn]] void grow_until_full(const std::string& name, rlim_t limit, int fd) {
  rlimit lim{limit, limit};
  if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(3);
  dos_reset_drives();
  if (db_init(22, 512) != 1) _exit(3);
  DbHandle* db = db_open(name.c_str());
  if (!db) _exit(3);
  int added = 0, err = 0;
  for (; added < 100000; ++added) {
    const Record r = disk_record(1000 + added, added % 4);
    auto v = values_of(r);
    if (db_add(db, nullptr, v.data()) != 1) {
      err = db_errno;
      break;
    }
  }
  db_close(db);
  db_shutdown();
  const int out[2] = {added, err};
  if (write(fd, out, sizeof out) != sizeof out) _exit(4);
  _exit(0);
}

TEST(FileSizeLimitTest, AddsUpToTheLimitStayAndTheCrossingOneIsRolledBack) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string name = dir.db("lcat");
  dos_reset_drives();
  ASSERT_EQ(db_init(22, 512), 1);
  ASSERT_EQ(make_catalogue(name.c_str(), kBaseRecords), 1);
  ASSERT_EQ(db_shutdown(), 1);
  const DbFileNames f = db_files_of(name);
  const size_t larger = std::max(file_bytes(f.data).size(), file_bytes(f.index).size());

  // A limit at the larger file's end (no room at all) and one a few blocks on.
  for (const rlim_t room : {rlim_t{0}, rlim_t{4 * 512}}) {
    SCOPED_TRACE("room " + std::to_string(room));
    const std::vector<uint8_t> db0 = file_bytes(f.data), idx0 = file_bytes(f.index);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      grow_until_full(name, larger + room, p[1]);
    }
    close(p[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    int out[2] = {-1, -1};
    ASSERT_EQ(read(p[0], out, sizeof out), static_cast<ssize_t>(sizeof out));
    close(p[0]);
    EXPECT_NE(out[1], 0) << "the adds never failed";

    Model want = base_model(kBaseRecords);
    for (int k = 0; k < out[0]; ++k) {
      const Record r = disk_record(1000 + k, k % 4);
      want[record_key(r)] = r;
    }
    dos_reset_drives();
    ASSERT_EQ(db_init(22, 512), 1);
    EXPECT_EQ(verify_catalogue(name.c_str(), want), "");
    ASSERT_EQ(db_shutdown(), 1);
    file_write(f.data, db0);
    file_write(f.index, idx0);
  }
}

}  // namespace
