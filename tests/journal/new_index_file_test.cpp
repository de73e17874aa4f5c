// "Create New Index file" is all or nothing too: the new index file is
// built under a name of its own, and when any write of the build fails the
// close drops it, so the catalogue keeps its old index file unchanged.
#include "journal_fixture.h"

namespace {

const char* kName = "C:\\N\\KORVIL";
const char* kIndex = "C:\\N\\KORVIL.IDX";
const char* kBuilding = "C:\\N\\KORVIL.IX$";

// The utility's engine calls; true when every one succeeded.
bool make_index_file_anew() {
  DbHandle* db = db_open(kName);
  if (!db) return false;
  bool ok = db_new_index_file(db, 512, 1) == 1;
  for (const CatIndexDef& d : cat_index_defs)
    if (ok) ok = idx_create(db, d.name, d.fields) == 1;
  const bool closed = db_close(db) == 1;
  return ok && closed;
}

TEST(NewIndexFile, AFailedWriteKeepsTheOldIndexFile) {
  MemFileOps mem;
  file_ops_set(&mem);
  ASSERT_EQ(db_init(22, 512), 1);
  ASSERT_EQ(make_catalogue(kName, 30), 1);
  // An index file whose bytes differ from a freshly built one: a record
  // deleted and one added leave other free-space entries and tree shapes.
  DbHandle* db = db_open(kName);
  ASSERT_NE(db, nullptr);
  Model m = base_model(30);
  ASSERT_EQ(run_step(db, idx_lookup(db, "Idex1"), {Step::kDelete, 4, 0}, &m), 1);
  ASSERT_EQ(db_close(db), 1);
  const std::vector<uint8_t> old_idx = mem.bytes(kIndex);
  const std::vector<uint8_t> old_db = mem.bytes("C:\\N\\KORVIL.DB");

  FaultFileOps fault(&mem);
  file_ops_set(&fault);
  ASSERT_TRUE(make_index_file_anew());
  const int64_t writes = fault.writes();
  const std::vector<uint8_t> new_idx = mem.bytes(kIndex);
  ASSERT_NE(new_idx, old_idx);
  int kept = 0;
  for (int64_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    mem.bytes(kIndex) = old_idx;
    fault.reset();
    fault.fail_write(n);
    file_ops_set(&fault);
    const bool ok = make_index_file_anew();
    file_ops_set(&mem);
    EXPECT_EQ(mem.bytes("C:\\N\\KORVIL.DB"), old_db);
    // A new file that could not be made at all may stay behind, never in
    // place; the next attempt makes it again.
    if (n > 1) {
      EXPECT_FALSE(mem.has(kBuilding));
    }
    if (!ok) {
      ++kept;
      EXPECT_EQ(mem.bytes(kIndex), old_idx);
    }
    ASSERT_EQ(verify_catalogue(kName, m), "");
  }
  EXPECT_GT(kept, writes / 2);
  db_shutdown();
  file_ops_set(nullptr);
}

}  // namespace
