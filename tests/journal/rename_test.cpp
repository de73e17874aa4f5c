// Renaming a database is two renames (data file, index file); a program
// stopped between them leaves a note beside the new name, and the next open
// of the new name finishes the rename: the catalogue opens with its indexes.
#include "testsupport/fake_file_ops.h"
#include "journal_fixture.h"

namespace {

// Lets the first n renames through; from then on the process is gone:
// nothing more is renamed, removed or written.
class StopAfterRenames : public FileOpsWrapper {
 public:
  StopAfterRenames(FileOps* t, int n) : FileOpsWrapper(t), left_(n) {}
  int rename(const std::string& a, const std::string& b) override {
    if (left_ <= 0) return kDosOk;
    --left_;
    return target_->rename(a, b);
  }
  int remove(const std::string& name) override { return left_ <= 0 ? kDosOk : target_->remove(name); }
  int write_at(int fd, int64_t off, const void* buf, size_t n) override {
    return left_ <= 0 ? kDosOk : target_->write_at(fd, off, buf, n);
  }

 private:
  int left_;
};

TEST(RenameStep, StoppedBetweenItsRenamesTheNextOpenFinishesIt) {
  for (int renames : {0, 1, 2}) {
    SCOPED_TRACE(std::to_string(renames) + " renames done");
    MemFileOps mem;
    file_ops_set(&mem);
    ASSERT_EQ(db_init(22, 512), 1);
    ASSERT_EQ(make_catalogue("C:\\R\\KORVIL1", 5), 1);
    StopAfterRenames stop(&mem, renames);
    file_ops_set(&stop);
    db_rename("C:\\R\\KORVIL1", "C:\\R\\KORVIL");
    file_ops_set(&mem);
    ASSERT_EQ(db_shutdown(), 1);
    ASSERT_EQ(db_init(22, 512), 1);
    // Stopped before the data file was renamed, the database keeps its old
    // name; from then on it has the new one, whole.
    const char* name = renames == 0 ? "C:\\R\\KORVIL1" : "C:\\R\\KORVIL";
    EXPECT_EQ(verify_catalogue(name, base_model(5)), "");
    EXPECT_FALSE(mem.has("C:\\R\\KORVIL.RN$") && renames > 0);
    ASSERT_EQ(db_shutdown(), 1);
    file_ops_set(nullptr);
  }
}

// Renames after the first fail (the index file's, and putting the data file
// back): the rename is reported failed, its note stays, and the next open of
// the new name finishes it. A stale journal that cannot be removed stops a
// creation over it, which would otherwise play it onto the new files.
class FailRenamesAfter : public FileOpsWrapper {
 public:
  FailRenamesAfter(FileOps* t, int n) : FileOpsWrapper(t), left_(n) {}
  int rename(const std::string& a, const std::string& b) override {
    return left_-- > 0 ? target_->rename(a, b) : kDosAccessDenied;
  }
  int remove(const std::string& name) override {
    return refuse_remove_ && name.find(".JNL") != std::string::npos ? kDosAccessDenied : target_->remove(name);
  }
  bool refuse_remove_ = false;

 private:
  int left_;
};

TEST(RenameStep, AFailedPutBackKeepsTheNoteAndAStaleJournalThatStaysIsReported) {
  MemFileOps mem;
  file_ops_set(&mem);
  ASSERT_EQ(db_init(22, 512), 1);
  ASSERT_EQ(make_catalogue("C:\\R\\KORVIL1", 5), 1);
  FailRenamesAfter fail(&mem, 1);
  file_ops_set(&fail);
  EXPECT_EQ(db_rename("C:\\R\\KORVIL1", "C:\\R\\KORVIL"), kDbFail);
  EXPECT_EQ(db_errno, kDbErrRename);
  EXPECT_TRUE(mem.has("C:\\R\\KORVIL.RN$"));
  file_ops_set(&mem);
  EXPECT_EQ(verify_catalogue("C:\\R\\KORVIL", base_model(5)), "");
  EXPECT_FALSE(mem.has("C:\\R\\KORVIL.RN$"));

  mem.bytes("C:\\R\\NEW.JNL") = {1, 2, 3};
  fail.refuse_remove_ = true;
  file_ops_set(&fail);
  const char* fields[] = {"a", nullptr};
  EXPECT_EQ(db_create("C:\\R\\NEW", 0, fields), nullptr);
  EXPECT_EQ(db_errno, kDbErrReadOnly);
  EXPECT_FALSE(mem.has("C:\\R\\NEW.DB"));
  file_ops_set(&mem);
  ASSERT_EQ(db_shutdown(), 1);
  file_ops_set(nullptr);
}

}  // namespace
