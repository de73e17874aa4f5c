// Transactions: everything between db_begin and db_commit is one unit, kept
// whole or undone whole, across calls, databases, failures and a kill.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "db/jnl.h"
#include "dbmodel/db_files.h"
#include "testsupport/fake_file_ops.h"
#include "journal_fixture.h"

namespace {

constexpr int kBase = 12;

class TxnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    name_ = dir_.db("tcat");
    other_ = dir_.db("tcomp");
    dos_reset_drives();
    ASSERT_EQ(db_init(22, 512), 1);
    ASSERT_EQ(make_catalogue(name_.c_str(), kBase), 1);
    ASSERT_EQ(make_catalogue(other_.c_str(), kBase), 1);
  }
  void TearDown() override {
    EXPECT_EQ(db_in_transaction(), 0);
    db_shutdown();
  }
  void open() {
    db_ = db_open(name_.c_str());
    ASSERT_NE(db_, nullptr);
    idex1_ = idx_lookup(db_, "Idex1");
    ASSERT_NE(idex1_, nullptr);
  }
  // Runs workload steps [from, to), each expected to succeed.
  void steps(DbHandle* db, IndexHandle* ix, size_t to, Model* m, size_t from = 0) {
    for (size_t i = from; i < to; ++i) {
      const int rc = run_step(db, ix, workload_steps()[i], m);
      ASSERT_TRUE(rc == 1 || rc == 0) << "step " << i << ": " << db_errno;
    }
  }
  std::string verify(const std::string& name, const Model& m) { return verify_catalogue(name.c_str(), m); }
  TempDir dir_;
  std::string name_, other_;
  DbHandle* db_ = nullptr;
  IndexHandle* idex1_ = nullptr;
};

// The unit's end decides what stands: commit keeps every call, rollback and
// a failed changing call (a key too long for the index) undo all of them.
TEST_F(TxnTest, TheEndOfTheUnitKeepsOrUndoesEveryCallInIt) {
  enum End { kCommit, kRollback, kFailedCall };
  for (End end : {kCommit, kRollback, kFailedCall}) {
    SCOPED_TRACE(end);
    open();
    Model m = base_model(kBase);
    Model changed = m;
    ASSERT_EQ(db_begin(), kDbOk);
    EXPECT_EQ(db_in_transaction(), 1);
    steps(db_, idex1_, workload_steps().size(), &changed);
    if (end == kFailedCall) {
      Record r = disk_record(99, 0);
      r[2] = std::string(700, 'T');  // Idex2 is keyed on the title
      auto v = values_of(r);
      EXPECT_EQ(db_add(db_, nullptr, v.data()), kDbFail);
      EXPECT_EQ(db_errno, kDbErrKeyTooLong);
      // The unit is gone: a later change is refused, reads see the old state.
      Record more = disk_record(98, 0);
      auto mv = values_of(more);
      EXPECT_EQ(db_add(db_, nullptr, mv.data()), kDbFail);
      EXPECT_EQ(db_errno, kDbErrTxnUndone);
      const char* key[] = {"3", "3", "H", nullptr};
      EXPECT_EQ(idx_find(db_, idex1_, key), kFoundExact);
      EXPECT_EQ(db_commit(), kDbFail);
      EXPECT_EQ(db_errno, kDbErrTxnUndone);
    } else if (end == kRollback) {
      EXPECT_EQ(db_rollback(), kDbOk);
    } else {
      EXPECT_EQ(db_commit(), kDbOk);
      m = changed;
    }
    EXPECT_EQ(db_in_transaction(), 0);
    // The same handle goes on working after the unit.
    Record after = disk_record(77, 1);
    auto av = values_of(after);
    ASSERT_EQ(db_add(db_, nullptr, av.data()), kDbOk);
    m[record_key(after)] = after;
    ASSERT_EQ(db_close(db_), kDbOk);
    EXPECT_EQ(verify(name_, m), "");
    ASSERT_EQ(make_catalogue(name_.c_str(), kBase), 1);
  }
}

