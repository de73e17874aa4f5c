// What the user sees when an engine call fails inside a catalogue routine:
// the error box, and afterwards a catalogue that needs no repair. Creating
// the catalogue fails as a whole (nothing is left that would open in no
// flow) and a failed add leaves the catalogue as it was, with the next add
// on the same handle working.
#include "flows/cat_fields.h"
#include "flows/cat_open.h"
#include "testsupport/fake_file_ops.h"
#include "catalog/catalog_fixture.h"
#include "journal_fixture.h"

namespace {

class FlowFailure : public CatalogTest {
 protected:
  void TearDown() override {
    file_ops_set(nullptr);
    CatalogTest::TearDown();
  }
  // The rows of the error box's window (screen rows 4 to 7).
  static std::string box_rows() { return row(4) + row(5) + row(6) + row(7); }
};

TEST_F(FlowFailure, CreateFailsAsAWholeAtEveryWrite) {
  FaultFileOps fault(file_ops_posix());
  file_ops_set(&fault);
  ASSERT_EQ(cat_create(), 0);
  const int64_t writes = fault.writes();
  ASSERT_GT(writes, 11);
  int failures = 0;
  for (int64_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    file_ops_set(nullptr);
    db_destroy(db_base_name);
    fault.reset();
    fault.fail_write(n);
    file_ops_set(&fault);
    std::string box;
    KeyScript::run({kWordEnter}, [&](int) { box = box_rows(); });
    const int r = cat_create();
    KeyScript::remove();
    file_ops_set(nullptr);
    if (r == 0) {
      EXPECT_EQ(verify_catalogue(db_base_name, {}), "");
      EXPECT_TRUE(box.empty());
      continue;
    }
    ++failures;
    EXPECT_EQ(r, -1);
    EXPECT_NE(box.find("ERROR ERROR"), std::string::npos) << box;
    EXPECT_EQ(box.find("Unknown Error"), std::string::npos) << box;
    EXPECT_FALSE(cat_data_file_exists(db_base_name));
    EXPECT_EQ(win_depth, 0);
  }
  // Only a failure while the (empty) journal is removed can go unnoticed.
  EXPECT_GE(failures, writes - 1);
}

TEST_F(FlowFailure, FailedAddShowsTheBoxAndTheCatalogueGoesOn) {
  ASSERT_EQ(cat_create(), 0);
  DbHandle* db = db_open(db_base_name);
  ASSERT_NE(db, nullptr);
  for (int i = 1; i <= 20; ++i) add(db, std::to_string(i).c_str(), "1", "H", "S");
  ASSERT_EQ(db_close(db), 1);
  const std::vector<std::string> before = records_in("Idex1");
  // The writes one add makes.
  FaultFileOps fault(file_ops_posix());
  db = db_open(db_base_name);
  file_ops_set(&fault);
  add(db, "99", "9", "H", "S");
  const int64_t writes = fault.writes();
  file_ops_set(nullptr);
  ASSERT_EQ(db_close(db), 1);
  ASSERT_GT(writes, 3);
  for (int64_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of the add fails");
    db = db_open(db_base_name);
    ASSERT_NE(db, nullptr);
    IndexHandle* idex1 = idx_lookup(db, "Idex1");
    const char* key[] = {"99", "9", "H", nullptr};
    ASSERT_EQ(idx_find(db, idex1, key), 2);  // the record of the last run
    ASSERT_EQ(db_delete(db, idex1), 1);
    fault.reset();
    fault.fail_write(n);
    file_ops_set(&fault);
    std::string box;
    KeyScript::run({kWordEnter}, [&](int) { box = box_rows(); });
    cat_clear_fields();
    std::strcpy(cat_fields.diskno, "99");
    std::strcpy(cat_fields.disktray, "9");
    std::strcpy(cat_fields.header, "H");
    std::strcpy(cat_fields.rec_type, "S");
    EXPECT_FALSE(cat_add_record(db));
    EXPECT_TRUE(KeyScript::done());
    KeyScript::remove();
    EXPECT_NE(box.find("ERROR ERROR"), std::string::npos) << box;
    file_ops_set(nullptr);
    // The same open catalogue takes the add again.
    EXPECT_TRUE(cat_add_record(db));
    ASSERT_EQ(db_close(db), 1);
    std::vector<std::string> want = before;
    want.insert(std::upper_bound(want.begin(), want.end(), "99/9/H/S/"), "99/9/H/S/");
    EXPECT_EQ(records_in("Idex1"), want);
    DbCheckReport rep;
    EXPECT_EQ(db_check(db_base_name, &rep), 0) << db_check_format(rep);
    EXPECT_TRUE(cat_check_schema(rep).empty());
  }
}

}  // namespace
