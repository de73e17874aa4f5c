// The catalogue commands run as a user runs them: real executables on a
// catalogue in a temporary Linux directory, their output and exit status
// checked, the catalogue checked sound afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../fatdrive/fat_image.h"
#include "cmd_run.h"
#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "db/db.h"
#include "db/db_check.h"
#include "platform/dos_match.h"
#include "platform/dos_path.h"

namespace {

namespace fs = std::filesystem;

using cmd_test::CmdRun;

class CmdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An 8.3 name: korvil.ini holds DOS names, and the alias of a long name
    // depends on its neighbours, which other tests running at once change.
    char tmpl[] = "/tmp/kcXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ + "/Catalogue Dir");  // a long name with a blank
    data_ = dir_ + "/Catalogue Dir";
    dos_reset_drives();
    ASSERT_EQ(dos_map_drive('D', data_), 0);
    cat_set_data_path("D:");
    ASSERT_EQ(db_init(22, 512), 1);
  }
  void TearDown() override {
    if (db_) db_close(db_);
    db_shutdown();
    dos_reset_drives();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The catalogue made through the engine, open in db_ until closed.
  void make_catalogue() {
    db_ = db_create(db_base_name, 0, cat_field_names);
    ASSERT_NE(db_, nullptr);
    for (const CatIndexDef& def : cat_index_defs) ASSERT_EQ(idx_create(db_, def.name, def.fields), 1);
  }
  void close_catalogue() {
    ASSERT_EQ(db_close(db_), 1);
    db_ = nullptr;
  }
  template <size_t N>
  static void set(char (&f)[N], const char* v) {
    std::snprintf(f, N, "%s", v);
  }
  void disk(const char* no, const char* tray, const char* title, const char* volume = "VOL",
            const char* comment = "") {
    cat_clear_fields();
    set(cat_fields.diskno, no);
    set(cat_fields.disktray, tray);
    set(cat_fields.disktitle, title);
    set(cat_fields.volumeid, volume);
    set(cat_fields.comment1, comment);
    set(cat_fields.header, "H");
    set(cat_fields.rec_type, "D");
    ASSERT_EQ(db_add(db_, nullptr, cat_field_table), 1);
  }
  void file(const char* no, const char* tray, const char* name, const char* size = "00000100",
            const char* date = "01/03/91", const char* time = "12:30 pm") {
    cat_clear_fields();
    set(cat_fields.diskno, no);
    set(cat_fields.disktray, tray);
    set(cat_fields.filename, name);
    set(cat_fields.type, "File");
    set(cat_fields.size, size);
    set(cat_fields.date, date);
    set(cat_fields.time, time);
    set(cat_fields.rec_type, "R");
    ASSERT_EQ(db_add(db_, nullptr, cat_field_table), 1);
  }

  // Runs a command of the build with arguments; cwd is the temporary dir.
  CmdRun run(const std::string& cmd, const std::vector<std::string>& args) { return cmd_test::run_tool(dir_, cmd, args); }
  std::string write(const std::string& name, const std::string& text) {
    const std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Python's reading of a file, as JSON text.
  std::string python(const std::string& code, const std::string& file) {
    const std::string script = write("read.py", code);
    const std::string cmd = "python3 " + fat_test::quote(script) + " " + fat_test::quote(file);
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << cmd;
    return out;
  }
  void expect_sound() {
    DbCheckReport report;
    EXPECT_EQ(db_check(db_base_name, &report), 0) << db_check_format(report);
  }

  std::string dir_, data_;
  DbHandle* db_ = nullptr;
};

TEST_F(CmdsTest, ExportCsvReadsBackEqualAndJsonLinesAreValid) {
  make_catalogue();
  disk("1", "1", "Games, \"best\" of");
  disk("2", "1", "Caf\x82 tools");  // e acute in the catalogue's code page
  file("1", "1", "GAME.EXE");
  close_catalogue();

  const CmdRun csv = run("korvil-export", {"--data", data_});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out.substr(0, 24), "diskno,disktray,disktitl");
  EXPECT_NE(csv.out.find("\"Games, \"\"best\"\" of\""), std::string::npos) << csv.out;
  const std::string path = write("out.csv", csv.out);
  // Python's csv module reads back the header and one row of 27 fields a record.
  const std::string rows = python(
      "import csv, sys\n"
      "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
      "print(len(rows), set(len(r) for r in rows))\n"
      "for r in rows[1:]: print(r[0], r[2], r[13], r[26])\n",
      path);
  EXPECT_EQ(rows,
            "4 {27}\n"
            "1 Games, \"best\" of  D\n"
            "2 Caf\xC3\xA9 tools  D\n"
            "1  GAME.EXE R\n");

  const CmdRun json = run("korvil-export", {"--format", "json", "--order", "Idex4", "--data", data_});
  ASSERT_EQ(json.status, 0) << json.err;
  const std::string lines = python(
      "import json, sys\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "  r = json.loads(line); print(len(r), r['diskno'], repr(r['filename']))\n",
      write("out.json", json.out));
  // Idex4 order: the disks' empty file names first.
  EXPECT_EQ(lines, "27 1 ''\n27 2 ''\n27 1 'GAME.EXE'\n");

  const CmdRun bad = run("korvil-export", {"--order", "Idex9", "--data", data_});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("no index 'Idex9'"), std::string::npos) << bad.err;
  expect_sound();
}

