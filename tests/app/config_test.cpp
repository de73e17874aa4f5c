// korvil.ini: reading, creating and rewriting it, the "Set new path for
// database" dialog, and the setup menus that rewrite it.
#include <cstring>
#include <string>

#include "app/config.h"
#include "app_fixture.h"
#include "platform/file_ops.h"
#include "print/prn.h"

namespace app_test {
namespace {

// A single trailing number counts as the printer and leaves the label absent, and the first word
// stays the path even when it is a digit: "5 0 0" gives path "5", but "0 0" gives path "0",
// printer 0 and no label.
TEST(CfgParseIni, PathIsEverythingBeforeTheLastTwoNumbers) {
  struct Case {
    const char* text;
    const char* path;
    int printer, label;  // -2: not present
  };
  // Two failures are kept apart: -2 means the number was not there, -1 that it was there but is
  // not one plain digit, as with "12", "-1" and "+2". 7 and 9 pass unchanged here; the start-up
  // test below shows them reset to 0 in the file.
  const Case cases[] = {
      {"C:\\CATALOG 0 0", "C:\\CATALOG", 0, 0},
      {"C:\\MY DIR 2 1", "C:\\MY DIR", 2, 1},
      {"C:\\A B C", "C:\\A B C", -2, -2},
      {"D:\\DATA 7 9", "D:\\DATA", 7, 9},
      {"C:\\X 12 0", "C:\\X", -1, 0},  // more than one digit is out of range
      {"C:\\X 3", "C:\\X", 3, -2},
      {"C:\\X", "C:\\X", -2, -2},
      {"  C:\\X   1   2\r\n", "C:\\X", 1, 2},
      {"5 0 0", "5", 0, 0},
      {"0 0", "0", 0, -2},
      {"C: -1 +2", "C:", -1, -1},
      {"", "", -2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CfgIniLine line = cfg_parse_ini(c.text);
    EXPECT_EQ(line.path, c.path);
    EXPECT_EQ(line.have_path, c.path[0] != '\0');
    // The value counts only while its flag is set, so an absent number is folded to -2 and cannot
    // be mistaken for the parser's own -1.
    EXPECT_EQ(line.have_printer ? line.printer : -2, c.printer);
    EXPECT_EQ(line.have_label ? line.label : -2, c.label);
  }
}

using ConfigTest = AppFixture;

TEST_F(ConfigTest, StartUpReadsCreatesAndRewritesTheFile) {
  struct Case {
    const char* name;
    const char* sub_dir;  // start-up directory below the drive root ("" root)
    const char* before;   // korvil.ini before the start, nullptr: none
    const char* after;    // korvil.ini after the run
    const char* printer;  // the printer line's printer name
  };
  // A bad path and bad numbers are replaced independently: "D:\DATA 7 9" keeps its path and loses
  // both numbers, while the control characters before "1 1" fall back to C: and keep printer 1 and
  // label 1.
  const Case cases[] = {
      {"first run in the root", "", nullptr, "C: 0 0", "Epson Compatible"},
      {"first run in a directory", "SUB", nullptr, "C:\\SUB 0 0", "Epson Compatible"},
      {"settings kept", "", "C:\\CAT 3 2", "C:\\CAT 3 2", "Toshiba P321/351"},
      {"numbers out of range", "", "D:\\DATA 7 9", "D:\\DATA 0 0", "Epson Compatible"},
      {"path with blanks", "", "C:\\MY DIR 2 1", "C:\\MY DIR 2 1", "Tandy DMP200"},
      {"empty file", "", "", "C: 0 0", "Epson Compatible"},
      {"control characters", "", "\x01\x02 1 1", "C: 1 1", "Brother M-1409"},
      {"path too long", "", nullptr, "C: 0 0", "Epson Compatible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    // An empty sub_dir appends nothing but a separator, so the root cases and the SUB case share
    // the same steps.
    const auto start = dir_ / c.sub_dir;
    std::filesystem::create_directories(start);
    // Several cases start in the root, so the file rewritten by the previous one must go, or a
    // case with a null before would not be a first run.
    std::filesystem::remove(start / "korvil.ini");
    if (c.before) write_file(start / "korvil.ini", c.before);
    // This content is built at run time, so the case is picked by its name; renaming it in the
    // table alone would turn it into another first run.
    if (std::strcmp(c.name, "path too long") == 0)
      write_file(start / "korvil.ini", "C:\\" + std::string(3000, 'X') + " 0 0");
    // Must precede the run, because the directory current at start-up is where the settings file
    // is looked for and created.
    ASSERT_EQ(dos_chdir(std::string("C:\\") + c.sub_dir), 0);
    const std::string printer = c.printer;
    // Runs inside run_korvil: the queued blank passes the title screen, the next wait for a key
    // reaches this check at the main menu, and q then quits.
    stage([printer] {
      EXPECT_NE(row_text(1).find("Selected printer is " + printer), std::string::npos) << row_text(1);
    }, keys("q"));
    EXPECT_EQ(run_korvil(), 0);
    EXPECT_EQ(read_file(start / "korvil.ini"), c.after);
    EXPECT_EQ(std::string(db_base_name), std::string(data_path) + "\\korvil");
    // Back in the start-up directory.
    std::string cwd;
    // Drive 2 is C:. The directory comes back without drive or leading backslash, so it compares
    // directly with sub_dir and is empty for the root.
    dos_get_cwd(2, &cwd);
    EXPECT_EQ(cwd, c.sub_dir);
  }
}

TEST_F(ConfigTest, RootStartGivesBareDriveAndBaseName) {
  // Matching the blank and the 0xC3 cell after "C:" proves that no backslash follows the drive.
  stage([] { EXPECT_NE(row_text(21).find("Current Data path is C: \xC3"), std::string::npos) << row_text(21); },
        keys("q"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_STREQ(data_path, "C:");
  EXPECT_STREQ(db_base_name, "C:\\korvil");
  EXPECT_EQ(ini_path, "C:\\korvil.ini");
}

TEST_F(ConfigTest, LongStartUpDirectoryStartsAndSurvivesARewrite) {
  // Eight levels of 8-character names: 74 characters, more than the 65 a DOS
  // current directory could hold.
  std::string dos = "C:";
  // The same directory is built twice, as a host path to create it and as a DOS path to enter it
  // and compare with. The DOS form is 2 + 8 * 9 = 74 characters.
  auto host = dir_;
  for (int i = 1; i <= 8; ++i) {
    const std::string part = "LEVEL00" + std::to_string(i);
    host /= part;
    dos += "\\" + part;
  }
  std::filesystem::create_directories(host);
  ASSERT_EQ(dos_chdir(dos), 0);
  ASSERT_GT(dos.size(), 65u);
  const std::string upper = dos;
  // First run: created with the whole directory; Setup picks printer 2.
  stage([&] {
    // Compares just the first 43 of the 74 characters, from column 24 of the bar. Capturing by
    // reference works because the stages run while this function is still active.
    EXPECT_EQ(row_text(21).substr(24, 43), upper.substr(0, 43)) << row_text(21);
  }, keys("spt"));
  // Two r keys leave the printer and setup menus, then d and s open the path dialog.
  stage(keys("rrds"));
  stage([] {
    // The path dialog cuts the long path inside its frame.
    EXPECT_EQ(static_cast<unsigned char>(char_at(16, 9)), 0xB3) << row_text(9);
    EXPECT_EQ(static_cast<unsigned char>(char_at(64, 9)), 0xB3) << row_text(9);
    EXPECT_NE(row_text(9).find("Current path = C:\\LEVEL001"), std::string::npos) << row_text(9);
  }, keys("\x1b"));
  stage(keys("rq"));
  EXPECT_EQ(run_korvil(), 0);
  // The file must hold the whole path, although the screen showed it cut.
  EXPECT_EQ(read_file(host / "korvil.ini"), upper + " 2 0");
  // Second run reads it back unchanged.
  restart();
  stage([] { EXPECT_NE(row_text(1).find("Tandy DMP200"), std::string::npos) << row_text(1); }, keys("q"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(read_file(host / "korvil.ini"), upper + " 2 0");
  EXPECT_EQ(std::string(data_path), upper);
}

TEST_F(ConfigTest, PathDialogCreatesNestedDirectories) {
  stage(keys("ds"));
  stage([] {
    // The dialog: 50 x 9, centred at row 8, shadow on the left.
    EXPECT_NE(row_text(9).find("Current path = C:"), std::string::npos) << row_text(9);
    EXPECT_NE(row_text(10).find("Enter drive letter: "), std::string::npos) << row_text(10);
    EXPECT_NE(row_text(11).find("Enter pathname: "), std::string::npos) << row_text(11);
    // 47 line cells fit between the two joints: 50 columns less one for the shadow and two for the
    // frame.
    EXPECT_NE(row_text(13).find("\xCC" + std::string(47, '\xCD') + "\xB9"), std::string::npos) << row_text(13);
    EXPECT_NE(row_text(14).find("ESC>Quit                      <ENTER>Continue"), std::string::npos);
    EXPECT_EQ(headless_cursor_visible(), 1);
  }, keys("c\r\\CAT\\DISKS\\\r"));
  stage([] {
    // The typed drive was a lower-case c and the path ended in a backslash; the stored path has an
    // upper-case drive and no trailing backslash.
    EXPECT_NE(row_text(21).find("Current Data path is C:\\CAT\\DISKS \xC3"), std::string::npos) << row_text(21);
    EXPECT_EQ(row_text(9).find("Current path"), std::string::npos);  // the dialog is gone
    EXPECT_EQ(headless_cursor_visible(), 0);
  }, keys("rq"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(ini(), "C:\\CAT\\DISKS 0 0");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "CAT" / "DISKS"));
  std::string cwd;
  dos_get_cwd(2, &cwd);
  EXPECT_EQ(cwd, "");  // QUIT returns to the start-up directory
}

TEST_F(ConfigTest, SettingsStayInTheStartUpDirectoryAfterEnteringOthers) {
  // The directories exist, so the new path is entered on the way; a later
  // cancelled dialog reads the settings again from the start-up directory.
  std::filesystem::create_directories(dir_ / "OLD" / "CAT");
  // Picks printer 1 first, so that settings read again later can be told from the default 0.
  stage(keys("spb"));
  stage(keys("rr"));
  stage(keys("ds"));
  stage(keys("c\r\\OLD\\CAT\r"));
  // The menu that opened the dialog is still active, so s alone opens it again for the Esc that
  // follows.
  stage(keys("s"));
  stage(keys("\x1b"));
  stage([] {
    EXPECT_NE(row_text(21).find("Current Data path is C:\\OLD\\CAT \xC3"), std::string::npos) << row_text(21);
    EXPECT_NE(row_text(1).find("Brother M-1409"), std::string::npos) << row_text(1);
  }, keys("rq"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(ini(), "C:\\OLD\\CAT 1 0");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "OLD" / "CAT" / "korvil.ini"));
  // Proves the whole script ran; had the program quit early, the checks in the remaining stages
  // would have been skipped without a failure.
  EXPECT_EQ(next_stage(), stages().size());
}

TEST_F(ConfigTest, SettingsStayInTheStartUpDirectoryWhateverDriveCSays) {
  // Started from one directory with C: shown elsewhere, inside it or not.
  const std::filesystem::path start = dir_ / "start up", elsewhere = dir_ / "dos";
  std::filesystem::create_directories(start);
  std::filesystem::create_directories(elsewhere);
  const std::filesystem::path before = std::filesystem::current_path();
  // In the first pass the start-up directory lies outside C:, in the second below it.
  for (const std::filesystem::path& c_root : {elsewhere, dir_}) {
    SCOPED_TRACE(c_root.string());
    restart();
    dos_reset_drives();  // as a fresh process finds them
    std::filesystem::current_path(start);
    std::string drive = "C=" + c_root.string();
    // Calls for korvil_main rather than run_korvil, because the --drive option has to go through
    // the command line; the blank for the title and the capture of stdout are therefore repeated
    // here.
    char* argv[] = {const_cast<char*>("korvil"), const_cast<char*>("--drive"), drive.data(), nullptr};
    stage(keys("q"));
    headless_push_key(pc_key_word_for_char(' '));
    testing::internal::CaptureStdout();
    EXPECT_EQ(korvil_main(3, argv), 0);
    out_ = testing::internal::GetCapturedStdout();
    // Restored at once, since TearDown deletes start and later tests must not be left in a removed
    // directory.
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::exists(start / "korvil.ini"));
    EXPECT_FALSE(std::filesystem::exists(c_root / "korvil.ini"));
    // The first data directory is the start-up directory too.
    EXPECT_EQ(read_file(start / "korvil.ini"), c_root == dir_ ? "C:\\STARTU~1 0 0" : "D: 0 0");
    // Makes the second pass a first run as well.
    std::filesystem::remove(start / "korvil.ini");
  }
}

TEST_F(ConfigTest, PathDialogAnswers) {
  struct Case {
    const char* name;
    std::vector<int> typed;  // keys typed in the dialog
    const char* ini;         // korvil.ini afterwards
  };
  // The Up key has no character, so its key word is appended to the typed text by hand.
  std::vector<int> up_then_esc = keys("c\r\\NEW");
  up_then_esc.push_back(kKeyWordUp);
  up_then_esc.push_back(kKeyWordEsc);
  std::vector<int> up_then_other = keys("c\r\\NEW");
  up_then_other.push_back(kKeyWordUp);
  // After Up the drive field is active again: b and Enter change the drive, and the second Enter
  // accepts the \NEW typed earlier, giving B:\NEW.
  for (int k : keys("b\r\r")) up_then_other.push_back(k);
  const Case cases[] = {
      {"drive B, empty path", keys("b\r\r"), "B: 0 0"},
      {"Esc in the drive field", keys("\x1b"), "C: 0 0"},
      {"Esc in the path field", keys("c\r\\NEW\x1b"), "C: 0 0"},
      {"Up goes back to the drive", up_then_esc, "C: 0 0"},
      {"Up, then another drive", up_then_other, "B:\\NEW 0 0"},
  };
  const auto b_root = dir_ / "drive-b";
  std::filesystem::create_directories(b_root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    dos_map_drive('B', b_root.string());
    std::filesystem::remove(dir_ / "korvil.ini");
    std::filesystem::remove_all(dir_ / "NEW");
    stage(keys("ds"));
    stage(c.typed);
    stage(keys("rq"));
    EXPECT_EQ(run_korvil(), 0);
    EXPECT_EQ(ini(), c.ini);
    // NEW may appear below drive B: but not below C:, neither after a cancelled dialog nor for the
    // drive that was replaced.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "NEW"));
    EXPECT_EQ(next_stage(), stages().size());
  }
}

TEST_F(ConfigTest, UnreachablePathShowsTheMessageAndTheDialogComesBack) {
  stage(keys("ds"));
  stage(keys("q\r\\X\r"));  // drive Q: is not mapped
  // The message waits for a key; the blank dismisses it, and the next stage finds the dialog open
  // again with the old path.
  stage([] {
    const std::string text = "Path not found/Unable to create directory ...";
    EXPECT_EQ(row_text(23).substr(1, text.size()), text);
  }, keys(" "));
  stage([] { EXPECT_NE(row_text(9).find("Current path = C:"), std::string::npos) << row_text(9); }, keys("\x1b"));
  stage(keys("rq"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(ini(), "C: 0 0");
  EXPECT_EQ(next_stage(), stages().size());
}

TEST_F(ConfigTest, SetupChoicesRewriteTheFileAtOnce) {
  stage(keys("sp"));
  stage([] { EXPECT_NE(row_text(10).find("Printer Select"), std::string::npos) << row_text(10); }, keys("t"));
  // Reads the file while the program is still running, which shows that the choice is written when
  // made and not on quitting.
  stage([this] {
    EXPECT_EQ(ini(), "C: 2 0");
    EXPECT_NE(row_text(1).find("Selected printer is Tandy DMP200 "), std::string::npos) << row_text(1);
  }, keys("rl"));
  stage([] { EXPECT_NE(row_text(10).find("Lable Selction Menu"), std::string::npos) << row_text(10); }, keys("3"));
  // The key 3 stores label type 1: menu keys are shortcuts, not the numbers kept in the file, just
  // as t stored printer 2.
  stage([this] {
    EXPECT_EQ(ini(), "C: 2 1");
    EXPECT_NE(row_text(1).find("Label= 3.5 Disk Label"), std::string::npos) << row_text(1);
  }, keys("rr"));
  stage([] {
    EXPECT_NE(row_text(4).find("Korvil Main"), std::string::npos);
    EXPECT_EQ(row_text(6).find("Setup Menu"), std::string::npos);
    EXPECT_NE(row_text(1).find("Tandy DMP200"), std::string::npos);
  }, keys("q"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(ini(), "C: 2 1");
  EXPECT_EQ(printer_no, 2);
  EXPECT_EQ(label_type, 1);
  EXPECT_EQ(next_stage(), stages().size());
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

// Refuses to open korvil.ini in one mode, passes everything else on.
class RefuseIni : public FileOpsWrapper {
 public:
  RefuseIni(int mode) : FileOpsWrapper(file_ops_posix()), mode_(mode) {}
  int open(const std::string& name, int mode, int* fd) override {
    // Returns before fd is set, so a caller has to go by the result code. Other modes on the same
    // file still work, which lets a test fail creating and reading separately.
    if (mode == mode_ && name.find("korvil.ini") != std::string::npos) return kDosAccessDenied;
    return FileOpsWrapper::open(name, mode, fd);
  }

 private:
  int mode_;
};

// Runs in the child process of a death test, so the redirected stdout and replaced file layer do
// not reach the other tests. Its own exit codes tell failures apart: 3 no output file, 5 wrong
// message on the screen, 4 the program returned instead of ending.
void run_with_refused_ini(const std::string& out_file, int mode) {
  if (!std::freopen(out_file.c_str(), "w", stdout)) std::_Exit(3);
  static RefuseIni* ops = nullptr;
  // Not freed, because the file layer still points at it when the process ends.
  ops = new RefuseIni(mode);
  file_ops_set(ops);
  stages().clear();
  next_stage() = 0;
  stages().push_back([]() {
    const std::string text = "Cannot open Korvil.ini file ... Aborting";
    // Uses an exit code because a failed expectation in the child would not be reported by the
    // parent.
    if (row_text(23).substr(1, text.size()) != text) std::_Exit(5);
    return keys(" ");
  });
  headless_push_key(pc_key_word_for_char(' '));
  app_run();
  std::_Exit(4);
}

using ConfigFatalTest = AppFixture;

// The program started in a directory that has been removed since: DOS
// cannot tell the current directory.
void run_in_removed_directory(const std::string& out_file, const std::filesystem::path& gone) {
  if (!std::freopen(out_file.c_str(), "w", stdout)) std::_Exit(3);
  std::filesystem::create_directories(gone);
  // The directory must be entered before it is removed; the process then keeps a current directory
  // that no longer has a path. Resetting the drives afterwards drops the C: mapping made by SetUp.
  std::filesystem::current_path(gone);
  std::filesystem::remove(gone);
  dos_reset_drives();
  stages().clear();
  headless_push_key(pc_key_word_for_char(' '));
  app_run();
  std::_Exit(4);
}

TEST_F(ConfigFatalTest, StartUpDirectoryThatCannotBeFoundEndsTheProgram) {
  const std::string out_file = (dir_ / "fatal.out").string();
  EXPECT_EXIT(run_in_removed_directory(out_file, dir_ / "gone"), testing::ExitedWithCode(255), "");
  // Comparing the whole output also proves that nothing else was printed.
  EXPECT_EQ(read_file(out_file), "Cannont find path: Path not found\n");
}

TEST_F(ConfigFatalTest, FileThatCannotBeWrittenOrReadEndsTheProgram) {
  const std::string out_file = (dir_ / "fatal.out").string();
  // No settings file exists yet, so the program has to create one and meets the refusal there.
  EXPECT_EXIT(run_with_refused_ini(out_file, kFileCreate), testing::ExitedWithCode(255), "");
  EXPECT_EQ(read_file(out_file), "Error in write file C:\\korvil.ini\n");

  // With a file present the refusal hits reading instead; that message is looked for on the screen
  // by the stage, and stdout must stay empty.
  write_file(dir_ / "korvil.ini", "C: 0 0");
  EXPECT_EXIT(run_with_refused_ini(out_file, kFileOpenRead), testing::ExitedWithCode(255), "");
  EXPECT_EQ(read_file(out_file), "");
}

}  // namespace
}  // namespace app_test
