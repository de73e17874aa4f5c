// A child process runs a long history of catalogue adds and deletes on real
// files and is killed with SIGKILL: at random moments, and stopped at a
// chosen write to the catalogue's files (so the kill lands inside a call,
// between the journal and the files). The next open plays back what the
// journal holds; the catalogue then holds exactly the records of the calls
// that had returned (or, for a kill at a random moment, possibly of one call
// more, which returned but could not report it), passes the checker and
// opens with its 11 indexes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "dbmodel/db_files.h"
#include "journal_fixture.h"

namespace {

constexpr int kBaseRecords = 300;

// Call k of the history: disks 1000 + k for k % 3 of 0 and 1 are added; at
// k % 3 == 2 the disk added at k - 2 is deleted again.
int history_call(DbHandle* db, IndexHandle* idex1, int k) {
  Model ignored;
  if (k % 3 == 2) return run_step(db, idex1, {Step::kDelete, 1000 + k - 2, 0}, &ignored);
  ignored.clear();
  return run_step(db, idex1, {Step::kAdd, 1000 + k, k % 4}, &ignored);
}

Model history_model(int calls) {
  Model m = base_model(kBaseRecords);
  for (int k = 0; k < calls; ++k) {
    if (k % 3 == 2) {
      m.erase(record_key(disk_record(1000 + k - 2, 0)));
    } else {
      Record r = disk_record(1000 + k, k % 4);
      m[record_key(r)] = r;
    }
  }
  return m;
}

// Stops the process (for the parent to kill) just before write n to a
// file of the catalogue.
class StopAtWrite : public FileOpsWrapper {
 public:
  StopAtWrite(FileOps* t, int64_t n) : FileOpsWrapper(t), n_(n) {}
  int write_at(int fd, int64_t off, const void* buf, size_t len) override {
    if (++count_ == n_) raise(SIGSTOP);
    return target_->write_at(fd, off, buf, len);
  }

 private:
  int64_t n_, count_ = 0;
};

// The child: runs the history until killed, writing the number of each
// call that returned to fd.
[[noreturn]] void child(const std::string& name, int fd, int64_t stop_at_write) {
  dos_reset_drives();
  StopAtWrite stop(file_ops_posix(), stop_at_write);
  if (stop_at_write > 0) file_ops_set(&stop);
  if (db_init(22, 512) != 1) _exit(3);
  DbHandle* db = db_open(name.c_str());
  IndexHandle* idex1 = db ? idx_lookup(db, "Idex1") : nullptr;
  if (!idex1) _exit(3);
  for (int k = 0;; ++k) {
    if (history_call(db, idex1, k) != 1) _exit(5);
    int done = k + 1;
    if (write(fd, &done, sizeof done) != sizeof done) _exit(6);
  }
}

struct Kill {
  int calls_done = 0;  // calls that had returned and said so
  bool journal_pending = false;
};

// Runs the child; kills it after delay (or when it stops itself).
Kill run_and_kill(const std::string& name, int64_t stop_at_write, std::chrono::microseconds delay) {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    child(name, p[1], stop_at_write);
  }
  close(p[1]);
  int status = 0;
  if (stop_at_write > 0) {
    EXPECT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    EXPECT_TRUE(WIFSTOPPED(status)) << "the child ended before write " << stop_at_write;
  } else {
    std::this_thread::sleep_for(delay);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);
  Kill k;
  int v;
  while (read(p[0], &v, sizeof v) == sizeof v) k.calls_done = v;
  close(p[0]);
  std::vector<uint8_t> jnl = file_bytes(db_files_of(name).data.substr(0, db_files_of(name).data.size() - 3) + ".JNL");
  k.journal_pending = jnl.size() >= 8 && std::string(jnl.begin(), jnl.begin() + 8) == "KRVJNL01";
  return k;
}

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    name_ = dir_.db("kcat");
    dos_reset_drives();
    ASSERT_EQ(db_init(22, 512), 1);
    ASSERT_EQ(make_catalogue(name_.c_str(), kBaseRecords), 1);
    ASSERT_EQ(db_shutdown(), 1);
    const DbFileNames f = db_files_of(name_);
    base_db_ = file_bytes(f.data);
    base_idx_ = file_bytes(f.index);
  }
  void TearDown() override { db_shutdown(); }
  void restore() {
    const DbFileNames f = db_files_of(name_);
    file_write(f.data, base_db_);
    file_write(f.index, base_idx_);
  }
  // After a kill: the state of calls or, when one_more, of calls + 1.
  std::string verify(int calls, bool one_more) {
    dos_reset_drives();
    EXPECT_EQ(db_init(22, 512), 1);
    std::string out = verify_catalogue(name_.c_str(), history_model(calls));
    if (!out.empty() && one_more) {
      db_shutdown();
      EXPECT_EQ(db_init(22, 512), 1);
      std::string next = verify_catalogue(name_.c_str(), history_model(calls + 1));
      if (next.empty()) out.clear();
    }
    db_shutdown();
    return out;
  }
  TempDir dir_;
  std::string name_;
  std::vector<uint8_t> base_db_, base_idx_;
};

TEST_F(KillTest, KilledInsideACallTheNextOpenPlaysTheJournalBack) {
  std::mt19937 rng(17);
  int pending = 0;
  for (int run = 0; run < 12; ++run) {
    restore();
    const int64_t n = 1 + static_cast<int64_t>(rng() % 400);
    SCOPED_TRACE("stopped at write " + std::to_string(n));
    Kill k = run_and_kill(name_, n, {});
    pending += k.journal_pending;
    ASSERT_EQ(verify(k.calls_done, false), "");
  }
  // A stop before a call's first write finds no journal; most stops are later.
  EXPECT_GT(pending, 6);
}

TEST_F(KillTest, KilledAtRandomMomentsTheCatalogueIsSound) {
  std::mt19937 rng(29);
  int calls = 0;
  for (int run = 0; run < 15; ++run) {
    restore();
    const auto delay = std::chrono::microseconds(2000 + rng() % 30000);
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
    Kill k = run_and_kill(name_, 0, delay);
    calls += k.calls_done;
    ASSERT_EQ(verify(k.calls_done, true), "");
  }
  EXPECT_GT(calls, 0);
}

}  // namespace
