// "Create New Index file" is all or nothing too: the new index file is
// built under a name of its own, and when any write of the build fails the
// close drops it, so the catalogue keeps its old index file unchanged.
#include "testsupport/fake_file_ops.h"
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

namespace {

// Defining an index on a catalogue of many records is one long call that
// changes more blocks than the journal keeps in memory (the rest it reads
// back from the file before overwriting them): a failed write anywhere in
// it leaves the catalogue as it was, without the new index.
TEST(DefineIndex, AFailedWriteInALongCallLeavesNoTrace) {
  MemFileOps mem;
  file_ops_set(&mem);
  ASSERT_EQ(db_init(22, 512), 1);
  DbHandle* db = db_create("C:\\L\\BIG", 0, cat_field_names);
  ASSERT_NE(db, nullptr);
  for (const CatIndexDef& d : cat_index_defs) {
    if (std::string(d.name) != "Idex3") {
      ASSERT_EQ(idx_create(db, d.name, d.fields), 1);
    }
  }
  Model m;
  for (int i = 1; i <= 1500; ++i) {
    const Record r = disk_record(i, i % 5);
    auto v = values_of(r);
    ASSERT_EQ(db_add(db, nullptr, v.data()), 1);
    m[record_key(r)] = r;
  }
  ASSERT_EQ(db_close(db), 1);
  const std::vector<uint8_t> base_db = mem.bytes("C:\\L\\BIG.DB"), base_idx = mem.bytes("C:\\L\\BIG.IDX");
  const CatIndexDef* idex3 = nullptr;
  for (const CatIndexDef& d : cat_index_defs)
    if (std::string(d.name) == "Idex3") idex3 = &d;

  FaultFileOps fault(&mem);
  file_ops_set(&fault);
  db = db_open("C:\\L\\BIG");
  ASSERT_NE(db, nullptr);
  const int64_t before = fault.writes();
  ASSERT_EQ(idx_create(db, idex3->name, idex3->fields), 1);
  const int64_t writes = fault.writes() - before;
  ASSERT_EQ(db_close(db), 1);
  file_ops_set(&mem);
  ASSERT_EQ(verify_catalogue("C:\\L\\BIG", m), "");
  ASSERT_GT(writes, 20);
  for (int64_t n = 1; n <= writes; n += 1 + writes / 40) {
    SCOPED_TRACE("write " + std::to_string(n) + " of the definition fails");
    mem.bytes("C:\\L\\BIG.DB") = base_db;
    mem.bytes("C:\\L\\BIG.IDX") = base_idx;
    file_ops_set(&fault);
    db = db_open("C:\\L\\BIG");
    ASSERT_NE(db, nullptr);
    fault.reset();
    fault.fail_write(n);
    EXPECT_EQ(idx_create(db, idex3->name, idex3->fields), -1);
    EXPECT_EQ(idx_lookup(db, idex3->name), nullptr);
    ASSERT_EQ(db_close(db), 1);
    file_ops_set(&mem);
    EXPECT_EQ(mem.bytes("C:\\L\\BIG.DB"), base_db);
    EXPECT_EQ(mem.bytes("C:\\L\\BIG.IDX"), base_idx);
  }
  db_shutdown();
  file_ops_set(nullptr);
}

}  // namespace
