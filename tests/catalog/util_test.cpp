#include <cstring>
#include <set>

#include "catalog/cat_error.h"
#include "catalog_fixture.h"
#include "db/db_check.h"
#include "platform/file_ops.h"

namespace {

using UtilTest = CatalogTest;

// Makes a catalogue of n header records with one file record each and, with
// holes, deletes every third record (leaving free blocks in the data file).
// Returns the records there are.
std::multiset<std::string> make_catalogue(int n, bool holes = true) {
  EXPECT_EQ(cat_create(), 0);
  DbHandle* db = db_open(db_base_name);
  EXPECT_NE(db, nullptr);
  for (int i = 0; i < n; ++i) {
    const std::string d = std::to_string(i);
    CatalogTest::add(db, d.c_str(), "1", "H", "D", "");
    CatalogTest::add(db, d.c_str(), "1", "", "R", ("F" + d + ".TXT").c_str());
  }
  IndexHandle* phys = idx_lookup(db, kPhysicalIndexName);
  int k = 0;
  for (int r = idx_first(db, phys); r == 1;) {
    if (holes && ++k % 3 == 0) {
      EXPECT_EQ(db_delete(db, phys), 1);
      r = idx_state(phys);
    } else {
      r = idx_next(db, phys);
    }
  }
  db_close(db);
  const std::vector<std::string> left = CatalogTest::records_in(kPhysicalIndexName);
  return {left.begin(), left.end()};
}

DbCheckReport check(const char* base = db_base_name) {
  DbCheckReport rep;
  EXPECT_EQ(db_check(base, &rep), 0) << db_check_format(rep);
  return rep;
}

std::multiset<std::string> records(const char* index) {
  const std::vector<std::string> v = CatalogTest::records_in(index);
  return {v.begin(), v.end()};
}

// The progress line on row 5 of the status window, each time the engine reports a record.
std::vector<std::string>* progress_lines;
std::vector<std::string>* index_lines;
void record_progress(int32_t n) {
  util_progress(n);
  progress_lines->push_back(CatalogTest::win_row(util_status_window, 5));
  index_lines->push_back(CatalogTest::win_row(util_status_window, 1));
}

TEST_F(UtilTest, StatusWindowsHaveTheirFixedTexts) {
  const std::string rule = "\xC3" + std::string(38, '\xC4') + "\xB4";
  EXPECT_EQ(win_row(util_status_window, 4).substr(0, 40), rule);
  EXPECT_NE(win_row(util_interrupt_window, 1).find("IMPORTANT!"), std::string::npos);
  EXPECT_NE(win_row(util_interrupt_window, 2).find("Do NOT Interrupt!"), std::string::npos);
  EXPECT_NE(win_row(util_rebuild_window, 7).find("Knowing this, do you STILL want to REBUILD?"), std::string::npos);
  EXPECT_NE(win_row(util_destroy_window, 6).find("Otherwise press <CTRL-D> to continue"), std::string::npos);
  util_progress(1);
  util_index_progress(3);
  util_status_clear();
  EXPECT_EQ(win_row(util_status_window, 4).substr(0, 40), rule);
  EXPECT_EQ(win_row(util_status_window, 1).find("Making"), std::string::npos);
  EXPECT_EQ(win_row(util_status_window, 5).find("Processing"), std::string::npos);
}

TEST_F(UtilTest, IndexRebuildKeepsTheRecordsAndShowsProgressPerRecord) {
  const std::multiset<std::string> before = make_catalogue(4, false);
  ASSERT_EQ(before.size(), 8u);
  std::vector<std::string> lines, idx_lines;
  progress_lines = &lines;
  index_lines = &idx_lines;
  db_set_progress(&record_progress);
  std::string done, interrupt;
  KeyScript::run({word_of('k')}, [&](int) {
    done = row(6 + 3);
    interrupt = row(15) + row(16);
  });
  EXPECT_EQ(util_build_indexes(), 0);
  EXPECT_TRUE(KeyScript::done());
  db_set_progress(nullptr);
  EXPECT_NE(done.find("ALL DONE!"), std::string::npos) << done;
  EXPECT_NE(interrupt.find("Do NOT Interrupt!"), std::string::npos) << interrupt;
  EXPECT_EQ(win_depth, 0);

  // 11 indexes of 8 records each; the line changes with every record, and
  // the Making Index line names the index being built.
  ASSERT_EQ(lines.size(), 88u);
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i], lines[i - 1]) << i;
  const size_t at = lines[0].find("] Processing Record       1");
  ASSERT_NE(at, std::string::npos) << lines[0];
  EXPECT_NE(lines[9].find("] Processing Record       2"), std::string::npos) << lines[9];
  const int first = static_cast<int>(std::strchr(spinner_chars, lines[0][at - 1]) - spinner_chars);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i][at - 1], spinner_chars[(first + i) % 4]) << i;
  EXPECT_NE(idx_lines[0].find("Making Index 1"), std::string::npos);
  EXPECT_NE(idx_lines[87].find("Making Index 11"), std::string::npos);

  EXPECT_EQ(records(kPhysicalIndexName), before);
  EXPECT_EQ(records("Idex1").size(), before.size());
  const DbCheckReport rep = check();
  EXPECT_EQ(rep.free_blocks, 0);
  EXPECT_EQ(rep.indexes.size(), 12u);
  for (const DbCheckIndex& ix : rep.indexes) {
    if (ix.name != kPhysicalIndexName) {
      EXPECT_EQ(ix.entries, 8) << ix.name;
    }
  }
  ASSERT_EQ(cat_open(), 0);
  db_close(cat_handles.cat_db);
}

