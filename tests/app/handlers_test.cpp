// The critical-error prompt with each answer, and the DOS shell.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/handlers.h"
#include "app/status.h"
#include "app_fixture.h"
#include "db/db.h"
#include "db/db_check.h"
#include "platform/crit.h"

namespace app_test {
namespace {

using HandlersTest = AppFixture;

// The answer the handler gave in the last stage, and what the screen showed.
int g_answer = -99;
std::string g_row23;

TEST_F(HandlersTest, RetryAndIgnoreInEitherCase) {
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
      for (int k : keys(c.keys)) headless_push_key(k);
      const int beeps = headless_beeps();
      g_answer = plat_crit_error(c.code, 0);
      g_row23 = row_text(23);
      // snd_error sounds two tones.
      EXPECT_EQ(headless_beeps() - beeps, 2 * c.error_tunes);
    }, keys("q"));
    EXPECT_EQ(run_korvil(), 0);
    EXPECT_EQ(g_answer, c.answer);
    const std::string text = crit_texts[c.code];
    if (c.answer == kCritIgnore) {
      // The message stays on the message line.
      EXPECT_EQ(g_row23.substr(1, text.size()), text);
    } else {
      // Retry: the message rows are blank, black on black.
      EXPECT_EQ(g_row23, std::string(80, ' '));
    }
  }
}

TEST_F(HandlersTest, RetryBlanksTheMessageRowsAndTheBarComesBackWithTheMenu) {
  stage([] {
    headless_push_key(pc_key_word_for_char('r'));
    EXPECT_EQ(plat_crit_error(kCritDriveNotReady, 0), kCritRetry);
    for (int row = 22; row <= 24; ++row) {
      EXPECT_EQ(row_text(row), std::string(80, ' ')) << row;
      EXPECT_EQ(attr_at(5, row), 0x00) << row;
    }
  }, keys("t"));
  stage(keys("r"));
  stage([] { EXPECT_EQ(static_cast<unsigned char>(char_at(34, 22)), 0xB5) << row_text(22); }, keys("q"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(next_stage(), stages().size());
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
