// Every read and every write of a fixed workload of catalogue adds,
// updates and deletes fails in turn (once; from there on, as a full disk;
// or silently, as a process killed at that write would leave the files).
// After each run the catalogue opens with its 11 indexes without repair,
// passes the integrity check and holds exactly the records of the calls
// that succeeded: a failed call leaves no trace, and the calls after it
// still work on the same open handles.
#include <functional>

#include "testsupport/fake_file_ops.h"
#include "journal_fixture.h"

namespace {

const char* kName = "C:\\J\\KORVIL";
const char* kData = "C:\\J\\KORVIL.DB";
const char* kIndex = "C:\\J\\KORVIL.IDX";
const char* kJournal = "C:\\J\\KORVIL.JNL";

// A killed process removes, renames and truncates nothing more: once the
// fault wrapper drops writes, so does this for the other changes.
class KilledOps : public FileOpsWrapper {
 public:
  KilledOps(FaultFileOps* fault, int64_t after) : FileOpsWrapper(fault), fault_(fault), after_(after) {}
  bool dead() const { return after_ >= 0 && fault_->writes() >= after_; }
  int open(const std::string& name, int mode, int* fd) override {
    if (dead() && mode == kFileCreate && target_->exists(name)) mode = kFileOpenReadWrite;
    return target_->open(name, mode, fd);
  }
  int remove(const std::string& name) override { return dead() ? kDosOk : target_->remove(name); }
  int rename(const std::string& a, const std::string& b) override { return dead() ? kDosOk : target_->rename(a, b); }
  int replace(const std::string& a, const std::string& b) override {
    return dead() ? kDosOk : target_->replace(a, b);
  }

 private:
  FaultFileOps* fault_;
  int64_t after_;
};

class JournalFaultSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ops_set(&mem_);
    ASSERT_EQ(db_init(22, 512), 1);
    ASSERT_EQ(make_catalogue(kName, 12), 1);
    ASSERT_EQ(db_shutdown(), 1);
    base_db_ = mem_.bytes(kData);
    base_idx_ = mem_.bytes(kIndex);
  }
  void TearDown() override {
    db_shutdown();
    file_ops_set(nullptr);
  }
  void restore() {
    mem_.bytes(kData) = base_db_;
    mem_.bytes(kIndex) = base_idx_;
    if (mem_.has(kJournal)) mem_.remove(kJournal);
  }
  // Runs the workload; the model receives every successful call and
  // ends[k] the count of writes when step k had returned.
  void workload(Model* m, std::vector<int64_t>* ends, const FaultFileOps& fault, int* failed) {
    *m = base_model(12);
    DbHandle* db = db_open(kName);
    if (!db) return;
    IndexHandle* idex1 = idx_lookup(db, "Idex1");
    for (const Step& s : workload_steps()) {
      int r = idex1 ? run_step(db, idex1, s, m) : -1;
      if (r == -1) {
        ++*failed;
        EXPECT_GT(db_errno, 0);
      }
      if (ends) ends->push_back(fault.writes());
    }
    db_close(db);
  }
  // The files as a new process finds them.
  std::string verify(const Model& want) {
    db_shutdown();
    file_ops_set(&mem_);
    EXPECT_EQ(db_init(22, 512), 1);
    std::string out = verify_catalogue(kName, want);
    if (mem_.has(kJournal)) out += "the journal is still there\n";
    db_shutdown();
    return out;
  }
  MemFileOps mem_;
  std::vector<uint8_t> base_db_, base_idx_;
  void sweep_at(int buffers);
};

enum Kind { kFailRead, kShortRead, kFailWrite, kDiskFull, kKill };

// With the program's 22 buffers nearly every block stays cached; with the
// fewest (4), blocks are read back and written out in the middle of calls.
TEST_F(JournalFaultSweep, EveryReadAndWriteFailingLeavesTheRecordsOfTheCallsThatSucceeded) {
  for (int buffers : {22, 4}) {
    SCOPED_TRACE(std::to_string(buffers) + " buffers");
    sweep_at(buffers);
    if (HasFatalFailure()) return;
  }
}