TEST_F(UtilTest, DataRebuildLeavesTheSameRecordsAndNoFreeBlocks) {
  const std::multiset<std::string> before = make_catalogue(6);
  EXPECT_GT(check().free_blocks, 0);
  std::string question, done;
  // An unknown key is read again silently, then Y, then the closing key.
  KeyScript::run({word_of('q'), word_of('Y'), kWordEnter}, [&](int n) {
    if (n == 0) question = row(3 + 7);
    if (n == 2) done = row(9);
  });
  EXPECT_EQ(util_rebuild_data(), 0);
  EXPECT_TRUE(KeyScript::done());
  EXPECT_NE(question.find("do you STILL want to REBUILD?"), std::string::npos) << question;
  EXPECT_NE(done.find("ALL DONE!"), std::string::npos) << done;
  EXPECT_EQ(win_depth, 0);

  EXPECT_EQ(records(kPhysicalIndexName), before);
  const DbCheckReport rep = check();
  EXPECT_EQ(rep.free_blocks, 0);
  EXPECT_EQ(rep.records, 8);
  EXPECT_EQ(rep.indexes.size(), 12u);
  // The scratch database is gone.
  const std::string scratch = std::string(data_path) + "\\korvil1";
  EXPECT_FALSE(file_ops()->exists(data_file(scratch.c_str())));
  EXPECT_FALSE(file_ops()->exists(index_file(scratch.c_str())));
}

TEST_F(UtilTest, DataRebuildAnsweredNoChangesNothing) {
  const std::multiset<std::string> before = make_catalogue(3);
  const int64_t free_before = check().free_blocks;
  KeyScript::run({word_of('n')});
  EXPECT_EQ(util_rebuild_data(), 0);
  EXPECT_EQ(check().free_blocks, free_before);
  EXPECT_EQ(records(kPhysicalIndexName), before);
  EXPECT_EQ(win_depth, 0);
}

TEST_F(UtilTest, DataRebuildRecoversACatalogueWithoutItsIndexFile) {
  const std::multiset<std::string> before = make_catalogue(4);
  ASSERT_EQ(file_ops()->remove(index_file()), 0);
  KeyScript::run({word_of('y'), kWordEnter});
  EXPECT_EQ(util_rebuild_data(), 0);
  EXPECT_TRUE(KeyScript::done());
  EXPECT_EQ(records(kPhysicalIndexName), before);
  EXPECT_EQ(check().free_blocks, 0);
  ASSERT_EQ(cat_open(), 0);
  db_close(cat_handles.cat_db);
}

TEST_F(UtilTest, IndexRebuildOfAnEmptyCatalogueLeavesElevenEmptyIndexes) {
  ASSERT_EQ(cat_create(), 0);
  // The utilities menu is up; it is in front again afterwards, where it was.
  Window* menu = nullptr;
  ASSERT_GT(win_create(&menu, 30, 8), 0);
  ASSERT_EQ(win_show(menu, 25, 6, 1), 0);
  util_menu_window = menu;
  KeyScript::run({kWordEnter});
  EXPECT_EQ(util_build_indexes(), 0);
  EXPECT_EQ(menu->level, 1);
  EXPECT_EQ(menu->left, 25);
  EXPECT_EQ(menu->top, 6);
  EXPECT_EQ(win_depth, 1);
  util_menu_window = nullptr;
  win_destroy(&menu);
  const DbCheckReport rep = check();
  EXPECT_EQ(rep.indexes.size(), 12u);
  for (const DbCheckIndex& ix : rep.indexes) EXPECT_EQ(ix.entries, 0) << ix.name;
}