TEST_F(TxnTest, NestingIsCountedAndAnInnerRollbackUndoesTheWholeUnit) {
  open();
  Model m = base_model(kBase);
  ASSERT_EQ(db_begin(), kDbOk);
  steps(db_, idex1_, 3, &m);
  ASSERT_EQ(db_begin(), kDbOk);
  steps(db_, idex1_, 6, &m, 3);
  EXPECT_EQ(db_commit(), kDbOk);  // inner: only counts
  EXPECT_EQ(db_in_transaction(), 1);
  ASSERT_EQ(db_begin(), kDbOk);
  EXPECT_EQ(db_rollback(), kDbOk);
  EXPECT_EQ(db_commit(), kDbFail);  // the middle level ends failing
  EXPECT_EQ(db_errno, kDbErrTxnUndone);
  EXPECT_EQ(db_in_transaction(), 0);
  EXPECT_EQ(db_commit(), kDbFail);
  EXPECT_EQ(db_errno, kDbErrNoTxn);
  ASSERT_EQ(db_close(db_), kDbOk);
  EXPECT_EQ(verify(name_, base_model(kBase)), "");
}

// One unit over the catalogue and a second database beside it.
TEST_F(TxnTest, TwoDatabasesAreCommittedOrUndoneTogether) {
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    open();
    DbHandle* comp = db_open(other_.c_str());
    ASSERT_NE(comp, nullptr);
    IndexHandle* cix = idx_lookup(comp, "Idex1");
    Model a = base_model(kBase), b = base_model(kBase);
    ASSERT_EQ(db_begin(), kDbOk);
    steps(db_, idex1_, 6, &a);
    steps(comp, cix, 9, &b);
    if (commit) {
      ASSERT_EQ(db_commit(), kDbOk);
    } else {
      ASSERT_EQ(db_rollback(), kDbOk);
      a = b = base_model(kBase);
    }
    ASSERT_EQ(db_close(comp), kDbOk);
    ASSERT_EQ(db_close(db_), kDbOk);
    EXPECT_EQ(verify(name_, a), "");
    EXPECT_EQ(verify(other_, b), "");
  }
}

