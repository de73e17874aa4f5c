// A catalogue the user may only read: read-only files are told as such when
// a flow opens the catalogue, and a directory that takes no new file (so no
// journal) is told as such when a change fails; the files stay as they were.
// Tests run as root, for whom permissions do not hold, so a file layer
// refuses what the system would.
#include "flows/cat_error.h"
#include "catalog_fixture.h"
#include "flows/cat_fields.h"
#include "flows/cat_open.h"
#include "platform/file_ops.h"
#include "testsupport/fake_file_ops.h"

namespace {

using ReadOnlyTest = CatalogTest;

// Refuses opening for writing (read-only files) or making files (a
// read-only directory) with "access denied", as the system does.
class Refusing : public FileOpsWrapper {
 public:
  Refusing(FileOps* t, bool files, bool directory) : FileOpsWrapper(t), files_(files), directory_(directory) {}
  int open(const std::string& name, int mode, int* fd) override {
    if (files_ && mode == kFileOpenReadWrite) return kDosAccessDenied;
    if (directory_ && (mode == kFileCreate || mode == kFileCreateNew)) return kDosAccessDenied;
    return target_->open(name, mode, fd);
  }

 private:
  bool files_, directory_;
};

std::string bytes_of(const std::string& dos_name) {
  std::string host;
  EXPECT_EQ(dos_to_host(dos_name, &host), kDosOk);
  std::ifstream in(host, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Read-only files open for reading: every read works, a change is refused
// with its own text, and no new catalogue is offered over them.
TEST_F(ReadOnlyTest, ReadOnlyFilesOpenForReadingAndRefuseChanges) {
  ASSERT_EQ(cat_create(), 0);
  const std::string db0 = bytes_of(data_file()), idx0 = bytes_of(index_file());
  Refusing refusing(file_ops(), true, false);
  FileOps* base = file_ops();
  file_ops_set(&refusing);
  EXPECT_EQ(cat_check_database(), 0);
  DbHandle* db = db_open(db_base_name);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db_read_only(db), 1);
  IndexHandle* idex1 = idx_lookup(db, "Idex1");
  ASSERT_NE(idex1, nullptr);
  EXPECT_EQ(idx_first(db, idex1), kAtEnd);
  cat_clear_fields();
  std::snprintf(cat_fields.diskno, sizeof cat_fields.diskno, "7");
  std::string text;
  KeyScript::run({kWordEnter}, [&](int) { text = row(5); });
  EXPECT_FALSE(cat_add_record(db));
  EXPECT_TRUE(KeyScript::done());
  EXPECT_NE(text.find("File or directory is read-only .."), std::string::npos) << text;
  EXPECT_EQ(db_close(db), kDbOk);
  file_ops_set(base);
  EXPECT_EQ(bytes_of(data_file()), db0);
  EXPECT_EQ(bytes_of(index_file()), idx0);
}

TEST_F(ReadOnlyTest, AChangeInADirectoryThatTakesNoNewFileIsToldAsSuch) {
  ASSERT_EQ(cat_create(), 0);
  const std::string db0 = bytes_of(data_file()), idx0 = bytes_of(index_file());
  DbHandle* db = db_open(db_base_name);
  ASSERT_NE(db, nullptr);
  FileOps* base = file_ops();
  // The journal cannot be made: the add fails and the box says why. A write
  // that fails in a directory that takes files keeps the engine's own text.
  Refusing read_only_dir(base, false, true);
  FaultFileOps failing_write(base);
  failing_write.fail_write(1);
  struct Case {
    FileOps* ops;
    const char* text;
  };
  for (const Case& c : {Case{&read_only_dir, "Data directory is read-only .."},
                        Case{&failing_write, "Disk read/write error .."}}) {
    SCOPED_TRACE(c.text);
    file_ops_set(c.ops);
    cat_clear_fields();
    std::snprintf(cat_fields.diskno, sizeof cat_fields.diskno, "7");
    std::string text;
    KeyScript::run({kWordEnter}, [&](int) { text = row(5); });
    EXPECT_FALSE(cat_add_record(db));
    file_ops_set(base);
    EXPECT_TRUE(KeyScript::done());
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
  EXPECT_EQ(db_close(db), kDbOk);
  EXPECT_EQ(bytes_of(data_file()), db0);
  EXPECT_EQ(bytes_of(index_file()), idx0);
  EXPECT_FALSE(std::filesystem::exists(host("KORVIL/KORVIL.$$$")));
}

}  // namespace