TEST_F(UtilTest, CreateNewBehindTheDestroyWarning) {
  make_catalogue(3);
  std::string warning;
  // Esc leaves the catalogue as it is.
  KeyScript::run({word_of('x'), kWordEsc}, [&](int n) {
    if (n == 0) warning = row(5 + 5) + "|" + row(5 + 6);
  });
  EXPECT_EQ(util_create_new(), -1);
  EXPECT_TRUE(KeyScript::done());
  EXPECT_NE(warning.find("to occur, PRESS <ESC> key NOW!"), std::string::npos) << warning;
  EXPECT_EQ(check().records, 4);
  // Ctrl-D makes it empty, with all its indexes.
  KeyScript::run({kWordCtrlD});
  EXPECT_EQ(util_create_new(), 0);
  const DbCheckReport rep = check();
  EXPECT_EQ(rep.records, 0);
  EXPECT_EQ(rep.indexes.size(), 12u);
  EXPECT_EQ(win_depth, 0);
}

TEST_F(UtilTest, DestroyExistingBehindTheDestroyWarning) {
  // Nothing to destroy: the engine's reason, then one more key.
  std::string box;
  KeyScript::run({kWordCtrlD, kWordEnter, kWordEnter}, [&](int n) {
    if (n == 1) box = row(5);
  });
  EXPECT_EQ(util_destroy_existing(), -1);
  EXPECT_TRUE(KeyScript::done());
  EXPECT_NE(box.find("File not found .."), std::string::npos) << box;

  ASSERT_EQ(cat_create(), 0);
  KeyScript::run({kWordEsc});
  EXPECT_EQ(util_destroy_existing(), -1);
  EXPECT_TRUE(file_ops()->exists(data_file()));
  KeyScript::run({kWordCtrlD});
  EXPECT_EQ(util_destroy_existing(), 0);
  EXPECT_FALSE(file_ops()->exists(data_file()));
  EXPECT_FALSE(file_ops()->exists(index_file()));
  EXPECT_EQ(win_depth, 0);
}

TEST_F(UtilTest, UtilitiesDoNotRunWithoutACatalogue) {
  // The offer to create is refused: neither rebuild starts.
  KeyScript::run({kWordEnter, word_of('n')});
  EXPECT_EQ(util_build_indexes(), -1);
  EXPECT_TRUE(KeyScript::done());
  KeyScript::run({kWordEnter, word_of('N')});
  EXPECT_EQ(util_rebuild_data(), -1);
  EXPECT_TRUE(KeyScript::done());
  EXPECT_FALSE(file_ops()->exists(data_file()));
  EXPECT_EQ(win_depth, 0);
}

}  // namespace

namespace {

TEST_F(UtilTest, FailedCopyLeavesTheCatalogueUntouched) {
  const std::multiset<std::string> before = make_catalogue(3);
  // Something that is no database file stands where the scratch data file goes.
  std::filesystem::create_directory(host("KORVIL/KORVIL1.DB"));
  std::string box, status;
  KeyScript::run({word_of('y'), kWordEnter, kWordEnter}, [&](int n) {
    if (n == 1) box = row(4) + "|" + row(5);
    if (n == 2) status = row(9) + "|" + row(11);
  });
  EXPECT_EQ(util_rebuild_data(), -1);
  EXPECT_TRUE(KeyScript::done());
  EXPECT_NE(box.find("ERROR ERROR"), std::string::npos) << box;
  EXPECT_NE(box.find("I/O error ..Possible corrupted Db file"), std::string::npos) << box;
  EXPECT_NE(status.find("ABORTING!"), std::string::npos) << status;
  EXPECT_NE(status.find("-Press any key-"), std::string::npos) << status;
  EXPECT_EQ(records(kPhysicalIndexName), before);
  EXPECT_EQ(check().records, 4);
  EXPECT_EQ(win_depth, 0);
}

TEST_F(UtilTest, IndexFileThatCannotBeMadeAborts) {
  const std::multiset<std::string> before = make_catalogue(3, false);
  FaultFileOps faults(file_ops_posix());
  std::string box, status;
  const int beeps = headless_beeps();
  KeyScript::run({kWordEnter, kWordEnter}, [&](int n) {
    if (n == 0) {
      box = row(4) + "|" + row(5);
      file_ops_set(nullptr);
    }
    if (n == 1) status = row(9);
  });
  // Every write fails once the index file is being replaced.
  faults.disk_full_after(0);
  file_ops_set(&faults);
  EXPECT_EQ(util_build_indexes(), -1);
  file_ops_set(nullptr);
  EXPECT_TRUE(KeyScript::done());
  EXPECT_GE(headless_beeps(), beeps + 3);  // the bell and the box's two
  EXPECT_NE(box.find("ERROR ERROR"), std::string::npos) << box;
  EXPECT_NE(box.find("Corrupted file.. Internal error"), std::string::npos) << box;
  EXPECT_NE(status.find("ABORTING!"), std::string::npos) << status;
  EXPECT_EQ(win_depth, 0);
  // The records are still there to rebuild from.
  const std::vector<std::string> left = CatalogTest::records_in(kPhysicalIndexName);
  EXPECT_EQ(std::multiset<std::string>(left.begin(), left.end()), before);
}

}  // namespace
