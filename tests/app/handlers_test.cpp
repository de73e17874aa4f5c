// The critical-error prompt with each answer, and the DOS shell.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/handlers.h"
#include "app/status.h"
#include "app_fixture.h"
#include "db/db.h"
#include "db/db_check.h"
#include "flows/cat_mode.h"
#include "platform/crit.h"
#include "platform/file_ops.h"

namespace app_test {
namespace {

using HandlersTest = AppFixture;

// The answer the handler gave in the last stage, and the clock after it.
int g_answer = -99;
std::string g_clock;

// The message rows as cells.
std::vector<uint16_t> message_rows() {
  std::vector<uint16_t> cells;
  for (int row = 22; row <= 24; ++row)
    for (int col = 0; col < 80; ++col) cells.push_back(headless_cell(col, row));
  return cells;
}

TEST_F(HandlersTest, RetryAndIgnoreInEitherCasePutTheBottomBarBack) {
  struct Case {
    const char* keys;  // keys typed at the prompt
    int code;          // critical-error code raised
    int answer;        // what the handler answers
    int error_tunes;   // other keys before the answer sound the error tune
  };
  const Case cases[] = {
      {"R", kCritDriveNotReady, kCritRetry, 0},
      {"r", kCritWriteProtect, kCritRetry, 0},
      {"xI", kCritOutOfPaper, kCritIgnore, 1},
      {"i", kCritGeneralFailure, kCritIgnore, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    restart();
    stage([c] {
      const std::vector<uint16_t> before = message_rows();
      const int beeps = headless_beeps();
      g_answer = plat_crit_error(c.code, 0);
      EXPECT_EQ(headless_beeps() - beeps, 2 * c.error_tunes);  // snd_error sounds two tones
      // After the answer the rows are the bottom bar again, clock and all.
      EXPECT_EQ(message_rows(), before);
      g_clock = row_text(22).substr(36, 8);
      headless_advance_ms(2000);
    }, keys("x"));  // chooses nothing at the main menu
    // While the prompt waits for its keys, the message shows.
    stage([c] {
      const std::string text = crit_texts[c.code];
      EXPECT_EQ(row_text(23).substr(1, text.size()), text) << row_text(23);
    }, keys(c.keys));
    // The clock runs on in the bar: two seconds later it shows them.
    stage([] {
      const std::string now = row_text(22).substr(36, 8);
      EXPECT_NE(now, g_clock) << row_text(22);
      EXPECT_EQ(now.substr(0, 6), g_clock.substr(0, 6));  // "hh:mm:"
    }, keys("q"));
    EXPECT_EQ(run_korvil(), 0);
    EXPECT_EQ(g_answer, c.answer);
    EXPECT_EQ(next_stage(), stages().size());
  }
}

TEST_F(HandlersTest, UnknownCodeShowsNothingButStillAsks) {
  stage([] {
    const std::string before = row_text(23);
    headless_push_key(pc_key_word_for_char('I'));
    EXPECT_EQ(plat_crit_error(42, 0), kCritIgnore);
    EXPECT_EQ(row_text(23), before);
  }, keys("q"));
  EXPECT_EQ(run_korvil(), 0);
}

// Runs the program in a death test with stdout going to out_file; at the
// main menu, before_error runs, then a critical error is answered with key.
// Abort ends the program from inside the failing call: the clock stopped,
// the terminal handed back, the message printed, status -1.
void run_and_abort(const std::string& out_file, char key, void (*before_error)() = nullptr) {
  if (!std::freopen(out_file.c_str(), "w", stdout)) std::_Exit(3);
  stages().clear();
  next_stage() = 0;
  stages().push_back([key, before_error]() {
    if (before_error) before_error();
    headless_push_key(pc_key_word_for_char(key));
    plat_crit_error(kCritWriteFault, 2);
    return std::vector<int>{};  // not reached
  });
  headless_push_key(pc_key_word_for_char(' '));
  app_run();
  std::_Exit(4);
}

TEST_F(HandlersTest, AbortEndsTheProgramInEitherCase) {
  for (char key : {'A', 'a'}) {
    SCOPED_TRACE(key);
    const std::string out_file = (dir_ / "abort.out").string();
    EXPECT_EXIT(run_and_abort(out_file, key), testing::ExitedWithCode(255), "");
    const std::string out = read_file(out_file);
    EXPECT_NE(out.find("Abnormal termination ..."), std::string::npos) << out;
    EXPECT_EQ(out.find("Please remember"), std::string::npos) << out;
  }
}

// A database with records still in the buffer pool when the user aborts.
void add_records() {
  const char* fields[] = {"name", "size", nullptr};
  DbHandle* db = db_create("C:\\ABORTED", 0, fields);
  if (!db) std::_Exit(6);
  IndexHandle* idx = idx_lookup(db, kPhysicalIndexName);
  if (!idx) std::_Exit(7);
  for (int i = 0; i < 50; ++i) {
    const std::string name = "FILE" + std::to_string(i);
    const char* values[] = {name.c_str(), "1024", nullptr};
    if (db_add(db, idx, values) != kDbOk) std::_Exit(8);
  }
}

TEST_F(HandlersTest, AbortClosesOpenDatabasesProperly) {
  const std::string out_file = (dir_ / "abort.out").string();
  EXPECT_EXIT(run_and_abort(out_file, 'a', add_records), testing::ExitedWithCode(255), "");
  EXPECT_NE(read_file(out_file).find("Abnormal termination ..."), std::string::npos);
  // Every record reached the files and both files are whole.
  DbCheckReport report;
  ASSERT_EQ(db_check("C:\\ABORTED", &report), 0) << db_check_format(report);
  EXPECT_EQ(report.problem_count, 0) << db_check_format(report);
  EXPECT_EQ(report.records, 50);
}

// Writes to an index file fail like a broken medium, asking the handler
// each time; every question asked after the terminal was handed back is
// noted in late_file.
class BrokenIndexMedium : public FileOpsWrapper {
 public:
  explicit BrokenIndexMedium(std::string late_file)
      : FileOpsWrapper(file_ops_posix()), late_file_(std::move(late_file)) {}
  bool broken = false;
  int open(const std::string& name, int mode, int* fd) override {
    const int rc = FileOpsWrapper::open(name, mode, fd);
    if (rc == kDosOk && name.find("BROKEN.IDX") != std::string::npos) broken_fd_ = *fd;
    return rc;
  }
  int write_at(int fd, int64_t offset, const void* buf, size_t n) override {
    while (broken && fd == broken_fd_) {
      if (!app_screen_is_open()) write_file(late_file_, "asked after the terminal was handed back");
      if (plat_crit_error(kCritWriteFault, 2) != kCritRetry) return kDosWriteFault;
    }
    return FileOpsWrapper::write_at(fd, offset, buf, n);
  }

 private:
  std::string late_file_;
  int broken_fd_ = -1;
};

std::string g_late_file;

// A healthy database with records, and one on the broken medium whose next
// insert fails; the user answers Abort to that and to every later question.
void abort_inside_a_write() {
  add_records();
  auto* medium = new BrokenIndexMedium(g_late_file);
  file_ops_set(medium);
  const char* fields[] = {"name", nullptr};
  DbHandle* db = db_create("C:\\BROKEN", 0, fields);
  const char* key[] = {"name", nullptr};
  if (!db || idx_create(db, "ByName", key) != 1) std::_Exit(9);
  IndexHandle* idx = idx_lookup(db, "ByName");
  for (int i = 0; i < 200; ++i) {
    const std::string name = std::string(40, 'N') + std::to_string(i);
    const char* values[] = {name.c_str(), nullptr};
    if (db_add(db, idx, values) != kDbOk) std::_Exit(8);
  }
  medium->broken = true;
  for (int i = 0; i < 50; ++i) headless_push_key(pc_key_word_for_char('a'));
  const char* values[] = {"LAST", nullptr};
  db_add(db, idx, values);
}

TEST_F(HandlersTest, SecondAbortWhileClosingFinishesTheCloseOnce) {
  const std::string out_file = (dir_ / "abort.out").string();
  g_late_file = (dir_ / "late.txt").string();
  EXPECT_EXIT(run_and_abort(out_file, 'a', abort_inside_a_write), testing::ExitedWithCode(255), "");
  const std::string out = read_file(out_file);
  EXPECT_EQ(out.find("Abnormal termination ..."), out.rfind("Abnormal termination ...")) << out;
  EXPECT_NE(out.find("Abnormal termination ..."), std::string::npos) << out;
  // The close was not run a second time from the exit handlers.
  EXPECT_FALSE(std::filesystem::exists(g_late_file));
  DbCheckReport report;
  ASSERT_EQ(db_check("C:\\ABORTED", &report), 0) << db_check_format(report);
  EXPECT_EQ(report.problem_count, 0) << db_check_format(report);
  EXPECT_EQ(report.records, 50);
}

TEST_F(HandlersTest, DosShellRunsTheUsersShellAndComesBack) {
  const auto script = dir_ / "stand-in shell";
  write_file(script, "#!/bin/sh\necho ran > \"$(dirname \"$0\")/shell.ran\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  setenv("SHELL", script.c_str(), 1);
  // A mode line left by a catalogue flow is gone after the shell.
  stage([] { cat_show_mode(5, "ADD"); }, keys("h"));
  stage([this] {
    EXPECT_TRUE(std::filesystem::exists(dir_ / "shell.ran"));
    EXPECT_EQ(headless_suspends(), 1);
    EXPECT_NE(row_text(4).find("Korvil Main"), std::string::npos) << row_text(4);
    EXPECT_NE(row_text(1).find("Selected printer is Epson Compatible"), std::string::npos) << row_text(1);
    EXPECT_EQ(static_cast<unsigned char>(char_at(34, 22)), 0xB5);
    EXPECT_EQ(row_text(0), std::string(80, ' '));
  }, keys("q"));
  EXPECT_EQ(run_korvil(), 0);
  unsetenv("SHELL");
  EXPECT_NE(out_.find("\nType 'EXIT' to return to Korvil\n"), std::string::npos) << out_;
  EXPECT_EQ(next_stage(), stages().size());
}

TEST_F(HandlersTest, MissingShellShowsTheMessageAndCarriesOn) {
  const auto missing = dir_ / "no such shell";
  setenv("SHELL", missing.c_str(), 1);
  stage(keys("h"));
  stage([] {
    const std::string text = "Unable to execute Command.com... Press any key";
    EXPECT_EQ(row_text(23).substr(1, text.size()), text);
  }, keys(" "));
  stage([] { EXPECT_NE(row_text(4).find("Korvil Main"), std::string::npos) << row_text(4); }, keys("q"));
  EXPECT_EQ(run_korvil(), 0);
  unsetenv("SHELL");
  EXPECT_EQ(next_stage(), stages().size());
}

}  // namespace
}  // namespace app_test