// A unit cut short by the disk: the failed call tells the cause (not
// damage), the whole unit is undone, and the catalogue is sound.
TEST_F(TxnTest, AFaultInsideAUnitTellsItsCauseAndUndoesTheUnit) {
  struct Case {
    const char* what;
    int code;
    void (*arm)(FaultFileOps*);
    bool at_commit;  // the fault hits the commit's own write
  };
  const Case cases[] = {
      {"disk full", kDbErrDiskFull, [](FaultFileOps* f) { f->disk_full_after(3); }, false},
      {"write fault", kDbErrDevice, [](FaultFileOps* f) { f->fail_write(4); }, false},
      {"read fault", kDbErrDevice, [](FaultFileOps* f) { f->fail_read(2); }, false},
      {"write fault at commit", kDbErrDevice, [](FaultFileOps* f) { f->fail_write(1); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(make_catalogue(name_.c_str(), 300), 1);
    ASSERT_EQ(db_shutdown(), 1);
    ASSERT_EQ(db_init(22, 512), 1);  // nothing cached: reads reach the file
    open();
    FaultFileOps fault(file_ops_posix());
    ASSERT_EQ(db_begin(), kDbOk);
    Model m = base_model(300);
    steps(db_, idex1_, 4, &m);
    file_ops_set(&fault);
    if (!c.at_commit) c.arm(&fault);
    int rc = 1;
    for (size_t i = 4; rc >= 0 && i < workload_steps().size(); ++i) rc = run_step(db_, idex1_, workload_steps()[i], &m);
    if (c.at_commit) {
      EXPECT_GE(rc, 0);
      fault.reset();
      c.arm(&fault);
      EXPECT_EQ(db_commit(), kDbFail);
      EXPECT_EQ(db_errno, c.code);
    }
    file_ops_set(nullptr);
    if (!c.at_commit) {
      EXPECT_EQ(rc, kDbFail);
      EXPECT_EQ(db_errno, c.code);
      EXPECT_EQ(db_commit(), kDbFail);
    }
    // This full disk refuses even the writes that put old bytes back: the
    // journal then stays, the close says so, and the next open plays it back.
    const int closed = db_close(db_);
    if (c.code != kDbErrDiskFull) {
      EXPECT_EQ(closed, kDbOk);
    }
    EXPECT_EQ(verify(name_, base_model(300)), "");
  }
}

TEST_F(TxnTest, ClosingInsideAUnitUndoesIt) {
  open();
  ASSERT_EQ(db_begin(), kDbOk);
  Model m = base_model(kBase);
  steps(db_, idex1_, 5, &m);
  ASSERT_EQ(db_close(db_), kDbOk);
  EXPECT_EQ(db_commit(), kDbFail);
  EXPECT_EQ(verify(name_, base_model(kBase)), "");
}

// A process killed between the calls of a unit (each call has returned)
// leaves journals the next open plays back: nothing of the unit stands.
// With two databases, a kill inside the commit leaves both or neither.
TEST_F(TxnTest, AKilledUnitIsPlayedBackAtTheNextOpen) {
  ASSERT_EQ(db_shutdown(), 1);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    dos_reset_drives();
    if (db_init(22, 512) != 1) _exit(3);
    DbHandle* db = db_open(name_.c_str());
    DbHandle* comp = db_open(other_.c_str());
    if (!db || !comp) _exit(3);
    Model m;
    if (db_begin() != kDbOk) _exit(4);
    for (const Step& s : workload_steps()) {
      run_step(db, idx_lookup(db, "Idex1"), s, &m);
      run_step(comp, idx_lookup(comp, "Idex1"), s, &m);
    }
    char done = 1;
    if (write(p[1], &done, 1) != 1) _exit(6);
    raise(SIGSTOP);
    _exit(7);
  }
  close(p[1]);
  char done = 0;
  ASSERT_EQ(read(p[0], &done, 1), 1);
  close(p[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  dos_reset_drives();
  ASSERT_EQ(db_init(22, 512), 1);
  EXPECT_EQ(verify(name_, base_model(kBase)), "");
  EXPECT_EQ(verify(other_, base_model(kBase)), "");
}

// Stops the process at the first write to a journal once a unit's commit
// note is on the disk: the moment after which the unit stands though its
// journals are still there.
class StopAfterTheNote : public FileOpsWrapper {
 public:
  using FileOpsWrapper::FileOpsWrapper;
  int open(const std::string& name, int mode, int* fd) override {
    const int rc = target_->open(name, mode, fd);
    if (rc == 0) names_[*fd] = name;
    return rc;
  }
  int write_at(int fd, int64_t offset, const void* buf, size_t n) override {
    const std::string& name = names_[fd];
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".JNL") == 0 &&
        target_->exists(name.substr(0, name.size() - 4) + ".CMT"))
      _exit(0);
    return target_->write_at(fd, offset, buf, n);
  }

 private:
  std::map<int, std::string> names_;
};

// A unit whose commit note stands keeps its changes, and its journals are
// not waiting to be played back: the checker must not call it interrupted.
TEST_F(TxnTest, AUnitStoppedAfterItsCommitNoteStandsAndWaitsForNothing) {
  ASSERT_EQ(db_shutdown(), 1);
  pid_t pid = fork();
  if (pid == 0) {
    dos_reset_drives();
    if (db_init(22, 512) != 1) _exit(3);
    StopAfterTheNote stop(file_ops());
    file_ops_set(&stop);
    DbHandle* db = db_open(name_.c_str());
    DbHandle* comp = db_open(other_.c_str());
    if (!db || !comp) _exit(3);
    Model a = base_model(kBase), b = base_model(kBase);
    if (db_begin() != kDbOk) _exit(4);
    for (size_t i = 0; i < 6; ++i) {
      run_step(db, idx_lookup(db, "Idex1"), workload_steps()[i], &a);
      run_step(comp, idx_lookup(comp, "Idex1"), workload_steps()[i], &b);
    }
    db_commit();
    _exit(5);  // the commit never reached its journals
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the commit wrote no note";
  dos_reset_drives();
  ASSERT_EQ(db_init(22, 512), 1);
  for (const std::string& name : {name_, other_}) {
    char data[kDbMaxFileName + 1], index[kDbMaxFileName + 1];
    ASSERT_EQ(db_make_file_names(name.c_str(), data, index), 1);
    EXPECT_TRUE(file_ops()->exists(jnl_name(data))) << name;
    EXPECT_FALSE(jnl_pending(data)) << name;
    EXPECT_NE(verify(name, base_model(kBase)), "") << name << ": the unit's changes were undone";
  }
}

}  // namespace