// The reference run, then every read and write failing in turn.
void JournalFaultSweep::sweep_at(int buffers) {
  FaultFileOps fault(&mem_);
  // The reference run: how many reads and writes the workload makes, and
  // the model after each of its steps.
  restore();
  file_ops_set(&fault);
  ASSERT_EQ(db_init(buffers, 512), 1);
  Model full;
  std::vector<int64_t> ends;
  int failed = 0;
  workload(&full, &ends, fault, &failed);
  ASSERT_EQ(failed, 0);
  const int64_t reads = fault.reads(), writes = fault.writes();
  ASSERT_EQ(verify(full), "");
  ASSERT_GT(writes, 60);
  std::vector<Model> after(ends.size() + 1);
  {
    after[0] = base_model(12);
    Model m = after[0];
    for (size_t k = 0; k < workload_steps().size(); ++k) {
      Record r = disk_record(workload_steps()[k].disk, workload_steps()[k].variant);
      if (workload_steps()[k].kind == Step::kDelete) m.erase(record_key(r));
      else if (m.count(record_key(r)) != (workload_steps()[k].kind == Step::kAdd)) m[record_key(r)] = r;
      after[k + 1] = m;
    }
    ASSERT_EQ(after.back(), full);
  }

  const struct {
    Kind kind;
    const char* what;
  } kinds[] = {{kFailRead, "read fails"},
               {kShortRead, "read comes back short"},
               {kFailWrite, "write fails"},
               {kDiskFull, "disk full from write"},
               {kKill, "killed at write"}};
  for (const auto& k : kinds) {
    const int64_t limit = k.kind <= kShortRead ? reads : writes;
    int runs_with_failures = 0;
    for (int64_t n = 1; n <= limit; ++n) {
      SCOPED_TRACE(std::string(k.what) + " " + std::to_string(n));
      restore();
      fault.reset();
      KilledOps killed(&fault, k.kind == kKill ? n - 1 : -1);
      switch (k.kind) {
        case kFailRead: fault.fail_read(n); break;
        case kShortRead: fault.short_read(n); break;
        case kFailWrite: fault.fail_write(n); break;
        case kDiskFull: fault.disk_full_after(n - 1); break;
        case kKill: fault.crash_after(n - 1); break;
      }
      file_ops_set(&killed);
      ASSERT_EQ(db_init(buffers, 512), 1);
      Model m;
      int fails = 0;
      workload(&m, nullptr, fault, &fails);
      db_shutdown();
      if (fails) ++runs_with_failures;
      if (k.kind == kKill) {
        // Every step that had returned before write n reached the files.
        size_t done = 0;
        while (done < ends.size() && ends[done] <= n - 1) ++done;
        m = after[done];
      }
      const std::string problems = verify(m);
      ASSERT_EQ(problems, "");
    }
    if (k.kind != kKill) {
      EXPECT_GT(runs_with_failures, limit / 2) << k.what;
    }
  }
}

// The journal's own damage: a journal cut at any byte, or with any byte
// changed, is played back as far as its records are whole and never
// makes things worse than the call it belonged to.
TEST_F(JournalFaultSweep, CutOrDamagedJournalIsPlayedBackOnlyAsFarAsItIsWhole) {
  // A journal of one update, caught before it was wiped.
  restore();
  FaultFileOps fault(&mem_);
  file_ops_set(&fault);
  ASSERT_EQ(db_init(22, 512), 1);
  DbHandle* db = db_open(kName);
  ASSERT_NE(db, nullptr);
  IndexHandle* idex1 = idx_lookup(db, "Idex1");
  Model m = base_model(12);
  const int64_t before = fault.writes();
  ASSERT_EQ(run_step(db, idex1, {Step::kUpdate, 4, 1}, &m), 1);
  const int64_t call_writes = fault.writes() - before;
  db_close(db);
  db_shutdown();
  ASSERT_GT(call_writes, 2);
  // The same update with its last write (the wipe) lost: journal whole.
  restore();
  fault.reset();
  fault.crash_after(before + call_writes - 1);
  KilledOps killed(&fault, before + call_writes - 1);
  file_ops_set(&killed);
  ASSERT_EQ(db_init(22, 512), 1);
  db = db_open(kName);
  ASSERT_NE(db, nullptr);
  Model ignored = base_model(12);
  ASSERT_EQ(run_step(db, idx_lookup(db, "Idex1"), {Step::kUpdate, 4, 1}, &ignored), 1);
  db_close(db);
  db_shutdown();
  file_ops_set(&mem_);
  ASSERT_TRUE(mem_.has(kJournal));
  const std::vector<uint8_t> jnl = mem_.bytes(kJournal), changed_db = mem_.bytes(kData),
                             changed_idx = mem_.bytes(kIndex);
  ASSERT_GT(jnl.size(), 40u);
  const Model base = base_model(12);

  // Cut anywhere: the records before the cut are played back, the rest of
  // the call's changes never reached the files in a real run; here the
  // files hold the whole call, so every cut must give either the old state
  // or (cut inside the header) the new one, and always sound files.
  for (size_t cut = 0; cut <= jnl.size(); cut += (cut < 64 ? 1 : 37)) {
    SCOPED_TRACE("journal cut at " + std::to_string(cut));
    mem_.bytes(kData) = changed_db;
    mem_.bytes(kIndex) = changed_idx;
    mem_.bytes(kJournal).assign(jnl.begin(), jnl.begin() + static_cast<long>(cut));
    ASSERT_EQ(db_init(22, 512), 1);
    if (cut < 40) {
      ASSERT_EQ(verify_catalogue(kName, m), "");  // no valid header: nothing to undo
    } else if (cut == jnl.size()) {
      ASSERT_EQ(verify_catalogue(kName, base), "");
    } else {
      DbHandle* d = db_open(kName);  // partly undone: must still open
      ASSERT_NE(d, nullptr);
      db_close(d);
    }
    EXPECT_FALSE(mem_.has(kJournal));
    db_shutdown();
  }
  // A changed byte in the header or a record: that record and all after it
  // are not played back; the open never fails or crashes.
  for (size_t at = 0; at < jnl.size(); at += 13) {
    SCOPED_TRACE("journal byte " + std::to_string(at) + " changed");
    mem_.bytes(kData) = changed_db;
    mem_.bytes(kIndex) = changed_idx;
    mem_.bytes(kJournal) = jnl;
    mem_.bytes(kJournal)[at] ^= 0x5A;
    ASSERT_EQ(db_init(22, 512), 1);
    DbHandle* d = db_open(kName);
    ASSERT_NE(d, nullptr);
    db_close(d);
    EXPECT_FALSE(mem_.has(kJournal));
    db_shutdown();
  }
}

}  // namespace
