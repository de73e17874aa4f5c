// The sync setting: off, a changing call forces nothing to the disk; on,
// every journal record is on the disk before the bytes it saves are
// overwritten, and both files are on the disk before the journal is
// cleared, so a power cut at any moment leaves files the journal can undo.
// The program's --sync option turns it on.
#include <map>

#include "testsupport/fake_file_ops.h"
#include "journal_fixture.h"
#include "platform/options.h"

namespace {

// Logs writes and syncs by file kind: 'J' journal, 'D' data, 'I' index.
class Recorder : public FileOpsWrapper {
 public:
  using FileOpsWrapper::FileOpsWrapper;
  int open(const std::string& name, int mode, int* fd) override {
    int rc = target_->open(name, mode, fd);
    if (rc == kDosOk) kind_[*fd] = name.back() == 'L' ? 'J' : name.back() == 'B' ? 'D' : 'I';
    return rc;
  }
  int write_at(int fd, int64_t off, const void* b, size_t n) override {
    log += std::string("w") + kind_[fd];
    return target_->write_at(fd, off, b, n);
  }
  int sync(int fd) override {
    log += std::string("s") + kind_[fd];
    return target_->sync(fd);
  }
  std::string log;

 private:
  std::map<int, char> kind_;
};

class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ops_set(&mem_);
    ASSERT_EQ(db_init(22, 512), 1);
    ASSERT_EQ(make_catalogue("C:\\S\\KORVIL", 40), 1);
  }
  void TearDown() override {
    db_set_sync(0);
    db_shutdown();
    file_ops_set(nullptr);
  }
  // The log of an update that moves a record and a delete.
  std::string changes() {
    Recorder rec(&mem_);
    file_ops_set(&rec);
    DbHandle* db = db_open("C:\\S\\KORVIL");
    EXPECT_NE(db, nullptr);
    IndexHandle* idex1 = idx_lookup(db, "Idex1");
    Model m = base_model(40);
    rec.log.clear();
    EXPECT_EQ(run_step(db, idex1, {Step::kUpdate, 7, 1}, &m), 1);
    rec.log += "|";
    EXPECT_EQ(run_step(db, idex1, {Step::kDelete, 9, 0}, &m), 1);
    std::string log = rec.log;
    EXPECT_EQ(db_close(db), 1);
    file_ops_set(&mem_);
    EXPECT_EQ(verify_catalogue("C:\\S\\KORVIL", m), "");
    return log;
  }
  MemFileOps mem_;
};

TEST_F(SyncTest, OffForcesNothing) {
  EXPECT_EQ(db_sync_setting(), 0);
  const std::string log = changes();
  EXPECT_EQ(log.find('s'), std::string::npos) << log;
}

TEST_F(SyncTest, OnOrdersTheJournalBeforeTheFilesAndTheFilesBeforeTheCommit) {
  db_set_sync(1);
  const std::string log = changes();
  size_t calls = 0;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('|', start);
    if (end == std::string::npos) end = log.size();
    const std::string call = log.substr(start, end - start);
    start = end + 1;
    ++calls;
    SCOPED_TRACE(call);
    // Each call: journal records, each synced before a file is touched...
    bool journal_unsynced = false;
    for (size_t i = 0; i + 1 < call.size(); i += 2) {
      const std::string ev = call.substr(i, 2);
      if (ev == "wJ") journal_unsynced = true;
      if (ev == "sJ") journal_unsynced = false;
      if (ev == "wD" || ev == "wI") {
        EXPECT_FALSE(journal_unsynced) << "a file written before its journal record was synced, at " << i;
      }
    }
    // ...and ends: data and index synced, the journal wiped and synced.
    ASSERT_GE(call.size(), 8u);
    EXPECT_EQ(call.substr(call.size() - 8), "sDsIwJsJ");
  }
  EXPECT_EQ(calls, 2u);
}

TEST(SyncOption, TurnsTheSettingOn) {
  const char* with[] = {"korvil", "--sync"};
  const char* without[] = {"korvil"};
  int status = -1;
  ASSERT_EQ(plat_parse_options(2, const_cast<char**>(with), &status), 1);
  EXPECT_TRUE(plat_option_sync());
  ASSERT_EQ(plat_parse_options(1, const_cast<char**>(without), &status), 1);
  EXPECT_FALSE(plat_option_sync());
}

}  // namespace
