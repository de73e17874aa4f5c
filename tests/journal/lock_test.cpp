// Two programs on one catalogue: the one writing it keeps other writers,
// destroy and rename out for as long as its handle lives (however many other
// descriptors of the files it opens and closes), while readers work beside
// it and only ever see the catalogue as of a commit.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "dbmodel/db_files.h"
#include "journal_fixture.h"

namespace {

constexpr int kBase = 10;
constexpr int kPerUnit = 5;

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    name_ = dir_.db("lcat");
    dos_reset_drives();
    ASSERT_EQ(db_init(22, 512), 1);
    ASSERT_EQ(make_catalogue(name_.c_str(), kBase), 1);
    ASSERT_EQ(db_shutdown(), 1);
    ASSERT_EQ(pipe(to_child_), 0);
    ASSERT_EQ(pipe(from_child_), 0);
  }
  void TearDown() override {
    db_shutdown();
    for (int fd : {to_child_[0], to_child_[1], from_child_[0], from_child_[1]}) close(fd);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Starts body in a child; the parent goes on once the child said ready.
  template <typename Fn>
  void start(Fn body) {
    pid_ = fork();
    if (pid_ == 0) {
      dos_reset_drives();
      if (db_init(22, 512) != 1) _exit(3);
      _exit(body());
    }
    char c = 0;
    ASSERT_EQ(read(from_child_[0], &c, 1), 1);
  }
  void ready() {
    char c = 1;
    if (write(from_child_[1], &c, 1) != 1) _exit(6);
  }
  // True once the parent said so (finish), without waiting.
  bool parent_said_stop() {
    struct timeval tv {};
    fd_set s;
    FD_ZERO(&s);
    FD_SET(to_child_[0], &s);
    return select(to_child_[0] + 1, &s, nullptr, nullptr, &tv) > 0;
  }
  void wait_parent() {
    char c = 0;
    if (read(to_child_[0], &c, 1) != 1) _exit(6);
  }
  int finish() {
    char c = 1;
    EXPECT_EQ(write(to_child_[1], &c, 1), 1);
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TempDir dir_;
  std::string name_;
  int to_child_[2] = {-1, -1}, from_child_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST_F(LockTest, AHolderKeepsWritersDestroyAndRenameOutWhateverDescriptorsItCloses) {
  const DbFileNames f = db_files_of(name_);
  start([&] {
    DbHandle* db = db_open(name_.c_str());
    if (!db) return 4;
    // Other descriptors of the same files, opened and closed again: a
    // process-wide lock would go with them.
    for (const std::string& n : {f.data, f.index}) {
      int fd = -1;
      if (file_ops()->open(n, kFileOpenRead, &fd) == kDosOk) file_ops()->close(fd);
      std::string host;
      if (dos_to_host(n, &host) == kDosOk) close(::open(host.c_str(), O_RDONLY));
    }
    DbCheckReport rep;
    db_check(name_.c_str(), &rep);
    ready();
    wait_parent();
    return db_close(db) == kDbOk ? 0 : 5;
  });
  ASSERT_EQ(db_init(22, 512), 1);
  db_set_lock_wait(100);
  EXPECT_EQ(db_open(name_.c_str()), nullptr);
  EXPECT_EQ(db_errno, kDbErrLocked);
  EXPECT_EQ(db_destroy(name_.c_str()), kDbFail);
  EXPECT_EQ(db_errno, kDbErrLocked);
  EXPECT_EQ(db_rename(name_.c_str(), dir_.db("other").c_str()), kDbFail);
  EXPECT_EQ(db_errno, kDbErrLocked);
  EXPECT_TRUE(file_ops()->exists(f.data) && file_ops()->exists(f.index));
  // A reader works beside the writer.
  DbHandle* r = db_open_read(name_.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(read_all(r).size(), static_cast<size_t>(kBase));
  EXPECT_EQ(db_close(r), kDbOk);
  EXPECT_EQ(finish(), 0);
  // Once it is gone, all of it works again.
  DbHandle* db = db_open(name_.c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db_close(db), kDbOk);
  EXPECT_EQ(db_rename(name_.c_str(), dir_.db("other").c_str()), kDbOk);
  EXPECT_EQ(db_destroy(dir_.db("other").c_str()), kDbOk);
  db_set_lock_wait(3000);
}

// With the writer's exclusive lingering between changes, or given back at
// the end of each.
class LingerLockTest : public LockTest, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(LingerOffAndOn, LingerLockTest, ::testing::Values(0, 1));

// The writer stores units of five records as fast as it can; the reader
// opens again and again and must always find whole units.
TEST_P(LingerLockTest, AReaderBesideAWriterSeesOnlyCommittedStates) {
  start([&] {
    db_set_lock_linger(GetParam());
    DbHandle* db = db_open(name_.c_str());
    if (!db) return 4;
    ready();
    Model ignored;
    for (int u = 0;; ++u) {
      if (db_begin() != kDbOk) return 7;
      for (int i = 0; i < kPerUnit; ++i) {
        Record r = disk_record(100 + u, i);
        r[1] = std::to_string(i);
        auto v = values_of(r);
        if (db_add(db, nullptr, v.data()) != kDbOk) return 8;
      }
      if (db_commit() != kDbOk) return 9;
      usleep(500);
      if (parent_said_stop()) break;
    }
    return db_close(db) == kDbOk ? 0 : 5;
  });
  ASSERT_EQ(db_init(22, 512), 1);
  std::set<size_t> seen;
  for (int i = 0; i < 40; ++i) {
    DbHandle* r = db_open_read(name_.c_str());
    ASSERT_NE(r, nullptr) << db_errno;
    IndexHandle* idex1 = idx_lookup(r, "Idex1");
    ASSERT_NE(idex1, nullptr);
    size_t n = 0;
    for (int rc = idx_first(r, idex1); rc == 1; rc = idx_next(r, idex1)) ++n;
    const size_t all = read_all(r).size();
    EXPECT_EQ(n, all) << "the index and the file disagree";
    EXPECT_EQ((all - kBase) % kPerUnit, 0u) << all << " records: a unit half stored";
    seen.insert(all);
    EXPECT_EQ(db_close(r), kDbOk);
    usleep(2000);
  }
  EXPECT_EQ(finish(), 0);
  EXPECT_GT(seen.size(), 2u) << "the writer made no progress beside the reader";
}

// A lingering writer lets a reader in: once it has gone idle after a
// change (and ends through exit, its exclusive still lingering), or at its
// next look at the turn while it stores change after change with no pause.
TEST_F(LockTest, AReaderGetsInBesideALingeringWriterIdleOrBusy) {
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "busy" : "idle");
    start([&] {
      db_set_lock_linger(1);
      DbHandle* db = db_open(name_.c_str());
      if (!db) return 4;
      const int disk = busy ? 300 : 200;
      Record r = disk_record(disk, 0);
      auto v = values_of(r);
      if (db_add(db, nullptr, v.data()) != kDbOk) return 8;
      ready();
      if (!busy) {
        wait_parent();
        std::exit(0);  // the engine stops at exit, the linger with it
      }
      for (int i = 1;; ++i) {
        Record more = disk_record(disk, i);
        auto mv = values_of(more);
        if (db_add(db, nullptr, mv.data()) != kDbOk) return 8;
        if (parent_said_stop()) break;
      }
      return db_close(db) == kDbOk ? 0 : 5;
    });
    ASSERT_EQ(db_init(22, 512), 1);
    db_set_lock_wait(1000);
    // Ten opens beside the busy writer; the idle one's single change is seen.
    for (int i = 0; i < (busy ? 10 : 1); ++i) {
      DbHandle* r = db_open_read(name_.c_str());
      ASSERT_NE(r, nullptr) << db_errno;
      if (!busy) {
        EXPECT_EQ(read_all(r).size(), static_cast<size_t>(kBase) + 1);
      }
      EXPECT_EQ(db_close(r), kDbOk);
      usleep(2000);
    }
    db_set_lock_wait(3000);
    EXPECT_EQ(finish(), 0);
    ASSERT_EQ(db_shutdown(), 1);
  }
}

}  // namespace
