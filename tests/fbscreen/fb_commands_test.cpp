// The browser's file commands run end to end: delete, copy and move with
// their questions and refusals, the free-space check, write-protected
// media, running programs and batch files, and the DOS shell.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fb_fixture.h"

namespace fb_test {
namespace {

constexpr int kDel = 0x5300;

// Every test here first queues stages, each a check on the screen, the keys to send, or both, and
// then calls browse(), which plays them in order. A check therefore runs in the middle of
// browse(), so locals it captures by reference must outlive that call.
class FbCommands : public FbScreenTest {
 protected:
  // A/SUB holds FILE.TXT (on client row 2, after "." and ".."); B/SUB exists.
  void copy_tree() {
    dir("a/SUB");
    dir("b/SUB");
    // The fixed old date lets a copy stamped with the current time show up as a difference. The 30
    // seconds are even because DOS file times count in steps of two seconds.
    file("a/SUB/FILE.TXT", "source", dos_pack_date(2001, 2, 3), dos_pack_time(10, 20, 30));
    set_path("A:\\SUB\\*.*");
  }
  static bool row_has(int row, const std::string& s) { return headless_row_text(row).find(s) != std::string::npos; }
  // Skips the blank first column and compares just the length of m, so text after the expected
  // message is not checked.
  static void expect_message(const std::string& m) { EXPECT_EQ(message().substr(1, m.size()), m) << headless_screen_dump(); }
  // Reads date and time through the DOS layer, in the packed form the tests compare. A failed
  // lookup is recorded but does not stop the test; the caller then gets whatever the call left in
  // the zeroed struct.
  static DosFileInfo info(const std::string& dos_path) {
    DosFileInfo i{};
    EXPECT_EQ(dos_file_info(dos_path, &i), 0) << dos_path;
    return i;
  }
};

TEST_F(FbCommands, DeleteAsksAndDeletesOnlyAfterY) {
  struct Case {
    const char* what;
    // Steps down from the top of the root listing sorted by name: 0 stays on DIR, 1 reaches X.TXT,
    // 2 reaches Y.TXT.
    int downs;
    std::vector<int> answer;  // keys in the question; empty: no question
    const char* message;      // the report that follows, or null
    const char* file;
    bool exists_after;
  };
  const Case cases[] = {
      {"N keeps the file, other keys are ignored", 1, keys("qn"), nullptr, "a/X.TXT", true},
      {"Y deletes it", 1, keys("Y"), nullptr, "a/X.TXT", false},
      {"a read-only file", 2, keys("y"), "Error in deleting file ... Press any key", "a/Y.TXT", true},
      {"a directory is refused", 0, {}, "Cannot perform this operation on ITEM selected ... Press any key", "a/DIR",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The files are made afresh for each case, because the Y case removes X.TXT and the rows
    // counted by downs must stay the same.
    dir("a/DIR");
    file("a/X.TXT");
    file("a/Y.TXT");
    // On a POSIX host the directory's permissions decide whether a file may be removed, not the
    // file's own mode, so the refusal expected for Y.TXT has to come from the DOS read-only rule.
    chmod(host("a/Y.TXT").c_str(), 0444);
    app_test::stages().clear();
    app_test::next_stage() = 0;
    stage(keys("f"));
    stage(repeat(kDown, c.downs) + std::vector<int>{kF1});
    if (!c.answer.empty()) {
      stage(
          [&c] {
            // The window is 34 wide and starts at column (80 - 34) / 2 = 23. The title with its
            // two frame characters takes 15 columns, and (34 - 15) / 2 rounds down to 9.
            EXPECT_EQ(text(23, 9, 34).find("\xB4 DELETE FILE \xC3"), 9u);  // centred on 34
            EXPECT_TRUE(row_has(11, c.downs == 1 ? "DELETE        X.TXT" : "DELETE        Y.TXT"));
            EXPECT_TRUE(row_has(12, "ARE YOU SURE? <Y/N>"));
          },
          c.answer);
    }
    if (c.message) stage([&c] { expect_message(c.message); }, {' '});
    stage(
        [&c] {
          EXPECT_FALSE(row_has(11, "DELETE"));
          const std::vector<std::string> names = shown_names();
          const bool listed = std::find(names.begin(), names.end(), c.downs == 1 ? "X" : "Y") != names.end();
          // For the directory case the lookup above falls back to Y, which says nothing about DIR;
          // the check on the host after browse() covers that case.
          if (c.downs) {
            EXPECT_EQ(listed, c.exists_after);
          }
          EXPECT_EQ(bar_row(), 0);  // read again, from the top
        },
        {kEsc});
    EXPECT_EQ(browse(), 0);
    EXPECT_EQ(exists(c.file), c.exists_after);
    // Makes Y.TXT writable again so that the next case can rewrite it.
    chmod(host("a/Y.TXT").c_str(), 0644);
  }
}

TEST_F(FbCommands, CopyToADriveLetterKeepsDirectoryNameDateAndTime) {
  copy_tree();
  stage(keys("f"));
  stage({kDown, kDown, kF2});
  stage(
      [] {
        // 65 x 7 centred: columns 7..71, rows 9..15.
        EXPECT_TRUE(row_has(9, "\xB4 COPY FILE \xC3"));
        // The name is padded on the left to 12 columns, the length of a full 8.3 name: four blanks
        // and the 8 characters of FILE.TXT.
        EXPECT_TRUE(row_has(11, "COPY <    FILE.TXT>"));
        // The prompt with its bracket takes 19 columns from column 10, so the field starts at
        // column 29, where the cursor is expected below. With 40 field columns and the closing
        // bracket that makes 60.
        EXPECT_EQ(text(10, 12, 60), "DESTINATION path> [________________________________________]");
        expect_message("Enter 'DESTINATION PATH & Filename to copy file TO ...");
        EXPECT_EQ(headless_cursor_col(), 29);
        EXPECT_EQ(headless_cursor_row(), 12);
      },
      keys("b:\r"));
  stage(
      [] {
        // A bare drive letter is completed with the source's own directory and name, and what was
        // typed in lower case is shown in capitals.
        EXPECT_EQ(text(10, 12, 35), "              TO> [B:\\SUB\\FILE.TXT ");
        expect_message("Is TO correct? <Y/N> ... <ESC> cancels");
      },
      keys("y"));
  stage([] { EXPECT_FALSE(row_has(9, "COPY FILE")); }, {kEsc});
  EXPECT_EQ(browse(), 0);
  EXPECT_EQ(content("b/SUB/FILE.TXT"), "source");
  EXPECT_EQ(content("a/SUB/FILE.TXT"), "source");
  const DosFileInfo a = info("A:\\SUB\\FILE.TXT");
  const DosFileInfo b = info("B:\\SUB\\FILE.TXT");
  EXPECT_EQ(b.date, a.date);
  EXPECT_EQ(b.time, a.time);
}

TEST_F(FbCommands, CopyOntoItselfIsRefusedAndAskedAgain) {
  copy_tree();
  // Each destination names the source itself, or begins with its whole path.
  const char* const dests[] = {"", "\\SUB\\FILE.TXT", "a:\\sub\\file.txt", "A:\\SUB\\FILE.TXTX", "A:\\SUB\\..\\SUB\\FILE.TXT",
                               "A:\\SUB", "A:FILE.TXT"};
  // Makes A:\SUB the current directory of A:, so that the drive-relative A:FILE.TXT resolves to
  // the source.
  ASSERT_EQ(dos_chdir("A:\\SUB"), 0);
  for (const char* d : dests) {
    SCOPED_TRACE(d);
    app_test::stages().clear();
    app_test::next_stage() = 0;
    stage(keys("f"));
    stage({kDown, kDown, kF2});
    stage(keys(std::string(d) + "\r"));
    stage([] { expect_message("Cannot COPY FILE onto itself ... Press any key"); }, {' '});
    // Asked again: the template, with what was typed still in the field.
    stage(
        [d] {
          EXPECT_EQ(text(10, 12, 19), "DESTINATION path> [");
          // The field shows the typed text in capitals, so "a:\sub\file.txt" must start with A;
          // for the empty destination the first column still holds the filler.
          EXPECT_EQ(text(29, 12, 1), *d ? std::string(1, static_cast<char>(std::toupper(*d))) : "_");
          expect_message("Enter 'DESTINATION PATH & Filename to copy file TO ...");
        },
        {kEsc});
    // The Esc before this one left the destination prompt; this one leaves the browser.
    stage({kEsc});
    EXPECT_EQ(browse(), 0);
    EXPECT_EQ(content("a/SUB/FILE.TXT"), "source");
    // An intact source alone would not reveal a stray file such as FILE.TXTX created beside it, so
    // the entries are counted too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host("a/SUB")), {}), 1);
  }
}

TEST_F(FbCommands, OverwriteQuestion) {
  struct Case {
    const char* answer;
    const char* content;
  };
  const Case cases[] = {{"xn", "old"}, {"Y", "source"}};
  copy_tree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Different contents on each side let the final check tell which file survived. The file is
    // written again for each case, so both start from an existing destination.
    file("b/SUB/FILE.TXT", "old", dos_pack_date(2010, 5, 5), 0);
    app_test::stages().clear();
    app_test::next_stage() = 0;
    stage(keys("f"));
    stage({kDown, kDown, kF2});
    stage(keys("B:\r"));
    stage(keys("y"));
    stage([] { expect_message("B:\\SUB\\FILE.TXT exists .. OVERWRITE? <Y/N> .."); }, keys(c.answer));
    // A blank message row shows that neither declining nor overwriting leaves a report behind.
    stage([] { EXPECT_EQ(message(), std::string(80, ' ')); }, {kEsc});
    EXPECT_EQ(browse(), 0);
    EXPECT_EQ(content("b/SUB/FILE.TXT"), c.content);
  }
}

TEST_F(FbCommands, MoveKeepsDateAndTimeAndRemovesTheSource) {
  copy_tree();
  // Taken before the move, since the source can no longer be queried afterwards.
  const DosFileInfo before = info("A:\\SUB\\FILE.TXT");
  stage(keys("f"));
  stage({kDown, kDown, kF3});
  stage([] { EXPECT_TRUE(row_has(11, "MOVE <    FILE.TXT>")); }, keys("B:\\\r"));
  // With the root given explicitly just the file name is added, unlike a bare "B:", which also
  // takes over the source's directory.
  stage([] { EXPECT_EQ(text(10, 12, 31), "              TO> [B:\\FILE.TXT "); }, keys("y"));
  // The listing has been read again without the file. The one name left comes from "..", as the
  // entry "." has an empty base name.
  stage([] { EXPECT_EQ(shown_names(), (std::vector<std::string>{".", "0 FILES,"})); }, {kEsc});
  EXPECT_EQ(browse(), 0);
  EXPECT_FALSE(exists("a/SUB/FILE.TXT"));
  EXPECT_EQ(content("b/FILE.TXT"), "source");
  const DosFileInfo after = info("B:\\FILE.TXT");
  EXPECT_EQ(after.date, before.date);
  EXPECT_EQ(after.time, before.time);
}

TEST_F(FbCommands, DestinationDirectoryAndNoChangeAnswers) {
  copy_tree();
  stage(keys("f"));
  stage({kDown, kDown, kF2});
  stage(keys("B:\\SUB\r"));  // an existing directory: the file goes into it
  stage([] { EXPECT_EQ(text(29, 12, 17), "B:\\SUB\\FILE.TXT  "); }, keys("n"));
  // N: asked again with a fresh template, the text typed kept in the field.
  stage([] { EXPECT_EQ(text(10, 12, 30), "DESTINATION path> [B:\\SUB_____"); }, std::vector<int>{kDel} + keys("B:\\NEW.TXT\r"));
  stage(std::vector<int>{kEsc});  // Esc in the question copies nothing
  stage({kEsc});
  EXPECT_EQ(browse(), 0);
  EXPECT_FALSE(exists("b/SUB/FILE.TXT"));
  EXPECT_FALSE(exists("b/NEW.TXT"));
}

TEST_F(FbCommands, AFailedCopyIsReported) {
  copy_tree();
  struct Case {
    const char* dest;
    const char* message;
  };
  const Case cases[] = {
      {"B:\\NOWHERE\\X.TXT", "Error Path not found ... Press any key"},
      {"Q:", "Error Invalid drive ... Press any key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    app_test::stages().clear();
    app_test::next_stage() = 0;
    stage(keys("f"));
    stage({kDown, kDown, kF2});
    stage(keys(std::string(c.dest) + "\r"));
    // Both destinations pass the input field and the question; the error appears once the copy is
    // attempted.
    stage(keys("y"));
    stage([&c] { expect_message(c.message); }, {' '});
    stage({kEsc});
    EXPECT_EQ(browse(), 0);
  }
  EXPECT_FALSE(exists("b/NOWHERE"));
}

TEST_F(FbCommands, FileLargerThanTheFreeSpaceIsRefusedBeforeAnythingIsCreated) {
  // A sparse file above the largest free space a drive reports (just under
  // 2 GB), whatever the host's disk holds.
  {
    // Creates the empty file that resize_file needs; the stream is a temporary and is closed at
    // the end of the statement.
    std::ofstream(host("a/HUGE.DAT")) << "";
  }
  // 3000000000 fits an unsigned 32-bit size but not a signed one: read as signed it would be
  // -1294967296 and would seem to fit on any drive.
  std::filesystem::resize_file(host("a/HUGE.DAT"), 3000000000ull);
  int beeps = 0;
  stage(keys("f"));
  stage({kF2});
  stage(keys("B:\r"));
  // The count is taken while the question is up, so that earlier sounds do not enter the
  // difference checked next.
  stage([&beeps] { beeps = headless_beeps(); }, keys("y"));
  stage(
      [&] {
        expect_message("Not enough disk space available .. Press any key");
        EXPECT_EQ(headless_beeps() - beeps, 1);  // the bell
        EXPECT_FALSE(exists("b/HUGE.DAT"));
      },
      {' '});
  stage({kEsc});
  EXPECT_EQ(browse(), 0);
  EXPECT_FALSE(exists("b/HUGE.DAT"));
  EXPECT_EQ(std::filesystem::file_size(host("a/HUGE.DAT")), 3000000000ull);
}

// Direct calls of fb_copy_move with one host call failing as on a
// write-protected diskette, at every point of a move in turn: the
// critical-error handler is asked, and a failure is always reported, never
// taken as done; the source goes only after a complete copy.
std::vector<int> g_crit_codes;
// The answer record_crit gives to each critical error; the test sets it before each pass.
int g_crit_answer = kCritIgnore;
std::vector<std::string> g_messages;
int record_crit(int code, int) {
  g_crit_codes.push_back(code);
  return g_crit_answer;
}
// Stands in for the user when a key is awaited: it saves the message row before the space
// dismisses it, so the number of saved rows is the number of reports.
int answer_any_key() {
  g_messages.push_back(headless_row_text(23));
  return ' ';
}

TEST_F(FbCommands, WriteProtectedMediaAtEveryStepOfAMove) {
  copy_tree();
  headless_set_starved_hook(answer_any_key);
  plat_set_crit_handler(record_crit);
  for (int answer : {kCritIgnore, kCritRetry}) {
    g_crit_answer = answer;
    bool reached_end = false;
    int failures = 0;
    // Each round lets skip host calls succeed and fails the next one: skip 0 hits the first call,
    // skip 1 the second. Once skip passes the last call of the move no fault fires, no code is
    // recorded and the loop ends. The limit of 40 keeps it finite, and the check after the loop
    // proves that it was not reached too early.
    for (int skip = 0; skip < 40 && !reached_end; ++skip) {
      SCOPED_TRACE("answer " + std::to_string(answer) + ", failing host call " + std::to_string(skip));
      // A round may have completed the move or stopped halfway, so both sides are put back before
      // the next one.
      std::filesystem::remove(host("b/FILE.TXT"));
      file("a/SUB/FILE.TXT", "source");
      g_crit_codes.clear();
      g_messages.clear();
      dos_fault_inject(EROFS, 1, skip);
      const int rc = fb_copy_move("A:\\SUB\\FILE.TXT", "B:\\FILE.TXT", kFbMove);
      // Disarms a fault that was not used up, which would otherwise hit a later DOS call.
      dos_fault_inject(0, 0);
      reached_end = g_crit_codes.empty();
      for (int code : g_crit_codes) EXPECT_EQ(code, kCritWriteProtect);
      if (rc == 0) {
        EXPECT_TRUE(g_messages.empty());
        EXPECT_EQ(content("b/FILE.TXT"), "source");
        EXPECT_FALSE(exists("a/SUB/FILE.TXT"));
      } else {
        ++failures;
        // The fault is armed for a single failure, so the repeated call succeeds and a Retry pass
        // must report no failed move at all.
        EXPECT_EQ(answer, kCritIgnore);  // Retry always gets through
        // An assertion that stops the test, because the next line indexes the first message.
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0].substr(0, 27), " Error Disk write-protected");
        if (!exists("a/SUB/FILE.TXT")) ADD_FAILURE() << "source removed after a failed move";
      }
    }
    EXPECT_TRUE(reached_end);
    // The lower bound applies to Ignore alone, as with Retry no round fails. It guards against a
    // loop that passes because hardly any fault reached the move.
    if (answer == kCritIgnore) {
      EXPECT_GE(failures, 4);  // source, space, copy and delete steps
    }
  }
}

// Saves and restores SHELL around each test, since setenv changes the environment of the whole
// test process and would carry over into later tests.
class FbRun : public FbCommands {
 protected:
  void SetUp() override {
    FbCommands::SetUp();
    dir("a/SUB");
    set_path("A:\\SUB\\*.*");
    const char* shell = std::getenv("SHELL");
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    saved_shell_ = shell ? shell : "";
  }
  void TearDown() override {
    setenv("SHELL", saved_shell_.c_str(), 1);
    FbCommands::TearDown();
  }
  void script(const std::string& rel, const std::string& body, int mode) {
    file(rel, body);
    chmod(host(rel).c_str(), static_cast<mode_t>(mode));
  }
  std::string saved_shell_;
};

TEST_F(FbRun, RefusalsByKindOfEntry) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"a/SUB/README.TXT", "Not an EXECUTABLE file ... Press any key"},
      {"a/SUB/NOEXT", "Not an EXECUTABLE file ... Press any key"},
      {nullptr, "Cannot EXECUTE a sub-directory!  Press any key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::filesystem::remove_all(host("a/SUB"));
    dir("a/SUB");
    if (c.file) file(c.file);
    // The count goes up when the screen is handed over to a child, so an unchanged count at the
    // end shows that no start was attempted.
    const int suspends = headless_suspends();
    app_test::stages().clear();
    app_test::next_stage() = 0;
    stage(keys("f"));
    std::string before;
    // With a file, two steps down pass "." and ".." and reach it. Without one, Up on the first
    // entry stays there and Down moves to "..", a directory.
    stage([&before] { before = headless_screen_dump(); }, {c.file ? kDown : kUp, kDown, kF10});
    stage([&c] { expect_message(c.message); }, {' '});
    stage([&before] { EXPECT_EQ(headless_screen_dump(), before); }, {kEsc});
    EXPECT_EQ(browse(), 0);
    EXPECT_EQ(headless_suspends(), suspends);
  }
}

