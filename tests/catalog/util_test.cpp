#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "catalog/cat_error.h"
#include "catalog/rebuild_note.h"
#include "catalog_fixture.h"
#include "db/db_check.h"
#include "testsupport/fake_file_ops.h"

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
std::vector<std::string> middle_lines;  // rows 2 and 3, joined by '|'
void record_progress(int32_t n) {
  util_progress(n);
  if (progress_lines) progress_lines->push_back(CatalogTest::win_row(util_status_window, 5));
  if (index_lines) index_lines->push_back(CatalogTest::win_row(util_status_window, 1));
  middle_lines.push_back(CatalogTest::win_row(util_status_window, 2) + "|" +
                         CatalogTest::win_row(util_status_window, 3));
}
// A status line as it stands centred in the 41 columns of the status window.
std::string centred(const std::string& text) {
  std::string row(41, ' ');
  row.replace((41 - text.size()) / 2, text.size(), text);
  return row;
}

TEST_F(UtilTest, StatusWindowsHaveTheirFixedTexts) {
  const std::string rule = "\xC3" + std::string(38, '\xC4') + "\xB4";
  EXPECT_EQ(win_row(util_status_window, 4).substr(0, 40), rule);
  EXPECT_EQ(util_status_window->cols, 41);
  EXPECT_EQ(util_status_window->rows, 8);
  // Each fixed line, centred in its window.
  struct Line {
    Window* w;
    int cols, rows, row;
    const char* text;
  };
  const Line lines[] = {
      {util_interrupt_window, 24, 4, 1, "IMPORTANT!"},
      {util_interrupt_window, 24, 4, 2, "Do NOT Interrupt!"},
      {util_rebuild_window, 55, 12, 2, "Rebuilding your database can take a while,"},
      {util_rebuild_window, 55, 12, 3, "depending upon the size of the file and the"},
      {util_rebuild_window, 55, 12, 4, "speed of this computer.  Once the process has"},
      {util_rebuild_window, 55, 12, 5, "been initiated it MUST NOT BE stopped."},
      {util_rebuild_window, 55, 12, 7, "Knowing this, do you STILL want to REBUILD?"},
      {util_rebuild_window, 55, 12, 8, "<Y>es/<N>o"},
      {util_destroy_window, 40, 10, 1, "This selection will DESTROY the"},
      {util_destroy_window, 40, 10, 2, "current DATABASE, if it exists,"},
      {util_destroy_window, 40, 10, 3, "and WILL NOT BE RECOVERABLE!"},
      {util_destroy_window, 40, 10, 4, "If you DOUBT that you want this"},
      {util_destroy_window, 40, 10, 5, "to occur, PRESS <ESC> key NOW!"},
      {util_destroy_window, 40, 10, 6, "Otherwise press <CTRL-D> to continue"},
      {util_destroy_window, 40, 10, 7, "this process ..."},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.text);
    EXPECT_EQ(l.w->cols, l.cols);
    EXPECT_EQ(l.w->rows, l.rows);
    const size_t len = std::strlen(l.text);
    EXPECT_EQ(win_row(l.w, l.row).substr((l.cols - len) / 2, len), l.text);
  }
  EXPECT_EQ(util_interrupt_window->cells[1 * 24 + 7] >> 8, scr_attr(clr_red, clr_lightgrey));  // red text
  util_progress(1);
  util_index_progress(3);
  util_status_clear();
  EXPECT_EQ(win_row(util_status_window, 4).substr(0, 40), rule);
  EXPECT_EQ(win_row(util_status_window, 1).find("Making"), std::string::npos);
  EXPECT_EQ(win_row(util_status_window, 5).find("Processing"), std::string::npos);
}

