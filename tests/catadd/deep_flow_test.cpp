// Deep cataloguing in the program: the question after the detail choice,
// the companion records it stores, the notes on damaged archives, a
// re-catalogued diskette taking its old records with it, and the database
// utilities treating the companion with the catalogue.
#include <set>

#include "../deep/arc_make.h"
#include "catadd_fixture.h"
#include "catalog/deep_db.h"
#include "testsupport/fake_file_ops.h"

namespace catadd_test {
namespace {

class DeepFlowTest : public CatAddTest {
 protected:
  void SetUp() override {
    CatAddTest::SetUp();
    app_test::write_file(disk_ / "DOCS" / "NOTE.TXT", "a note");
    arc_test::write_archive((disk_ / "GAMES" / "G.ZIP").string(), "zip", nullptr, {{"X.EXE", "game"}});
    app_test::write_file(disk_ / "DOCS" / "BAD.ZIP", "not a zip");
  }
  // The detail reading with or without sub-directories, no comments.
  void store_detail(bool deep) {
    stage([] { EXPECT_NE(message().find("<S>UMMARY or <D>ETAIL"), std::string::npos) << message(); }, keys("d"));
    stage([] { EXPECT_NE(message().find("Include SUB-DIRECTORIES and ARCHIVES? <Y/N>"), std::string::npos) << message(); },
          keys(deep ? "y" : "n"));
    if (deep) {
      stage([] {
        EXPECT_NE(message().find("\\DOCS\\BAD.ZIP: damaged or not a readable archive"), std::string::npos) << message();
        EXPECT_NE(message().find("Press any key"), std::string::npos) << message();
      }, keys(" "));
    }
    stage([] { EXPECT_NE(message().find("add COMMENTS with each file?"), std::string::npos) << message(); }, keys("n"));
    stage([] { EXPECT_NE(message().find("Cataloging of this diskette COMPLETE"), std::string::npos) << message(); },
          keys(" "));
  }
  // Every companion record as "disk tray path", read after the run.
  static std::multiset<std::string> companion() {
    std::multiset<std::string> out;
    EXPECT_EQ(db_init(22, 512), 1);
    DeepDb d;
    if (deep_open("C:\\korvilx", kDeepRead, &d) == 1) {
      DeepRecord r;
      for (int rc = idx_first(d.db, d.by_disk); rc == 1; rc = idx_next(d.db, d.by_disk)) {
        EXPECT_TRUE(deep_read(&d, d.by_disk, &r));
        out.insert(r[kDeepDiskno] + " " + r[kDeepDisktray] + " " + r[kDeepPath]);
      }
      DbCheckReport report;
      deep_close(&d);
      EXPECT_EQ(db_check("C:\\korvilx", &report), 0) << db_check_format(report);
    }
    db_shutdown();
    return out;
  }
  bool companion_exists() const { return std::filesystem::exists(dir_ / "KORVILX.DB"); }
};

const std::multiset<std::string> kDisk7 = {"7 2 \\DOCS\\BAD.ZIP", "7 2 \\DOCS\\NOTE.TXT", "7 2 \\GAMES\\G.ZIP",
                                           "7 2 \\GAMES\\G.ZIP:X.EXE"};

TEST_F(DeepFlowTest, DetailWithSubDirectoriesStoresThemAndReplacingTakesThemAway) {
  enter_add_mode();
  stage(disk7_form());
  read_disk(keys("y"));
  store_detail(true);
  // Disk 8 without sub-directories, then disk 7 again, replaced.
  stage({kWordF1});
  read_disk(keys("y"));
  store_detail(false);
  stage(std::vector<int>{kWordDel, kWordDel} + keys("7") + std::vector<int>{kWordF1});
  stage([] { EXPECT_NE(message().find("This entry IS currently on file!"), std::string::npos) << message(); },
        keys("cy"));
  read_disk(keys("y"));
  store_detail(false);
  leave_and_quit();
  run();
  EXPECT_TRUE(companion().empty()) << "the replaced disk 7 took its records along";
  // Catalogue records: disks 7 and 8 with their ten entries each.
  EXPECT_EQ(stored().size(), 22u);

  restart();
  enter_add_mode();
  stage(disk7_form());
  stage([] { EXPECT_NE(message().find("This entry IS currently on file!"), std::string::npos) << message(); },
        keys("cy"));
  read_disk(keys("y"));
  store_detail(true);
  leave_and_quit();
  run();
  EXPECT_EQ(companion(), kDisk7);
}

// A write that fails anywhere in the unit undoes all of it: the diskette is
// in both databases or in neither, and only a unit undone shows the error box.
TEST_F(DeepFlowTest, FailedWriteUndoesCatalogueAndCompanionTogether) {
  for (const int64_t fail_at : {1, 10, 19, 20, 21, 22, 23, 1000}) {
    SCOPED_TRACE(fail_at);
    restart();
    remove_catalogue();
    std::filesystem::remove(dir_ / "KORVILX.DB");
    std::filesystem::remove(dir_ / "KORVILX.IDX");
    auto faults = std::make_shared<FaultFileOps>(file_ops_posix());
    enter_add_mode();
    stage(disk7_form());
    read_disk(keys("y"));
    stage(keys("dy"));
    stage(keys(" "));  // the note on BAD.ZIP
    stage([faults, fail_at] {
      EXPECT_NE(message().find("add COMMENTS with each file?"), std::string::npos) << message();
      faults->reset();
      faults->fail_write(fail_at);
      file_ops_set(faults.get());
    }, keys("n"));
    auto boxes = std::make_shared<int>(0);
    // Whatever comes (error boxes, the completion message), on to the next
    // form, out of ADD mode and out of the program.
    for (int i = 0; i < 8; ++i) {
      app_test::stages().push_back([boxes, faults] {
        file_ops_set(nullptr);
        if (on_row(23, "Enter Diskette Label Info")) return std::vector<int>{kWordEsc};
        if (on_row(5, "Catalog a Diskette")) return keys("q");
        if (on_row(4, "ERROR ERROR")) ++*boxes;
        return keys(" ");
      });
    }
    EXPECT_EQ(run_korvil(), 0);
    file_ops_set(nullptr);
    const size_t records = stored().size();
    const std::multiset<std::string> deep = companion();
    if (records == 0) {
      EXPECT_TRUE(deep.empty());
      EXPECT_GE(*boxes, 1);
    } else {
      EXPECT_EQ(records, 11u);
      EXPECT_EQ(deep, kDisk7);
      EXPECT_EQ(*boxes, 0);
    }
  }
}

TEST_F(DeepFlowTest, UtilitiesTreatTheCompanion) {
  constexpr int kKeyWordCtrlD = 0x2004;
  enter_add_mode();
  stage(disk7_form());
  read_disk(keys("y"));
  store_detail(true);
  stage({kWordEsc});
  // Database Utilities: Create New Index file, then Rebuild Data file.
  stage(keys("dc"));
  stage([] { EXPECT_TRUE(on_row(9, "ALL DONE!")) << row_text(9); }, keys(" "));
  stage(keys("b"));
  stage(keys("y"));
  stage([] { EXPECT_TRUE(on_row(9, "ALL DONE!")) << row_text(9); }, keys(" "));
  stage(keys("rq"));
  run();
  EXPECT_EQ(companion(), kDisk7);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "KORVILX1.DB"));

  restart();
  stage(keys("dd"));
  stage({kKeyWordCtrlD});
  stage([this] {
    EXPECT_FALSE(catalogue_exists());
    EXPECT_FALSE(companion_exists());
  }, keys("rq"));
  run();
}

}  // namespace
}  // namespace catadd_test