TEST_F(CmdsTest, FindByPatternAgreesWithAFullScan) {
  make_catalogue();
  disk("1", "1", "First", "ONE");
  disk("2", "3", "Second", "TWO");
  const char* names[] = {"GAME.EXE", "GAMES.DOC", "GAMMA.EXE", "GO.EXE", "README.TXT", "AGAME.EXE", "G1ME.BAT"};
  bool second = false;
  for (const char* name : names) {
    file(second ? "2" : "1", second ? "3" : "1", name);
    second = !second;
  }
  close_catalogue();

  struct Case {
    const char* pattern;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"GAM*", {"GAME.EXE", "GAMES.DOC", "GAMMA.EXE"}},
      {"ga*.exe", {"GAME.EXE", "GAMMA.EXE"}},
      {"G?ME.*", {"GAME.EXE", "G1ME.BAT"}},
      {"*.EXE", {"GAME.EXE", "GAMMA.EXE", "GO.EXE", "AGAME.EXE"}},
      {"README.TXT", {"README.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // What a full scan finds, by the same wildcard rule.
    std::set<std::string> scanned;
    std::string pat = c.pattern;
    for (char& ch : pat) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (pat.find('.') == std::string::npos) pat += ".*";
    for (const char* name : names)
      if (dos_name_matches(pat, name)) scanned.insert(name);
    EXPECT_EQ(scanned, c.expected);
    const CmdRun r = run("korvil-find", {c.pattern, "--data", data_});
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> found;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> cols;
      std::istringstream cs(line);
      for (std::string col; std::getline(cs, col, '\t');) cols.push_back(col);
      ASSERT_GE(cols.size(), 8u) << line;
      found.insert(cols[2]);
      // Each hit names its diskette's title and volume label.
      EXPECT_EQ(cols[6], cols[0] == "1" ? "First" : "Second") << line;
    }
    EXPECT_EQ(found, c.expected);
  }
  const CmdRun none = run("korvil-find", {"NOTHERE.*", "--data", data_});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  const CmdRun title = run("korvil-find", {"ECON", "--field", "title", "--data", data_});
  EXPECT_EQ(title.status, 0);
  EXPECT_EQ(title.out.substr(0, 4), "2\t3\t");
}