TEST_F(UtilTest, ProgressSpinnerMovesOnBeforeTheFirstRecordOfTheRun) {
  // In a fresh run of the program the spinner stands at its first place and
  // moves on before each line, so the first record shows the second
  // character. A new process gives that fresh state.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        util_progress(1);
        const std::string first = win_row(util_status_window, 5);
        util_progress(2);
        const std::string second = win_row(util_status_window, 5);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        const bool ok = first.find("[|] Processing Record       1") == 6 &&
                        second.find("[/] Processing Record       2") == 6;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(UtilTest, IndexRebuildKeepsTheRecordsAndShowsProgressPerRecord) {
  const std::multiset<std::string> before = make_catalogue(4, false);
  ASSERT_EQ(before.size(), 8u);
  std::vector<std::string> lines, idx_lines;
  progress_lines = &lines;
  index_lines = &idx_lines;
  middle_lines.clear();
  db_set_progress(&record_progress);
  std::string done, interrupt;
  KeyScript::run({word_of('k')}, [&](int) {
    done = row(6 + 3);
    interrupt = row(16);
  });
  EXPECT_EQ(util_build_indexes(), 0);
  EXPECT_TRUE(KeyScript::done());
  db_set_progress(nullptr);
  // The status window at column 40 - 20, row 6; the warning at 40 - 12, row 14.
  EXPECT_EQ(done.substr(20 + (41 - 17) / 2, 17), "    ALL DONE!    ") << done;
  EXPECT_EQ(interrupt.substr(28 + (24 - 17) / 2, 17), "Do NOT Interrupt!") << interrupt;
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
  const std::string building = centred("   -Building new Indexes-    ");
  EXPECT_EQ(middle_lines[0].substr(1, 38), building.substr(1, 38));
  progress_lines = index_lines = nullptr;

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

TEST_F(UtilTest, IndexRebuildOfACatalogueWithDeletionsKeepsItsFreeSpace) {
  const std::multiset<std::string> before = make_catalogue(6);
  const DbCheckReport was = check();
  ASSERT_GT(was.free_blocks, 0);
  KeyScript::run({word_of('k')});
  EXPECT_EQ(util_build_indexes(), 0);
  EXPECT_TRUE(KeyScript::done());
  // The records are all there and the data file's free blocks are listed in
  // the new index file, so the checker finds nothing and the space is reused.
  EXPECT_EQ(records(kPhysicalIndexName), before);
  const DbCheckReport rep = check();
  EXPECT_EQ(rep.free_bytes, was.free_bytes);
  EXPECT_EQ(rep.free_size_entries, rep.free_blocks);
  for (const DbCheckIndex& ix : rep.indexes) {
    if (ix.name != kPhysicalIndexName) {
      EXPECT_EQ(ix.entries, static_cast<int64_t>(before.size())) << ix.name;
    }
  }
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
  middle_lines.clear();
  db_set_progress(&record_progress);
  EXPECT_EQ(util_rebuild_data(), 0);
  db_set_progress(nullptr);
  EXPECT_TRUE(KeyScript::done());
  // While copying, then while the indexes are built anew.
  ASSERT_EQ(middle_lines.size(), 8u + 11u * 8u);
  const std::string copying = centred("Attempting to build new file-");
  const std::string built = centred("   New Data file constructed!   ");
  const std::string reindexing = centred("   Attempting to re-build Index-   ");
  EXPECT_EQ(middle_lines[0].substr(1, 38), copying.substr(1, 38));
  EXPECT_EQ(middle_lines[8].substr(1, 38) + "|" + middle_lines[8].substr(43, 38),
            built.substr(1, 38) + "|" + reindexing.substr(1, 38));
  // The warning at column 5, row 3; the status window at column 20, row 6.
  EXPECT_EQ(question.substr(5 + (55 - 43) / 2, 43), "Knowing this, do you STILL want to REBUILD?") << question;
  EXPECT_EQ(done.substr(20 + (41 - 9) / 2, 9), "ALL DONE!") << done;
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

// Bytes written over the middle of the data file: the rebuild keeps every
// record it can read (through the indexes past the break in file order),
// tells how many it recovered and lost, and the catalogue is sound after.
TEST_F(UtilTest, DataRebuildSalvagesADamagedDataFile) {
  const std::multiset<std::string> before = make_catalogue(60, false);
  {
    std::fstream f(host("KORVIL/KORVIL.DB"), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.good());
    f.seekp(2000);
    for (int i = 0; i < 400; ++i) f.put(static_cast<char>((i * 37 + 11) & 0xFF));
  }
  std::string status;
  KeyScript::run({word_of('y'), kWordEnter}, [&](int n) {
    if (n == 1) status = row(9) + "|" + row(10) + "|" + row(11);
  });
  EXPECT_EQ(util_rebuild_data(), 0);
  EXPECT_TRUE(KeyScript::done());
  const std::multiset<std::string> after = records(kPhysicalIndexName);
  for (const std::string& r : after) EXPECT_EQ(before.count(r), 1u) << "not a record of the catalogue: " << r;
  EXPECT_GT(after.size(), before.size() - 20);  // 400 bytes hold about a dozen records
  EXPECT_LT(after.size(), before.size());
  const std::string told = std::to_string(after.size()) + " recovered, " +
                           std::to_string(before.size() - after.size()) + " lost";
  EXPECT_NE(status.find(told), std::string::npos) << status;
  EXPECT_EQ(check().records, static_cast<int64_t>(after.size()));
  ASSERT_EQ(cat_open(), 0);
  db_close(cat_handles.cat_db);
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
  EXPECT_NE(box.find("File or directory is read-only .."), std::string::npos) << box;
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

// Stops the disk at change n of a file name (a remove, rename or replace,
// counted from 1): that change and everything after it never reach the
// files, as if the program had been killed just before it. Files are made
// no more; writes and truncations report success and are dropped.
class StopAtNameChange : public FileOpsWrapper {
 public:
  StopAtNameChange(FileOps* t, int n) : FileOpsWrapper(t), n_(n) {}
  bool stopped() const { return stopped_; }
  int open(const std::string& name, int mode, int* fd) override {
    if (stopped_ && (mode == kFileCreate || mode == kFileCreateNew)) return kDosAccessDenied;
    return target_->open(name, mode, fd);
  }
  int write_at(int fd, int64_t off, const void* buf, size_t n) override {
    return stopped_ ? kDosOk : target_->write_at(fd, off, buf, n);
  }
  int truncate(int fd, int64_t n) override { return stopped_ ? kDosOk : target_->truncate(fd, n); }
  int remove(const std::string& name) override { return step() ? kDosOk : target_->remove(name); }
  int rename(const std::string& from, const std::string& to) override {
    return step() ? kDosOk : target_->rename(from, to);
  }
  int replace(const std::string& from, const std::string& to) override {
    return step() ? kDosOk : target_->replace(from, to);
  }

 private:
  bool step() {
    if (!stopped_ && ++count_ == n_) stopped_ = true;
    return stopped_;
  }
  int n_, count_ = 0;
  bool stopped_ = false;
};

// "Rebuild Data file" copies the catalogue, destroys the old files and
// renames the copy: a program stopped at any of those steps (or at those of
// the index rebuild after them) leaves a catalogue that the next open finds
// whole, with every record, and no scratch database or note behind.
TEST_F(UtilTest, DataRebuildStoppedAtAnyFileNameChangeKeepsEveryRecord) {
  const std::string scratch = rebuild_scratch_name();
  FileOps* base = file_ops();
  for (int n = 1;; ++n) {
    SCOPED_TRACE("stopped at name change " + std::to_string(n));
    std::filesystem::remove_all(host("KORVIL"));
    std::filesystem::create_directory(host("KORVIL"));
    const std::multiset<std::string> before = make_catalogue(4);
    StopAtNameChange stop(base, n);
    file_ops_set(&stop);
    // Yes to the rebuild; then whatever the stopped program asks is refused.
    std::vector<int> keys(8, word_of('n'));
    keys[0] = word_of('y');
    KeyScript::run(keys);
    util_rebuild_data();
    file_ops_set(base);
    KeyScript::remove();
    for (Window* w : {util_status_window, util_interrupt_window, util_rebuild_window})
      if (w->level) win_hide(w);

    ASSERT_EQ(cat_check_database(), 0);
    EXPECT_EQ(records(kPhysicalIndexName), before);
    EXPECT_EQ(check().records, static_cast<int64_t>(before.size()));
    EXPECT_FALSE(file_ops()->exists(data_file(scratch.c_str())));
    EXPECT_FALSE(file_ops()->exists(index_file(scratch.c_str())));
    EXPECT_FALSE(std::filesystem::exists(host("KORVIL/KORVIL1.RB$")));
    if (!stop.stopped()) break;  // the rebuild ran to its end: every step was tried
  }
}

// A scratch database beside the catalogue is left alone while another
// program has it open (its own rebuild is copying into it); once free, a
// copy without the note is cleared.
TEST_F(UtilTest, ScratchDatabaseInUseIsNotTouched) {
  make_catalogue(2);
  const std::string scratch = rebuild_scratch_name();
  ASSERT_EQ(db_copy(db_base_name, scratch.c_str(), nullptr, 0), kDbOk);
  // The other program: a child that opens the scratch data file for
  // writing, says so, and holds it until its pipe closes.
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(hold[1]);
    int fd = -1;
    char c = file_ops()->open(data_file(scratch.c_str()), kFileOpenReadWrite, &fd) == kDosOk ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1 || read(hold[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(rebuild_note_finish(), -1);
  EXPECT_TRUE(file_ops()->exists(data_file(scratch.c_str())));
  EXPECT_TRUE(file_ops()->exists(index_file(scratch.c_str())));
  close(hold[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(ready[0]);
  EXPECT_EQ(rebuild_note_finish(), 0);
  EXPECT_FALSE(file_ops()->exists(data_file(scratch.c_str())));
  EXPECT_FALSE(file_ops()->exists(index_file(scratch.c_str())));
}

}  // namespace
