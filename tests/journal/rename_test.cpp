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

}  // namespace
