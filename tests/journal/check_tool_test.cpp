// korvil-check knows the catalogue: a catalogue with its 11 indexes is
// sound; one with an index missing or keyed on other fields, or with a
// journal of an interrupted change beside it, is reported; --engine-only
// checks the engine's structures alone.
#include "testsupport/fake_file_ops.h"
#include "dbmodel/db_files.h"
#include "journal_fixture.h"

namespace {

class CheckTool : public EngineTest {
 protected:
  int64_t writes_ = 0;
};

TEST_F(CheckTool, ReportsWhatIsNotTheCatalogue) {
  // Each row makes a catalogue whose index named `name` is keyed on
  // `fields` (null: left out).
  const char* const other[] = {"disktitle", "disktray", nullptr};
  const struct Row {
    const char* what;
    const char* name;
    const char* const* fields;
    const char* expect;  // in the output; null: sound
  } rows[] = {
      {"the catalogue", nullptr, nullptr, nullptr},
      {"an index missing", "Idex7a", nullptr, "index Idex7a is missing"},
      {"an index on other fields", "Idex3", other,
       "index Idex3 has the key fields disktitle, disktray; the catalogue's are disktitle, header"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string name = dir_.db(std::string("c") + std::to_string(&r - rows));
    DbHandle* db = db_create(name.c_str(), 0, cat_field_names);
    ASSERT_NE(db, nullptr);
    for (const CatIndexDef& d : cat_index_defs) {
      if (r.name && std::string(d.name) == r.name) {
        if (r.fields) {
          ASSERT_EQ(idx_create(db, d.name, r.fields), 1);
        }
        continue;
      }
      ASSERT_EQ(idx_create(db, d.name, d.fields), 1);
    }
    ASSERT_EQ(db_close(db), 1);
    std::string out;
    EXPECT_EQ(run_korvil_check("'" + name + "'", &out), r.expect ? 1 : 0) << out;
    if (r.expect) {
      EXPECT_NE(out.find(r.expect), std::string::npos) << out;
      EXPECT_NE(out.find("not the catalogue"), std::string::npos) << out;
    }
    EXPECT_EQ(run_korvil_check("--engine-only '" + name + "'", &out), 0) << out;
  }
}

TEST_F(CheckTool, ReportsAJournalWaitingToBePlayedBack) {
  const std::string name = dir_.db("cat");
  ASSERT_EQ(make_catalogue(name.c_str(), 3), 1);
  const DbFileNames f = db_files_of(name);
  const std::string jnl = f.data.substr(0, f.data.size() - 3) + ".JNL";
  // An update whose last writes (clearing the journal at least) are lost,
  // as when the program is killed inside it: the journal is copied while
  // the database is still open. The first pass counts an update's writes.
  FaultFileOps fault(file_ops_posix());
  std::vector<uint8_t> pending;
  for (int pass = 0; pass < 2; ++pass) {
    fault.reset();
    int64_t writes = 0;
    if (pass == 1) fault.crash_after(writes_ - 1);
    file_ops_set(&fault);
    DbHandle* db = db_open(name.c_str());
    ASSERT_NE(db, nullptr);
    Model m = base_model(3);
    ASSERT_EQ(run_step(db, idx_lookup(db, "Idex1"), {Step::kUpdate, 2, 1 + pass}, &m), 1);
    writes = fault.writes();
    file_ops_set(nullptr);
    if (pass == 0) writes_ = writes;
    else pending = file_bytes(jnl);
    file_ops_set(&fault);
    db_close(db);
    file_ops_set(nullptr);
  }
  ASSERT_GT(pending.size(), 40u);
  ASSERT_TRUE(file_write(jnl, pending));
  std::string out;
  EXPECT_EQ(run_korvil_check("'" + name + "'", &out), 1) << out;
  EXPECT_NE(out.find("a change was interrupted"), std::string::npos) << out;
  // The journal is named by its Linux path, as the files are.
  EXPECT_NE(out.find(dir_.path() + "/"), std::string::npos) << out;
  EXPECT_EQ(out.find(":\\"), std::string::npos) << out;
  // The next open puts the files back; then all is sound.
  DbHandle* db = db_open(name.c_str());
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(db_close(db), 1);
  EXPECT_EQ(run_korvil_check("'" + name + "'", &out), 0) << out;
  EXPECT_FALSE(file_ops()->exists(jnl));
}

}  // namespace

namespace {

TEST_F(CheckTool, NamesTheCommandThatSalvagesADamagedDataFile) {
  const std::string name = dir_.db("dmg");
  ASSERT_EQ(make_catalogue(name.c_str(), 20), 1);
  const DbFileNames f = db_files_of(name);
  std::vector<uint8_t> bytes = file_bytes(f.data);
  ASSERT_GT(bytes.size(), 900u);
  for (size_t i = 600; i < 800; ++i) bytes[i] = static_cast<uint8_t>(i * 29);
  ASSERT_TRUE(file_write(f.data, bytes));
  std::string out;
  EXPECT_EQ(run_korvil_check("'" + name + "'", &out), 1) << out;
  EXPECT_NE(out.find("\"Rebuild Data file\""), std::string::npos) << out;
}

}  // namespace