// The typed arguments reach the program as a shell would split them, none
// expanded; nothing typed is no argument at all. The program runs in its
// directory.
TEST_F(FbRun, ProgramGetsTheTypedWordsInItsDirectory) {
  struct Case {
    const char* typed;
    const char* args;  // "$#", then each argument between bars
  };
  // Quotes group words and are removed, and touching pieces join: 'it''s' becomes its. An empty
  // pair of quotes is still an argument, which gives the final empty field in the case with five.
  // A quote left open runs to the end of the line.
  const Case cases[] = {
      {"", "0|"},
      {"   ", "0|"},
      {"one two", "2|one|two|"},
      {"  -l   *.TXT ", "2|-l|*.TXT|"},
      {"'a b' \"c  d\" e\\ f", "3|a b|c  d|e f|"},
      {"$HOME `id` ~ \"$x\" ''", "5|$HOME|`id`|~|$x||"},
      {"\"say \\\"hi\\\"\" 'it''s'", "2|say \"hi\"|its|"},
      {"'open quote", "1|open quote|"},
  };
  // The script writes to a relative name and then adds its working directory, so finding args.out
  // in A/SUB with the right last line shows where the program ran.
  script("a/SUB/RUN.EXE",
         "#!/bin/sh\nprintf '%s|' \"$#\" > args.out\nfor a; do printf '%s|' \"$a\" >> args.out; done\n"
         "printf '\\n' >> args.out\npwd >> args.out\necho child-output\n",
         0755);
  // Resolves symbolic links in the host path, so that they do not make it differ from the
  // directory the child reports.
  const std::string sub = std::filesystem::canonical(host("a/SUB")).string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // An old result could satisfy the check below, and the file would also sort ahead of RUN.EXE,
    // so that two steps down would select it instead.
    std::filesystem::remove(host("a/SUB/args.out"));
    const int suspends = headless_suspends();
    app_test::stages().clear();
    app_test::next_stage() = 0;
    stage(keys("f"));
    std::string before;
    stage([&before] { before = headless_screen_dump(); }, {kDown, kDown, kF10});
    stage(
        [] {
          expect_message("Command line arguments/<ENTER> = None: [");
          // The message starts in column 1 and its 40th character is the bracket, at column 40.
          // The field therefore begins at column 41, where the cursor must be, and is 36 columns
          // wide.
          EXPECT_EQ(text(40, 23, 38), "[____________________________________]");
          EXPECT_EQ(headless_cursor_col(), 41);
        },
        keys(std::string(c.typed) + "\r"));
    // The pause after the run, on the blank screen behind the child.
    stage([] { EXPECT_EQ(headless_row_text(5), std::string(80, ' ')); }, {' '});
    stage([&before] { EXPECT_EQ(headless_screen_dump(), before); }, {kEsc});
    // Captures the process's standard output, which the child inherits, so its text and the pause
    // prompt are collected in the order they were written.
    testing::internal::CaptureStdout();
    EXPECT_EQ(browse(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(headless_suspends(), suspends + 1);
    EXPECT_NE(out.find("child-output\n\nPress any key ..."), std::string::npos) << out;
    EXPECT_EQ(content("a/SUB/args.out"), std::string(c.args) + "\n" + sub + "\n");
    std::string cwd;
    EXPECT_EQ(dos_get_cwd(0, &cwd), 0);
    // The result has neither a drive letter nor a leading backslash.
    EXPECT_EQ(cwd, "SUB");  // the drive's current directory stays changed
  }
}

TEST_F(FbRun, ProgramsThatCannotStartAndBatchFiles) {
  struct Case {
    const char* what;
    const char* name;
    const char* body;
    int mode;
    std::vector<int> arg_keys;  // answer to the arguments prompt; empty: none asked
    const char* message;        // failure report, or null
    // Expected handovers of the screen. A program that fails to start still counts as one, because
    // the screen is given up before the attempt; Esc at the prompt counts as none.
    int suspends;
    const char* out_file;       // what the run left in A:\SUB, or null
  };
  // Some exec functions hand a file of unknown format to the shell. The second case rules that
  // out: its text would create ran.out if a shell read it.
  const Case cases[] = {
      {"not executable on the host", "a/SUB/TEXT.COM", "plain text\n", 0644, keys("\r"),
       "Error in execution of child process ... Press any key", 1, nullptr},
      {"a text file marked executable is not given to a shell", "a/SUB/TEXT.EXE", "echo ran > ran.out\n", 0755,
       keys("\r"), "Error in execution of child process ... Press any key", 1, nullptr},
      {"Esc at the arguments runs nothing", "a/SUB/RUN.EXE", "#!/bin/sh\necho ran > ran.out\n", 0755,
       keys("\x1b"), nullptr, 0, nullptr},
      {"a batch file runs through the command interpreter", "a/SUB/GO.BAT", "echo \"$0\" > ran.out\n", 0644, {},
       nullptr, 1, "ran.out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(host("a/SUB"));
    dir("a/SUB");
    script(c.name, c.body, c.mode);
    const int suspends = headless_suspends();
    app_test::stages().clear();
    app_test::next_stage() = 0;
    stage(keys("f"));
    stage({kDown, kDown, kF10});
    if (!c.arg_keys.empty()) stage(c.arg_keys);
    // A successful run waits for a key before the listing returns, while a failed start goes
    // straight to its report.
    if (c.suspends && !c.message) stage({' '});  // the pause after a run
    if (c.message) stage([&c] { expect_message(c.message); }, {' '});
    stage({kEsc});
    testing::internal::CaptureStdout();
    EXPECT_EQ(browse(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(headless_suspends(), suspends + c.suspends);
    if (c.out_file) {
      // The batch file writes its own $0, so this also checks that the interpreter was given the
      // file's full host path.
      EXPECT_EQ(content(std::string("a/SUB/") + c.out_file),
                std::filesystem::canonical(host(c.name)).string() + "\n");
    } else {
      EXPECT_FALSE(exists("a/SUB/ran.out"));
    }
  }
}

TEST_F(FbRun, DosShellAndAShellThatCannotStart) {
  file("a/SUB/ONE.TXT");
  struct Case {
    const char* shell;
    const char* message;
  };
  // /bin/true exits at once, which lets the shell command return without any input; the other path
  // cannot be started.
  const Case cases[] = {{"/bin/true", nullptr}, {"/nonexistent/shell", "Unable to execute Command.com... Press any key"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell);
    setenv("SHELL", c.shell, 1);
    const int suspends = headless_suspends();
    app_test::stages().clear();
    app_test::next_stage() = 0;
    stage(keys("f"));
    std::string before;
    stage([&before] { before = headless_screen_dump(); }, {kDown, kF8});
    if (c.message) stage([&c] { expect_message(c.message); }, {' '});
    stage([&before] { EXPECT_EQ(headless_screen_dump(), before); }, {kEsc});
    testing::internal::CaptureStdout();
    EXPECT_EQ(browse(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(headless_suspends(), suspends + 1);
    // The whole output must match: the hint is printed even when the shell cannot start, and
    // unlike a program run there is no pause prompt after it.
    EXPECT_EQ(out, "\nType 'EXIT' to return to Korvil\n");
  }
}

}  // namespace
}  // namespace fb_test