TEST_F(CmdsTest, DupsListsSharedFilesAndIdenticalDiskettes) {
  make_catalogue();
  disk("1", "1", "A");
  file("1", "1", "SAME.EXE");
  file("1", "1", "OTHER.TXT");
  disk("2", "1", "B");
  file("2", "1", "SAME.EXE");
  file("2", "1", "OTHER.TXT");
  disk("3", "1", "C");
  file("3", "1", "SAME.EXE", "00000999");  // same name, another size: not a duplicate of the others
  close_catalogue();
  const CmdRun r = run("korvil-dups", {"--data", data_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "OTHER.TXT  00000100  01/03/91  12:30 pm\n"
            "    disk 1 tray 1\n"
            "    disk 2 tray 1\n"
            "SAME.EXE  00000100  01/03/91  12:30 pm\n"
            "    disk 1 tray 1\n"
            "    disk 2 tray 1\n"
            "\n"
            "Diskettes with the same files:\n"
            "  2 files:  disk 1 tray 1  disk 2 tray 1\n");
}

TEST_F(CmdsTest, BatchCataloguesAFolderSkippingDuplicatesAndDamagedImages) {
  SKIP_WITHOUT_FAT_TOOLS();
  const std::string images = dir_ + "/images";
  fs::create_directories(images + "/more");
  fat_test::make_image(images + "/a.img", 1440, {"-n", "GAMES1"});
  fat_test::put_file(images + "/a.img", dir_, "::/GAME.EXE", 1000);
  fat_test::put_file(images + "/a.img", dir_, "::/README.TXT", 10);
  fs::copy_file(images + "/a.img", images + "/b-copy.img");  // the same diskette again
  fat_test::make_image(images + "/more/c.ima", 360);
  fat_test::put_file(images + "/more/c.ima", dir_, "::/ONE.DOC", 5);
  write("images/d-bad.img", std::string(4096, 'x'));
  write("images/notes.txt", "not an image");
  ASSERT_EQ(fs::create_directory(data_ + "/new"), true);

  const CmdRun r = run("korvil-batch", {"--detail", "--tray", "4", "--data", data_ + "/new", images});
  EXPECT_EQ(r.status, 1) << r.err;  // one image could not be read
  EXPECT_NE(r.out.find("a.img: disk 1 tray 4, volume GAMES1, 2 files"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("b-copy.img: already catalogued (volume GAMES1), skipped"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("c.ima: disk 2 tray 4, volume NO LABEL, 1 files"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("d-bad.img: holds no FAT file system\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("notes.txt"), std::string::npos);

  // A second run finds both diskettes catalogued and numbers from 3 on.
  fat_test::make_image(images + "/e.img", 720, {"-n", "NEWONE"});
  const CmdRun again = run("korvil-batch", {"--data", data_ + "/new", images + "/a.img", images + "/e.img"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("a.img: already catalogued"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("e.img: disk 3 tray 1, volume NEWONE"), std::string::npos) << again.out;

  // A folder without images catalogues nothing and says so.
  fs::create_directory(dir_ + "/no images");
  const CmdRun none = run("korvil-batch", {"--data", data_ + "/new", dir_ + "/no images"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("/no images: no diskette images (.img, .ima, .dsk, .vfd, .flp) below it"), std::string::npos)
      << none.err;

  const CmdRun exported = run("korvil-export", {"--data", data_ + "/new"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // Disk 1 (detail) with its volume label entry and two files, disk 2 with
  // its one file, disk 3 (summary): 7 records and the header line.
  EXPECT_EQ(std::count(exported.out.begin(), exported.out.end(), '\n'), 8) << exported.out;
  EXPECT_NE(exported.out.find(",a.img,"), std::string::npos);  // the label comment
  dos_map_drive('N', data_ + "/new");
  DbCheckReport report;
  EXPECT_EQ(db_check("N:\\korvil", &report), 0) << db_check_format(report);
}

// The same diskette under many names: the first is catalogued, every other
// one reported as a duplicate, one line each (well over a pipe's buffer).
std::vector<std::string> many_names(const std::string& dir, const std::string& image, int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    names.push_back(dir + "/copy" + std::to_string(1000 + i) + ".img");
    fs::create_symlink(image, names.back());
  }
  return names;
}

TEST_F(CmdsTest, BatchWhoseReaderGoesAwayStillCataloguesEverything) {
  SKIP_WITHOUT_FAT_TOOLS();
  fat_test::make_image(dir_ + "/a.img", 360, {"-n", "FIRST"});
  fat_test::make_image(dir_ + "/b.img", 360, {"-n", "SECOND"});
  fs::create_directory(dir_ + "/imgs");
  many_names(dir_ + "/imgs", dir_ + "/a.img", 1500);
  fs::create_symlink(dir_ + "/b.img", dir_ + "/imgs/zlast.img");
  const std::string line = "cd " + fat_test::quote(dir_) + " && " +
                           fat_test::quote(std::string(KORVIL_BINARY_DIR) + "/tools/korvil-batch") + " --data " +
                           fat_test::quote(data_) + " imgs | head -1 >/dev/null; echo ${PIPESTATUS[0]}";
  const std::string cmd = "bash -c " + fat_test::quote(line);
  FILE* p = popen(cmd.c_str(), "r");
  char buf[64] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, p), nullptr);
  pclose(p);
  EXPECT_EQ(std::string(buf), "0\n");
  const CmdRun r = run("korvil-export", {"--data", data_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(",SECOND,"), std::string::npos) << "the last image was catalogued too";
  expect_sound();
}

TEST_F(CmdsTest, InterruptedBatchClosesTheCatalogueSound) {
  SKIP_WITHOUT_FAT_TOOLS();
  fat_test::make_image(dir_ + "/a.img", 360, {"-n", "FIRST"});
  fs::create_directory(dir_ + "/imgs");
  const std::vector<std::string> names = many_names(dir_ + "/imgs", dir_ + "/a.img", 3000);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const std::string prog = std::string(KORVIL_BINARY_DIR) + "/tools/korvil-batch";
  const std::string err = dir_ + "/err.txt";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    FILE* e = std::freopen(err.c_str(), "w", stderr);
    (void)e;
    execl(prog.c_str(), prog.c_str(), "--data", data_.c_str(), (dir_ + "/imgs").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // Nothing is read yet: the batch stalls on its full output pipe, Ctrl-C
  // comes, then the output drains and the batch goes on to its stop.
  usleep(300 * 1000);
  kill(pid, SIGINT);
  std::string printed;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) printed.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st)) << "killed by the signal instead of stopping";
  EXPECT_EQ(WEXITSTATUS(st), 128 + SIGINT);
  std::ifstream e(err);
  const std::string message(std::istreambuf_iterator<char>(e), {});
  EXPECT_NE(message.find("korvil-batch: stopped by signal 2 after "), std::string::npos) << message;
  EXPECT_NE(message.find(" of 3000 images; the catalogue is closed intact"), std::string::npos) << message;
  const size_t lines = static_cast<size_t>(std::count(printed.begin(), printed.end(), '\n'));
  EXPECT_GT(lines, 0u);
  EXPECT_LT(lines, names.size()) << "the batch ran to its end";
  expect_sound();
}

TEST_F(CmdsTest, ASecondWriterIsRefusedWhileOneHoldsTheCatalogueAndReadersWorkBeside) {
  SKIP_WITHOUT_FAT_TOOLS();
  make_catalogue();  // held open for writing by this process
  fat_test::make_image(dir_ + "/a.img", 360);
  const CmdRun batch = run("korvil-batch", {"--data", data_, dir_ + "/a.img"});
  EXPECT_EQ(batch.status, 2);
  EXPECT_NE(batch.err.find("catalogue in use by another program"), std::string::npos) << batch.err;
  const CmdRun exported = run("korvil-export", {"--data", data_});
  EXPECT_EQ(exported.status, 0) << exported.err;
  const CmdRun check = run("korvil-check", {data_ + "/korvil"});
  EXPECT_EQ(check.status, 0) << check.err;
  close_catalogue();
  // Once it is free, two readers work side by side with each other.
  const CmdRun r = run("korvil-export", {"--data", data_});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_sound();
}

TEST_F(CmdsTest, MissingCatalogueAndBadArgumentsSpeakLinux) {
  const CmdRun missing = run("korvil-export", {"--data", dir_ + "/nowhere"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot open '" + dir_ + "/nowhere': No such file or directory"), std::string::npos)
      << missing.err;
  const CmdRun empty = run("korvil-find", {"X*", "--data", data_});
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("no catalogue in"), std::string::npos) << empty.err;
  for (const char* cmd : {"korvil-export", "korvil-find", "korvil-dups", "korvil-batch", "korvil-check"}) {
    SCOPED_TRACE(cmd);
    EXPECT_EQ(run(cmd, {"--help"}).status, 0);
    const CmdRun bogus = run(cmd, {"--bogus"});
    EXPECT_EQ(bogus.status, 2);
    EXPECT_NE(bogus.err.find("'--bogus'"), std::string::npos) << bogus.err;
    EXPECT_NE(bogus.err.find("usage: " + std::string(cmd)), std::string::npos) << bogus.err;
  }
  for (const char* cmd : {"korvil-export", "korvil-find", "korvil-dups", "korvil-batch"}) {
    SCOPED_TRACE(cmd);
    const CmdRun r = run(cmd, {"--data"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(std::string(cmd) + ": option --data needs a value\n", 0), 0u) << r.err;
  }
  // A korvil.ini whose data path the commands cannot reach says why.
  const struct {
    const char* ini;
    const char* message;
  } unreachable[] = {
      {"Q:\\DISKS 0 1", "korvil.ini names Q:\\DISKS, on a drive only Korvil's --drive option shows; give the "
                        "catalogue's directory with --data DIR\n"},
      {"C:\\NO\\SUCH\\KORVDIR 0 1", "korvil.ini names C:\\NO\\SUCH\\KORVDIR, a directory that does not exist\n"},
  };
  for (const auto& u : unreachable) {
    SCOPED_TRACE(u.ini);
    write("korvil.ini", u.ini);
    for (const char* cmd : {"korvil-export", "korvil-batch"}) {
      const CmdRun r = run(cmd, std::string(cmd) == "korvil-batch" ? std::vector<std::string>{"x.img"}
                                                                   : std::vector<std::string>{});
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, std::string(cmd) + ": " + u.message);
    }
  }
  // korvil.ini in the current directory names the data path as Korvil does.
  make_catalogue();
  disk("9", "9", "From ini");
  close_catalogue();
  // The data path as the program writes it: the DOS form of the directory,
  // with aliases for its long names, on C: (the host root).
  const fs::path here = fs::current_path();
  fs::current_path(data_);
  dos_reset_drives();
  std::string cwd;
  ASSERT_EQ(dos_get_cwd(2, &cwd), 0);
  fs::current_path(here);
  write("korvil.ini", "C:\\" + cwd + " 0 1\r\n");
  const CmdRun r = run("korvil-find", {"From", "--field", "title"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 4), "9\t9\t");
}

}  // namespace
